/*
 * Shifts the item's image before installing it; a null item is passed on without the shift.
 */
#include "app/widgets/ui_navigation_item_item.h"

#include "platform/ui/bar_items.h"

void setLeftItem(ui::NavigationItem& navigationItem, const std::shared_ptr<ui::BarButtonItem>& item) {
  if (item) item->setImageInsets({0, -10, 0, 0});
  navigationItem.setLeftBarButtonItem(item);
}
