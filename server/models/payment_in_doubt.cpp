#include "server/models/payment_in_doubt.h"

using platform::Value;

PaymentInDoubt PaymentInDoubt::ofRequest(const Value& request) {
  PaymentInDoubt p;
  for (const auto& field : kPaymentName) p.*field.member = platform::stringOf(request, field.wire);
  p.amount = platform::int64Of(request, p.amountField());
  for (const char* field : kPaymentAsked) {
    const Value* value = platform::member(request, field);
    if (value && value->is_string()) p.asked[field] = *value;
  }
  return p;
}

Value PaymentInDoubt::requestFields() const {
  Value fields = Value::object();
  for (const auto& field : kPaymentName) {
    if (!(this->*field.member).empty()) fields[field.wire] = this->*field.member;
  }
  if (amount > 0) fields[amountField()] = std::to_string(amount);
  for (const auto& [field, value] : asked.items()) fields[field] = value;
  return fields;
}

std::string PaymentInDoubt::key() const {
  // Each part with its "|" and "\\" escaped, so that no two payments share
  // a key whatever their fields hold.
  std::string key;
  for (const auto& field : kPaymentName) {
    if (&field != kPaymentName) key += '|';
    for (char c : this->*field.member) {
      if (c == '|' || c == '\\') key += '\\';
      key += c;
    }
  }
  return key;
}

bool PaymentInDoubt::sameName(const PaymentInDoubt& other) const {
  for (const auto& field : kPaymentName) {
    if (this->*field.member != other.*field.member) return false;
  }
  return true;
}

bool PaymentInDoubt::askable() const {
  if (action.empty() || payer.empty() || transLogNo.empty()) return false;
  // A withdrawal is known by its first sending too; a payment by its order.
  return isWithdrawal() ? !firstSentAt.empty() : !orderId.empty();
}
