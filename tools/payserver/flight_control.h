// The control commands of the flights, which tests use to seed what the
// server offers and to read the orders booked:
//   {"flights": [flight ...], "dep", "arr", "date"}  the day's flights
//       between the airports, in place of the timetable
//   {"flightInsurance": [offer ...]}  the insurance offers
//   {"flightOrder": {order fields}, "mobile"}  adds an order as booked
//       (ORDERID made when absent); answers its "ORDERID"
//   {"get": "flightOrders", "mobile"}  the user's orders, oldest first
#pragma once

#include <span>

#include "tools/payserver/control.h"

namespace payserver {

// These commands, in the order they are tried (control.h).
std::span<const ControlCommand> flightCommands();

}  // namespace payserver
