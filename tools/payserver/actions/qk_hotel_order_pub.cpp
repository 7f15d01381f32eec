// Books rooms of one room type of a hotel for a stay, without payment:
// `cmobile` (the booker, the signed-in user), `hotelid`, `hotelname`,
// `roomtypeid`, `roomtypename`, `rateplanid` (of a room of the hotel),
// `arrivedate` and `leavedate` ("yyyy-MM-dd", at least one night, not
// before today), `arrivetimeearly` and `arrivetimelate`, `roomcount` (one
// to nine rooms, one guest a room), `guestnames` (the guests' names joined
// by "|", none empty), `connectorname` and `connectormobile` (the contact),
// and `totalprice`: yuan, the room's price times the rooms times the
// nights, exactly. A booking that does not fit is refused with RESULT "1"
// and MSG; a kept one answers resultBean {RESULT "0", MSG, orderid}.
#include <cstdio>
#include <vector>

#include "platform/foundation/text.h"
#include "tools/payserver/actions/hotel_records.h"
#include "tools/payserver/actions/service_records.h"

namespace payserver {

namespace {

constexpr int kMostRooms = 9;

}  // namespace

Answer qkHotelOrderPub(ActionContext& c) {
  if (c.field("cmobile") != c.user->mobileNo) return c.answer(codes::kBadField, "手机号码与登录用户不符");
  const platform::Value catalogue = hotelCatalogue(c.model);
  const platform::Value* hotel = findHotel(catalogue, c.field("hotelid"));
  if (!hotel) return hotelRefusal(c, "酒店不存在");
  const platform::Value* room = nullptr;
  if (const platform::Value* rooms = platform::member(*hotel, "Rooms"); rooms && rooms->is_array()) {
    for (const auto& r : *rooms) {
      if (platform::stringOf(r, "RoomTypeId") == c.field("roomtypeid") &&
          platform::stringOf(r, "RatePlanId") == c.field("rateplanid"))
        room = &r;
    }
  }
  if (!room || c.field("roomtypeid").empty()) return hotelRefusal(c, "房型不存在");

  auto arrive = hotelDayNumber(c.field("arrivedate"));
  auto leave = hotelDayNumber(c.field("leavedate"));
  if (!arrive || !leave || *leave <= *arrive) return hotelRefusal(c, "入住或离开日期有误");
  if (*arrive < hotelToday(c)) return hotelRefusal(c, "入住日期不能早于今天");

  const std::string roomText = c.field("roomcount");
  const int rooms = roomText.size() == 1 && roomText[0] >= '1' && roomText[0] <= '9' ? roomText[0] - '0' : 0;
  if (rooms < 1 || rooms > kMostRooms) return hotelRefusal(c, "房间数有误");
  const std::vector<std::string> guests = platform::text::split(c.field("guestnames"), "|");
  if (static_cast<int>(guests.size()) != rooms) return hotelRefusal(c, "房客人数与房间数不符");
  for (const auto& guest : guests) {
    if (platform::text::trim(guest).empty()) return hotelRefusal(c, "房客姓名不能为空");
  }
  const std::string contact = c.field("connectorname");
  const std::string contactMobile = c.field("connectormobile");
  if (platform::text::trim(contact).empty() || !isMobileNumber(contactMobile))
    return hotelRefusal(c, "联系人信息有误");

  auto price = yuanToFen(platform::stringOf(*room, "TotalPrice"));
  auto total = yuanToFen(c.field("totalprice"));
  const std::int64_t nights = *leave - *arrive;
  if (!price || !total || *total != *price * rooms * nights) return hotelRefusal(c, "订单总价有误");

  const std::string day = hotelRequestDate(c);
  const std::string time = hotelRequestTime(c);
  // Bookings are never removed, so their count numbers the next one.
  char orderId[32];
  std::snprintf(orderId, sizeof orderId, "H%s%06zu", day.c_str(),
                c.model.records().serviceRecords(hotels::kBooking).size() + 1);
  platform::Value names = platform::Value::array();
  for (const auto& guest : guests) names.push_back({{"Name", guest}});
  const std::string sum = fenToYuan(*total);
  platform::Value booking = {
      {"orderid", orderId},
      {"roomtypename", c.field("roomtypename")},
      {"hotelname", c.field("hotelname")},
      {"connectorname", contact},
      {"arrivedate", c.field("arrivedate")},
      {"leavedate", c.field("leavedate")},
      {"totalprice", sum},
      {"roomcount", roomText},
      {"orderdate", day},
      {"ordertime", time},
      {"RoomTypeName", platform::stringOf(*room, "RoomTypeName")},
      {"HotelName", platform::stringOf(*hotel, "HotelName")},
      {"HotelAddress", platform::stringOf(*hotel, "Address")},
      {"SumPrice", sum},
      {"RoomCount", roomText},
      {"StateName", "已确认"},
      {"OrderNo", orderId},
      {"CardNumber", ""},
      {"HotelPhone", platform::stringOf(*hotel, "Phone")},
      {"Contactor", {{"Name", contact}, {"MobilePhone", contactMobile}}},
      {"Gutests", names},
      {"HotelId", platform::stringOf(*hotel, "HotelId")},
      {"RoomTypeId", c.field("roomtypeid")},
      {"RatePlanId", c.field("rateplanid")}};
  c.model.records().addServiceRecord(hotels::kBooking, c.user->mobileNo, orderId, booking);
  return hotelAnswer(c, {{"MSG", "预订成功"}, {"orderid", orderId}});
}

}  // namespace payserver
