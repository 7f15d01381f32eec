// The flights of the stand-in server and the flight orders booked on them.
// Each pair of airports (three-letter codes) has a day's flights: the ones
// a test seeded for that day, else a fixed timetable made from the pair's
// codes, the same for every day. A flight {FLIGHT, GO_TIME, TO_TIME, PTYPE,
// IS_JT, JJ, RY, DATA} lists its cabins {SEAT, ZK, PRICE_STAND,
// PRICE_SALE, PRICE_COST, COUNT}, cheapest first; amounts are yuan texts,
// and a timetable cabin's sale fare is the standard fare it shows.
// Every booking may take one insurance offer {TEXT, INSURE, INSURE_COST}.
// Travel answers carry `resultBean` {RESULT "0", MSG ...}; a refusal is
// RESULT "1" with its MSG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"

namespace payserver {

namespace flights {
// A day's flights between two airports as seeded; key "DEP-ARR-yyyy-MM-dd".
inline constexpr const char* kSchedule = "flightSchedule";
// The insurance offers as seeded (the newest record holds them).
inline constexpr const char* kInsurance = "flightInsurance";
// A booked flight order; owner: the user; key: its ORDERID.
inline constexpr const char* kOrder = "flightOrder";
// The merchant of flight payments; the order's description is the ORDERID.
inline constexpr const char* kMerchantId = "0001000005";
// Flights and orders per page.
inline constexpr std::size_t kPageSize = 10;
// Order states.
inline constexpr const char* kUnpaid = "待支付";
inline constexpr const char* kPaid = "已支付";
// The order fields the order list sends.
inline constexpr const char* kListedOrderFields[] = {"ORDERID", "AMOUNT",    "DEP",     "ARR",
                                                     "GO_DATE", "GO_TIME",   "TO_TIME", "STATE",
                                                     "FLIGHT",  "ORDER_DATE"};
}  // namespace flights

// The key of a day's flights.
std::string flightScheduleKey(const std::string& dep, const std::string& arr,
                              const std::string& day);
// The flights between the airports on the day: the seeded ones, else the
// timetable of the pair.
platform::Value flightsOfDay(const Model& model, const std::string& dep, const std::string& arr,
                             const std::string& day);
// The insurance offers: the seeded ones, else one accident insurance.
platform::Value flightInsuranceOffers(const Model& model);

// Three capital letters.
bool isAirportCode(const std::string& code);
// "yyyy-MM-dd" of a real day.
bool isFlightDay(const std::string& day);
// The request's day (its transDate) as "yyyy-MM-dd", and its moment as
// "yyyy-MM-dd HH:mm:ss"; the client's clock, which the server has checked.
std::string flightRequestDay(const ActionContext& c);
std::string flightRequestMoment(const ActionContext& c);

// respCode "0000" with `resultBean`: the bean with RESULT "0" and MSG, or
// RESULT "1" with the refusal's MSG.
Answer flightAnswer(const ActionContext& c, platform::Value bean);
Answer flightRefusal(const ActionContext& c, const std::string& message);

// The page (from 1) of `rows`, with TOTALPAGE and PAGE counted from 0 (the
// requested page less one), as the travel lists expect them.
platform::Value flightPage(const platform::Value& rows, std::int64_t page);
// A page number as the client writes it ("1"); nothing for any other text.
std::optional<std::int64_t> readFlightPage(const std::string& text);

// A paid order of the flight merchant marks the booking it names paid,
// when it is the payer's, unpaid and of the booked amount.
void markFlightOrderPaid(const ActionContext& c, const Order& order);

}  // namespace payserver
