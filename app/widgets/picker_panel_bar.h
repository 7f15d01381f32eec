// The bar at the top of a bottom-sheet picker panel: a navigation bar
// standing alone, showing one navigation item (title, Cancel, Done). The
// item's title and buttons are real subviews, so a person (or the driver)
// finds and taps them like any other.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/ui/bar_items.h"
#include "platform/ui/navigation_controller.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

class PickerPanelBar : public ui::NavigationBar {
 public:
  explicit PickerPanelBar(ui::Rect frame);

  ui::NavigationItem& item() { return *item_; }
  const ui::NavigationItem& item() const { return *item_; }

  // Shows the item's current title and bar button items.
  void reload();

  // A person taps the left or right item showing `label`; answers whether
  // it responded.
  bool tapItem(std::string_view label);

 private:
  std::shared_ptr<ui::NavigationItem> item_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::vector<std::shared_ptr<ui::Button>> buttons_;
};
