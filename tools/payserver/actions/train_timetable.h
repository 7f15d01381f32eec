// The trains the server sells: for any two stations and any day, a
// timetable of high-speed (G) and multiple-unit (D) trains made from the
// station names, the same on every run, unless a test seeded the pair's
// trains. Each train carries its seat classes with their fares and whether
// seats are left (which varies by day).
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "tools/payserver/model.h"

namespace payserver::trains {

// The seeded trains of a pair of stations; key: "departure|arrival".
inline constexpr const char* kTimetable = "trainTimetable";
// A day written "yyyy-MM-dd" (month 1 to 12, day 1 to 31).
bool isTravelDay(const std::string& day);

// The insurance offers every train search answers (`SERVICE`).
platform::Value insuranceOffers();

// The trains between the stations on the day ("yyyy-MM-dd"), by departure
// time: {TRAIN_NO, GO_TIME, TO_TIME, FULL_TIME, DEP_STATION, ARR_STATION,
// SEAT: [{NAME, PRICE, RESERVE}]}. A seeded train runs on the days of its
// `DAYS` list (every day without one). None between a station and itself.
platform::Value trainsOn(const Model& model, const std::string& outCity, const std::string& arrCity,
                         const std::string& day);

// The train `trainNo` among trainsOn(...) of the stations and day; nothing
// when it does not run between them that day.
std::optional<platform::Value> trainOn(const Model& model, const std::string& outCity,
                                       const std::string& arrCity, const std::string& day,
                                       const std::string& trainNo);

// Whether a seat class of a train (an entry of its SEAT) has seats for a
// booking. The timetable tells only whether seats are left (RESERVE "1"):
// the order form shows such a class as "大于50张", more than the five
// travellers a booking holds.
bool hasSeatsLeft(const platform::Value& seat);

// Seeds the pair's trains (replacing what the pair had): each an object
// of a train's texts with its SEAT list and, optionally, DAYS. Answers the
// problem, or "" when the trains were kept.
std::string seedTrains(Model& model, const std::string& outCity, const std::string& arrCity,
                       const platform::Value& trains);

}  // namespace payserver::trains
