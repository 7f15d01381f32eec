/*
 * Builds a day's flights for a pair of airports, shapes the answers of the flight actions and
 * marks booked flights paid. Flights come from a seeded record when one exists for the pair and
 * day, otherwise from a timetable computed from a hash of the two codes, so nothing needs storing
 * and repeated queries agree. Text checks for codes, days and pages sit beside the helpers that
 * rely on them: a page number passes through readFlightPage before flightPage does arithmetic on
 * it. Orders live in the model's service records, where a payment is matched to its booking.
 */
#include "tools/payserver/actions/flight_records.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "tools/payserver/actions/service_records.h"

namespace payserver {

namespace {

// The airlines of the timetable.
constexpr const char* kTimetableAirlines[] = {"CA", "MU", "CZ", "HU", "3U", "ZH",
                                              "MF", "FM", "SC", "HO", "9C"};
constexpr const char* kTimetableAircraft[] = {"320", "321", "738", "333", "787"};

// FNV-1a over the bytes, wrapping at 32 bits. Unlike std::hash, it gives the same value with every
// standard library, which keeps the timetable stable. The unsigned char stops bytes above 127 from
// being sign-extended into the XOR.
std::uint32_t pairHash(std::string_view text) {
  std::uint32_t h = 2166136261u;
  for (unsigned char ch : text) {
    h ^= ch;
    h *= 16777619u;
  }
  return h;
}

// Hours wrap at midnight, so an arrival at minute 1638 (27:18) reads "03:18".
std::string clockText(int minutes) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60 % 24, minutes % 60);
  return text;
}

// A cabin sells at the fare it shows: the booking form shows PRICE_STAND
// while the booking charges PRICE_SALE, and the flight list's lowest price
// is the first cabin's PRICE_SALE, so the two must be one price.
platform::Value timetableCabin(const char* seat, int percent, int fullFare, const char* count) {
  // Integer arithmetic, rounded to the nearest ten yuan: 57 per cent of 600 is 342, then 347 / 10
  // * 10 gives 340.
  const int fare = (fullFare * percent / 100 + 5) / 10 * 10;
  return {{"SEAT", seat},
          {"ZK", std::to_string(percent)},
          {"PRICE_STAND", std::to_string(fare)},
          {"PRICE_SALE", std::to_string(fare)},
          {"PRICE_COST", std::to_string(fare - 30)},
          {"COUNT", count}};
}

// The day's timetable of a pair: 8 to 15 flights from 06:30 on, the last
// before midnight.
platform::Value timetableOf(const std::string& dep, const std::string& arr) {
  // The order of the codes counts: the return direction is hashed separately.
  const std::uint32_t h = pairHash(dep + "-" + arr);
  const int flights = 8 + static_cast<int>(h % 8);
  const int fullFare = 600 + static_cast<int>(h % 140) * 10;
  const int duration = 90 + static_cast<int>(h % 150);
  platform::Value list = platform::Value::array();
  for (int i = 0; i < flights; ++i) {
    const auto n = static_cast<std::uint32_t>(i);
    // Flight numbers have four digits, 1000 to 9999. The step of 131 adds at most 1834 over 15
    // flights, less than the modulus of 9000, so no number repeats within a day.
    const std::string flight =
        std::string(kTimetableAirlines[(h / 7 + n * 5) % std::size(kTimetableAirlines)]) +
        std::to_string(1000 + (h / 13 + n * 131) % 9000);
    // The latest possible departure is 390 + 14 * 70 + 29 = 1399 minutes, or 23:19. More flights
    // or a wider step would run past midnight.
    const int departs = 6 * 60 + 30 + i * 70 + static_cast<int>(h % 30);
    // The discount cabin at 55 to 94 per cent of the full fare.
    const int discount = 55 + static_cast<int>((h / 11 + n * 13) % 40);
    platform::Value cabins = platform::Value::array();
    // Pushed cheapest first, at most 94, then 100, then 200 per cent; the first cabin supplies the
    // list's lowest price.
    cabins.push_back(timetableCabin("M", discount, fullFare, i % 3 == 0 ? "5" : ""));
    cabins.push_back(timetableCabin("Y", 100, fullFare, ""));
    cabins.push_back(timetableCabin("F", 200, fullFare, "2"));
    list.push_back({{"FLIGHT", flight},
                    {"GO_TIME", clockText(departs)},
                    {"TO_TIME", clockText(departs + duration)},
                    {"PTYPE", kTimetableAircraft[(h / 3 + n * 2) % std::size(kTimetableAircraft)]},
                    {"IS_JT", i % 5 == 3 ? "1" : "0"},
                    {"JJ", "50"},
                    {"RY", "0"},
                    {"DATA", cabins}});
  }
  return list;
}

}  // namespace

