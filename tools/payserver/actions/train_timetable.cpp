/*
 * Answers which trains run between two cities on a day, from a seeded timetable when the pair has
 * one and otherwise from one computed out of the city names. Nothing computed is stored: the same
 * cities and day give the same trains again, so a train picked from a list can be looked up later
 * by its number. Seeding checks a whole list and then adds it as a service record under the pair's
 * key, which the lookup reads back. Both sources yield trains of the same shape, with seats nested
 * under SEAT.
 */
#include "tools/payserver/actions/train_timetable.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "tools/payserver/actions/service_records.h"

namespace payserver::trains {

namespace {

constexpr const char* kTrainTexts[] = {"TRAIN_NO",  "GO_TIME",     "TO_TIME",
                                       "FULL_TIME", "DEP_STATION", "ARR_STATION"};
constexpr const char* kSeatTexts[] = {"NAME", "PRICE", "RESERVE"};

// FNV-1a: the same number for the same text on every run and machine.
std::uint32_t stableHash(const std::string& text) {
  std::uint32_t h = 2166136261u;
  // Bytes are taken unsigned, since a signed char would sign-extend the non-ASCII bytes of city
  // names and change the hash between platforms.
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

// The hour wraps at midnight, so an arrival at minute 1500 reads "01:00".
std::string clockText(int minutes) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", (minutes / 60) % 24, minutes % 60);
  return text;
}

// Direction matters, and the separator keeps pairs such as "A" + "BC" and "AB" + "C" apart.
// Seeding and lookup must build the key the same way.
std::string pairKey(const std::string& outCity, const std::string& arrCity) {
  return outCity + "|" + arrCity;
}

platform::Value seat(const char* name, std::int64_t fen, bool left) {
  return {{"NAME", name}, {"PRICE", fenToYuan(fen)}, {"RESERVE", left ? "1" : "0"}};
}

// The pair's timetable as made from its names: 8 to 19 trains between
// 06:00 and 21:30, two G trains to every D train; a G train seats
// business, first and second class, a D train first and second class and
// standing. Which of the other classes have seats left depends on the
// day; second class, the cheapest seat, always has some, since the train
// list offers a train "from" its lowest fare.
platform::Value madeTimetable(const std::string& outCity, const std::string& arrCity,
                              const std::string& day) {
  // Numbers, times and prices come from the pair alone and so stay the same from day to day; the
  // hash with the day in it decides only which seats are left. A pair hash of 25 gives 9 trains, a
  // 61-minute journey, a second class fare of 2000 fen and first number 1.
  const std::uint32_t pair = stableHash(pairKey(outCity, arrCity));
  const std::uint32_t date = stableHash(pairKey(outCity, arrCity) + "|" + day);
  const int count = 8 + static_cast<int>(pair % 12);
  const int journey = 60 + static_cast<int>((pair >> 4) % 300);
  const std::int64_t secondClassFen = 2000 + static_cast<std::int64_t>((pair >> 8) % 600) * 50;
  const int firstNumber = 1 + static_cast<int>((pair >> 12) % 400);
  platform::Value timetable = platform::Value::array();
  for (int i = 0; i < count; ++i) {
    const bool highSpeed = i % 3 != 2;
    // The step between trains is at least 48 minutes (930 / 19) and the shift added to it at most
    // 14, so departures already ascend and need no sort.
    const int departs = 360 + i * (930 / count) + static_cast<int>((pair >> (i % 16)) % 15);
    const int minutes = highSpeed ? journey : journey * 13 / 10;
    // The modulus keeps the shift below the hash's 32 bits. Two bits are tested, and the class is
    // sold out only when both are zero.
    auto left = [&](int seatClass) { return (date >> ((i * 3 + seatClass) % 29)) % 4 != 0; };
    platform::Value seats = platform::Value::array();
    if (highSpeed) {
      // The base fare is a multiple of 50 fen, so these divisions by 10 leave no remainder: 2000
      // gives 6200 here and 3200 for first class.
      seats.push_back(seat("商务座", secondClassFen * 31 / 10, left(0)));
      seats.push_back(seat("一等座", secondClassFen * 16 / 10, left(1)));
      seats.push_back(seat("二等座", secondClassFen, true));
    } else {
      seats.push_back(seat("一等座", secondClassFen * 12 / 10, left(1)));
      seats.push_back(seat("二等座", secondClassFen * 8 / 10, true));
      seats.push_back(seat("无座", secondClassFen * 8 / 10, left(0)));
    }
    timetable.push_back(
        {{"TRAIN_NO", (highSpeed ? "G" : "D") + std::to_string(firstNumber + i * 2)},
         {"GO_TIME", clockText(departs)},
         {"TO_TIME", clockText(departs + minutes)},
         {"FULL_TIME", clockText(minutes)},
         {"DEP_STATION", outCity},
         {"ARR_STATION", arrCity},
         {"SEAT", seats}});
  }
  return timetable;
}

// A train without DAYS runs daily, while one with an empty list runs on no day.
bool runsOn(const platform::Value& train, const std::string& day) {
  const platform::Value* days = platform::member(train, "DAYS");
  if (!days) return true;
  return std::any_of(days->begin(), days->end(),
                     [&](const platform::Value& d) { return d == day; });
}

// Fields may be missing; only unknown names and values that are not texts fail, and then `problem`
// says why.
bool textsOnly(const platform::Value& object, const char* const* keys, std::size_t count,
               std::string& problem) {
  for (const auto& [key, value] : object.items()) {
    if (!std::any_of(keys, keys + count, [&key = key](const char* k) { return key == k; })) {
      problem = "unknown field " + key;
      return false;
    }
    if (!value.is_string()) {
      problem = key + " must be a text";
      return false;
    }
  }
  return true;
}

}  // namespace

bool isTravelDay(const std::string& day) {
  if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (day[i] < '0' || day[i] > '9') return false;
  }
  // The digits are already checked, so stoi cannot throw here.
  const int month = std::stoi(day.substr(5, 2));
  const int date = std::stoi(day.substr(8, 2));
  return month >= 1 && month <= 12 && date >= 1 && date <= 31;
}

