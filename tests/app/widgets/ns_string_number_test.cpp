/*
 * Checks whole numbers written as decimal text, up to both ends of the 32-bit range, and two tests
 * for number texts. isNumberString takes an optional fraction, while isNumberMathsString takes
 * ASCII digits only.
 */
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

TEST(NSStringNumberTest, NumberTexts) {
  struct Case {
    const char* text;
    bool number, digitsOnly;
  } cases[] = {
      {"0", true, true},           {"2024", true, true},    {"12.50", true, false},
      {"12.", false, false},       {".5", false, false},    {"-3", false, false},
      {"1 000", false, false},     {"", false, false},      {"1.2.3", false, false},
      {"１２", true, false},       // full-width digits are digits to the pattern only
      {"٣", true, false},          {"12a", false, false},
  };
  // A point needs digits on both sides, so "12." and ".5" both fail, and so do a sign, a blank and
  // an empty text.
  for (const auto& c : cases) {
    EXPECT_EQ(isNumberString(c.text), c.number) << c.text;
    EXPECT_EQ(isNumberMathsString(c.text), c.digitsOnly) << c.text;
  }
}

}  // namespace
