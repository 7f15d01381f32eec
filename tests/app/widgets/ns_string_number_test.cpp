#include "app/widgets/ns_string_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(NSStringNumberTest, DecimalText) {
  EXPECT_EQ(stringWithInt(0), "0");
  EXPECT_EQ(stringWithInt(1999), "1999");
  EXPECT_EQ(stringWithInt(-42), "-42");
  EXPECT_EQ(stringWithInt(std::numeric_limits<std::int32_t>::max()), "2147483647");
  EXPECT_EQ(stringWithInt(std::numeric_limits<std::int32_t>::min()), "-2147483648");
}

}  // namespace
