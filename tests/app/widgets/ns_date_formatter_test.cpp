/*
 * Checks that the app's date texts are in Chinese time whatever zone the device is set to. Each
 * test moves the process-wide ICU default zone through a scope guard and reads the environment's
 * simulated clock, so the expected texts are exact.
 */
#include "app/widgets/ns_date_formatter.h"

#include <gtest/gtest.h>

#include <memory>

#include <unicode/timezone.h>

#include "tests/support/orin_test.h"

namespace {

// Sets the device's time zone for one test.
class DeviceZone {
 public:
  // createDefault hands over a copy, which stays valid after adoptDefault replaces the default
  // zone.
  explicit DeviceZone(const char* id) : saved_(icu::TimeZone::createDefault()) {
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(id));
  }
  // adoptDefault takes ownership, hence release(); the old zone comes back even when a test
  // returns early.
  ~DeviceZone() { icu::TimeZone::adoptDefault(saved_.release()); }

 private:
  std::unique_ptr<icu::TimeZone> saved_;
};

class NSDateFormatterTest : public OrinTest {};

TEST_F(NSDateFormatterTest, ChinaTimeWhateverTheDeviceZone) {
  // The environment's clock starts at 2024-05-06 10:00:00 in Shanghai.
  for (const char* zone : {"America/New_York", "UTC", "Asia/Shanghai", "Pacific/Auckland"}) {
    DeviceZone device(zone);
    EXPECT_EQ(dateString(env.now(), "HHmmss"), "100000") << zone;
    EXPECT_EQ(dateString(env.now(), "yyyyMMdd"), "20240506") << zone;
  }
  // New York is 12 hours behind Shanghai in May, so the plain formatter gives 22:00 of the day
  // before, which proves that the device zone really is in force.
  DeviceZone newYork("America/New_York");
  EXPECT_EQ(platform::formatDate(env.now(), "yyyyMMdd HHmmss"), "20240505 220000");
  EXPECT_EQ(currentDateString(), "20240506");
  EXPECT_EQ(currentTimeString(), "100000");
  // 10:00:00 plus 14 hours is midnight, and 61 seconds more give 00:01:01 on the next day.
  env.advance(14 * 3600 + 61);
  EXPECT_EQ(currentDateString(), "20240507");
  EXPECT_EQ(currentTimeString(), "000101");
}

}  // namespace
