// Fonts and the deterministic text measure of the headless screens.
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/geometry.h"

namespace ui {

struct Font {
  double size = 17;
  bool bold = false;
  std::string name;  // empty: the system font

  static Font system(double size) { return {size, false, {}}; }
  static Font boldSystem(double size) { return {size, true, {}}; }
  bool operator==(const Font&) const = default;

  double lineHeight() const;
};

// Width of one line of text: wide (CJK, full-width) characters take the
// font size, others 0.55 of it (0.6 bold). Stable across machines, so
// layouts computed from it are testable.
double textWidth(std::string_view text, const Font& font);
// Size of the text wrapped at `maxWidth` (0: no limit) on at most
// `maxLines` lines (0: no limit). Explicit line breaks start new lines.
Size measureText(std::string_view text, const Font& font, double maxWidth = 0, int maxLines = 0);

}  // namespace ui
