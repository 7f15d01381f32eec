// The signed-in user's frequent passengers, oldest first, as JSON data:
// `resultBean` [{CID, CTYPE, CNAME, PIDTYPE, PID, MOBILENO, SEX}].
#include "tools/payserver/actions/service_records.h"

namespace payserver {

Answer getHistoryLinkManInfo(ActionContext& c) {
  if (auto refused = checkOwnMobile(c)) return *refused;
  platform::Value men = platform::Value::array();
  for (const auto& record : c.model.records().serviceRecords(records::kLinkMan, c.user->mobileNo))
    men.push_back(linkManOnWire(record));
  Answer a = c.answer(codes::kOk, "查询成功");
  a.jsonData = platform::Value{{"resultBean", men}}.dump();
  return a;
}

}  // namespace payserver
