// Texts in a named zone must not change with the device's zone, texts in
// the device zone must follow it: the tests run with the device in New
// York, away from the zone the named texts are mostly in.
#include "platform/foundation/date_format.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/device_time_zone.h"

using platform::calendarFields;
using platform::deviceTimeZone;
using platform::formatDate;
using platform::kShanghaiTimeZone;
using platform::parseDate;
using platform::TimeInterval;

namespace {

// 2024-05-06 10:00:00 in Asia/Shanghai, 2024-05-05 22:00:00 in New York.
constexpr TimeInterval kInstant = 1714960800.0;

// Puts the device in New York for the length of a test: the member is built before the test body
// runs and destroyed after it. A test that moves the device declares a second DeviceTimeZone in
// its body, which goes out of scope before this one.
class DateFormatTest : public ::testing::Test {
 protected:
  DeviceTimeZone device{"America/New_York"};
};

// One instant is written in different zones, so a wrong offset shows as a changed hour or day: +8
// hours from UTC gives 10:00 on the 6th, New York's summer offset of -4 gives 22:00 on the 5th.
// Quoted pattern text such as 'T' is copied without its quotes.
TEST_F(DateFormatTest, FormatsInANamedZone) {
  struct Case {
    std::string pattern, zone, expected;
  };
  const Case cases[] = {
      {"yyyyMMdd HHmmss", "Asia/Shanghai", "20240506 100000"},
      {"yyyy-MM-dd HH:mm:ss", "Asia/Shanghai", "2024-05-06 10:00:00"},
      {"yyyy-MM-dd HH:mm:ss", "UTC", "2024-05-06 02:00:00"},
      {"yyyy-MM-dd HH:mm:ss", "America/New_York", "2024-05-05 22:00:00"},
      {"yyyy-MM-dd HH:mm", "GMT+08:00", "2024-05-06 10:00"},
      {"MMdd", "Asia/Shanghai", "0506"},
      {"HH:mm:ss", "Asia/Shanghai", "10:00:00"},
      {"yyyy年MM月dd日", "Asia/Shanghai", "2024年05月06日"},
      {"EEE, dd MMM yyyy", "Asia/Shanghai", "Mon, 06 May 2024"},
      {"h:mm a", "Asia/Shanghai", "10:00 AM"},
      {"yyyy'T'HH", "Asia/Shanghai", "2024T10"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatDate(kInstant, c.pattern, c.zone), c.expected) << c.pattern << " " << c.zone;
  // At this size a double moves in steps of 2^-22 s, so the sum is stored as about .1229999:
  // cutting it to milliseconds would print .122, and the expected .123 needs rounding.
  EXPECT_EQ(formatDate(kInstant + 0.123, "HH:mm:ss.SSS", kShanghaiTimeZone), "10:00:00.123");
  EXPECT_EQ(formatDate(kInstant, "", kShanghaiTimeZone), "");
}

TEST_F(DateFormatTest, DeviceZoneFollowsTheDevice) {
  const std::string pattern = "yyyy-MM-dd HH:mm:ss";
  EXPECT_EQ(deviceTimeZone(), "America/New_York");
  EXPECT_EQ(formatDate(kInstant, pattern), "2024-05-05 22:00:00");
  EXPECT_EQ(formatDate(kInstant, pattern), formatDate(kInstant, pattern, deviceTimeZone()));
  // parseDate gives an optional, so this comparison fails for an unreadable text as well as for a
  // wrong instant.
  EXPECT_EQ(parseDate("2024-05-05 22:00:00", pattern), kInstant);
  const auto fields = calendarFields(kInstant);
  EXPECT_EQ(fields.day, 5);
  EXPECT_EQ(fields.hour, 22);
  // An unknown zone name falls back to the device's zone.
  EXPECT_EQ(formatDate(kInstant, pattern, "Not/A_Zone"), formatDate(kInstant, pattern));

  // The device moves: its texts move with it, also those of a pattern
  // used before.
  DeviceTimeZone shanghai("Asia/Shanghai");
  EXPECT_EQ(deviceTimeZone(), "Asia/Shanghai");
  EXPECT_EQ(formatDate(kInstant, pattern), "2024-05-06 10:00:00");
  EXPECT_EQ(parseDate("2024-05-06 10:00:00", pattern), kInstant);
  EXPECT_EQ(calendarFields(kInstant).hour, 10);
}

TEST_F(DateFormatTest, ParsesExactTextInANamedZone) {
  struct Case {
    std::string text, pattern, zone;
    TimeInterval expected;
  };
  // A pattern without a time of day reads as midnight in the zone: 20240506 in Shanghai is ten
  // hours before kInstant, hence the 10 * 3600. In the last row 08:00 in Shanghai is the epoch
  // itself, so 0 is a valid result and a failure has to be told by the empty optional.
  const Case cases[] = {
      {"20240506 100000", "yyyyMMdd HHmmss", "Asia/Shanghai", kInstant},
      {"2024-05-06 10:00:00", "yyyy-MM-dd HH:mm:ss", "Asia/Shanghai", kInstant},
      {"2024-05-06 02:00:00", "yyyy-MM-dd HH:mm:ss", "UTC", kInstant},
      {"2024-05-05 22:00:00", "yyyy-MM-dd HH:mm:ss", "America/New_York", kInstant},
      {"20240506", "yyyyMMdd", "Asia/Shanghai", kInstant - 10 * 3600},
      {"1970-01-01 08:00:00", "yyyy-MM-dd HH:mm:ss", "Asia/Shanghai", 0},
  };
  for (const auto& c : cases) {
    const auto parsed = parseDate(c.text, c.pattern, c.zone);
    // Stops the test before an empty optional is dereferenced below.
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

TEST_F(DateFormatTest, RoundTripInTheDeviceZone) {
  // Without separators the fields can be told apart only by their widths, here 20240505220000.
  const std::string pattern = "yyyyMMddHHmmss";
  const std::string text = formatDate(kInstant, pattern);
  EXPECT_EQ(parseDate(text, pattern), kInstant);
}

TEST_F(DateFormatTest, ParseFailuresGiveNothing) {
  struct Case {
    std::string text, pattern;
  };
  // Nothing is read in part or corrected: February 30 must not roll over into March, and text left
  // after the pattern spoils the match.
  const Case cases[] = {
      {"2024-13-45", "yyyy-MM-dd"},           // month and day out of range
      {"2024-02-30", "yyyy-MM-dd"},           // no such day
      {"2024-05-06 25:00:00", "yyyy-MM-dd HH:mm:ss"},
      {"2024-05-06x", "yyyy-MM-dd"},          // trailing garbage
      {"2024-05-06 10:00", "yyyy-MM-dd"},     // more than the pattern
      {"2024/05/06", "yyyy-MM-dd"},           // wrong separators
      {"20240506", "yyyy-MM-dd"},             // wrong pattern
      {"2024-05", "yyyy-MM-dd"},              // too short
      {"abc", "yyyyMMdd"},
      {"", "yyyyMMdd"},
      {"+2024-05-06", "yyyy-MM-dd"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parseDate(c.text, c.pattern, kShanghaiTimeZone), std::nullopt) << c.text;
}

TEST_F(DateFormatTest, CalendarFieldsInANamedZone) {
  struct Case {
    std::string zone;
    int year, month, day, hour, minute, second, weekday;
  };
  const Case cases[] = {
      {"Asia/Shanghai", 2024, 5, 6, 10, 1, 1, 2},     // Monday
      {"America/New_York", 2024, 5, 5, 22, 1, 1, 1},  // Sunday
      {"UTC", 2024, 5, 6, 2, 1, 1, 2},
  };
  for (const auto& c : cases) {
    // 61 seconds on make the clock 10:01:01 in Shanghai, so a minute or second left at zero is
    // noticed. Months count from 1, and weekdays from 1 for Sunday, which makes Monday 2.
    const auto f = calendarFields(kInstant + 61, c.zone);
    EXPECT_EQ(f.year, c.year) << c.zone;
    EXPECT_EQ(f.month, c.month) << c.zone;
    EXPECT_EQ(f.day, c.day) << c.zone;
    EXPECT_EQ(f.hour, c.hour) << c.zone;
    EXPECT_EQ(f.minute, c.minute) << c.zone;
    EXPECT_EQ(f.second, c.second) << c.zone;
    EXPECT_EQ(f.weekday, c.weekday) << c.zone;
  }
  // With no zone given the fields must be those of the device's zone, day 5 and hour 22.
  const auto device = calendarFields(kInstant);
  const auto named = calendarFields(kInstant, deviceTimeZone());
  EXPECT_EQ(device.day, named.day);
  EXPECT_EQ(device.hour, named.hour);
}

}  // namespace
