// The control commands of the hotels, which tests use to seed what the
// server offers and to read the bookings it keeps:
//   {"hotels": [hotel ...]}  the catalogue offered from now on, in place of
//       the server's own (see actions/hotel_records.h for a hotel's fields)
//   {"hotelBooking": {orderid, ...}, "mobile"}  a booking of the user, kept
//       as given (the order list and state send the fields it has)
//   {"get": "hotelBookings", "mobile"}  the user's bookings, oldest first
#pragma once

#include <span>

#include "tools/payserver/control.h"

namespace payserver {

// These commands, in the order they are tried (control.h).
std::span<const ControlCommand> hotelCommands();

}  // namespace payserver
