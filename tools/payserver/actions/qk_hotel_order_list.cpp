// The hotel bookings of the signed-in user (`cmobile`), newest first, ten
// a page, pages counting from 0 (`page`). resultBean {RESULT, TOTALPAGE,
// PAGE, orderList [{orderid, roomtypename, hotelname, connectorname,
// arrivedate, leavedate, totalprice, roomcount, orderdate "yyyyMMdd",
// ordertime "HHmmss"}]}; a page past the last is empty.
#include "tools/payserver/actions/hotel_records.h"

namespace payserver {

Answer qkHotelOrderList(ActionContext& c) {
  if (c.field("cmobile") != c.user->mobileNo) return c.answer(codes::kBadField, "手机号码与登录用户不符");
  auto page = hotelPage(c.field("page"));
  if (!page) return c.answer(codes::kBadField, "页码错误");
  auto bookings = c.model.records().serviceRecords(hotels::kBooking, c.user->mobileNo);
  const int total = static_cast<int>(bookings.size());
  const int pages = (total + hotels::kPageSize - 1) / hotels::kPageSize;
  platform::Value list = platform::Value::array();
  for (int i = *page * hotels::kPageSize; i < total && i < (*page + 1) * hotels::kPageSize; ++i) {
    const platform::Value& booking = bookings[static_cast<std::size_t>(total - 1 - i)].value;
    platform::Value row = platform::Value::object();
    for (const char* key : hotels::kListFields) {
      if (const platform::Value* value = platform::member(booking, key)) row[key] = *value;
    }
    list.push_back(row);
  }
  return hotelAnswer(c, {{"TOTALPAGE", std::to_string(pages)},
                         {"PAGE", std::to_string(*page)},
                         {"orderList", list}});
}

}  // namespace payserver
