/*
 * Describes each kind of payment request in one constant table: the field holding its amount, the
 * fields that number it, how its result is shown and the texts for each outcome. Lookups walk the
 * table by action name, and the pointers they hand out lead into it and stay valid for the whole
 * run. Callers that cannot handle a missing kind use payKindOrNone, which falls back to a record
 * outside the table.
 */
#include "server/models/pay_kinds.h"

#include <algorithm>
#include <cctype>

namespace {

// A payment of an order is numbered by its order and log number.
constexpr std::string_view kByOrder[] = {kOrderIdField, kTransLogNoField};
// A withdrawal has no order: its log number alone does not tell one
// withdrawal from another, the time of its first sending does.
constexpr std::string_view kByFirstSending[] = {kTransLogNoField, kFirstSentAtField};
constexpr std::string_view kWithdrawalAsked[] = {"cardIdx", "cardTag", "cashType"};

constexpr std::string_view kPayment = "支付";
constexpr std::string_view kPaid = "交易成功";
constexpr std::string_view kRefused = "交易失败";
constexpr std::string_view kNothingCharged = "未扣款，您可以重新支付";

// Both lookups return the first match, so action names must differ by more than upper and lower
// case, or a later row could not be found by payKindNamed.
const PayKind kKinds[] = {
    {.action = "TivoxCardPay", .amountField = "orderAmt", .numbering = kByOrder, .asked = {}, .merchantId = {},
     .shown = PayResultShown::CardResult, .payIndicator = true, .what = kPayment, .paidTitle = kPaid, .refusedTitle = kRefused,
     .nothingMoved = kNothingCharged},
    {.action = "TivoxAcctPay", .amountField = "orderAmt", .numbering = kByOrder, .asked = {}, .merchantId = {},
     .shown = PayResultShown::OrderResult, .payIndicator = false, .what = kPayment, .paidTitle = kPaid,
     .refusedTitle = kRefused, .nothingMoved = kNothingCharged},
    {.action = "HXNoCardPay", .amountField = "orderAmt", .numbering = kByOrder, .asked = {}, .merchantId = {},
     .shown = PayResultShown::FormAnswer, .payIndicator = true, .what = kPayment, .paidTitle = kPaid, .refusedTitle = kRefused,
     .nothingMoved = kNothingCharged},
    {.action = "TivoxAlipay1", .amountField = "orderAmt", .numbering = kByOrder, .asked = {}, .merchantId = {},
     .shown = PayResultShown::PayerCode, .payIndicator = false, .what = kPayment, .paidTitle = kPaid, .refusedTitle = kRefused,
     .nothingMoved = kNothingCharged},
    {.action = "TivoxCash", .amountField = "cashAmt", .numbering = kByFirstSending, .asked = kWithdrawalAsked,
     .merchantId = "0009000001", .shown = PayResultShown::Withdrawal, .payIndicator = false, .what = "提现", .paidTitle = "提现成功",
     .refusedTitle = "提现失败", .nothingMoved = "资金未转出，您可以重新提现"},
};

// The kind of an action that is no payment: told as a payment, never
// asked about.
const PayKind kNoKind = {.action = {}, .amountField = "orderAmt", .numbering = kByOrder, .asked = {},
                         .merchantId = {}, .shown = PayResultShown::OrderResult, .payIndicator = false, .what = kPayment,
                         .paidTitle = kPaid, .refusedTitle = kRefused, .nothingMoved = kNothingCharged};

bool sameLetters(std::string_view a, std::string_view b) {
  // Given both ends, std::equal answers false for texts of different length. The casts matter
  // because tolower is undefined for negative char values.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

// Derived from the numbering fields, so no separate flag can disagree with them: true for
// "TivoxCash", false for the rows numbered by order.
bool PayKind::numberedByFirstSending() const {
  return std::find(numbering.begin(), numbering.end(), kFirstSentAtField) != numbering.end();
}

// Case counts here: "tivoxcash" gives null, while payKindNamed finds the "TivoxCash" row.
const PayKind* payKindOf(std::string_view action) {
  for (const auto& kind : kKinds) {
    if (kind.action == action) return &kind;
  }
  return nullptr;
}

const PayKind* payKindNamed(std::string_view action) {
  for (const auto& kind : kKinds) {
    if (sameLetters(kind.action, action)) return &kind;
  }
  return nullptr;
}

const PayKind& payKindOrNone(std::string_view action) {
  const PayKind* kind = payKindOf(action);
  // The fallback has an empty action, which tells it apart from the rows of the table.
  return kind ? *kind : kNoKind;
}

// The fallback record is not part of this span.
std::span<const PayKind> payKinds() { return kKinds; }
