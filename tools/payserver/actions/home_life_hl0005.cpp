// "HomeLifeHL0005": the Alipay state of one of the user's orders
// (`outTradeNo`): `RESULT_MSG` of the result bean names it, `transDate`
// and `transTime` are those of the trade (of the query without one).
#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"
#include "tools/payserver/remote_pay.h"

namespace payserver {

Answer homeLifeHL0005(ActionContext& c) {
  auto order = c.model.orders().order(c.field("outTradeNo"));
  if (!order || order->mobileNo != c.user->mobileNo)
    return c.answer(codes::kUnknownOrder, "订单不存在");
  auto trade = c.model.alipay().alipayTrade(order->orderId);
  const int state = static_cast<int>(alipayStateOf(*order, trade));
  Answer a = c.answer(codes::kOk, "查询成功");
  a.fields = {{"transDate", trade ? trade->tradeDate : c.field("transDate")},
              {"transTime", trade ? trade->tradeTime : c.field("transTime")}};
  a.jsonData =
      platform::Value{
          {"resultBean",
           {{"RESULT", "0000"}, {"RESULT_MSG", alipayStateText(state)}, {"order_status", state}}}}
          .dump();
  return a;
}

}  // namespace payserver