std::string flightScheduleKey(const std::string& dep, const std::string& arr,
                              const std::string& day) {
  return dep + "-" + arr + "-" + day;
}

platform::Value flightsOfDay(const Model& model, const std::string& dep, const std::string& arr,
                             const std::string& day) {
  auto seeded = model.records().serviceRecords(flights::kSchedule, "", flightScheduleKey(dep, arr, day));
  if (!seeded.empty()) {
    // A seeded record replaces the timetable even when its list is empty or missing, which yields
    // a day without flights.
    const platform::Value* list = platform::member(seeded.back().value, "flights");
    return list && list->is_array() ? *list : platform::Value::array();
  }
  return timetableOf(dep, arr);
}

platform::Value flightInsuranceOffers(const Model& model) {
  auto seeded = model.records().serviceRecords(flights::kInsurance);
  if (!seeded.empty()) return seeded.back().value["offers"];
  return platform::Value::array({{{"TEXT", "航空意外险"}, {"INSURE", "20"}, {"INSURE_COST", "5"}}});
}

bool isAirportCode(const std::string& code) {
  return code.size() == 3 &&
         code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
}

bool isFlightDay(const std::string& day) {
  if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
  // Checking every digit first means the std::stoi calls below cannot throw.
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (day[i] < '0' || day[i] > '9') return false;
  }
  const int year = std::stoi(day.substr(0, 4));
  const int month = std::stoi(day.substr(5, 2));
  const int date = std::stoi(day.substr(8, 2));
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be in range before it indexes kDays.
  if (month < 1 || month > 12 || date < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return date <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::string flightRequestDay(const ActionContext& c) {
  const std::string day = c.field("transDate");
  // Only the digits are checked, not the calendar: "20240506" becomes "2024-05-06", and other text
  // gives an empty day.
  if (!isDigits(day, 8)) return {};
  return day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6, 2);
}

std::string flightRequestMoment(const ActionContext& c) {
  const std::string time = c.field("transTime");
  if (!isDigits(time, 6)) return flightRequestDay(c);
  return flightRequestDay(c) + " " + time.substr(0, 2) + ":" + time.substr(2, 2) + ":" +
         time.substr(4, 2);
}

// RESULT is always overwritten, while a MSG already set by the caller is kept.
Answer flightAnswer(const ActionContext& c, platform::Value bean) {
  bean["RESULT"] = "0";
  if (!platform::has(bean, "MSG")) bean["MSG"] = "成功";
  Answer a = c.answer(codes::kOk, "成功");
  a.jsonData = platform::Value{{"resultBean", bean}}.dump();
  return a;
}

// The outer code is still kOk; only RESULT inside the bean tells a refusal from a success.
Answer flightRefusal(const ActionContext& c, const std::string& message) {
  Answer a = c.answer(codes::kOk, "成功");
  a.jsonData = platform::Value{{"resultBean", {{"RESULT", "1"}, {"MSG", message}}}}.dump();
  return a;
}

std::optional<std::int64_t> readFlightPage(const std::string& text) {
  auto page = readRecordNumber(text);
  // The upper bound keeps the page multiplication in flightPage far from overflow.
  if (!page || *page < 1 || *page > 1000000) return std::nullopt;
  return page;
}

platform::Value flightPage(const platform::Value& rows, std::int64_t page) {
  const auto size = static_cast<std::int64_t>(rows.size());
  const auto pageSize = static_cast<std::int64_t>(flights::kPageSize);
  // Rounds up: 23 rows make 3 pages, and page 3 holds rows 20 to 22 with PAGE "2". No rows give
  // TOTALPAGE "0", and a page past the end has empty DATA.
  const std::int64_t pages = (size + pageSize - 1) / pageSize;
  platform::Value data = platform::Value::array();
  for (std::int64_t i = (page - 1) * pageSize; i < size && i < page * pageSize; ++i)
    data.push_back(rows[static_cast<std::size_t>(i)]);
  return {{"TOTALPAGE", std::to_string(pages)}, {"PAGE", std::to_string(page - 1)}, {"DATA", data}};
}

void markFlightOrderPaid(const ActionContext& c, const Order& paid) {
  auto booked = c.model.records().serviceRecords(flights::kOrder, paid.mobileNo, paid.orderDesc);
  if (booked.empty()) return;
  platform::Value order = booked.front().value;
  // Requiring the unpaid state makes a repeated call harmless: the first PAY_TIME stays. Amounts
  // are compared in fen, since the booking keeps yuan text.
  if (platform::stringOf(order, "STATE") != flights::kUnpaid ||
      yuanToFen(platform::stringOf(order, "AMOUNT")) != paid.orderAmt)
    return;
  order["STATE"] = flights::kPaid;
  order["PAY_TIME"] = flightRequestMoment(c);
  c.model.records().updateServiceRecord(flights::kOrder, booked.front().id, order);
}

}  // namespace payserver
