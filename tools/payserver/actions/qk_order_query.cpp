// The signed-in user's goods orders, newest first, as `data`: `ordertype`
// "1" the purchases, "2" the sales.
#include "tools/payserver/actions/service_records.h"
#include "tools/payserver/actions/shop_records.h"

namespace payserver {

// Picks by `ordertype` which party field, `buyersno` or `sellerno`, must equal the user's number,
// then walks the goods orders backwards and keeps the matches.
Answer qkOrderQuery(ActionContext& c) {
  if (auto refused = checkOwnMobile(c)) return *refused;
  const std::string type = c.field("ordertype");
  if (type != "1" && type != "2") return c.answer(codes::kBadField, "订单类型错误");
  const char* party = type == "1" ? "buyersno" : "sellerno";
  platform::Value data = platform::Value::array();
  // Read without an owner, because an order is stored under its buyer's number: asking for the
  // user's own records would lose the sales.
  auto orders = c.model.records().serviceRecords(shop::kGoodsOrder);
  for (auto it = orders.rbegin(); it != orders.rend(); ++it) {
    if (platform::stringOf(it->value, party) == c.user->mobileNo)
      data.push_back(goodsOrderOnWire(*it, false));
  }
  return shopAnswer(c, codes::kOk, "查询成功", {{"data", data}});
}

}  // namespace payserver
