/*
 * Fills the class registry so that the shop's cells and screens can be built from a name alone. It
 * runs as one plain list of registrations and keeps no state of its own; a name has to be
 * registered before something asks for it.
 */
#include "shop/shop_screens.h"

#include "platform/foundation/value.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/layout.h"
#include "shop/good_add_view_controller.h"
#include "shop/goods_car_list_view_controller.h"
#include "shop/goods_cell.h"
#include "shop/goods_edit_cell.h"
#include "shop/goods_list_view_controller.h"
#include "shop/goods_order_cell.h"
#include "shop/goods_order_detail_view_controller.h"
#include "shop/goods_order_list_view_controller.h"
#include "shop/goods_order_view_controller.h"
#include "shop/qkemb_view_controller.h"

void registerShopScreens() {
  // The builder runs for each node of this kind, not at registration. The string must equal the
  // kind written in the interface file, and the node's reuseIdentifier is passed on to the new
  // cell.
  ui::registerViewKind("GoodsCell", [](const platform::Value& node) {
    return std::make_shared<GoodsCell>(platform::stringOf(node, "reuseIdentifier"));
  });
  ui::registerViewKind("GoodsEditCell", [](const platform::Value& node) {
    return std::make_shared<GoodsEditCell>(platform::stringOf(node, "reuseIdentifier"));
  });
  ui::registerViewKind("GoodsOrderCell", [](const platform::Value& node) {
    return std::make_shared<GoodsOrderCell>(platform::stringOf(node, "reuseIdentifier"));
  });
  registerGoodsStepperKind();
  // The type and the string are given separately, so renaming a class means changing both, along
  // with the places that open the screen by name.
  ui::registerScreen<QKEMBViewController>("QKEMBViewController");
  ui::registerScreen<GoodAddViewController>("GoodAddViewController");
  ui::registerScreen<GoodsListViewController>("GoodsListViewController");
  ui::registerScreen<GoodsCarListViewController>("GoodsCarListViewController");
  ui::registerScreen<GoodsOrderViewController>("GoodsOrderViewController");
  ui::registerScreen<GoodsOrderListViewController>("GoodsOrderListViewController");
  ui::registerScreen<GoodsOrderDetailViewController>("GoodsOrderDetailViewController");
}
