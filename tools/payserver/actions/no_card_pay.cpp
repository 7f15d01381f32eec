// "NoCardPay": the first step of a card-not-present payment through the
// bank's web page. The bank takes the user's unpaid order (RESULT "0000")
// and names its identifier of the payment, or refuses it (RESULT "0001")
// while the control endpoint says its step refuses.
#include <cstdint>

#include "tools/payserver/actions/actions.h"
#include "tools/payserver/remote_pay.h"

namespace payserver {

Answer noCardPay(ActionContext& c) {
  std::optional<Order> order;
  std::int64_t orderAmt = 0;
  if (auto refused = checkOrderFields(c, order, orderAmt)) return *refused;
  if (orderAmt != order->orderAmt) return payRefused(c, PayRefusal::AmountMismatch);
  Answer a = c.answer(codes::kOk, "请求成功");
  if (c.model.settings().remotePaySettings().bankRefuses == "NoCardPay") {
    a.fields = {{"RESULT", "0001"}, {"RESULT_MSG", "该订单暂不支持无卡支付"}};
    return a;
  }
  a.fields = {{"RESULT", "0000"}, {"RESULT_MSG", "受理成功"}, {"id", bankIdOf(order->orderId)}};
  return a;
}

}  // namespace payserver
