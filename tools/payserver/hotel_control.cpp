/*
 * Answers the control commands that seed the hotel catalogue and bookings and list the bookings
 * made. Everything is kept as service records: the catalogue as one value without a user, each
 * booking under its user's mobile and orderid. Input is checked before anything is stored, and
 * hotelCommands() exposes the handlers as a table.
 */
#include "tools/payserver/hotel_control.h"

#include "platform/foundation/value.h"
#include "tools/payserver/actions/hotel_records.h"

namespace payserver {

namespace {

HttpReply listHotelBookings(const ControlContext& bank, const platform::Value&,
                            const platform::Value& c) {
  platform::Value list = platform::Value::array();
  for (const auto& r : bank.model.records().serviceRecords(hotels::kBooking, platform::stringOf(c, "mobile")))
    list.push_back(r.value);
  return controlReply(200, {{"ok", true}, {"hotelBookings", list}});
}

HttpReply setHotels(const ControlContext& bank, const platform::Value& list,
                    const platform::Value&) {
  if (!list.is_array()) return controlError("hotels must be a list of hotels");
  // Looks through the whole list before storing, so one bad hotel refuses them all; an empty list
  // passes.
  for (const auto& hotel : list) {
    if (!hotel.is_object() || platform::stringOf(hotel, "HotelId").empty())
      return controlError("every hotel needs a HotelId");
  }
  bank.model.records().addServiceRecord(hotels::kCatalogue, "", "", {{"hotels", list}});
  return controlReply(200, {{"ok", true}});
}

HttpReply addHotelBooking(const ControlContext& bank, const platform::Value& booking,
                          const platform::Value& c) {
  const std::string mobile = platform::stringOf(c, "mobile");
  if (!bank.model.users().user(mobile)) return controlError("no user " + mobile);
  // The object test comes first, so that orderid is only looked up in an object. The orderid
  // becomes the record's key and, unlike a flight's ORDERID, is never made here.
  if (!booking.is_object() || platform::stringOf(booking, "orderid").empty())
    return controlError("a booking needs an orderid");
  bank.model.records().addServiceRecord(hotels::kBooking, mobile, platform::stringOf(booking, "orderid"),
                              booking);
  return controlReply(200, {{"ok", true}});
}

// The text beside "get" names the list asked for; the other commands are known by their key alone.
constexpr ControlCommand kHotelCommands[] = {
    {"get", ControlTakes::Text, "hotelBookings", listHotelBookings},
    {"hotels", ControlTakes::Anything, {}, setHotels},
    {"hotelBooking", ControlTakes::Anything, {}, addHotelBooking},
};

}  // namespace

std::span<const ControlCommand> hotelCommands() { return kHotelCommands; }

}  // namespace payserver
