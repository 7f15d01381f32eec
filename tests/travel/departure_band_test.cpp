// The departure band narrowed for a search on today: from the later of
// the band's start and three hours from now to its end, in clock minutes,
// and nothing once no minute of it is left (after its end, or past
// midnight).
#include "travel/trains/departure_band.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/date_format.h"

namespace {

platform::TimeInterval at(const char* clock) {
  return *platform::parseDate(std::string("2024-05-06 ") + clock, "yyyy-MM-dd HH:mm:ss",
                              platform::kShanghaiTimeZone);
}

TEST(DepartureBandTest, TodaysBandStartsThreeHoursFromNowAndEndsWithTheBand) {
  const struct {
    const char* now;
    const char* band;
    std::optional<std::string> bookable;
  } cases[] = {
      {"14:00:00", "00:00-24:00", "17:0-24:00"},
      {"14:20:00", "00:00-24:00", "17:20-24:00"},
      {"14:20:59", "00:00-24:00", "17:20-24:00"},
      {"06:05:00", "00:00-24:00", "9:5-24:00"},
      {"08:00:00", "06:00-12:00", "11:0-12:00"},
      {"06:30:00", "06:00-12:00", "9:30-12:00"},
      {"10:30:00", "12:00-18:00", "13:30-18:00"},
      // Starting at or after the earliest departure: the band as it stands.
      {"07:30:00", "12:00-18:00", "12:00-18:00"},
      {"07:00:00", "12:00-18:00", "12:00-18:00"},
      {"09:00:00", "12:00-18:00", "12:00-18:00"},
      // Nothing left: the earliest departure at or after the end ...
      {"10:00:00", "06:00-12:00", std::nullopt},
      {"16:00:00", "12:00-18:00", std::nullopt},
      {"15:00:00", "12:00-18:00", std::nullopt},
      // ... or tomorrow.
      {"21:00:00", "00:00-24:00", std::nullopt},
      {"22:30:00", "00:00-24:00", std::nullopt},
      {"20:59:00", "00:00-24:00", "23:59-24:00"},
      {"20:00:00", "18:00-24:00", "23:0-24:00"},
      // A band that cannot be read is not narrowed.
      {"14:00:00", "afternoon", "afternoon"},
      {"14:00:00", "12:00-18", "12:00-18"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(departure_band::bookableToday(c.band, at(c.now)), c.bookable)
        << c.now << " " << c.band;
  }
}

}  // namespace
