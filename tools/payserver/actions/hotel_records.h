// What the hotel actions share: the hotels the server offers (its own
// catalogue, or the one the control endpoint gave last), the bookings of
// the users, stay dates, and the answers of the hotel actions, which carry
// their data in `resultBean` with `RESULT` ("0" success, "1" refused) and
// `MSG`.
//
// A hotel of the catalogue: HotelId, HotelName, CityName, AreaName,
// StarCode, Rating, GoodCommentCount, BadCommentCount, TotalCommentCount,
// Address, GeneralAmenities, TrafficAndAroundInformations, FeatureInfo,
// Phone, PicUrl, PicUrls and Rooms; a room: RoomTypeId, RoomTypeName,
// RatePlanId, AveragePrice, TotalPrice (yuan for one room and one night),
// Description, GiftDescription, PicUrl (null: no picture).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"

namespace payserver {

namespace hotels {
// A catalogue given by the control endpoint (the newest one counts):
// {"hotels": [...]}.
inline constexpr const char* kCatalogue = "hotelCatalogue";
// A booking; owner: the booker; key: its orderid.
inline constexpr const char* kBooking = "hotelBooking";
// Hotels and orders per page of the lists; pages count from 0.
inline constexpr int kPageSize = 10;

// The fields of a booking the order list sends.
inline constexpr const char* kListFields[] = {"orderid",   "roomtypename", "hotelname", "connectorname",
                                              "arrivedate", "leavedate",   "totalprice", "roomcount",
                                              "orderdate",  "ordertime"};
// The fields of a booking the order state sends.
inline constexpr const char* kStateFields[] = {"RoomTypeName", "HotelName", "HotelAddress", "SumPrice",
                                               "RoomCount",    "StateName", "OrderNo",      "CardNumber",
                                               "HotelPhone",   "Contactor", "Gutests"};
}  // namespace hotels

// The hotels offered now.
platform::Value hotelCatalogue(const Model& model);
// The server's own catalogue: hotels in Shanghai and Beijing.
platform::Value builtInHotelCatalogue();
// The hotel of the catalogue with the id (compared as text), if any.
const platform::Value* findHotel(const platform::Value& catalogue, const std::string& hotelId);

// The day number of a "yyyy-MM-dd" date (days since 1970-01-01); nothing
// for any other text.
std::optional<std::int64_t> hotelDayNumber(const std::string& date);
// The client's day and time of the request ("yyyyMMdd", "HHmmss": its
// transDate and transTime, which the server has checked against its own
// clock in the clients' zone).
std::string hotelRequestDate(const ActionContext& c);
std::string hotelRequestTime(const ActionContext& c);
// The client's day of the request as a day number.
std::int64_t hotelToday(const ActionContext& c);

// A page number of the lists: decimal digits; nothing for any other text.
std::optional<int> hotelPage(const std::string& text);

// respCode "0000" with `bean` as the resultBean (RESULT "0" added).
Answer hotelAnswer(const ActionContext& c, platform::Value bean);
// respCode "0000", resultBean {RESULT "1", MSG}.
Answer hotelRefusal(const ActionContext& c, const std::string& message);

}  // namespace payserver
