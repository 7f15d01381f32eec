#include "tools/payserver/shop_control.h"

#include "platform/foundation/value.h"
#include "tools/payserver/actions/shop_records.h"

namespace payserver {

namespace {

HttpReply shopReply(int status, const platform::Value& body) {
  return HttpReply{status, body.dump(), "application/json; charset=UTF-8"};
}

HttpReply shopError(const std::string& message) {
  return shopReply(400, platform::Value{{"ok", false}, {"error", message}});
}

std::optional<HttpReply> listShop(Model& model, const std::string& what, const platform::Value& c) {
  if (what == "shop") {
    const std::string mobile = platform::stringOf(c, "mobile");
    if (!model.user(mobile)) return shopError("no user " + mobile);
    ServiceRecord found = shopOf(model, mobile);
    platform::Value goods = platform::Value::array();
    for (const auto& g : model.serviceRecords(shop::kGoods, mobile, std::to_string(found.id))) {
      platform::Value wire = goodsOnWire(g);
      for (const char* name : {"pictureWidth", "pictureHeight", "pictureBytes"}) {
        if (const auto* v = platform::member(g.value, name)) wire[name] = *v;
      }
      goods.push_back(wire);
    }
    return shopReply(200, {{"ok", true},
                           {"shop",
                            {{"shopid", std::to_string(found.id)},
                             {"shopname", platform::stringOf(found.value, "shopname")},
                             {"goods", goods}}}});
  }
  if (what == "goodsOrders") {
    platform::Value orders = platform::Value::array();
    for (const auto& r : model.serviceRecords(shop::kGoodsOrder)) orders.push_back(r.value);
    return shopReply(200, {{"ok", true}, {"goodsOrders", orders}});
  }
  return std::nullopt;
}

}  // namespace

std::optional<HttpReply> shopControl(Model& model, const platform::Value& c) {
  if (const auto* get = platform::member(c, "get"); get && get->is_string())
    return listShop(model, get->get<std::string>(), c);

  if (const auto* goods = platform::member(c, "goods")) {
    const std::string mobile = platform::stringOf(c, "mobile");
    if (!goods->is_object()) return shopError("goods must be an object of texts");
    if (!model.user(mobile)) return shopError("no user " + mobile);
    platform::Value stored = platform::Value::object();
    for (const char* name : shop::kGoodsFields) {
      const auto* v = platform::member(*goods, name);
      if (!v || !v->is_string()) return shopError(std::string("goods needs the text ") + name);
      stored[name] = *v;
    }
    ServiceRecord added = model.addServiceRecord(shop::kGoods, mobile,
                                                 std::to_string(shopOf(model, mobile).id), stored);
    return shopReply(200, {{"ok", true}, {"id", std::to_string(added.id)}});
  }

  if (const auto* order = platform::member(c, "goodsOrder")) {
    if (!order->is_object()) return shopError("goodsOrder must be an object");
    platform::Value stored = *order;
    std::string orderNo = platform::stringOf(stored, "orderno");
    if (orderNo.empty())
      orderNo = "S" + std::to_string(model.serviceRecords(shop::kGoodsOrder).size() + 1);
    if (goodsOrderNamed(model, orderNo)) return shopError("goods order " + orderNo + " exists");
    stored["orderno"] = orderNo;
    if (!platform::has(stored, "lines")) stored["lines"] = platform::Value::array();
    model.addServiceRecord(shop::kGoodsOrder, platform::stringOf(stored, "buyersno"), orderNo,
                           stored);
    return shopReply(200, {{"ok", true}, {"orderNo", orderNo}});
  }
  return std::nullopt;
}

}  // namespace payserver
