/*
 * Turns a pay request into the record of a payment, and the record back into the fields of later
 * requests. numberNew has to number a new request before ofRequest reads it, since the record
 * takes its numbers from the request and askable() wants them filled. The list kPaymentName drives
 * the reading, the repeat, the key and the comparison alike.
 */
#include "server/models/payment_in_doubt.h"

#include <algorithm>

#include "platform/foundation/clock.h"
#include "platform/foundation/date_format.h"
#include "server/trans_log_number.h"

using platform::Value;

PaymentInDoubt PaymentInDoubt::ofRequest(const Value& request) {
  PaymentInDoubt p;
  for (const auto& field : kPaymentName) p.*field.member = platform::stringOf(request, field.wire);
  const PayKind& kind = p.kind();
  // After the loop, because kind() goes by the action just read; the kind's merchant replaces the
  // request's.
  if (!kind.merchantId.empty()) p.merchantId = std::string(kind.merchantId);
  p.amount = platform::int64Of(request, kind.amountField);
  for (std::string_view field : kind.asked) {
    const Value* value = platform::member(request, field);
    // Texts only: the journal's reader refuses a whole record whose asked fields hold anything
    // else.
    if (value && value->is_string()) p.asked[std::string(field)] = *value;
  }
  return p;
}

const PayKind& PaymentInDoubt::kind() const { return payKindOrNone(action); }

Value PaymentInDoubt::repeatFields() const {
  Value fields = Value::object();
  for (const auto& field : kPaymentName) {
    if ((this->*field.member).empty()) continue;
    // A kind that pays one merchant does not name it in its request.
    if (field.member == &PaymentInDoubt::merchantId && !kind().merchantId.empty()) continue;
    fields[field.wire] = this->*field.member;
  }
  // 1250 fen goes as the text "1250"; an amount of 0 is not known and is left out.
  if (amount > 0) fields[std::string(kind().amountField)] = std::to_string(amount);
  for (const auto& [field, value] : asked.items()) fields[field] = value;
  fields[std::string(kEnquiryField)] = kEnquiryValue;
  return fields;
}

Value PaymentInDoubt::enquiryFields() const {
  Value fields = {{"application", action}};
  const Value kept = repeatFields();
  // Picking by the numbering drops the amount, and whatever else the kind does not list there.
  for (std::string_view field : kind().numbering) {
    if (const Value* value = platform::member(kept, field)) fields[std::string(field)] = *value;
  }
  fields[std::string(kEnquiryField)] = kEnquiryValue;
  return fields;
}

void PaymentInDoubt::putNumbering(Value& request) const {
  for (const auto& field : kPaymentName) {
    const std::string_view wire = field.wire;
    const bool numbers = std::find(kind().numbering.begin(), kind().numbering.end(), wire) != kind().numbering.end();
    if (numbers && !(this->*field.member).empty()) request[field.wire] = this->*field.member;
  }
}

void PaymentInDoubt::numberNew(Value& request) {
  const PayKind& kind = payKindOrNone(platform::stringOf(request, "application"));
  const std::string transLogNo(kTransLogNoField);
  const std::string firstSentAt(kFirstSentAtField);
  // Numbers already there stay, so a second call on the same request changes nothing.
  if (platform::stringOf(request, transLogNo).empty()) request[transLogNo] = nextTransLogNumber();
  if (kind.numberedByFirstSending() && platform::stringOf(request, firstSentAt).empty())
    request[firstSentAt] = platform::formatDate(platform::now(), "yyyyMMddHHmmss");
}

std::string PaymentInDoubt::key() const {
  // Each part with its "|" and "\\" escaped, so that no two payments share
  // a key whatever their fields hold.
  std::string key;
  for (const auto& field : kPaymentName) {
    if (&field != kPaymentName) key += '|';
    // Parts "a|" and "b" give a\||b, while "a" and "|b" give a|\|b.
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
  // payKindOf, not kind(): an unknown action still gets a kind there, and all_of holds for an
  // empty numbering.
  if (!payKindOf(action) || payer.empty()) return false;
  const Value kept = repeatFields();
  const auto& numbering = kind().numbering;
  return std::all_of(numbering.begin(), numbering.end(), [&kept](std::string_view field) {
    return !platform::stringOf(kept, field).empty();
  });
}
