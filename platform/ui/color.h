// Colours as RGBA, including colours that tile a pattern image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ui {

class Image;

struct Color {
  double red = 0, green = 0, blue = 0, alpha = 0;
  std::shared_ptr<const Image> pattern;  // a colour made from an image

  static Color rgba(double r, double g, double b, double a = 1) { return {r, g, b, a, nullptr}; }
  // Components 0-255, as the interface files and colour texts give them.
  static Color rgb255(int r, int g, int b, double a = 1) {
    return {r / 255.0, g / 255.0, b / 255.0, a, nullptr};
  }
  static Color white(double w, double a = 1) { return {w, w, w, a, nullptr}; }
  static Color clear() { return {}; }
  static Color whiteColor() { return white(1); }
  static Color blackColor() { return white(0); }
  static Color withPattern(std::shared_ptr<const Image> image);

  bool isClear() const { return alpha == 0 && !pattern; }
  // "#RRGGBB" or "#RRGGBBAA" (alpha shown when not opaque); "pattern(name)".
  std::string description() const;
  bool operator==(const Color& o) const;
};

}  // namespace ui
