// The balance of the bank card a reader has read. It is bound to no order:
// the order number is sixteen zeros, and the PIN block carries it as its
// account field. A test card read out of the record has its PIN checked as
// a payment has, on the same count of wrong PINs (a locked card is refused);
// a record the server cannot read is taken as it comes. The balance (or a
// refusal) is what the test set for the user.
#include <string>

#include "tools/payserver/actions/actions.h"
#include "tools/payserver/actions/card_payments.h"

namespace payserver {

namespace {

constexpr std::string_view kNoOrder = "0000000000000000";

}  // namespace

Answer bankCardBalance(ActionContext& c) {
  if (c.field("mobileNo") != c.user->mobileNo)
    return c.answer(codes::kBadField, "手机号码与登录用户不符");
  const std::string cardInfo = c.field("cardInfo");
  if (!isCardInfo(cardInfo)) return c.answer(codes::kBadCardData, "卡片信息有误");
  if (!isDigits(c.field("transLogNo"), 6)) return c.answer(codes::kBadField, "交易流水号错误");
  if (c.field("orderId") != kNoOrder) return c.answer(codes::kBadField, "订单号错误");
  const auto read = readPaidCard(c);
  if (read) {
    if (auto refused = refuseUnprovenCard(c, *read)) return *refused;
    if (auto refused = refuseCardOutOfStanding(c, *read)) return *refused;
    if (auto refused = refuseLockedCard(c, *read)) return *refused;
  }
  if (!c.pin) return c.answer(codes::kBadSecret, "密码未加密");
  const PinBlock& pin = *c.pin;
  if (!pin.ok || pin.mode != "bankpassword" || pin.account != kNoOrder)
    return c.answer(codes::kBadSecret, "密码信息有误");
  if (!isDigits(pin.pin, 6)) return c.answer(codes::kWrongPin, "密码错误");
  if (read) {
    if (auto refused = refuseWrongPin(c, *read, pin.pin)) return *refused;
  }

  CardBalance card = c.model.readers().cardBalance(c.user->mobileNo);
  if (!card.refusal.empty()) return c.answer(codes::kCardRefused, card.refusal);
  Answer a = c.answer(codes::kOk, "查询成功");
  a.fields = {{"balance", std::to_string(card.balance)}, {"transLogNo", c.field("transLogNo")}};
  return a;
}

}  // namespace payserver
