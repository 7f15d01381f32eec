// Small shared pieces of the interface kit: colour texts, the bar title
// label, the right "add" bar button, card-number masking and amount
// trimming.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/color.h"
#include "platform/ui/control.h"

namespace ui {
class BarButtonItem;
class Label;
}  // namespace ui

class Utils {
 public:
  // "RRGGBB" or "RRGGBBAA", upper or lower case, optionally prefixed with
  // "0x" and surrounded by blanks. Nothing for any other length or for a
  // pair that is not hexadecimal.
  static std::optional<ui::Color> colorWithHexString(std::string_view text);

  // A 200 x 31 label: the text in bold 20 pt, centred, white on clear,
  // with a half-transparent black shadow.
  static std::shared_ptr<ui::Label> titleLabelWithTitle(const std::string& title);

  // A bar button item whose custom view is a 49 x 30 button with the title
  // (bold 12 pt, white, 662c01 while pressed) over "v2_right_add_normal.png"
  // ("v2_right_add_selected.png" while pressed); `handler` runs on
  // touch-up-inside, registered for `target` under the name `action`.
  static std::shared_ptr<ui::BarButtonItem> rightAddButtonItemWithTitle(
      const std::string& title, const void* target, std::string action,
      ui::Control::Handler handler);

  // Card numbers longer than 8 characters become their first 4
  // characters, "****" and their last 4; shorter ones are kept.
  static std::string newCardString(std::string_view card);

  // An amount without trailing decimal zeros ("12.50" -> "12.5",
  // "12.00" -> "12"); texts without "." are kept.
  static std::string handleMoneyString(std::string_view amount);
};

// Makes the kit's labels, page control, banner and cells available to
// interface files under their class names ("JXLabel", "ZSLabel",
// "XYZPageControl", "AuthView", "MoreCell", "TransCell",
// "TransDetailCell"). Safe to call more than once; the application calls
// it at start-up, before any screen loads its interface file.
void registerInterfaceKitViewKinds();
