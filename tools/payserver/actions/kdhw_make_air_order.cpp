// Books a flight from the booking form's wire texts: `flight_info` (flight,
// aircraft, day, departure and arrival codes, their names, departure and
// arrival times, by "|"), `seat_info` (cabin, discount, standard fare),
// `contactInfo` (name and mobile number), `passenageInfo` (one to four
// passengers by "^", each fourteen fields by "|": "adu", name, document
// type and number, an empty field, sale and cost fare, fuel surcharge,
// construction fee, the insurance "TEXT-INSURE-INSURE_COST", four "0") and
// `expInfo` ("0|||||"). The flight, the cabin, its fares and the insurance
// must be ones the server offers that day. The booking, state "待支付", is
// answered as resultBean {RESULT, MSG, ORDERID, AMOUNT}: AMOUNT is, in
// yuan, the passengers times (sale fare + fuel surcharge + construction fee
// + insurance). Refusals are RESULT "1" with their MSG.
#include <cstdio>
#include <set>
#include <vector>

#include "platform/foundation/text.h"
#include "tools/payserver/actions/flight_records.h"
#include "tools/payserver/actions/service_records.h"

namespace payserver {

namespace {

constexpr std::size_t kFlightInfoFields = 9;
constexpr std::size_t kSeatInfoFields = 3;
constexpr std::size_t kMostPassengers = 4;

// The flight of the day with the number, times and aircraft; nothing when
// the server offers none.
std::optional<platform::Value> offeredFlight(const platform::Value& day,
                                             const std::vector<std::string>& f) {
  for (const auto& flight : day) {
    if (platform::stringOf(flight, "FLIGHT") == f[0] &&
        platform::stringOf(flight, "PTYPE") == f[1] &&
        platform::stringOf(flight, "GO_TIME") == f[7] &&
        platform::stringOf(flight, "TO_TIME") == f[8])
      return flight;
  }
  return std::nullopt;
}

std::optional<platform::Value> offeredCabin(const platform::Value& flight,
                                            const std::vector<std::string>& seat) {
  const platform::Value* cabins = platform::member(flight, "DATA");
  if (!cabins || !cabins->is_array()) return std::nullopt;
  for (const auto& cabin : *cabins) {
    if (platform::stringOf(cabin, "SEAT") == seat[0] &&
        platform::stringOf(cabin, "ZK") == seat[1] &&
        platform::stringOf(cabin, "PRICE_STAND") == seat[2])
      return cabin;
  }
  return std::nullopt;
}

// The offer the text "TEXT-INSURE-INSURE_COST" names (its text may hold "-").
std::optional<platform::Value> offeredInsurance(const platform::Value& offers,
                                                const std::string& text) {
  for (const auto& offer : offers) {
    if (text == platform::stringOf(offer, "TEXT") + "-" + platform::stringOf(offer, "INSURE") +
                    "-" + platform::stringOf(offer, "INSURE_COST"))
      return offer;
  }
  return std::nullopt;
}

}  // namespace

Answer kdhwMakeAirOrder(ActionContext& c) {
  if (auto refused = checkOwnMobile(c)) return *refused;

  const std::vector<std::string> f = platform::text::split(c.field("flight_info"), "|");
  if (f.size() != kFlightInfoFields || f[0].empty() || !isFlightDay(f[2]) || !isAirportCode(f[3]) ||
      !isAirportCode(f[4]) || f[5].empty() || f[6].empty())
    return flightRefusal(c, "航班信息格式错误");
  if (f[2] < flightRequestDay(c)) return flightRefusal(c, "航班已起飞");
  auto flight = offeredFlight(flightsOfDay(c.model, f[3], f[4], f[2]), f);
  if (!flight) return flightRefusal(c, "航班不存在");

  const std::vector<std::string> seat = platform::text::split(c.field("seat_info"), "|");
  if (seat.size() != kSeatInfoFields) return flightRefusal(c, "舱位信息格式错误");
  auto cabin = offeredCabin(*flight, seat);
  if (!cabin) return flightRefusal(c, "舱位不存在");

  const std::vector<std::string> contact = platform::text::split(c.field("contactInfo"), "|");
  if (contact.size() != 2 || contact[0].empty()) return flightRefusal(c, "请填写联系人姓名");
  if (!isMobileNumber(contact[1])) return flightRefusal(c, "联系人手机号码有误");
  if (c.field("expInfo") != "0|||||") return flightRefusal(c, "配送信息格式错误");

  const std::vector<std::string> texts = platform::text::split(c.field("passenageInfo"), "^");
  if (texts.size() > kMostPassengers) return flightRefusal(c, "最多只能添加四个乘机人");
  const std::string count = platform::stringOf(*cabin, "COUNT");
  if (!count.empty() &&
      static_cast<std::int64_t>(texts.size()) > platform::text::longLongValue(count))
    return flightRefusal(c, "余票不足");

  const platform::Value offers = flightInsuranceOffers(c.model);
  std::set<std::string> documents;
  platform::Value passengers = platform::Value::array();
  std::int64_t amount = 0;
  for (const auto& text : texts) {
    const std::vector<std::string> p = platform::text::split(text, "|");
    if (p.size() != kFlightPassengerFields || p[0] != "adu" || p[1].empty() || p[2].empty() ||
        p[kTravellerIdentityAt].empty() || !p[4].empty() || p[10] != "0" || p[11] != "0" || p[12] != "0" ||
        p[13] != "0")
      return flightRefusal(c, "乘机人信息格式错误");
    if (!documents.insert(p[2] + "|" + p[kTravellerIdentityAt]).second) return flightRefusal(c, "乘机人重复");
    if (p[5] != platform::stringOf(*cabin, "PRICE_SALE") ||
        p[6] != platform::stringOf(*cabin, "PRICE_COST") ||
        p[7] != platform::stringOf(*flight, "RY") || p[8] != platform::stringOf(*flight, "JJ"))
      return flightRefusal(c, "票价已变更，请重新查询");
    auto insurance = offeredInsurance(offers, p[9]);
    if (!insurance) return flightRefusal(c, "保险信息有误");
    auto sale = yuanToFen(p[5]);
    auto fuel = yuanToFen(p[7]);
    auto construction = yuanToFen(p[8]);
    auto insure = yuanToFen(platform::stringOf(*insurance, "INSURE"));
    // A fee of nothing is 0 yuan; a sale fare must be a price.
    if (!sale) return flightRefusal(c, "票价有误");
    amount += *sale + fuel.value_or(0) + construction.value_or(0) + insure.value_or(0);
    passengers.push_back({{"TRUENAME", p[1]},
                          {"CARD_TYPE", p[2]},
                          {"CARD_NO", p[kTravellerIdentityAt]},
                          {"PRICE_SALE", p[5]},
                          {"SEAT", seat[0]},
                          {"JJ", p[8]},
                          {"RY", p[7]},
                          {"INSURE", platform::stringOf(*insurance, "INSURE")}});
  }
  if (passengers.empty()) return flightRefusal(c, "请添加乘机人");

  // Flight orders are never removed, so their count numbers the next one.
  const std::size_t booked = c.model.records().serviceRecords(flights::kOrder).size();
  std::string day = c.field("transDate");
  if (!isDigits(day, 8)) day = "00000000";
  char orderId[32];
  std::snprintf(orderId, sizeof orderId, "F%s%06zu", day.c_str(), booked + 1);
  const platform::Value order = {{"ORDERID", orderId},
                                 {"FLIGHT", f[0]},
                                 {"PTYPE", f[1]},
                                 {"GO_DATE", f[2]},
                                 {"DEP_CODE", f[3]},
                                 {"ARR_CODE", f[4]},
                                 {"DEP", f[5]},
                                 {"ARR", f[6]},
                                 {"GO_TIME", f[7]},
                                 {"TO_TIME", f[8]},
                                 {"SEAT", seat[0]},
                                 {"AMOUNT", fenToYuan(amount)},
                                 {"STATE", flights::kUnpaid},
                                 {"ORDER_DATE", flightRequestDay(c)},
                                 {"ORDER_TIME", flightRequestMoment(c)},
                                 {"PAY_TIME", ""},
                                 {"CONTACT", contact[0]},
                                 {"CONTACT_MOBILE", contact[1]},
                                 {"PASSENGER_DATA", passengers}};
  c.model.records().addServiceRecord(flights::kOrder, c.user->mobileNo, orderId, order);
  return flightAnswer(c,
                      {{"MSG", "预订成功"}, {"ORDERID", orderId}, {"AMOUNT", fenToYuan(amount)}});
}

}  // namespace payserver
