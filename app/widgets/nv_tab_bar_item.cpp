/*
 * Makes a plain platform item and chooses the image setters by system version, with 7.0 already on
 * the newer side.
 */
#include "app/widgets/nv_tab_bar_item.h"

#include "platform/ui/device.h"
#include "platform/ui/image.h"

std::shared_ptr<ui::TabBarItem> NVTabBarItem::item(std::string title,
                                                   std::shared_ptr<const ui::Image> image,
                                                   std::shared_ptr<const ui::Image> selectedImage) {
  auto item = std::make_shared<ui::TabBarItem>();
  item->setTitle(std::move(title));
  if (ui::Device::current().systemVersionNumber() >= 7.0) {
    item->setImage(std::move(image));
    item->setSelectedImage(std::move(selectedImage));
  } else {
    // This setter takes the selected image first, the reverse of the order in this function's own
    // parameters.
    item->setFinishedSelectedImage(std::move(selectedImage), std::move(image));
  }
  return item;
}
