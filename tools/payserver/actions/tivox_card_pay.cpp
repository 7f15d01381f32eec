// A card payment of a registered order: the reader's card record and the
// PIN block bound to the order number. The PIN block must decrypt, carry
// the order number as its account field and hold a six-digit PIN (the
// marker "000000" stands for a PIN taken on the reader's own keypad, which
// the reader's record carries). The card is read out of its record, and a
// test card's record must prove the card (card_proof.h) before its PIN is
// checked as its bank would, wrong ones counted per card
// (a locked card is refused whatever PIN comes). An order is paid once; a
// second payment is refused. The payment is settled as every payment is
// (settlePayment).
#include <algorithm>
#include <cstdint>

#include "tools/payserver/actions/actions.h"
#include "tools/payserver/actions/card_payments.h"
#include "tools/payserver/actions/wallet_records.h"

namespace payserver {

namespace {

// The merchant whose receipt is the shopping-card track: "no#date#time".
constexpr std::string_view kShoppingCardMerchant = "0012000001";

// The printing reader takes the first two characters of each receipt line
// for the line's print format and prints the rest: "00", the plain format,
// leads every item. The sales slip finds an item by a label its first word
// contains, so the prefix leaves it readable.
constexpr std::string_view kReceiptLineFormat = "00";

std::string yuan(std::int64_t fen) {
  std::string cents = std::to_string(fen % 100);
  if (cents.size() < 2) cents.insert(0, "0");
  return std::to_string(fen / 100) + "." + cents;
}

}  // namespace

std::optional<Answer> checkOrderFields(const ActionContext& c, std::optional<Order>& order,
                                       std::int64_t& orderAmt) {
  for (const char* name : {"mobileNo", "merchantId", "productId", "orderAmt", "orderId"}) {
    if (c.field(name).empty()) return c.answer(codes::kBadField, std::string("缺少字段: ") + name);
  }
  if (c.field("mobileNo") != c.user->mobileNo)
    return c.answer(codes::kBadField, "手机号码与登录用户不符");
  auto amount = readFen(c.field("orderAmt"));
  if (!amount) return c.answer(codes::kBadField, "订单金额错误");
  order = c.model.orders().order(c.field("orderId"));
  // Another user's order is answered as one that does not exist, before
  // anything of it (its merchant, product or state) is compared: what the
  // answer says must not tell that it exists.
  if (!order || order->mobileNo != c.user->mobileNo) return payRefused(c, PayRefusal::UnknownOrder);
  if (order->merchantId != c.field("merchantId") || order->productId != c.field("productId"))
    return c.answer(codes::kBadField, "商户或产品与订单不符");
  if (order->status == "paid") return payRefused(c, PayRefusal::AlreadyPaid);
  orderAmt = *amount;
  return std::nullopt;
}

Answer payRefused(const ActionContext& c, PayRefusal refusal) {
  switch (refusal) {
    case PayRefusal::UnknownOrder:
    case PayRefusal::NotTheUsersOrder:
      return c.answer(codes::kUnknownOrder, "订单不存在");
    case PayRefusal::AlreadyPaid:
      return c.answer(codes::kOrderPaid, "订单已支付，请勿重复支付");
    case PayRefusal::Cancelled:
      return c.answer(codes::kOrderCancelled, "订单已取消，不能支付");
    case PayRefusal::AmountMismatch:
      return c.answer(codes::kAmountMismatch, "交易金额与订单不符");
    case PayRefusal::MerchantMismatch:
      return c.answer(codes::kBadField, "商户或产品与订单不符");
    case PayRefusal::InsufficientBalance:
      return c.answer(codes::kInsufficientBalance, "账户余额不足");
    case PayRefusal::GiftRecipientNotMobile:
      return c.answer(codes::kBadField, "收礼人手机号码有误");
    case PayRefusal::GiftRecipientUnknown:
      return c.answer(codes::kUnknownUser, "收礼人尚未注册，无法接收礼包");
    case PayRefusal::None:
      break;
  }
  return c.answer(codes::kOk, "交易成功");
}

Answer paymentAccepted(const ActionContext& c, const Order& order, std::string_view payKind,
                       const std::string& account) {
  std::string transDate = c.field("transDate");
  std::string transTime = c.field("transTime");
  std::string printInfo;
  if (order.merchantId == kShoppingCardMerchant) {
    printInfo = "YS" + order.orderId + "#" + transDate + "#" + transTime;
  } else {
    const std::string items[] = {"交易类型 " + std::string(payKind), "终端编号 ORIN0001",
                                 "日期 " + transDate, "时间 " + transTime, account,
                                 "交易流水号 " + c.field("transLogNo"),
                                 "交易金额 " + yuan(order.realAmt)};
    for (const std::string& item : items) {
      if (!printInfo.empty()) printInfo += ",";
      printInfo += std::string(kReceiptLineFormat) + item;
    }
  }
  Answer a = orderPaid(c, order, "交易成功");
  a.fields.emplace_back("printInfo", printInfo);
  return a;
}

Fields movedFields(const ActionContext& c, RepeatKind kind, std::string_view amountField,
                   std::int64_t amount) {
  Fields fields;
  for (std::string_view name : numberingFields(kind)) {
    if (name == numbered_by::kPayer || name == numbered_by::kAction) continue;
    fields.emplace_back(name, c.field(name));
  }
  fields.emplace_back(amountField, std::to_string(amount));
  return fields;
}

Answer orderPaid(const ActionContext& c, const Order& order, std::string desc) {
  Answer a = c.answer(codes::kOk, std::move(desc));
  a.fields = movedFields(c, RepeatKind::Payment, "orderAmt", order.orderAmt);
  return a;
}

Answer tivoxCardPay(ActionContext& c) {
  std::optional<Order> order;
  std::int64_t orderAmt = 0;
  if (auto refused = checkOrderFields(c, order, orderAmt)) return *refused;
  if (!isDigits(c.field("transLogNo"), 6)) return c.answer(codes::kBadField, "交易流水号错误");
  const auto card = readPaidCard(c);
  if (!card) return c.answer(codes::kBadCardData, "卡片信息有误");
  if (auto refused = refuseUnprovenCard(c, *card)) return *refused;
  if (auto refused = refuseCardOutOfStanding(c, *card)) return *refused;
  if (auto refused = refuseLockedCard(c, *card)) return *refused;
  if (!c.pin) return c.answer(codes::kBadSecret, "密码未加密");
  const PinBlock& pin = *c.pin;
  if (!pin.ok || pin.mode != "bankpassword" || pin.account != order->orderId)
    return c.answer(codes::kBadSecret, "密码信息有误");
  if (!isDigits(pin.pin, 6)) return c.answer(codes::kWrongPin, "密码错误");
  if (auto refused = refuseWrongPin(c, *card, pin.pin)) return *refused;

  PayRefusal refusal = settlePayment(c, *order, orderAmt, false, "card");
  if (refusal != PayRefusal::None) return payRefused(c, refusal);
  const std::string account = cards::maskedCardNumber(card->cardNumber);
  recordPayment(c, *order, "银行卡", account);
  Answer accepted = paymentAccepted(c, *order, "消费", "持卡人卡号 " + account);
  const auto receipt = std::find_if(accepted.fields.begin(), accepted.fields.end(),
                                    [](const auto& field) { return field.first == "printInfo"; });
  recordCardPayment(c, *order, c.field("cardInfo"), *card, pin.pin, receipt->second);
  return accepted;
}

}  // namespace payserver
