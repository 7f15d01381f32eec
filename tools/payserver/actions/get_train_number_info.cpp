// The trains between `outCity` and `arrCity` on `outDate` ("yyyy-MM-dd")
// of the kinds `trainType` ("G|D", "G" or "D"; empty: all) that leave
// within `timeQuantum` ("H:M-H:M", hours and minutes of one or two digits,
// from its start up to, not including, its end; empty: the whole day), ten a page (`page` from "1";
// empty: the first), as JSON data `resultBean` {RESULT, MSG, DATA, SERVICE, PAGE, TOTAL, PAGESIZE}.
// A page past the last has no trains.
#include <optional>
#include <vector>

#include "platform/foundation/text.h"
#include "tools/payserver/actions/service_records.h"
#include "tools/payserver/actions/train_timetable.h"

namespace payserver {

namespace {

constexpr std::size_t kTrainsPerPage = 10;

// Minutes of a clock time of one or two digits each ("9:5", "09:05"), up
// to "24:00".
std::optional<int> clockMinutes(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() - colon - 1 < 1 ||
      text.size() - colon - 1 > 2)
    return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != colon && (text[i] < '0' || text[i] > '9')) return std::nullopt;
  }
  const int hour = std::stoi(text.substr(0, colon));
  const int minute = std::stoi(text.substr(colon + 1));
  if (minute > 59 || hour * 60 + minute > 24 * 60) return std::nullopt;
  return hour * 60 + minute;
}

}  // namespace

Answer getTrainNumberInfo(ActionContext& c) {
  if (auto refused = checkOwnMobile(c)) return *refused;
  auto refuse = [&](const std::string& why) { return c.answer(codes::kBadField, why); };
  const std::string outCity = c.field("outCity");
  const std::string arrCity = c.field("arrCity");
  if (outCity.empty() || arrCity.empty()) return refuse("请选择出发站和到达站");
  const std::string day = c.field("outDate");
  if (!trains::isTravelDay(day)) return refuse("出发日期格式错误");

  std::vector<std::string> kinds = {"G", "D"};
  if (!c.field("trainType").empty()) kinds = platform::text::split(c.field("trainType"), "|");
  for (const auto& kind : kinds) {
    if (kind != "G" && kind != "D") return refuse("车次类型格式错误");
  }

  int from = 0;
  int until = 24 * 60;
  if (const std::string band = c.field("timeQuantum"); !band.empty()) {
    const auto parts = platform::text::split(band, "-");
    const auto start = parts.size() == 2 ? clockMinutes(parts[0]) : std::nullopt;
    const auto end = parts.size() == 2 ? clockMinutes(parts[1]) : std::nullopt;
    if (!start || !end) return refuse("出发时段格式错误");
    from = *start;
    until = *end;
  }

  std::int64_t page = 1;
  if (const std::string text = c.field("page"); !text.empty()) {
    auto number = readRecordNumber(text);
    if (!number || *number < 1) return refuse("页码格式错误");
    page = *number;
  }

  platform::Value found = platform::Value::array();
  for (const auto& train : trains::trainsOn(c.model, outCity, arrCity, day)) {
    const std::string trainNo = platform::stringOf(train, "TRAIN_NO");
    bool ofKind = false;
    for (const auto& kind : kinds) ofKind = ofKind || platform::text::hasPrefix(trainNo, kind);
    const auto departs = clockMinutes(platform::stringOf(train, "GO_TIME"));
    if (ofKind && departs && *departs >= from && *departs < until) found.push_back(train);
  }
  platform::Value shown = platform::Value::array();
  const auto first = static_cast<std::size_t>(page - 1) * kTrainsPerPage;
  for (std::size_t i = first; i < found.size() && i < first + kTrainsPerPage; ++i)
    shown.push_back(found[i]);

  Answer a = c.answer(codes::kOk, "查询成功");
  a.jsonData = platform::Value{{"resultBean",
                                {{"RESULT", "0"},
                                 {"MSG", "查询成功"},
                                 {"DATA", shown},
                                 {"SERVICE", trains::insuranceOffers()},
                                 {"PAGE", std::to_string(page)},
                                 {"TOTAL", std::to_string(found.size())},
                                 {"PAGESIZE", std::to_string(kTrainsPerPage)}}}}
                   .dump();
  return a;
}

}  // namespace payserver
