// The signed-in user's train orders booked from `beginDate` to `endDate`
// ("yyyy-MM-dd", both days counted), newest first, `pageSize` a page (1 to
// 50) and `page` from "1", as JSON data `resultBean` {RESULT, MSG, DATA,
// PAGE, TOTAL, PAGESIZE}; an order as {ORDERID, TRAIN_NO, DEP, ARR,
// GO_TIME, TO_TIME, GO_DATE, STATE, AMOUNT}. A page past the last has no
// orders.
#include <algorithm>

#include "tools/payserver/actions/service_records.h"
#include "tools/payserver/actions/train_timetable.h"

namespace payserver {

namespace {

constexpr std::int64_t kMostOrdersPerPage = 50;

// The day the order was booked: its BOOK_DATE, or for an order kept
// before that was recorded, the day in its number ("T20240506000001").
std::string bookingDay(const platform::Value& order) {
  if (const std::string day = platform::stringOf(order, "BOOK_DATE"); !day.empty()) return day;
  const std::string id = platform::stringOf(order, "ORDERID");
  if (id.size() < 9) return {};
  return id.substr(1, 4) + "-" + id.substr(5, 2) + "-" + id.substr(7, 2);
}

platform::Value orderOnWire(const platform::Value& order) {
  return {{"ORDERID", platform::stringOf(order, "ORDERID")},
          {"TRAIN_NO", platform::stringOf(order, "TRAIN_NO")},
          {"DEP", platform::stringOf(order, "DEP_STATION")},
          {"ARR", platform::stringOf(order, "ARR_STATION")},
          {"GO_TIME", platform::stringOf(order, "GO_TIME")},
          {"TO_TIME", platform::stringOf(order, "TO_TIME")},
          {"GO_DATE", platform::stringOf(order, "DATE")},
          {"STATE", platform::stringOf(order, "STATE")},
          {"AMOUNT", platform::stringOf(order, "AMOUNT")}};
}

}  // namespace

Answer getHistoryOrderList(ActionContext& c) {
  if (auto refused = checkOwnMobile(c)) return *refused;
  auto refuse = [&](const std::string& why) { return c.answer(codes::kBadField, why); };
  const std::string begin = c.field("beginDate");
  const std::string end = c.field("endDate");
  if (!trains::isTravelDay(begin) || !trains::isTravelDay(end) || begin > end)
    return refuse("查询日期格式错误");
  const auto page = readRecordNumber(c.field("page"));
  const auto pageSize = readRecordNumber(c.field("pageSize"));
  if (!page || *page < 1) return refuse("页码格式错误");
  if (!pageSize || *pageSize < 1 || *pageSize > kMostOrdersPerPage)
    return refuse("每页条数格式错误");

  // Newest first: by booking day, and on one day the later booking first.
  auto booked = c.model.records().serviceRecords(records::kTrainOrder, c.user->mobileNo);
  std::reverse(booked.begin(), booked.end());
  std::stable_sort(booked.begin(), booked.end(),
                   [](const ServiceRecord& a, const ServiceRecord& b) {
                     return bookingDay(a.value) > bookingDay(b.value);
                   });
  platform::Value found = platform::Value::array();
  for (const auto& record : booked) {
    const std::string day = bookingDay(record.value);
    if (day >= begin && day <= end) found.push_back(orderOnWire(record.value));
  }
  platform::Value shown = platform::Value::array();
  const auto first = static_cast<std::size_t>((*page - 1) * *pageSize);
  for (std::size_t i = first; i < found.size() && i < first + static_cast<std::size_t>(*pageSize);
       ++i)
    shown.push_back(found[i]);

  Answer a = c.answer(codes::kOk, "查询成功");
  a.jsonData = platform::Value{{"resultBean",
                                {{"RESULT", "0"},
                                 {"MSG", "查询成功"},
                                 {"DATA", shown},
                                 {"PAGE", std::to_string(*page)},
                                 {"TOTAL", std::to_string(found.size())},
                                 {"PAGESIZE", std::to_string(*pageSize)}}}}
                   .dump();
  return a;
}

}  // namespace payserver
