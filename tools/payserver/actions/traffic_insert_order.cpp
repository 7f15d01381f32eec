// The fine order of one unpaid violation of a car: the query's car fields
// (`cityId`, `carNumber`, `carCode`, `carDriveNumber`, `carOwner`) and the
// violation's `secondaryUniqueCode`. Its amount is the fine and the late
// fee together, in yuan (whole yuan without decimals). resultBean {RESULT
// "0000", orderInfo {orderId, orderAmt}}; a violation that is unknown,
// of another car or paid is refused with RESULT "0001" and ERROR_MSG.
#include <cstdio>

#include "platform/foundation/date_format.h"
#include "tools/payserver/actions/bills_and_fines_records.h"
#include "tools/payserver/actions/service_records.h"

namespace payserver {

namespace {

Answer fineOrderAnswer(const ActionContext& c, platform::Value bean) {
  Answer a = c.answer(codes::kOk, "处理完成");
  a.jsonData = platform::Value{{"resultBean", std::move(bean)}}.dump();
  return a;
}

// Fen of a yuan text of the violations ("0" is no fee); nothing for any other text.
std::optional<std::int64_t> violationFen(const std::string& yuan) {
  if (yuan == "0" || yuan == "0.00" || yuan.empty()) return 0;
  return yuanToFen(yuan);
}

}  // namespace

Answer trafficInsertOrder(ActionContext& c) {
  const std::string code = c.field("secondaryUniqueCode");
  const platform::Value* found = nullptr;
  const platform::Value violations = trafficViolations(c.model);
  for (const auto& violation : violations) {
    if (code.empty() || platform::stringOf(violation, "secondaryUnicode") != code) continue;
    bool sameCar = true;
    for (const char* field : fines::kCarFields) {
      if (platform::stringOf(violation, field) != c.field(field)) sameCar = false;
    }
    if (sameCar) found = &violation;
  }
  if (!found || trafficFinePaid(c.model, code))
    return fineOrderAnswer(c, {{"RESULT", "0001"}, {"ERROR_MSG", "违章记录不存在或已缴纳"}});
  auto fine = violationFen(platform::stringOf(*found, "fineAmt"));
  auto lateFee = violationFen(platform::stringOf(*found, "latefine"));
  if (!fine || !lateFee || *fine + *lateFee <= 0)
    return fineOrderAnswer(c, {{"RESULT", "0001"}, {"ERROR_MSG", "该违章暂不支持网上缴纳"}});

  std::string day = c.field("transDate");
  if (!isDigits(day, 8)) day = platform::formatDate(c.model.now(), "yyyyMMdd", platform::kShanghaiTimeZone);
  // Fine orders are never removed, so their count numbers the next one.
  char orderId[32];
  std::snprintf(orderId, sizeof orderId, "J%s%06zu", day.c_str(),
                c.model.records().serviceRecords(fines::kFineOrder).size() + 1);
  const std::int64_t amount = *fine + *lateFee;
  const std::string orderAmt = finesYuanText(amount);
  platform::Value order = {{"orderId", orderId},         {"secondaryUniqueCode", code},
                           {"amount", amount},           {"orderAmt", orderAmt},
                           {"carNumber", c.field("carNumber")}, {"paid", "0"}};
  c.model.records().addServiceRecord(fines::kFineOrder, c.user->mobileNo, orderId, order);
  return fineOrderAnswer(c, {{"RESULT", "0000"}, {"orderInfo", {{"orderId", orderId}, {"orderAmt", orderAmt}}}});
}

}  // namespace payserver
