#include "tools/payserver/hotel_control.h"

#include "platform/foundation/value.h"
#include "tools/payserver/actions/hotel_records.h"

namespace payserver {

namespace {

HttpReply hotelControlReply(int status, const platform::Value& body) {
  return HttpReply{status, body.dump(), "application/json; charset=UTF-8"};
}

HttpReply hotelControlError(const std::string& message) {
  return hotelControlReply(400, platform::Value{{"ok", false}, {"error", message}});
}

}  // namespace

std::optional<HttpReply> hotelControl(Model& model, const platform::Value& c) {
  if (platform::stringOf(c, "get") == "hotelBookings") {
    platform::Value list = platform::Value::array();
    for (const auto& r : model.serviceRecords(hotels::kBooking, platform::stringOf(c, "mobile")))
      list.push_back(r.value);
    return hotelControlReply(200, {{"ok", true}, {"hotelBookings", list}});
  }
  if (const platform::Value* list = platform::member(c, "hotels")) {
    if (!list->is_array()) return hotelControlError("hotels must be a list of hotels");
    for (const auto& hotel : *list) {
      if (!hotel.is_object() || platform::stringOf(hotel, "HotelId").empty())
        return hotelControlError("every hotel needs a HotelId");
    }
    model.addServiceRecord(hotels::kCatalogue, "", "", {{"hotels", *list}});
    return hotelControlReply(200, {{"ok", true}});
  }
  if (const platform::Value* booking = platform::member(c, "hotelBooking")) {
    const std::string mobile = platform::stringOf(c, "mobile");
    if (!model.user(mobile)) return hotelControlError("no user " + mobile);
    if (!booking->is_object() || platform::stringOf(*booking, "orderid").empty())
      return hotelControlError("a booking needs an orderid");
    model.addServiceRecord(hotels::kBooking, mobile, platform::stringOf(*booking, "orderid"), *booking);
    return hotelControlReply(200, {{"ok", true}});
  }
  return std::nullopt;
}

}  // namespace payserver
