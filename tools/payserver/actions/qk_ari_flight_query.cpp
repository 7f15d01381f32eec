// The flights between `dep` and `arr` (airport codes) on `date`
// ("yyyy-MM-dd", today or later by the request's day), page `page` (from
// 1): resultBean {RESULT, MSG, TOTALPAGE, PAGE (the page less one), DATE,
// DEP, ARR, OTHER {INSURE: the insurance offers}, DATA: the flights}.
#include "tools/payserver/actions/flight_records.h"

namespace payserver {

Answer qkAriFlightQuery(ActionContext& c) {
  const std::string dep = c.field("dep");
  const std::string arr = c.field("arr");
  const std::string day = c.field("date");
  if (!isAirportCode(dep) || !isAirportCode(arr)) return flightRefusal(c, "机场代码有误");
  if (dep == arr) return flightRefusal(c, "出发地与目的地不可以相同");
  if (!isFlightDay(day)) return flightRefusal(c, "出发日期有误");
  if (day < flightRequestDay(c)) return flightRefusal(c, "出发日期不能早于今天");
  auto page = readFlightPage(c.field("page"));
  if (!page) return flightRefusal(c, "页码有误");

  platform::Value bean = flightPage(flightsOfDay(c.model, dep, arr, day), *page);
  bean["DATE"] = day;
  bean["DEP"] = dep;
  bean["ARR"] = arr;
  bean["OTHER"] = {{"INSURE", flightInsuranceOffers(c.model)}};
  return flightAnswer(c, bean);
}

}  // namespace payserver
