// The hand-off of a paid service to the checkout: what the service puts
// into the shared current order before goOrderView. The order is cleared
// first, so every field the service does not name holds its cleared value
// (order type 0, no screen to tell, no order number, no card or transfer
// extras) and nothing an earlier order left behind, such as a checkout the
// user left with the back button, reaches this one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/value.h"

class ModelQKOrder;

// Every member has an initialiser, so a hand-off names only what it sets.
struct OrderHandOff {
  std::uint64_t orderType = 0;  // 1 payment; 0 the cleared value
  std::string merchantId{};
  std::string merchantName{};
  std::string productId{};
  std::string mobileNo{};  // the signed-in user's
  std::int64_t orderAmount = 0;  // fen
  std::string orderDesc{};
  std::string orderRemark{};
  // The product the order buys, for the services whose checkout sends one
  // (a wealth product's number, a gift's design); empty: none.
  std::string blesstype{};
  std::string orderId{};  // a number the service booked before; empty: none
  bool needHandsign = false;
  // Pay-type code -> display text: {"0000000": "刷卡支付"}.
  platform::Value payTypeDics = platform::Value::object();
};

// Clears the shared order, then writes the hand-off into it. Answers the order.
std::shared_ptr<ModelQKOrder> handOffOrder(const OrderHandOff& handOff);
