/*
 * Seeds and reads the micro-shop through control commands, using the same record book as the other
 * paid services. Goods are filed under their user and the id of that user's shop, goods orders
 * under the buyer and the order number. Those two keys link the halves: readShop finds what
 * addGoods stored by the shop's id, and addGoodsOrder looks for an order number before it uses it.
 */
#include "tools/payserver/shop_control.h"

#include "platform/foundation/value.h"
#include "tools/payserver/actions/shop_records.h"

namespace payserver {

namespace {

HttpReply readShop(const ControlContext& bank, const platform::Value&, const platform::Value& c) {
  Model& model = bank.model;
  const std::string mobile = platform::stringOf(c, "mobile");
  // Checked before shopOf is asked, so that a shop is looked up for known users only.
  if (!model.users().user(mobile)) return controlError("no user " + mobile);
  ServiceRecord found = shopOf(model, mobile);
  platform::Value goods = platform::Value::array();
  for (const auto& g : model.records().serviceRecords(shop::kGoods, mobile, std::to_string(found.id))) {
    platform::Value wire = goodsOnWire(g);
    // Copied only where the record has them; goods added by addGoods come without a picture and so
    // without these sizes.
    for (const char* name : {"pictureWidth", "pictureHeight", "pictureBytes"}) {
      if (const auto* v = platform::member(g.value, name)) wire[name] = *v;
    }
    goods.push_back(wire);
  }
  return controlReply(200, {{"ok", true},
                            {"shop",
                             {{"shopid", std::to_string(found.id)},
                              {"shopname", platform::stringOf(found.value, "shopname")},
                              {"goods", goods}}}});
}

HttpReply listGoodsOrders(const ControlContext& bank, const platform::Value&,
                          const platform::Value&) {
  platform::Value orders = platform::Value::array();
  for (const auto& r : bank.model.records().serviceRecords(shop::kGoodsOrder)) orders.push_back(r.value);
  return controlReply(200, {{"ok", true}, {"goodsOrders", orders}});
}

// Each name in kGoodsFields must be there as a text, and the first one missing is named in the
// error. Other members are dropped silently, where bindBankCard would refuse them.
HttpReply addGoods(const ControlContext& bank, const platform::Value& goods,
                   const platform::Value& c) {
  Model& model = bank.model;
  const std::string mobile = platform::stringOf(c, "mobile");
  if (!goods.is_object()) return controlError("goods must be an object of texts");
  if (!model.users().user(mobile)) return controlError("no user " + mobile);
  platform::Value stored = platform::Value::object();
  for (const char* name : shop::kGoodsFields) {
    const auto* v = platform::member(goods, name);
    if (!v || !v->is_string()) return controlError(std::string("goods needs the text ") + name);
    stored[name] = *v;
  }
  ServiceRecord added = model.records().addServiceRecord(shop::kGoods, mobile,
                                               std::to_string(shopOf(model, mobile).id), stored);
  return controlReply(200, {{"ok", true}, {"id", std::to_string(added.id)}});
}

// Stores the order as given, without checking its fields, and fills in only the number and the
// lines. The number goes into both the value and the record's key, so the two agree.
HttpReply addGoodsOrder(const ControlContext& bank, const platform::Value& order,
                        const platform::Value&) {
  Model& model = bank.model;
  if (!order.is_object()) return controlError("goodsOrder must be an object");
  platform::Value stored = order;
  std::string orderNo = platform::stringOf(stored, "orderno");
  if (orderNo.empty())
    orderNo = "S" + std::to_string(model.records().serviceRecords(shop::kGoodsOrder).size() + 1);
  // The table has no unique constraint on the key, so this check is what refuses a number in use,
  // whether given or made above.
  if (goodsOrderNamed(model, orderNo)) return controlError("goods order " + orderNo + " exists");
  stored["orderno"] = orderNo;
  if (!platform::has(stored, "lines")) stored["lines"] = platform::Value::array();
  model.records().addServiceRecord(shop::kGoodsOrder, platform::stringOf(stored, "buyersno"), orderNo,
                         stored);
  return controlReply(200, {{"ok", true}, {"orderNo", orderNo}});
}

constexpr ControlCommand kShopCommands[] = {
    {"get", ControlTakes::Text, "shop", readShop},
    {"get", ControlTakes::Text, "goodsOrders", listGoodsOrders},
    {"goods", ControlTakes::Anything, {}, addGoods},
    {"goodsOrder", ControlTakes::Anything, {}, addGoodsOrder},
};

}  // namespace

std::span<const ControlCommand> shopCommands() { return kShopCommands; }

}  // namespace payserver
