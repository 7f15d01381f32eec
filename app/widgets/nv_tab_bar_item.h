// Tab bar items whose pictures are set as the running system expects.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/bar_items.h"

class NVTabBarItem {
 public:
  // From 7.0 on the images are set as the item's image and selected image;
  // before, as its finished selected and unselected images.
  static std::shared_ptr<ui::TabBarItem> item(std::string title,
                                              std::shared_ptr<const ui::Image> image,
                                              std::shared_ptr<const ui::Image> selectedImage);
};
