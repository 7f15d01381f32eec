#include "tools/payserver/train_control.h"

#include <algorithm>
#include <cstdio>

#include "platform/foundation/value.h"
#include "tools/payserver/actions/service_records.h"
#include "tools/payserver/actions/train_timetable.h"

namespace payserver {

namespace {

constexpr const char* kTrainOrderFields[] = {"TRAIN_NO",  "DATE",    "DEP_STATION", "ARR_STATION",
                                             "GO_TIME",   "TO_TIME", "AMOUNT",      "STATE",
                                             "BOOK_DATE", "ORDERID"};

HttpReply trainReply(int status, const platform::Value& body) {
  return HttpReply{status, body.dump(), "application/json; charset=UTF-8"};
}

HttpReply trainError(const std::string& message) {
  return trainReply(400, platform::Value{{"ok", false}, {"error", message}});
}

std::optional<HttpReply> seedTrainOrder(Model& model, const platform::Value& order,
                                        const std::string& mobile) {
  if (!order.is_object()) return trainError("trainOrder must be an object of texts");
  if (!model.user(mobile)) return trainError("no user " + mobile);
  for (const auto& [key, value] : order.items()) {
    if (!value.is_string()) return trainError(key + " must be a text");
    if (std::none_of(std::begin(kTrainOrderFields), std::end(kTrainOrderFields),
                     [&key = key](const char* field) { return key == field; }))
      return trainError("unknown train-order field " + key);
  }
  const std::string day = platform::stringOf(order, "BOOK_DATE");
  if (!trains::isTravelDay(day)) return trainError("BOOK_DATE must be a day yyyy-MM-dd");
  platform::Value stored = order;
  if (platform::stringOf(stored, "ORDERID").empty()) {
    // Train orders are never removed, so their count numbers the next one.
    const std::size_t booked = model.serviceRecords(records::kTrainOrder).size();
    char orderId[32];
    std::snprintf(orderId, sizeof orderId, "T%s%s%s%06zu", day.substr(0, 4).c_str(),
                  day.substr(5, 2).c_str(), day.substr(8, 2).c_str(), booked + 1);
    stored["ORDERID"] = orderId;
  }
  const std::string orderId = platform::stringOf(stored, "ORDERID");
  model.addServiceRecord(records::kTrainOrder, mobile, orderId, stored);
  return trainReply(200, {{"ok", true}, {"ORDERID", orderId}});
}

}  // namespace

std::optional<HttpReply> trainControl(Model& model, const platform::Value& c) {
  if (const auto* timetable = platform::member(c, "trainTimetable")) {
    if (!timetable->is_object()) return trainError("trainTimetable must be an object");
    const platform::Value* trains = platform::member(*timetable, "trains");
    const std::string problem = trains::seedTrains(model, platform::stringOf(*timetable, "outCity"),
                                                   platform::stringOf(*timetable, "arrCity"),
                                                   trains ? *trains : platform::Value());
    if (!problem.empty()) return trainError(problem);
    return trainReply(200, {{"ok", true}});
  }
  if (const auto* order = platform::member(c, "trainOrder"))
    return seedTrainOrder(model, *order, platform::stringOf(c, "mobile"));
  return std::nullopt;
}

}  // namespace payserver
