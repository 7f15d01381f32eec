// What a card payment leaves behind for tests to read: each paid order's
// card-data string (`cardInfo`) and how its PIN was taken, "typed" on the
// phone or on the reader's own keypad ("reader": the marker "000000").
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"

namespace payserver {

inline constexpr const char* kCardPaymentRecord = "cardPayment";

// Keeps the card payment of the order (tivox_card_pay.cpp).
void recordCardPayment(const ActionContext& c, const Order& order, const std::string& cardInfo, const std::string& pin);
// {"cardInfo", "pinKind"} of the order's card payment; nothing when it was
// not paid by card.
std::optional<platform::Value> cardPaymentOf(const Model& model, const std::string& orderId);

}  // namespace payserver
