// Adds a frequent passenger for the signed-in user: name, sex ("男" or
// "女"), document type and number, passenger type and mobile number. The
// new record's number (CID) is what updates and deletions name later.
#include "tools/payserver/actions/service_records.h"

namespace payserver {

std::optional<Answer> readLinkMan(const ActionContext& c, platform::Value& record) {
  if (auto refused = checkOwnMobile(c)) return refused;
  const std::pair<const char*, const char*> fields[] = {
      {"linkManName", "CNAME"}, {"linkManSex", "SEX"},      {"cardType", "PIDTYPE"},
      {"cardNum", "PID"},       {"linkManType", "CTYPE"}, {"linkManPhone", "MOBILENO"}};
  record = platform::Value::object();
  for (const auto& [wire, key] : fields) {
    std::string value = c.field(wire);
    if (value.empty()) return c.answer(codes::kBadField, std::string("缺少字段: ") + wire);
    record[key] = value;
  }
  const std::string sex = platform::stringOf(record, "SEX");
  if (sex != "男" && sex != "女") return c.answer(codes::kBadField, "性别错误");
  return std::nullopt;
}

Answer saveLinkManInfo(ActionContext& c) {
  platform::Value record;
  if (auto refused = readLinkMan(c, record)) return *refused;
  ServiceRecord added = c.model.records().addServiceRecord(records::kLinkMan, c.user->mobileNo, "", record);
  Answer a = c.answer(codes::kOk, "添加常用联系人成功");
  a.fields = {{"linkManNum", std::to_string(added.id)}};
  return a;
}

}  // namespace payserver
