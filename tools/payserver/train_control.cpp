/*
 * Seeds the bank with train data: orders booked for a user, and the trains between two cities. The
 * handlers stand in one command table, handed out as a span; each answers with a control error
 * naming the problem, or with ok. Orders are checked here and kept as service records, while the
 * timetable's contents are judged by seedTrains.
 */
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

// Every check comes before the one write, so a refused order leaves no record. Fields may be left
// out, but an unknown name or a value that is not a text refuses the whole order.
HttpReply seedTrainOrder(const ControlContext& bank, const platform::Value& order,
                         const platform::Value& c) {
  Model& model = bank.model;
  const std::string mobile = platform::stringOf(c, "mobile");
  if (!order.is_object()) return controlError("trainOrder must be an object of texts");
  if (!model.users().user(mobile)) return controlError("no user " + mobile);
  for (const auto& [key, value] : order.items()) {
    if (!value.is_string()) return controlError(key + " must be a text");
    if (std::none_of(std::begin(kTrainOrderFields), std::end(kTrainOrderFields),
                     [&key = key](const char* field) { return key == field; }))
      return controlError("unknown train-order field " + key);
  }
  // Checked before the number is made, since the substr calls below count on the yyyy-MM-dd
  // layout.
  const std::string day = platform::stringOf(order, "BOOK_DATE");
  if (!trains::isTravelDay(day)) return controlError("BOOK_DATE must be a day yyyy-MM-dd");
  platform::Value stored = order;
  if (platform::stringOf(stored, "ORDERID").empty()) {
    // Train orders are never removed, so their count numbers the next one.
    const std::size_t booked = model.records().serviceRecords(records::kTrainOrder).size();
    // Holds the longest number: T, eight date digits, twenty digits of a 64-bit count and the
    // terminator make 30.
    char orderId[32];
    // With 41 orders stored, 2024-03-05 gives T20240305000042.
    std::snprintf(orderId, sizeof orderId, "T%s%s%s%06zu", day.substr(0, 4).c_str(),
                  day.substr(5, 2).c_str(), day.substr(8, 2).c_str(), booked + 1);
    stored["ORDERID"] = orderId;
  }
  const std::string orderId = platform::stringOf(stored, "ORDERID");
  model.records().addServiceRecord(records::kTrainOrder, mobile, orderId, stored);
  return controlReply(200, {{"ok", true}, {"ORDERID", orderId}});
}

HttpReply seedTrainTimetable(const ControlContext& bank, const platform::Value& timetable,
                             const platform::Value&) {
  if (!timetable.is_object()) return controlError("trainTimetable must be an object");
  const platform::Value* trains = platform::member(timetable, "trains");
  // Missing trains are passed on as a default Value, leaving the verdict to seedTrains; an empty
  // text means success.
  const std::string problem = trains::seedTrains(
      bank.model, platform::stringOf(timetable, "outCity"),
      platform::stringOf(timetable, "arrCity"), trains ? *trains : platform::Value());
  if (!problem.empty()) return controlError(problem);
  return controlReply(200, {{"ok", true}});
}

constexpr ControlCommand kTrainCommands[] = {
    {"trainTimetable", ControlTakes::Anything, {}, seedTrainTimetable},
    {"trainOrder", ControlTakes::Anything, {}, seedTrainOrder},
};

}  // namespace

// The span stays valid because the table has static storage.
std::span<const ControlCommand> trainCommands() { return kTrainCommands; }

}  // namespace payserver
