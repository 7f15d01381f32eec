// What the stand-in payment server read of a card payment's record and
// keeps of it, for the tests of the readers that sent the record: the
// order's card payment keeps the record's kind, the card number masked
// and how the PIN was taken (never the record); the payment's log entry
// says how the server read the card: its number masked and, for a test
// card it read whole, how its PIN compared ("right", or "none" when the
// reader sends no PIN). A record the application spoilt reads as no card
// or as another card, and fails the comparison.
#pragma once

#include <ostream>
#include <string>

#include "platform/foundation/value.h"

namespace kept_card_payment {

struct KeptCard {
  std::string kind;
  std::string number;
  std::string pinKind;
  std::string pinCheck;
  bool operator==(const KeptCard&) const = default;
};

inline void PrintTo(const KeptCard& card, std::ostream* out) {
  *out << "{" << card.kind << ", " << card.number << ", PIN " << card.pinKind << ", " << card.pinCheck << "}";
}

// The order's card payment (the control command {"order": ...}) and the
// payment's log entry.
inline KeptCard kept(const platform::Value& order, const platform::Value& pay) {
  const platform::Value* card = platform::member(pay, "card");
  return {platform::stringOf(order, "cardKind"), platform::stringOf(order, "cardNumber"),
          platform::stringOf(order, "pinKind"), card ? platform::stringOf(*card, "pin") : std::string()};
}

// A test card `pan` paid with a record of the kind, its PIN taken so
// ("typed" on the phone, on the "reader") and checked so.
inline KeptCard testCard(const std::string& kind, const std::string& pan, const std::string& pinKind,
                         const std::string& pinCheck) {
  return {kind, "************" + pan.substr(pan.size() - 4), pinKind, pinCheck};
}

}  // namespace kept_card_payment
