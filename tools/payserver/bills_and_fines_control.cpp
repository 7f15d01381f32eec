/*
 * Control commands that list and set up the data behind traffic fines and bill payments. The
 * handlers have one signature: setters take the command's own value from the second argument,
 * while the per-user lists read "mobile" from the third. Setters check the value's outer shape,
 * then store it as a service record; listings collect records into an array under a named field of
 * the reply.
 */
#include "tools/payserver/bills_and_fines_control.h"

#include "platform/foundation/value.h"
#include "tools/payserver/actions/bills_and_fines_records.h"

namespace payserver {

namespace {

HttpReply listViolations(const ControlContext& bank, const platform::Value&,
                         const platform::Value&) {
  platform::Value list = platform::Value::array();
  // The loop works on a copy, so "paid" is worked out afresh for each listing and goes only into
  // the reply. It is the text "1" or "0", not a boolean.
  for (auto violation : trafficViolations(bank.model)) {
    violation["paid"] =
        trafficFinePaid(bank.model, platform::stringOf(violation, "secondaryUnicode")) ? "1" : "0";
    list.push_back(violation);
  }
  return controlReply(200, {{"ok", true}, {"violations", list}});
}

// The service records of the kind of the user ("mobile") as the list `what`.
HttpReply listFinesRecords(const ControlContext& bank, const char* kind, const std::string& what,
                           const platform::Value& c) {
  // Only each record's value is sent, without its id or owner. With `what` as "paidBills", the
  // reply is {"ok": true, "paidBills": [...]}.
  platform::Value list = platform::Value::array();
  for (const auto& r : bank.model.records().serviceRecords(kind, platform::stringOf(c, "mobile")))
    list.push_back(r.value);
  return controlReply(200, {{"ok", true}, {what, list}});
}

HttpReply listFineOrders(const ControlContext& bank, const platform::Value&,
                         const platform::Value& c) {
  return listFinesRecords(bank, fines::kFineOrder, "fineOrders", c);
}

HttpReply listPaidBills(const ControlContext& bank, const platform::Value&,
                        const platform::Value& c) {
  return listFinesRecords(bank, bills::kPaidBill, "paidBills", c);
}

HttpReply setTrafficCities(const ControlContext& bank, const platform::Value& cities,
                           const platform::Value&) {
  if (!cities.is_array()) return controlError("trafficCities must be a list of city rules");
  // The rules belong to no user, so owner and key are both empty; the array is wrapped in an
  // object under "ruleList".
  bank.model.records().addServiceRecord(fines::kCities, "", "", {{"ruleList", cities}});
  return controlReply(200, {{"ok", true}});
}

HttpReply addViolation(const ControlContext& bank, const platform::Value& violation,
                       const platform::Value&) {
  // The object test comes first so that the fields are read only from an object. An empty
  // secondaryUnicode is refused because it becomes the record's key and is what listViolations
  // looks up payment by.
  if (!violation.is_object() || platform::stringOf(violation, "secondaryUnicode").empty() ||
      platform::stringOf(violation, "carNumber").empty())
    return controlError("a violation needs a carNumber and a secondaryUnicode");
  ServiceRecord added = bank.model.records().addServiceRecord(
      fines::kViolation, "", platform::stringOf(violation, "secondaryUnicode"), violation);
  return controlReply(200, {{"ok", true}, {"id", added.id}});
}

HttpReply setBillCompanies(const ControlContext& bank, const platform::Value& companies,
                           const platform::Value&) {
  // Unlike the city rules, this must be an object, keyed by bill type; an array is refused.
  if (!companies.is_object()) return controlError("billCompanies must map bill types to lists");
  bank.model.records().addServiceRecord(bills::kCompanies, "", "", {{"companies", companies}});
  return controlReply(200, {{"ok", true}});
}

// The "get" rows share a name and are told apart by their text. The rows marked Anything leave
// checking the value's shape to their handlers.
constexpr ControlCommand kBillsAndFinesCommands[] = {
    {"get", ControlTakes::Text, "violations", listViolations},
    {"get", ControlTakes::Text, "fineOrders", listFineOrders},
    {"get", ControlTakes::Text, "paidBills", listPaidBills},
    {"trafficCities", ControlTakes::Anything, {}, setTrafficCities},
    {"violation", ControlTakes::Anything, {}, addViolation},
    {"billCompanies", ControlTakes::Anything, {}, setBillCompanies},
};

}  // namespace

// The span points into a constant array of static lifetime, so callers may keep it.
std::span<const ControlCommand> billsAndFinesCommands() { return kBillsAndFinesCommands; }

}  // namespace payserver
