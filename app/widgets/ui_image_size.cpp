#include "app/widgets/ui_image_size.h"

#include <array>

#include "platform/foundation/bundle.h"
#include "platform/ui/device.h"
#include "platform/ui/image.h"

std::shared_ptr<const ui::Image> imageName(std::string_view name) {
  auto screenScale = static_cast<long>(ui::Device::current().screenScale);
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
  context.drawImage(image, {0, 0, size.width, size.height});
  return context.makeImage();
}
