// One goods order of which the signed-in user is the buyer or the seller:
// `orderinfo` (one record, with the payment moment) and its lines as `data`.
#include "tools/payserver/actions/service_records.h"
#include "tools/payserver/actions/shop_records.h"

namespace payserver {

Answer qkOrderQueryDetail(ActionContext& c) {
  auto order = goodsOrderNamed(c.model, c.field("orderId"));
  if (!order || (platform::stringOf(order->value, "buyersno") != c.user->mobileNo &&
                 platform::stringOf(order->value, "sellerno") != c.user->mobileNo))
    return c.answer(codes::kUnknownOrder, "订单不存在");
  platform::Value lines = platform::Value::array();
  if (const platform::Value* kept = platform::member(order->value, "lines");
      kept && kept->is_array())
    lines = *kept;
  return shopAnswer(
      c, codes::kOk, "查询成功",
      {{"orderinfo", platform::Value::array({goodsOrderOnWire(*order, true)})}, {"data", lines}});
}

}  // namespace payserver
