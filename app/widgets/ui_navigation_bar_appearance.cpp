/*
 * Stores or removes one background image in the shared navigation bar appearance, under a key made
 * of bar position and metrics.
 */
#include "app/widgets/ui_navigation_bar_appearance.h"

#include "platform/ui/device.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"

namespace NavigationBarAppearance {

void setBackgroundImage(std::shared_ptr<const ui::Image> image) {
  bool modern = ui::Device::current().systemVersionNumber() >= 7.0;
  auto position = modern ? ui::BarPosition::TopAttached : ui::BarPosition::Any;
  auto key = std::make_pair(static_cast<int>(position), static_cast<int>(ui::BarMetrics::Default));
  auto& images = ui::NavigationBar::appearance().backgroundImages;
  // A null image drops the entry instead of storing an empty pointer under the key.
  if (image) images[key] = std::move(image);
  else images.erase(key);
}

}  // namespace NavigationBarAppearance
