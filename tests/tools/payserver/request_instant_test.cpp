#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/date_format.h"
#include "tools/payserver/service.h"

namespace {

// A request's time is read as the formatter reads it, in the zone it is
// read in, one reading after another on one thread: the same text in
// another zone is another instant, and a text that is no date and time
// after one that is is still none.
TEST(RequestInstantTest, ReadsEachTextInItsZoneOneAfterAnother) {
  struct Case {
    const char* date;
    const char* time;
    const char* zone;
    bool real;
  };
  const Case cases[] = {
      {"20261216", "170102", "Asia/Shanghai", true},
      {"20261216", "170102", "Asia/Shanghai", true},
      {"20261216", "170102", "UTC", true},
      {"20261216", "170102", "Asia/Shanghai", true},
      {"20260431", "120000", "Asia/Shanghai", false},  // the 31st of April
      {"20260329", "023000", "Europe/Berlin", false},  // skipped as the clocks go forward
      {"20261025", "023000", "Europe/Berlin", true},   // shown twice: read as the later
      {"20261216", "170103", "Asia/Shanghai", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.date) + c.time + " in " + c.zone);
    const std::optional<double> read = payserver::requestInstant(c.date, c.time, c.zone);
    if (!c.real) {
      EXPECT_FALSE(read);
      continue;
    }
    const auto parsed = platform::parseDate(std::string(c.date) + c.time, "yyyyMMddHHmmss", c.zone);
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, *parsed);
  }
}

}  // namespace
