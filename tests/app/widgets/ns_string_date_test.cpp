/*
 * Checks that a date text is read in one pattern and written in another.
 */
#include "app/widgets/ns_string_date.h"

#include <gtest/gtest.h>

namespace {

TEST(NSStringDateTest, ADateTextRewrittenInAnotherPattern) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
  } cases[] = {
      {"20240506", "yyyyMMdd", "yyyy-MM-dd", "2024-05-06"},
      {"20240506103000", "yyyyMMddHHmmss", "MM月dd日 HH:mm", "05月06日 10:30"},
      {"2024-02-30", "yyyy-MM-dd", "yyyyMMdd", ""},  // no such day
      {"0506", "yyyyMMdd", "yyyy-MM-dd", ""},
      {"", "yyyyMMdd", "yyyy-MM-dd", ""},
  };
  // A text that does not fit its pattern, or names a day that does not exist, gives an empty text;
  // 30 February is not rolled over into March.
  for (const auto& c : cases) {
    EXPECT_EQ(dateTimeString(c.text, c.from, c.to), c.expected) << c.text;
  }
}

}  // namespace
