#include "tools/payserver/flight_control.h"

#include "platform/foundation/value.h"
#include "tools/payserver/actions/flight_records.h"

namespace payserver {

namespace {

HttpReply flightReply(int status, const platform::Value& body) {
  return HttpReply{status, body.dump(), "application/json; charset=UTF-8"};
}

HttpReply flightError(const std::string& message) {
  return flightReply(400, platform::Value{{"ok", false}, {"error", message}});
}

bool objectsOnly(const platform::Value& list) {
  if (!list.is_array()) return false;
  for (const auto& item : list) {
    if (!item.is_object()) return false;
  }
  return true;
}

}  // namespace

std::optional<HttpReply> flightControl(Model& model, const platform::Value& c) {
  if (const auto* get = platform::member(c, "get"); get && get->is_string()) {
    if (get->get<std::string>() != "flightOrders") return std::nullopt;
    platform::Value list = platform::Value::array();
    for (const auto& r : model.serviceRecords(flights::kOrder, platform::stringOf(c, "mobile")))
      list.push_back(r.value);
    return flightReply(200, {{"ok", true}, {"flightOrders", list}});
  }

  if (const auto* list = platform::member(c, "flights")) {
    const std::string dep = platform::stringOf(c, "dep");
    const std::string arr = platform::stringOf(c, "arr");
    const std::string day = platform::stringOf(c, "date");
    if (!objectsOnly(*list)) return flightError("flights must be a list of flight objects");
    if (!isAirportCode(dep) || !isAirportCode(arr) || !isFlightDay(day))
      return flightError("flights need the airport codes dep and arr and the date yyyy-MM-dd");
    model.addServiceRecord(flights::kSchedule, "", flightScheduleKey(dep, arr, day),
                           {{"flights", *list}});
    return flightReply(200, {{"ok", true}});
  }

  if (const auto* offers = platform::member(c, "flightInsurance")) {
    if (!objectsOnly(*offers))
      return flightError("flightInsurance must be a list of offer objects");
    model.addServiceRecord(flights::kInsurance, "", "", {{"offers", *offers}});
    return flightReply(200, {{"ok", true}});
  }

  if (const auto* order = platform::member(c, "flightOrder")) {
    const std::string mobile = platform::stringOf(c, "mobile");
    if (!order->is_object()) return flightError("flightOrder must be an object");
    if (!model.user(mobile)) return flightError("no user " + mobile);
    platform::Value stored = *order;
    std::string orderId = platform::stringOf(stored, "ORDERID");
    if (orderId.empty())
      orderId = "F" + std::to_string(model.serviceRecords(flights::kOrder).size() + 1);
    if (!model.serviceRecords(flights::kOrder, "", orderId).empty())
      return flightError("flight order " + orderId + " exists");
    stored["ORDERID"] = orderId;
    model.addServiceRecord(flights::kOrder, mobile, orderId, stored);
    return flightReply(200, {{"ok", true}, {"ORDERID", orderId}});
  }
  return std::nullopt;
}

}  // namespace payserver
