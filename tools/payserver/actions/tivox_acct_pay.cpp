// A payment of a registered order from the wallet balance: the login
// password (encrypted) and the text-message code sent for "TivoxAcctPay"
// to the user's own number, which the payment uses up. The balance goes
// down by the order's amount; an order is paid once, and a paid order is
// refused as such before the password and the code are looked at.
#include "tools/payserver/actions/actions.h"
#include "tools/payserver/actions/shop_records.h"
#include "tools/payserver/actions/wallet_records.h"

namespace payserver {

Answer tivoxAcctPay(ActionContext& c) {
  const User& user = *c.user;
  for (const char* name : {"mobileNo", "merchantId", "productId", "orderAmt", "orderId", "mobileMac"}) {
    if (c.field(name).empty()) return c.answer(codes::kBadField, std::string("缺少字段: ") + name);
  }
  if (c.field("mobileNo") != user.mobileNo) return c.answer(codes::kBadField, "手机号码与登录用户不符");
  if (c.field("acctType") != "00") return c.answer(codes::kBadField, "账户类型错误");
  auto orderAmt = readFen(c.field("orderAmt"));
  if (!orderAmt) return c.answer(codes::kBadField, "订单金额错误");
  auto order = c.model.order(c.field("orderId"));
  if (!order) return c.answer(codes::kUnknownOrder, "订单不存在");
  if (order->merchantId != c.field("merchantId") || order->productId != c.field("productId"))
    return c.answer(codes::kBadField, "商户或产品与订单不符");
  if (order->mobileNo != user.mobileNo) return payRefused(c, PayRefusal::NotTheUsersOrder);
  if (order->status == "paid") return payRefused(c, PayRefusal::AlreadyPaid);
  if (user.acctStatus == "1") return c.answer(codes::kAccountFrozen, "账户已冻结，请联系客服");

  if (auto refused = checkLoginPasswordAndCode(c, user, "TivoxAcctPay")) return *refused;

  PayRefusal refusal = c.model.payOrder(user.mobileNo, order->orderId, *orderAmt, true, "balance",
                                        c.field("transLogNo"));
  if (refusal != PayRefusal::None) return payRefused(c, refusal);
  c.model.spendMobileMac(user.mobileNo);
  recordPaidEffect(c, *order);
  markGoodsOrderPaid(c);
  recordGiftPack(c, *order);
  recordPayment(c, *order, "账户余额", user.mobileNo);
  return paymentAccepted(c, *order, "余额支付", "付款账户 " + user.mobileNo);
}

}  // namespace payserver
