#include "tools/payserver/bills_and_fines_control.h"

#include "platform/foundation/value.h"
#include "tools/payserver/actions/bills_and_fines_records.h"

namespace payserver {

namespace {

HttpReply finesControlReply(int status, const platform::Value& body) {
  return HttpReply{status, body.dump(), "application/json; charset=UTF-8"};
}

HttpReply finesControlError(const std::string& message) {
  return finesControlReply(400, platform::Value{{"ok", false}, {"error", message}});
}

std::optional<HttpReply> listBillsAndFines(Model& model, const std::string& what, const platform::Value& c) {
  const std::string mobile = platform::stringOf(c, "mobile");
  platform::Value list = platform::Value::array();
  if (what == "violations") {
    for (auto violation : trafficViolations(model)) {
      violation["paid"] = trafficFinePaid(model, platform::stringOf(violation, "secondaryUnicode")) ? "1" : "0";
      list.push_back(violation);
    }
  } else if (what == "fineOrders") {
    for (const auto& r : model.serviceRecords(fines::kFineOrder, mobile)) list.push_back(r.value);
  } else if (what == "paidBills") {
    for (const auto& r : model.serviceRecords(bills::kPaidBill, mobile)) list.push_back(r.value);
  } else {
    return std::nullopt;
  }
  return finesControlReply(200, {{"ok", true}, {what, list}});
}

}  // namespace

std::optional<HttpReply> billsAndFinesControl(Model& model, const platform::Value& c) {
  if (const platform::Value* what = platform::member(c, "get"); what && what->is_string())
    return listBillsAndFines(model, what->get<std::string>(), c);
  if (const platform::Value* cities = platform::member(c, "trafficCities")) {
    if (!cities->is_array()) return finesControlError("trafficCities must be a list of city rules");
    model.addServiceRecord(fines::kCities, "", "", {{"ruleList", *cities}});
    return finesControlReply(200, {{"ok", true}});
  }
  if (const platform::Value* violation = platform::member(c, "violation")) {
    if (!violation->is_object() || platform::stringOf(*violation, "secondaryUnicode").empty() ||
        platform::stringOf(*violation, "carNumber").empty())
      return finesControlError("a violation needs a carNumber and a secondaryUnicode");
    ServiceRecord added = model.addServiceRecord(fines::kViolation, "",
                                                 platform::stringOf(*violation, "secondaryUnicode"), *violation);
    return finesControlReply(200, {{"ok", true}, {"id", added.id}});
  }
  if (const platform::Value* companies = platform::member(c, "billCompanies")) {
    if (!companies->is_object()) return finesControlError("billCompanies must map bill types to lists");
    model.addServiceRecord(bills::kCompanies, "", "", {{"companies", *companies}});
    return finesControlReply(200, {{"ok", true}});
  }
  return std::nullopt;
}

}  // namespace payserver
