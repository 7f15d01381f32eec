// A goods order of the signed-in buyer (`buyersno`) with the seller
// `sellerno`: `commoditylist` is a JSON array of lines (`commodityid`,
// `count` and the goods' copied fields), each naming goods of the seller's
// shop; `commoditycount` must be the sum of the counts and
// `commoditypriceamount` the sum of count times the goods' price. The order
// waits for payment (status 2); answers its `orderNo`.
#include <charconv>

#include "tools/payserver/actions/service_records.h"
#include "tools/payserver/actions/shop_records.h"

namespace payserver {

namespace {

std::optional<std::int64_t> readOrderCount(const platform::Value& line) {
  const platform::Value* count = platform::member(line, "count");
  if (!count || !count->is_string()) return std::nullopt;
  auto n = readFen(count->get<std::string>());
  if (!n || *n <= 0 || *n > 1000000) return std::nullopt;
  return n;
}

}  // namespace

Answer qkCommodityOrderAdd(ActionContext& c) {
  if (c.field("buyersno") != c.user->mobileNo)
    return c.answer(codes::kBadField, "手机号码与登录用户不符");
  const std::string seller = c.field("sellerno");
  if (!c.model.users().user(seller)) return shopAnswer(c, "0001", "店铺不存在");
  const std::string shopId = std::to_string(shopOf(c.model, seller).id);
  auto lines = platform::parseJson(c.field("commoditylist"));
  if (!lines || !lines->is_array() || lines->empty()) return shopAnswer(c, "0002", "请选择商品");

  std::int64_t items = 0;
  std::int64_t amount = 0;
  platform::Value stored = platform::Value::array();
  for (const auto& line : *lines) {
    auto id = readRecordNumber(platform::stringOf(line, "commodityid"));
    auto goods = id ? c.model.records().serviceRecord(shop::kGoods, *id) : std::nullopt;
    if (!goods || goods->owner != seller || goods->key != shopId)
      return shopAnswer(c, "0003", "商品不存在");
    auto count = readOrderCount(line);
    if (!count) return shopAnswer(c, "0004", "商品数量错误");
    auto price = readFen(platform::stringOf(goods->value, "commodityprice"));
    if (!price) return shopAnswer(c, "0003", "商品不存在");
    items += *count;
    amount += *count * *price;
    platform::Value kept = goodsOnWire(*goods);
    kept["commodityid"] = kept["id"];
    kept.erase("id");
    kept["commoditycount"] = std::to_string(*count);
    stored.push_back(kept);
  }
  if (c.field("commoditycount") != std::to_string(items))
    return shopAnswer(c, "0005", "商品数量与明细不符");
  if (c.field("commoditypriceamount") != std::to_string(amount))
    return shopAnswer(c, "0006", "订单金额与明细不符");

  const std::string date = shopDate(c.model);
  const std::string time = shopTime(c.model);
  const std::string orderNo =
      "G" + date + time + std::to_string(c.model.records().serviceRecords(shop::kGoodsOrder).size() + 1);
  platform::Value order = {{"orderno", orderNo},
                           {"buyersno", c.user->mobileNo},
                           {"sellerno", seller},
                           {"commoditycount", std::to_string(items)},
                           {"commoditypriceamount", std::to_string(amount)},
                           {"orderstatus", shop::kWaiting},
                           {"orderdate", date},
                           {"ordertime", time},
                           {"paydate", ""},
                           {"paytime", ""},
                           {"lines", stored}};
  c.model.records().addServiceRecord(shop::kGoodsOrder, c.user->mobileNo, orderNo, order);
  return shopAnswer(c, codes::kOk, "下单成功", {{"orderNo", orderNo}});
}

}  // namespace payserver
