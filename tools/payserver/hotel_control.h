// The control commands of the hotels, which tests use to seed what the
// server offers and to read the bookings it keeps:
//   {"hotels": [hotel ...]}  the catalogue offered from now on, in place of
//       the server's own (see actions/hotel_records.h for a hotel's fields)
//   {"hotelBooking": {orderid, ...}, "mobile"}  a booking of the user, kept
//       as given (the order list and state send the fields it has)
//   {"get": "hotelBookings", "mobile"}  the user's bookings, oldest first
#pragma once

#include <optional>

#include "platform/foundation/value_fwd.h"
#include "tools/payserver/model.h"
#include "tools/payserver/service.h"

namespace payserver {

// The answer to one of these commands; nothing for any other command.
std::optional<HttpReply> hotelControl(Model& model, const platform::Value& command);

}  // namespace payserver
