/*
 * Ties class names to web screen types in the class registry; it has to run before a screen is
 * opened by such a name.
 */
#include "app/web/web_screens.h"

#include "app/web/di_rar_irod.h"
#include "app/web/nv_web_view_controller.h"
#include "app/web/shop_view_controller.h"
#include "platform/ui/class_registry.h"

void registerWebScreens() {
  ui::registerScreen<NVWebViewController>("NVWebViewController");
  ui::registerScreen<NewPageViewController>("NewPageViewController");
  ui::registerScreen<ShopViewController>("ShopViewController");
  ui::registerScreen<DiRarIrod>("DiRarIrod");
}
