// Loading resource pictures in the variant that suits the screen, one-pixel
// colour images, fixed-size, tinted and grey copies of images, and picture
// data cut down to a size limit. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"

namespace ui {
class Image;
}

// The best variant of the resource picture for the main screen's scale
// (cut to a whole number): on scale 2 "@2x", then "@3x", then the plain
// one; on scale 1 the plain one, "@2x", "@3x"; on any other scale "@3x",
// "@2x", the plain one. Nothing when no variant exists.
std::shared_ptr<const ui::Image> imageName(std::string_view name);

// One variant: "<name>@2x.png" for scale 2, "<name>.png" for scale 1,
// "<name>@3x.png" for any other scale; read from its file each time (no
// shared cache). Nothing when the file is missing.
std::shared_ptr<const ui::Image> imageNamed(std::string_view name, unsigned scale);

// The picture in the file, or nothing when it is missing or not a picture.
std::shared_ptr<const ui::Image> imageWithPath(const std::string& path);

// A 1 x 1 pixel image of the colour.
std::shared_ptr<const ui::Image> imageWithColor(const ui::Color& color);

// The image drawn into a bitmap of exactly `size` (scale 1), stretched
// without keeping its proportions. Nothing for no image or an empty size.
std::shared_ptr<const ui::Image> thumbImage(const ui::Image& image, ui::Size size);

// Picture data of at most `maxData` bytes: data within the limit comes
// back as it is; otherwise the picture, cut to exactly 320 x 240 when
// larger, is encoded as JPEG of quality 0.1, for three rounds at most.
// Nothing when the data is not a picture or still exceeds the limit.
std::optional<std::vector<std::uint8_t>> fitImageData(std::span<const std::uint8_t> data,
                                                      float maxData);
// The image's PNG data fitted to the limit as fitImageData does.
std::optional<std::vector<std::uint8_t>> fitImageMaxData(const ui::Image& image, float maxData);

// How a tint is laid over an image: the image drawn over a fill of the
// tint colour with the blend mode, then cut back to the image's own shape
// (its transparency). DestinationIn keeps the tint colour alone in that
// shape; Overlay keeps the image's light and shade in the tint's colour.
enum class ImageBlendMode { Normal, Multiply, Screen, Overlay, DestinationIn };

// The image in one colour: its shape (transparency) filled with the tint
// colour (blend mode DestinationIn).
std::shared_ptr<const ui::Image> imageWithTintColor(const ui::Image& image,
                                                    const ui::Color& tintColor);
std::shared_ptr<const ui::Image> imageWithTintColor(const ui::Image& image,
                                                    const ui::Color& tintColor,
                                                    ImageBlendMode blendMode);

// The image in shades of grey (luma 0.299 R + 0.587 G + 0.114 B), its
// transparency kept.
std::shared_ptr<const ui::Image> convertToGrayscale(const ui::Image& image);
