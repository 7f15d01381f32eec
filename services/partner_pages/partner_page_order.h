// What the partner shop pages share: the user information a page is told,
// the page order handed to the checkout, and the payment result told back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "server/models/order_hand_off.h"

class OrinViewController;

// One partner's service.
struct PartnerService {
  const char* merchantId;
  const char* merchantName;
  // The page's `amt` times this is the amount in fen (the lottery's `amt`
  // is in fen already, the others' in yuan).
  double fenPerUnit;
};

// The message of a page order whose amount is none.
inline constexpr const char* kPartnerAmountRefused = "订单金额有误";

// {netWorkState "3G", location, userName}: the place and the signed-in
// user's number, each left out when not known.
platform::Value partnerUserInfo();

// The fen of a page amount (a JSON number, or a text that is a decimal
// number and nothing else) times `fenPerUnit`, rounded to the nearest
// whole fen as "%0.0f" rounds (a half to the even neighbour); nothing
// unless that is a positive whole number that fits in 64 bits.
std::optional<std::int64_t> partnerPageFen(const platform::Value& amt, double fenPerUnit);

// The hand-off of the page order {amt, orderid, userName}: the page's
// order number is the order's description. An amount that is none shows
// kPartnerAmountRefused on `screen` and answers nothing.
std::optional<OrderHandOff> partnerOrderHandOff(OrinViewController& screen,
                                                const platform::Value& pageOrder,
                                                const PartnerService& service);

// {status "0000" paid or "-1", orderId: the order's description (the
// page's order number)}.
platform::Value partnerPaymentResult(bool paid, const std::string& orderDesc);
