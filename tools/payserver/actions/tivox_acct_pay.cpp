// A payment of a registered order from the wallet balance: the login
// password (encrypted) and the text-message code sent for "TivoxAcctPay"
// to the user's own number, which the payment uses up. The balance goes
// down by the order's amount; an order is paid once, and a paid order is
// refused as such before the password and the code are looked at.
#include "tools/payserver/actions/actions.h"
#include "tools/payserver/actions/wallet_records.h"

namespace payserver {

Answer tivoxAcctPay(ActionContext& c) {
  const User& user = *c.user;
  std::optional<Order> order;
  std::int64_t orderAmt = 0;
  if (auto refused = checkOrderFields(c, order, orderAmt)) return *refused;
  if (c.field("mobileMac").empty()) return c.answer(codes::kBadField, "缺少字段: mobileMac");
  if (c.field("acctType") != "00") return c.answer(codes::kBadField, "账户类型错误");
  if (user.acctStatus == "1") return c.answer(codes::kAccountFrozen, "账户已冻结，请联系客服");

  if (auto refused = checkLoginPasswordAndCode(c, user, "TivoxAcctPay")) return *refused;

  PayRefusal refusal = settlePayment(c, *order, orderAmt, true, "balance");
  if (refusal != PayRefusal::None) return payRefused(c, refusal);
  c.model.codes().spendMobileMac(user.mobileNo, "TivoxAcctPay");
  recordPayment(c, *order, "账户余额", user.mobileNo);
  return paymentAccepted(c, *order, "余额支付", "付款账户 " + user.mobileNo);
}

}  // namespace payserver
