/*
 * Checks a printf-like formatter that also knows %@ for objects and, unlike printf, goes by the
 * real type of its arguments. An argument that does not fit its conversion is converted, and a
 * null prints as (null) for text or as zero for numbers. Where there is a table, format runs while
 * the table is built and the loop then compares the results.
 */
#include "platform/foundation/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "platform/foundation/value.h"

using platform::format;

namespace {

TEST(FormatTest, ObjectConversionPrintsTextOrNull) {
  const std::optional<std::string> none;
  const std::optional<std::string> some = "x";
  const char* nullText = nullptr;
  EXPECT_EQ(format("%@", nullptr), "(null)");
  EXPECT_EQ(format("%@", std::nullopt), "(null)");
  EXPECT_EQ(format("%@", none), "(null)");
  EXPECT_EQ(format("%@", nullText), "(null)");
  EXPECT_EQ(format("%s", nullText), "(null)");
  EXPECT_EQ(format("name=%@", some), "name=x");
  EXPECT_EQ(format("%@%@", "支付", std::string("成功")), "支付成功");
  EXPECT_EQ(format("%@", std::string_view("sv")), "sv");
  // Numbers print as their text.
  EXPECT_EQ(format("%@", 42), "42");
  EXPECT_EQ(format("%@", 12.5), "12.5");
}

TEST(FormatTest, ValueArgumentsPrintTheirText) {
  EXPECT_EQ(format("%@", platform::Value("abc")), "abc");
  EXPECT_EQ(format("%@", platform::Value(7)), "7");
  EXPECT_EQ(format("%@", platform::Value()), "(null)");
  EXPECT_EQ(format("%d", platform::Value(7)), "7");  // read back as a number
}

TEST(FormatTest, MissingAndSurplusArguments) {
  EXPECT_EQ(format("[%@]"), "[]");
  // The first conversion takes the 1 and leaves none for the second, which prints as nothing, not
  // as the (null) of a null argument.
  EXPECT_EQ(format("[%d][%@]", 1), "[1][]");
  EXPECT_EQ(format("%d", 1, 2, 3), "1");
  EXPECT_EQ(format("100%%"), "100%");
  EXPECT_EQ(format("no conversions"), "no conversions");
  EXPECT_EQ(format(""), "");
}

TEST(FormatTest, IntegerConversions) {
  struct Case {
    std::string result, expected;
  };
  // The length modifier sets the width a negative number wraps to: -1 is ffffffff with %x, sixteen
  // f's with %lx and FF with %hhX. %c takes a Unicode code point and writes it as UTF-8, so 0x4E2D
  // gives 中. The smallest 64-bit number is written as a subtraction because its digits alone do
  // not fit a long long.
  const Case cases[] = {
      {format("%d", 42), "42"},
      {format("%i", -7), "-7"},
      {format("%ld", 1234567890123L), "1234567890123"},
      {format("%lld", -9223372036854775807LL - 1), "-9223372036854775808"},
      {format("%lu", 18446744073709551615UL), "18446744073709551615"},
      {format("%zd", static_cast<long>(-3)), "-3"},
      {format("%zu", std::size_t{5}), "5"},
      {format("%02d", 7), "07"},
      {format("%02d", 123), "123"},
      {format("%06ld", 1234L), "001234"},
      {format("%-4d|", 5), "5   |"},
      {format("%+d", 5), "+5"},
      {format("%5d", -42), "  -42"},
      {format("%x", 255), "ff"},
      {format("%02X", 10), "0A"},
      {format("%#o", 8), "010"},
      {format("%u", 3000000000U), "3000000000"},
      {format("%x", -1), "ffffffff"},
      {format("%lx", -1L), "ffffffffffffffff"},
      {format("%02hhX", -1), "FF"},
      {format("%d", true), "1"},
      {format("%d", nullptr), "0"},
      {format("%ld", std::string("123abc")), "123"},
      {format("%c", 65), "A"},
      {format("%c", 0x4E2D), "中"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected);
}

TEST(FormatTest, RealConversions) {
  struct Case {
    std::string result, expected;
  };
  // %.0f turns 2.5 into 2, as an exact tie goes to the even digit; 12.345 is stored a little above
  // the tie and gives 12.35. Text is read as a number first, so "3.14159" prints as 3.14.
  const Case cases[] = {
      {format("%.2f", 12.345), "12.35"},
      {format("%0.2f", 0.5), "0.50"},
      {format("%.2f", 100), "100.00"},  // integer argument read as a real
      {format("%f", 1.5f), "1.500000"},
      {format("%8.3f|", -1.0), "  -1.000|"},
      {format("%.0f", 2.5), "2"},
      {format("%e", 1234.5), "1.234500e+03"},
      {format("%g", 0.0001), "0.0001"},
      {format("%G", 1e20), "1E+20"},
      {format("%.2f", std::string("3.14159")), "3.14"},
      {format("%.1f", nullptr), "0.0"},
      {format("%lf", 2.0), "2.000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected);
}

// Reals are cut toward zero, so -3.99 gives -3, and held to the range of the target: 1e30 becomes
// the largest signed 64-bit number, and not-a-number becomes 0. A plain C++ cast of these two
// would be undefined. 1e19 is beyond the signed range but fits the unsigned one.
TEST(FormatTest, RealArgumentsToIntegerConversions) {
  EXPECT_EQ(format("%d", 3.99), "3");
  EXPECT_EQ(format("%d", -3.99), "-3");
  EXPECT_EQ(format("%ld", 1e30), "9223372036854775807");
  EXPECT_EQ(format("%d", std::numeric_limits<double>::quiet_NaN()), "0");
  EXPECT_EQ(format("%lu", 1e19), "10000000000000000000");
}

TEST(FormatTest, TextWidthAndPrecision) {
  EXPECT_EQ(format("%5@|", "ab"), "   ab|");
  EXPECT_EQ(format("%-5s|", "ab"), "ab   |");
  EXPECT_EQ(format("%4@|", "中文"), "  中文|");  // width in characters, not bytes
  EXPECT_EQ(format("%.2s", "中文字"), "中文");  // never cuts a character
  EXPECT_EQ(format("%.3@", "abcdef"), "abc");
}

TEST(FormatTest, MixedArguments) {
  EXPECT_EQ(format("%@:%d:%.2f:%@", "order", 3, 9.5, nullptr), "order:3:9.50:(null)");
  EXPECT_EQ(format("%04d-%02d-%02d", 2024, 5, 6), "2024-05-06");
  EXPECT_EQ(format("%@%%", 50), "50%");
}

TEST(FormatTest, UnknownConversionStaysAsWritten) {
  EXPECT_EQ(format("a%yb", 1), "a%yb");
  EXPECT_EQ(format("end%"), "end%");
  // A width taken from an argument is not supported: the conversion is copied as it stands and the
  // 5 goes unused.
  EXPECT_EQ(format("%*d", 5), "%*d");
}

}  // namespace
