// The signed-in user's flight orders booked from `beginDate` to `endDate`
// ("yyyy-MM-dd", both included), newest first, page `page` (from 1) for
// `c_mobile` (the user's number): resultBean {RESULT, MSG, TOTALPAGE,
// PAGE (the page less one), DATA}.
#include "tools/payserver/actions/flight_records.h"

namespace payserver {

Answer qkAriOrderQuery(ActionContext& c) {
  if (c.field("c_mobile") != c.user->mobileNo)
    return c.answer(codes::kBadField, "手机号码与登录用户不符");
  const std::string begin = c.field("beginDate");
  const std::string end = c.field("endDate");
  if (!isFlightDay(begin) || !isFlightDay(end)) return flightRefusal(c, "查询日期有误");
  if (begin > end) return flightRefusal(c, "起始日期不能晚于结束日期");
  auto page = readFlightPage(c.field("page"));
  if (!page) return flightRefusal(c, "页码有误");

  platform::Value rows = platform::Value::array();
  auto booked = c.model.records().serviceRecords(flights::kOrder, c.user->mobileNo);
  for (auto it = booked.rbegin(); it != booked.rend(); ++it) {
    const std::string day = platform::stringOf(it->value, "ORDER_DATE");
    if (day < begin || day > end) continue;
    platform::Value row = platform::Value::object();
    for (const char* key : flights::kListedOrderFields)
      row[key] = platform::stringOf(it->value, key);
    rows.push_back(row);
  }
  return flightAnswer(c, flightPage(rows, *page));
}

}  // namespace payserver
