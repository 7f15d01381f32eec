// "TivoxAlipay2": the QR pre-order of an order. The trade gets a fresh pay
// code; `pic_url` is the address where the server serves the code's QR
// picture. A payer's wallet that scans the picture pays the order (the
// control command "alipayScan").
#include "tools/payserver/actions/actions.h"
#include "tools/payserver/remote_pay.h"

namespace payserver {

Answer tivoxAlipay2(ActionContext& c) {
  std::optional<Order> order;
  if (auto refused = checkAlipayRequest(c, "HL0002", order)) return *refused;
  AlipayTrade trade;
  trade.orderId = order->orderId;
  trade.state = AlipayState::PreOrdered;
  trade.payCode = newPayCode();
  trade.tradeDate = c.field("transDate");
  trade.tradeTime = c.field("transTime");
  trade.price = c.field("price");
  c.model.alipay().putAlipayTrade(trade);
  Answer a = c.answer(codes::kOk, "预下单成功");
  a.fields = {{"pic_url", alipayPictureUrl(c.model, trade.payCode)},
              {"out_trade_no", order->orderId}};
  return a;
}

}  // namespace payserver
