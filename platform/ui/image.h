// Images: decoded RGBA pixels with a scale, from the bundle, files or
// bytes (PNG, JPEG); encoding back to PNG and JPEG; and a small drawing
// context for the screens that make pictures (signatures, codes, photos).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"

namespace ui {

// One pixel, 8 bits per channel, alpha not premultiplied.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

// An immutable picture, shared as std::shared_ptr<const Image>. Its size in
// points is its size in pixels divided by its scale.
class Image {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using ByteView = std::span<const std::uint8_t>;

  // An image of the main bundle by name, with or without its extension
  // (".png", ".jpg"), in the variant ("@2x", "@3x") nearest to the screen's
  // scale. Images are cached by name; nullptr when there is no such image
  // or it cannot be decoded.
  static std::shared_ptr<const Image> named(std::string_view name);
  static bool exists(std::string_view name);
  // A PNG or JPEG file; its scale comes from an "@2x"/"@3x" suffix of the
  // file name. nullptr when missing or not decodable.
  static std::shared_ptr<const Image> withContentsOfFile(const std::string& path);
  // PNG or JPEG bytes, told apart by their signature. nullptr when the
  // bytes are neither or are malformed or truncated.
  static std::shared_ptr<const Image> withData(ByteView data, double scale = 1);
  // `rgba` holds width*height pixels, 4 bytes each, row by row from the
  // top; nullptr when sizes do not match.
  static std::shared_ptr<const Image> withPixels(int width, int height, Bytes rgba,
                                                 double scale = 1);
  // An image of the size (points) filled with one colour.
  static std::shared_ptr<const Image> solidColor(const Color& color, Size size, double scale = 1);

  Size size() const { return {width_ / scale_, height_ / scale_}; }
  double scale() const { return scale_; }
  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  // RGBA bytes, row by row from the top.
  const Bytes& pixels() const { return *pixels_; }
  // The pixel at (x, y) in pixels from the top left; transparent outside.
  Rgba pixel(int x, int y) const;
  // The name it was asked by (bundle images), the file name (files), or
  // empty for images made in code.
  const std::string& name() const { return name_; }

  // Stretching: the same pixels with recorded caps. A stretchable image's
  // caps leave one stretched pixel between them; a cap of 0 stretches the
  // whole of that direction.
  std::shared_ptr<const Image> stretchable(int leftCapWidth, int topCapHeight) const;
  std::shared_ptr<const Image> resizable(EdgeInsets capInsets) const;
  int leftCapWidth() const { return leftCap_; }
  int topCapHeight() const { return topCap_; }
  EdgeInsets capInsets() const { return caps_; }
  bool isResizable() const { return resizable_; }

  // The image scaled to `size` points at the same scale (nearest pixel).
  // nullptr for an empty size.
  std::shared_ptr<const Image> resized(Size size) const;

  Bytes pngData() const;
  // `quality` 0 (smallest) to 1 (best). Transparency is dropped (the
  // colour is taken as if drawn over black).
  Bytes jpegData(double quality) const;

 private:
  Image(int width, int height, std::shared_ptr<const Bytes> pixels, double scale, std::string name);
  static std::shared_ptr<const Image> load(std::string_view name, double screenScale);

  int width_;
  int height_;
  std::shared_ptr<const Bytes> pixels_;
  double scale_;
  std::string name_;
  int leftCap_ = 0;
  int topCap_ = 0;
  EdgeInsets caps_;
  bool resizable_ = false;
};

using ImagePtr = std::shared_ptr<const Image>;

// A bitmap to draw into, in points from the top left. Drawing blends the
// colour over what is there (source over); no anti-aliasing.
class ImageContext {
 public:
  // A transparent bitmap of `size` points; scale 0 means the screen's.
  explicit ImageContext(Size size, double scale = 1);

  Size size() const { return size_; }
  double scale() const { return scale_; }

  void fillRect(Rect rect, const Color& color);
  // Makes the rect transparent.
  void clearRect(Rect rect);
  // A line of the given width with round ends.
  void strokeLine(Point from, Point to, double width, const Color& color);
  // Connected segments through the points, round joins and ends; each
  // pixel is painted once, so translucent strokes do not darken at joins.
  void strokePath(const std::vector<Point>& points, double width, const Color& color);
  // The image scaled into the rect (nearest pixel).
  void drawImage(const Image& image, Rect rect);

  // What has been drawn; nullptr for an empty context.
  std::shared_ptr<const Image> makeImage() const;

 private:
  void blend(int x, int y, const Color& color);
  void strokeSegments(const std::vector<Point>& points, double width, const Color& color);

  Size size_;
  double scale_;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace ui
