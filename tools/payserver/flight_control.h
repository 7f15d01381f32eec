// The control commands of the flights, which tests use to seed what the
// server offers and to read the orders booked:
//   {"flights": [flight ...], "dep", "arr", "date"}  the day's flights
//       between the airports, in place of the timetable
//   {"flightInsurance": [offer ...]}  the insurance offers
//   {"flightOrder": {order fields}, "mobile"}  adds an order as booked
//       (ORDERID made when absent); answers its "ORDERID"
//   {"get": "flightOrders", "mobile"}  the user's orders, oldest first
#pragma once

#include <optional>

#include "platform/foundation/value_fwd.h"
#include "tools/payserver/model.h"
#include "tools/payserver/service.h"

namespace payserver {

// The answer to a flight command; nothing for any other command.
std::optional<HttpReply> flightControl(Model& model, const platform::Value& command);

}  // namespace payserver
