// The card of a card payment and what the payment leaves behind: the card
// read out of its record, the PIN checked as the card's bank would, and,
// for tests to read, each paid order's card-data string (`cardInfo`), how
// its PIN was taken, "typed" on the phone or on the reader's own keypad
// ("reader": the marker "000000"), and the receipt text.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"
#include "tools/payserver/cards/card_record.h"

namespace payserver {

inline constexpr const char* kCardPaymentRecord = "cardPayment";

// The card of the request's `cardInfo`, bound to its log number and order;
// nothing (the log says why) when it is no card record.
std::optional<cards::CardRecord> readPaidCard(const ActionContext& c);
// The bank's refusal when the card is a test card and the PIN keyed for it
// (`typedPin`, or the one in the reader's record) is not its PIN.
std::optional<Answer> refuseWrongPin(const ActionContext& c, const cards::CardRecord& card,
                                     const std::string& typedPin);

// Keeps the card payment of the order (tivox_card_pay.cpp).
void recordCardPayment(const ActionContext& c, const Order& order, const std::string& cardInfo,
                       const std::string& pin, const std::string& printInfo);
// {"cardInfo", "pinKind", "printInfo"} of the order's card payment; nothing
// when it was not paid by card.
std::optional<platform::Value> cardPaymentOf(const Model& model, const std::string& orderId);

}  // namespace payserver
