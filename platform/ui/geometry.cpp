/*
 * Builds rotation transforms and the brace-enclosed text form of rectangles and sizes.
 */
#include "platform/ui/geometry.h"

#include <cmath>
#include <cstdio>

namespace ui {

AffineTransform AffineTransform::rotation(double radians) {
  double c = std::cos(radians), s = std::sin(radians);
  // Under the row-vector convention a quarter turn sends (1, 0) to about (0, 1).
  return {c, s, -s, c, 0, 0};
}

namespace {
std::string coordinateText(double v) {
  char buf[32];
  // Six significant digits: 20.0 prints as 20, 1234567 as 1.23457e+06.
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
}  // namespace

std::string toString(const Rect& r) {
  return "{" + coordinateText(r.x()) + ", " + coordinateText(r.y()) + ", " +
         coordinateText(r.width()) + ", " + coordinateText(r.height()) + "}";
}

std::string toString(const Size& s) {
  return "{" + coordinateText(s.width) + ", " + coordinateText(s.height) + "}";
}

}  // namespace ui
