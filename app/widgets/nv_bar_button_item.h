// The bar button item of the application's screens: the platform item,
// tinted white from system 7.0 on and clear before.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/bar_items.h"

class NVBarButtonItem : public ui::BarButtonItem {
 public:
  // White from 7.0 on, else clear.
  void initTintColor();

  // The platform's initialisers, each followed by initTintColor.
  static std::shared_ptr<NVBarButtonItem> withSystemItem(ui::BarButtonSystemItem item,
                                                         std::string action = {},
                                                         Handler handler = {});
  static std::shared_ptr<NVBarButtonItem> withImage(std::shared_ptr<const ui::Image> image,
                                                    ui::BarButtonItemStyle style,
                                                    std::string action = {},
                                                    Handler handler = {});
  static std::shared_ptr<NVBarButtonItem> withImage(std::shared_ptr<const ui::Image> image,
                                                    std::shared_ptr<const ui::Image> landscapeImagePhone,
                                                    ui::BarButtonItemStyle style,
                                                    std::string action = {},
                                                    Handler handler = {});
  static std::shared_ptr<NVBarButtonItem> withTitle(std::string title, ui::BarButtonItemStyle style,
                                                    std::string action = {},
                                                    Handler handler = {});
  static std::shared_ptr<NVBarButtonItem> withCustomView(std::shared_ptr<ui::View> view);

 private:
  // This class's item made from what a platform initialiser produced.
  static std::shared_ptr<NVBarButtonItem> adopt(const std::shared_ptr<ui::BarButtonItem>& made);
};
