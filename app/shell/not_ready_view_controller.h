// The placeholder screen of a service that is listed but not built yet:
// titled with its menu item's title.
#pragma once

#include "app/screens/orin_view_controller.h"
#include "app/shell/menu_item.h"

class NotReadyViewController : public OrinViewController, public MenuItemReceiver {
 public:
  NotReadyViewController();

  // The screen's title becomes the item's "title".
  void setMenuItem(const platform::Value& item) override;
  void viewDidLoad() override;
};
