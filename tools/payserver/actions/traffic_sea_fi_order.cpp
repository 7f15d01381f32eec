// The unpaid violations of a car: `cityId` (a city of the rules), the
// plate `carNumber`, the trailing frame and engine characters `carCode`
// and `carDriveNumber`, and the owner `carOwner`. resultBean {RESULT
// "0000", recordList [{fineTime, degree, fineAmt, latefine, place, reason,
// secondaryUnicode}]} (an empty list: none); a car the server knows under
// other data is refused with RESULT "0001" and ERROR_MSG.
#include "tools/payserver/actions/bills_and_fines_records.h"

namespace payserver {

namespace {

Answer finesQueryAnswer(const ActionContext& c, platform::Value bean) {
  Answer a = c.answer(codes::kOk, "查询成功");
  a.jsonData = platform::Value{{"resultBean", std::move(bean)}}.dump();
  return a;
}

}  // namespace

Answer trafficSeaFiOrder(ActionContext& c) {
  bool knownCity = false;
  for (const auto& city : trafficCities(c.model)) {
    if (platform::stringOf(city, "cityID") == c.field("cityId")) knownCity = true;
  }
  if (!knownCity) return finesQueryAnswer(c, {{"RESULT", "0001"}, {"ERROR_MSG", "暂不支持该城市的违章查询"}});

  platform::Value records = platform::Value::array();
  bool otherCarData = false;
  for (const auto& violation : trafficViolations(c.model)) {
    if (platform::stringOf(violation, "cityId") != c.field("cityId") ||
        platform::stringOf(violation, "carNumber") != c.field("carNumber"))
      continue;
    bool sameCar = true;
    for (const char* field : fines::kCarFields) {
      if (platform::stringOf(violation, field) != c.field(field)) sameCar = false;
    }
    if (!sameCar) {
      otherCarData = true;
      continue;
    }
    if (trafficFinePaid(c.model, platform::stringOf(violation, "secondaryUnicode"))) continue;
    platform::Value record = platform::Value::object();
    for (const char* field : fines::kViolationFields) {
      if (const platform::Value* value = platform::member(violation, field)) record[field] = *value;
    }
    records.push_back(record);
  }
  if (records.empty() && otherCarData)
    return finesQueryAnswer(c, {{"RESULT", "0001"}, {"ERROR_MSG", "车辆信息与车牌号不符，请核对后再查"}});
  return finesQueryAnswer(c, {{"RESULT", "0000"}, {"recordList", records}});
}

}  // namespace payserver
