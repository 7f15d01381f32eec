// Books a train order from the order form's wire texts: `trainInfo` (train
// number, day "yyyy-MM-dd", departure and arrival stations and times, by
// "|"), `passenageInfo` (one to five travellers by "^", each ten fields by
// "|": type, name, document type and number, mobile, seat class, seat
// price in yuan, two insurance marks, insurance cost), `contactInfo` (name
// and an 11-character number) and `expInfo` ("0|||||"). A text of another
// shape is refused, and so is a booking the timetable does not sell: the
// train must run that day between the stations at the times given, each
// traveller's seat class must be one of the train's, at its price, with
// seats left. The booking, state "新订单", is kept with its day
// (BOOK_DATE, of the request's transDate) and answered as JSON data
// `resultBean` {ORDERID, AMOUNT, STATE}: AMOUNT is, in yuan, the travellers
// times the seat price plus the service fee of 20 yuan each. Paying the
// order (merchant 0004000004, the number as its description) marks it
// "已支付".
#include <cstdio>
#include <vector>

#include "platform/foundation/text.h"
#include "tools/payserver/actions/service_records.h"
#include "tools/payserver/actions/train_timetable.h"

namespace payserver {

namespace {

constexpr std::size_t kTrainFields = 6;
constexpr std::size_t kMostTravellers = 5;
constexpr std::int64_t kServiceFeeFen = 2000;

// The train's seat class of the name; nothing when it has none.
const platform::Value* trainSeatNamed(const platform::Value& train, const std::string& name) {
  const platform::Value* seats = platform::member(train, "SEAT");
  if (!seats || !seats->is_array()) return nullptr;
  for (const auto& seat : *seats) {
    if (platform::stringOf(seat, "NAME") == name) return &seat;
  }
  return nullptr;
}

}  // namespace

Answer saveTrainOrderInfo(ActionContext& c) {
  if (auto refused = checkOwnMobile(c)) return *refused;
  auto refuse = [&](const std::string& why) { return c.answer(codes::kBadField, why); };

  std::vector<std::string> train = platform::text::split(c.field("trainInfo"), "|");
  if (train.size() != kTrainFields || train[0].empty() || !trains::isTravelDay(train[1]) || train[2].empty() ||
      train[3].empty())
    return refuse("车次信息格式错误");
  // The app sends the train and its seat classes as the search answered
  // them; anything else (a fare of the client's own) is refused, since the
  // booking's amount is what its payment must be.
  const auto offered = trains::trainOn(c.model, train[2], train[3], train[1], train[0]);
  if (!offered || platform::stringOf(*offered, "GO_TIME") != train[4] ||
      platform::stringOf(*offered, "TO_TIME") != train[5])
    return refuse("车次不存在");

  std::vector<std::string> travellerTexts = platform::text::split(c.field("passenageInfo"), "^");
  if (travellerTexts.size() > kMostTravellers) return refuse("乘客人数超过限制");
  platform::Value passengers = platform::Value::array();
  std::int64_t amount = 0;
  for (const auto& text : travellerTexts) {
    std::vector<std::string> f = platform::text::split(text, "|");
    if (f.size() != kTrainTravellerFields || f[1].empty() || f[kTravellerIdentityAt].empty() || f[5].empty())
      return refuse("乘客信息格式错误");
    auto price = yuanToFen(f[6]);
    if (!price) return refuse("票价格式错误");
    const platform::Value* seat = trainSeatNamed(*offered, f[5]);
    if (!seat) return refuse("席别不存在");
    if (yuanToFen(platform::stringOf(*seat, "PRICE")) != price)
      return refuse("票价已变更，请重新查询");
    if (!trains::hasSeatsLeft(*seat)) return refuse("余票不足");
    amount += *price + kServiceFeeFen;
    passengers.push_back({{"CTYPE", f[0]}, {"CNAME", f[1]}, {"PIDTYPE", f[2]}, {"PID", f[kTravellerIdentityAt]},
                          {"MOBILENO", f[4]}, {"SEATNAME", f[5]}, {"PRICE", f[6]}, {"INSURE", f[9]}});
  }

  std::vector<std::string> contact = platform::text::split(c.field("contactInfo"), "|");
  if (contact.size() != 2 || contact[0].empty() || platform::text::utf16Length(contact[1]) != 11)
    return refuse("联系人信息格式错误");
  if (c.field("expInfo") != "0|||||") return refuse("配送信息格式错误");

  platform::Value order = {{"TRAIN_NO", train[0]},   {"DATE", train[1]},     {"DEP_STATION", train[2]},
                           {"ARR_STATION", train[3]}, {"GO_TIME", train[4]},  {"TO_TIME", train[5]},
                           {"PASSENGERS", passengers}, {"CONTACT", contact[0]}, {"CONTACT_MOBILE", contact[1]},
                           {"AMOUNT", fenToYuan(amount)}, {"STATE", records::kTrainUnpaid}};
  // Train orders are never removed, so their count numbers the next one.
  const std::size_t booked = c.model.records().serviceRecords(records::kTrainOrder).size();
  std::string day = c.field("transDate");
  if (!isDigits(day, 8)) day = "00000000";
  char orderId[32];
  std::snprintf(orderId, sizeof orderId, "T%s%06zu", day.c_str(), booked + 1);
  order["ORDERID"] = orderId;
  order["BOOK_DATE"] = day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6, 2);
  c.model.records().addServiceRecord(records::kTrainOrder, c.user->mobileNo, orderId, order);

  Answer a = c.answer(codes::kOk, "订单提交成功");
  a.jsonData = platform::Value{
      {"resultBean", {{"ORDERID", orderId}, {"AMOUNT", fenToYuan(amount)}, {"STATE", records::kTrainUnpaid}}}}
                   .dump();
  return a;
}

}  // namespace payserver