platform::Value insuranceOffers() {
  return platform::Value::array(
      {{{"TEXT", "交通意外险"}, {"INSURE", "10"}, {"INSURE_COST", "4"}},
       {{"TEXT", "交通意外险(加强)"}, {"INSURE", "15"}, {"INSURE_COST", "6"}}});
}

platform::Value trainsOn(const Model& model, const std::string& outCity, const std::string& arrCity,
                         const std::string& day) {
  if (outCity == arrCity) return platform::Value::array();
  auto seeded = model.records().serviceRecords(kTimetable, "", pairKey(outCity, arrCity));
  // A pair seeded with an empty list still has a record, so it shows no trains instead of falling
  // back to the computed ones.
  if (seeded.empty()) return madeTimetable(outCity, arrCity, day);
  platform::Value trains = platform::Value::array();
  // Seeding adds a record and replaces none, so the last one returned is used.
  for (const auto& train : seeded.back().value["trains"]) {
    if (!runsOn(train, day)) continue;
    platform::Value shown = train;
    shown.erase("DAYS");
    trains.push_back(shown);
  }
  // Times compare as texts, which matches clock order only while hours have two digits. Trains
  // with equal times keep their seeded order.
  std::stable_sort(trains.begin(), trains.end(),
                   [](const platform::Value& a, const platform::Value& b) {
                     return platform::stringOf(a, "GO_TIME") < platform::stringOf(b, "GO_TIME");
                   });
  return trains;
}

std::optional<platform::Value> trainOn(const Model& model, const std::string& outCity,
                                       const std::string& arrCity, const std::string& day,
                                       const std::string& trainNo) {
  for (const auto& train : trainsOn(model, outCity, arrCity, day)) {
    if (platform::stringOf(train, "TRAIN_NO") == trainNo) return train;
  }
  return std::nullopt;
}

bool hasSeatsLeft(const platform::Value& seat) {
  return platform::stringOf(seat, "RESERVE") == "1";
}

std::string seedTrains(Model& model, const std::string& outCity, const std::string& arrCity,
                       const platform::Value& trains) {
  if (outCity.empty() || arrCity.empty()) return "outCity and arrCity must be given";
  if (!trains.is_array()) return "trains must be a list";
  platform::Value kept = platform::Value::array();
  for (const auto& train : trains) {
    if (!train.is_object()) return "a train must be an object";
    platform::Value texts = train;
    const platform::Value seats = texts.contains("SEAT") ? texts["SEAT"] : platform::Value::array();
    const platform::Value days = texts.contains("DAYS") ? texts["DAYS"] : platform::Value();
    // These two hold lists and get their own checks below; left in, they would be refused as
    // unknown fields.
    texts.erase("SEAT");
    texts.erase("DAYS");
    std::string problem;
    if (!textsOnly(texts, kTrainTexts, std::size(kTrainTexts), problem)) return problem;
    if (!seats.is_array()) return "SEAT must be a list";
    for (const auto& s : seats) {
      if (!s.is_object() || !textsOnly(s, kSeatTexts, std::size(kSeatTexts), problem))
        return problem.empty() ? "a seat must be an object" : problem;
    }
    if (!days.is_null() &&
        (!days.is_array() || !std::all_of(days.begin(), days.end(),
                                          [](const platform::Value& d) { return d.is_string(); })))
      return "DAYS must be a list of days";
    platform::Value stored = texts;
    stored["SEAT"] = seats;
    if (!days.is_null()) stored["DAYS"] = days;
    kept.push_back(stored);
  }
  // Reached only after the last train has passed, so a refused list stores nothing.
  model.records().addServiceRecord(kTimetable, "", pairKey(outCity, arrCity), {{"trains", kept}});
  return {};
}

}  // namespace payserver::trains
