// One hotel for a stay: `hotelid`, `checkindate` and `checkoutdate`
// ("yyyy-MM-dd", at least one night). resultBean {RESULT, DATA}: the
// hotel's record of the catalogue with its rooms.
#include "tools/payserver/actions/hotel_records.h"

namespace payserver {

Answer qkHotelPub(ActionContext& c) {
  const platform::Value catalogue = hotelCatalogue(c.model);
  const platform::Value* hotel = findHotel(catalogue, c.field("hotelid"));
  if (!hotel) return hotelRefusal(c, "酒店不存在");
  auto checkIn = hotelDayNumber(c.field("checkindate"));
  auto checkOut = hotelDayNumber(c.field("checkoutdate"));
  if (!checkIn || !checkOut || *checkOut <= *checkIn) return hotelRefusal(c, "入住或离开日期有误");
  return hotelAnswer(c, {{"DATA", *hotel}});
}

}  // namespace payserver
