/*
 * Loads, shrinks and recolours pictures. A name goes from imageName through imageNamed to
 * imageWithPath, and null comes back when no file suits. fitImageMaxData encodes a picture and
 * leaves the size limit to fitImageData, which shrinks through thumbImage. The tint and grey
 * functions change a copy of the pixels and build a new image with the same pixel size and scale,
 * so the source stays as it was.
 */
#include "app/widgets/ui_image_size.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/foundation/bundle.h"
#include "platform/ui/device.h"
#include "platform/ui/image.h"

namespace {

constexpr ui::Size kFittedPictureSize{320, 240};
constexpr int kImageFitRounds = 3;

std::uint8_t imageChannelByte(double value) {
  // Clamping comes before the cast, since a value outside 0 to 1 would not fit a byte. For
  // example, 0.5 gives 127.5, which rounds to 128.
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

// One colour channel of the blend of source `cs` over backdrop `cb`.
double blendImageChannel(ImageBlendMode mode, double cb, double cs) {
  switch (mode) {
    case ImageBlendMode::Multiply: return cb * cs;
    case ImageBlendMode::Screen: return cb + cs - cb * cs;
    case ImageBlendMode::Overlay:
      // Dark backdrops are multiplied and light ones screened; at 0.5 both formulas give cs, so
      // there is no jump between them.
      return cb <= 0.5 ? 2 * cb * cs : 1 - 2 * (1 - cb) * (1 - cs);
    case ImageBlendMode::Normal:
    // The one caller deals with DestinationIn before blending, so this case only completes the
    // switch.
    case ImageBlendMode::DestinationIn: break;
  }
  return cs;
}

}  // namespace

std::shared_ptr<const ui::Image> imageName(std::string_view name) {
  auto screenScale = static_cast<long>(ui::Device::current().screenScale);
  // The screen's own scale is tried first. A 2x screen then prefers the 3x file to the 1x one, as
  // shrinking loses less than enlarging.
  const std::array<unsigned, 3> order = screenScale == 2   ? std::array<unsigned, 3>{2, 3, 1}
                                        : screenScale == 1 ? std::array<unsigned, 3>{1, 2, 3}
                                                           : std::array<unsigned, 3>{3, 2, 1};
  for (unsigned scale : order) {
    if (auto image = imageNamed(name, scale)) return image;
  }
  return nullptr;
}

std::shared_ptr<const ui::Image> imageNamed(std::string_view name, unsigned scale) {
  std::string resource(name);
  // Scale 1 uses the bare name; any scale other than 1 and 2 looks for the @3x file.
  if (scale == 2) resource += "@2x";
  else if (scale != 1) resource += "@3x";
  auto path = platform::Bundle::main()->pathForResource(resource, "png");
  if (!path) return nullptr;
  return imageWithPath(*path);
}

std::shared_ptr<const ui::Image> imageWithPath(const std::string& path) {
  return ui::Image::withContentsOfFile(path);
}

std::shared_ptr<const ui::Image> imageWithColor(const ui::Color& color) {
  ui::ImageContext context({1, 1}, 1);
  context.fillRect({0, 0, 1, 1}, color);
  return context.makeImage();
}

std::shared_ptr<const ui::Image> thumbImage(const ui::Image& image, ui::Size size) {
  if (size.width <= 0 || size.height <= 0) return nullptr;
  ui::ImageContext context(size, 1);
  // The picture is stretched to fill the size exactly, so proportions are kept only if the caller
  // passes a size that has them.
  context.drawImage(image, {0, 0, size.width, size.height});
  return context.makeImage();
}

std::optional<std::vector<std::uint8_t>> fitImageData(std::span<const std::uint8_t> data,
                                                      float maxData) {
  std::vector<std::uint8_t> current(data.begin(), data.end());
  // Data already within the limit, or exactly at it, is returned unchanged without being decoded.
  if (static_cast<float>(current.size()) - maxData <= 0) return current;
  // Each round decodes the result of the one before. After the first, the picture is within 320 x
  // 240, so later rounds only encode it again. If three rounds do not reach the limit, the answer
  // is empty.
  for (int round = 0; round < kImageFitRounds; ++round) {
    auto image = ui::Image::withData(current);
    if (!image) return std::nullopt;
    if (image->size().width > kFittedPictureSize.width ||
        image->size().height > kFittedPictureSize.height) {
      image = thumbImage(*image, kFittedPictureSize);
      if (!image) return std::nullopt;
    }
    current = image->jpegData(0.1);
    if (static_cast<float>(current.size()) - maxData <= 0) return current;
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> fitImageMaxData(const ui::Image& image, float maxData) {
  return fitImageData(image.pngData(), maxData);
}

std::shared_ptr<const ui::Image> imageWithTintColor(const ui::Image& image,
                                                    const ui::Color& tintColor) {
  return imageWithTintColor(image, tintColor, ImageBlendMode::DestinationIn);
}

std::shared_ptr<const ui::Image> imageWithTintColor(const ui::Image& image,
                                                    const ui::Color& tintColor,
                                                    ImageBlendMode blendMode) {
  const double tint[3] = {tintColor.red, tintColor.green, tintColor.blue};
  const double ab = std::clamp(tintColor.alpha, 0.0, 1.0);
  std::vector<std::uint8_t> pixels = image.pixels();
  // Four bytes make a pixel, with alpha last; the bound leaves out an incomplete pixel at the end.
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    const double as = pixels[i + 3] / 255.0;
    if (blendMode == ImageBlendMode::DestinationIn) {
      // The fill kept where the image is, as opaque as the image is there.
      for (int c = 0; c < 3; ++c) pixels[i + c] = imageChannelByte(tint[c]);
      pixels[i + 3] = imageChannelByte(ab * as);
      continue;
    }
    // The image over the fill, then cut to the image's transparency.
    const double ao = as + ab * (1 - as);
    for (int c = 0; c < 3; ++c) {
      const double cs = pixels[i + c] / 255.0;
      const double cb = tint[c];
      // The three terms are the image alone, the overlap of both, and the fill alone. Their
      // weights add up to ao, so dividing by it gives back a colour not multiplied by alpha. For
      // an opaque pixel with cs 1, a tint of 0.5 at alpha 0.5 and Multiply, co is 0.5 + 0.25 + 0 =
      // 0.75, stored as 191.
      const double co = as * (1 - ab) * cs + as * ab * blendImageChannel(blendMode, cb, cs) +
                        (1 - as) * ab * cb;
      // ao is 0 only when image and tint are both fully transparent; the test avoids dividing by
      // it.
      pixels[i + c] = imageChannelByte(ao > 0 ? co / ao : 0);
    }
    // Multiplying by the image's own alpha keeps its transparent areas transparent, though the
    // fill covered them.
    pixels[i + 3] = imageChannelByte(ao * as);
  }
  return ui::Image::withPixels(image.pixelWidth(), image.pixelHeight(), std::move(pixels),
                               image.scale());
}

std::shared_ptr<const ui::Image> convertToGrayscale(const ui::Image& image) {
  std::vector<std::uint8_t> pixels = image.pixels();
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    // The weights add up to 1, so greys keep their value, while pure red 255 gives 76.245, stored
    // as 76. The alpha byte is not touched.
    const double luma = 0.299 * pixels[i] + 0.587 * pixels[i + 1] + 0.114 * pixels[i + 2];
    const auto grey = static_cast<std::uint8_t>(std::lround(std::min(luma, 255.0)));
    pixels[i] = pixels[i + 1] = pixels[i + 2] = grey;
  }
  return ui::Image::withPixels(image.pixelWidth(), image.pixelHeight(), std::move(pixels),
                               image.scale());
}
