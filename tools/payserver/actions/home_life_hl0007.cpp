// "HomeLifeHL0007": one of the user's orders (`outTradeNo`) as the order
// lists show it, in `order` of the result bean (a list of one).
#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"
#include "tools/payserver/remote_pay.h"

namespace payserver {

Answer homeLifeHL0007(ActionContext& c) {
  auto order = c.model.orders().order(c.field("outTradeNo"));
  if (!order || order->mobileNo != c.user->mobileNo)
    return c.answer(codes::kUnknownOrder, "订单不存在");
  Answer a = c.answer(codes::kOk, "查询成功");
  a.jsonData = platform::Value{{"resultBean",
                                {{"RESULT", "0000"},
                                 {"order", platform::Value::array({alipayOrderRow(
                                               *order, c.model.alipay().alipayTrade(order->orderId))})}}}}
                   .dump();
  return a;
}

}  // namespace payserver
