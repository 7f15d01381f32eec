#include "shop/shop_screens.h"

#include "platform/foundation/value.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/layout.h"
#include "shop/good_add_view_controller.h"
#include "shop/goods_cell.h"
#include "shop/qkemb_view_controller.h"

void registerShopScreens() {
  ui::registerViewKind("GoodsCell", [](const platform::Value& node) {
    return std::make_shared<GoodsCell>(platform::stringOf(node, "reuseIdentifier"));
  });
  ui::registerScreen<QKEMBViewController>("QKEMBViewController");
  ui::registerScreen<GoodAddViewController>("GoodAddViewController");
}
