// The state and details of one hotel booking of the signed-in user
// (`orderId`): resultBean {RESULT, DATA {RoomTypeName, HotelName,
// HotelAddress, SumPrice, RoomCount, StateName, OrderNo, CardNumber,
// HotelPhone, Contactor {Name, MobilePhone}, Gutests [{Name}]}}. Another
// user's booking is as unknown as one that does not exist.
#include "tools/payserver/actions/hotel_records.h"

namespace payserver {

Answer qkHotelGetStatePub(ActionContext& c) {
  auto bookings = c.model.records().serviceRecords(hotels::kBooking, c.user->mobileNo, c.field("orderId"));
  if (c.field("orderId").empty() || bookings.empty()) return hotelRefusal(c, "订单不存在");
  platform::Value data = platform::Value::object();
  for (const char* key : hotels::kStateFields) {
    if (const platform::Value* value = platform::member(bookings.front().value, key)) data[key] = *value;
  }
  return hotelAnswer(c, {{"DATA", data}});
}

}  // namespace payserver
