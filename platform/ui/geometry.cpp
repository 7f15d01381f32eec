#include "platform/ui/geometry.h"

#include <cmath>
#include <cstdio>

namespace ui {

AffineTransform AffineTransform::rotation(double radians) {
  double c = std::cos(radians), s = std::sin(radians);
  return {c, s, -s, c, 0, 0};
}

namespace {
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
}  // namespace

std::string toString(const Rect& r) {
  return "{" + number(r.x()) + ", " + number(r.y()) + ", " + number(r.width()) + ", " +
         number(r.height()) + "}";
}

std::string toString(const Size& s) { return "{" + number(s.width) + ", " + number(s.height) + "}"; }

}  // namespace ui
