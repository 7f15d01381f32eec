/*
 * Takes its title from the menu item it is handed.
 */
#include "app/shell/not_ready_view_controller.h"

#include "platform/foundation/value.h"

NotReadyViewController::NotReadyViewController() : OrinViewController("NotReadyViewController") {}

void NotReadyViewController::setMenuItem(const platform::Value& item) {
  setTitle(platform::stringOf(item, "title"));
  // The item can arrive before the view is loaded; only a loaded view has its title redrawn here.
  if (isViewLoaded()) createTitle(*this);
}

void NotReadyViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  setFor7();
}
