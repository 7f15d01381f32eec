// Installing a screen's left bar item, its image drawn 10 points further left.
#pragma once

#include <memory>

namespace ui {
class BarButtonItem;
class NavigationItem;
}  // namespace ui

// Sets the item's image insets to (0, -10, 0, 0) and makes it the
// navigation item's left bar button item (replacing any other).
void setLeftItem(ui::NavigationItem& navigationItem, const std::shared_ptr<ui::BarButtonItem>& item);
