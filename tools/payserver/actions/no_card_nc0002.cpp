// "NoCardNC0002": the second step of a card-not-present payment through the
// bank's web page: for the bank's identifier of the payment, the address of
// the page on the bank's host where the cardholder pays the order (the
// order's description travels percent-encoded in it).
#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"
#include "tools/payserver/remote_pay.h"

namespace payserver {

Answer noCardNC0002(ActionContext& c) {
  auto orderId = orderOfBankId(c.field("bankId"));
  auto order = orderId ? c.model.orders().order(*orderId) : std::nullopt;
  if (!order || order->mobileNo != c.user->mobileNo)
    return c.answer(codes::kUnknownOrder, "订单不存在");
  if (order->status == "paid") return payRefused(c, PayRefusal::AlreadyPaid);
  RemotePaySettings settings = c.model.settings().remotePaySettings();
  platform::Value bean;
  if (settings.bankRefuses == "NoCardNC0002") {
    bean = {{"RESULT", "0001"}, {"RESULT_MSG", "银行支付页面暂不可用"}};
  } else {
    bean = {{"RESULT", "0000"},
            {"RESULT_MSG", "成功"},
            {"url", "https://" + settings.bankHost + "/nocard?orderId=" + order->orderId +
                        "&desc=" + strictPercentEncode(order->orderDesc)}};
  }
  Answer a = c.answer(codes::kOk, "请求成功");
  a.jsonData = platform::Value{{"resultBean", bean}}.dump();
  return a;
}

}  // namespace payserver
