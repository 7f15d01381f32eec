/*
 * Checks the percent-escaping of one URL value: delimiters, blanks and UTF-8 bytes are escaped,
 * while letters and -, _, . and ~ stay.
 */
#include "app/widgets/ns_string_transform.h"

#include <gtest/gtest.h>

namespace {

TEST(NSStringTransformTest, EveryDelimiterOfAUrlIsEscaped) {
  EXPECT_EQ(escapedValue("!*'();:@&=+$,/?%#[]"),
            "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D");
  EXPECT_EQ(escapedValue("A b-c_d.e~f"), "A%20b-c_d.e~f");
  EXPECT_EQ(escapedValue("店"), "%E5%BA%97");
  EXPECT_EQ(escapedValue(""), "");
}

}  // namespace
