// Loading resource pictures in the variant that suits the screen, one-pixel
// colour images and fixed-size copies of images. Main thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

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
