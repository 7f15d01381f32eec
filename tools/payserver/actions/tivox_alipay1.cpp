// "TivoxAlipay1": an Alipay payment with the payer's dynamic payment code
// (`dynamicId`, 18 digits), scanned from the payer's phone. A code of that
// form pays the order ("支付成功"); anything else is refused and the trade
// marked as a failed payment.
#include "tools/payserver/actions/actions.h"
#include "tools/payserver/remote_pay.h"

namespace payserver {

Answer tivoxAlipay1(ActionContext& c) {
  std::optional<Order> order;
  if (auto refused = checkAlipayRequest(c, "HL0001", order)) return *refused;
  AlipayTrade trade = c.model.alipay().alipayTrade(order->orderId).value_or(AlipayTrade{});
  trade.orderId = order->orderId;
  trade.tradeDate = c.field("transDate");
  trade.tradeTime = c.field("transTime");
  trade.price = c.field("price");
  if (!isDigits(c.field("dynamicId"), 18)) {
    trade.state = AlipayState::PayFailed;
    c.model.alipay().putAlipayTrade(trade);
    return c.answer(codes::kBadPayerCode, "付款码无效，请付款方刷新付款码后重试");
  }
  PayRefusal refusal = settlePayment(c, *order, order->orderAmt, false, "alipay");
  if (refusal != PayRefusal::None) return payRefused(c, refusal);
  trade.state = AlipayState::Paid;
  c.model.alipay().putAlipayTrade(trade);
  return orderPaid(c, *order, "支付成功");
}

}  // namespace payserver
