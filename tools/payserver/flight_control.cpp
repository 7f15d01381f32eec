/*
 * Answers the control commands that seed and read flight data, all kept as service records of the
 * model. Each handler checks its input completely before it writes, so a refused command leaves
 * the records as they were. Schedules are keyed by route and day, while orders are keyed by their
 * ORDERID and filed under the user's mobile. The handlers are reached only through the table that
 * flightCommands() returns.
 */
#include "tools/payserver/flight_control.h"

#include "platform/foundation/value.h"
#include "tools/payserver/actions/flight_records.h"

namespace payserver {

namespace {

// An empty array passes, so a test can seed a day without flights or an empty offer list.
bool objectsOnly(const platform::Value& list) {
  if (!list.is_array()) return false;
  for (const auto& item : list) {
    if (!item.is_object()) return false;
  }
  return true;
}

HttpReply listFlightOrders(const ControlContext& bank, const platform::Value&,
                           const platform::Value& c) {
  platform::Value list = platform::Value::array();
  for (const auto& r : bank.model.records().serviceRecords(flights::kOrder, platform::stringOf(c, "mobile")))
    list.push_back(r.value);
  return controlReply(200, {{"ok", true}, {"flightOrders", list}});
}

HttpReply setFlights(const ControlContext& bank, const platform::Value& list,
                     const platform::Value& c) {
  const std::string dep = platform::stringOf(c, "dep");
  const std::string arr = platform::stringOf(c, "arr");
  const std::string day = platform::stringOf(c, "date");
  if (!objectsOnly(list)) return controlError("flights must be a list of flight objects");
  if (!isAirportCode(dep) || !isAirportCode(arr) || !isFlightDay(day))
    return controlError("flights need the airport codes dep and arr and the date yyyy-MM-dd");
  // The schedule belongs to no user, hence the empty mobile; flightScheduleKey() joins route and
  // day into the key.
  bank.model.records().addServiceRecord(flights::kSchedule, "", flightScheduleKey(dep, arr, day),
                              {{"flights", list}});
  return controlReply(200, {{"ok", true}});
}

HttpReply setFlightInsurance(const ControlContext& bank, const platform::Value& offers,
                             const platform::Value&) {
  if (!objectsOnly(offers)) return controlError("flightInsurance must be a list of offer objects");
  bank.model.records().addServiceRecord(flights::kInsurance, "", "", {{"offers", offers}});
  return controlReply(200, {{"ok", true}});
}

HttpReply addFlightOrder(const ControlContext& bank, const platform::Value& order,
                         const platform::Value& c) {
  Model& model = bank.model;
  const std::string mobile = platform::stringOf(c, "mobile");
  if (!order.is_object()) return controlError("flightOrder must be an object");
  if (!model.users().user(mobile)) return controlError("no user " + mobile);
  platform::Value stored = order;
  std::string orderId = platform::stringOf(stored, "ORDERID");
  // The made number counts the orders of all users, not just this one's: with two orders stored,
  // the next becomes "F3".
  if (orderId.empty())
    orderId = "F" + std::to_string(model.records().serviceRecords(flights::kOrder).size() + 1);
  // Checked for given and made numbers alike, and without the mobile, because an ORDERID must be
  // unique across users.
  if (!model.records().serviceRecords(flights::kOrder, "", orderId).empty())
    return controlError("flight order " + orderId + " exists");
  // Written back into the copy, so a made number also shows in the stored order that "get" lists.
  stored["ORDERID"] = orderId;
  model.records().addServiceRecord(flights::kOrder, mobile, orderId, stored);
  return controlReply(200, {{"ok", true}, {"ORDERID", orderId}});
}

constexpr ControlCommand kFlightCommands[] = {
    {"get", ControlTakes::Text, "flightOrders", listFlightOrders},
    {"flights", ControlTakes::Anything, {}, setFlights},
    {"flightInsurance", ControlTakes::Anything, {}, setFlightInsurance},
    {"flightOrder", ControlTakes::Anything, {}, addFlightOrder},
};

}  // namespace

// The span points into a constant of static storage, so it stays valid after the return.
std::span<const ControlCommand> flightCommands() { return kFlightCommands; }

}  // namespace payserver
