/*
 * Builds pattern colours, prints colours as text and compares them.
 */
#include "platform/ui/color.h"

#include "platform/ui/image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ui {

Color Color::withPattern(std::shared_ptr<const Image> image) {
  Color c;
  c.alpha = 1;
  c.pattern = std::move(image);
  return c;
}

std::string Color::description() const {
  if (pattern) return "pattern(" + pattern->name() + ")";
  // Clamps, then rounds to the nearest byte: 0.478 * 255 is 121.89, so 122, printed as 7A.
  auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  char buf[16];
  if (alpha >= 1) {
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", byte(red), byte(green), byte(blue));
  } else {
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", byte(red), byte(green), byte(blue),
                  byte(alpha));
  }
  return buf;
}

bool Color::operator==(const Color& o) const {
  // The tolerance absorbs floating-point error, as between 0.1 + 0.2 and 0.3. Patterns are
  // compared by pointer, so two equal pictures loaded separately differ.
  auto near = [](double a, double b) { return std::fabs(a - b) < 1e-6; };
  return near(red, o.red) && near(green, o.green) && near(blue, o.blue) && near(alpha, o.alpha) &&
         pattern == o.pattern;
}

}  // namespace ui
