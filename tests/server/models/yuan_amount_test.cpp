// Yuan texts read into whole fen exactly, and fen written back as yuan.
#include "server/models/yuan_amount.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The top of the range is INT64_MAX in fen: 92233720368547758 * 100 + 7 = 9223372036854775807. One
// fen more gives nullopt instead of wrapping. Zero gives nullopt in either spelling, so a caller
// can't tell it from a malformed text.
TEST(YuanAmountTest, ReadsPositiveAmountsOfAtMostTwoDecimalsExactly) {
  const struct {
    const char* text;
    std::optional<std::int64_t> fen;
  } cases[] = {
      // Binary floating point gives 52 for this one.
      {"0.53", 53},
      {"123.5", 12350},
      {"553.50", 55350},
      {"1147", 114700},
      {"0.01", 1},
      {"007.10", 710},
      {"92233720368547758.07", 9223372036854775807},
      {"92233720368547758.08", std::nullopt},
      {"0", std::nullopt},
      {"0.00", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1.234", std::nullopt},
      {"1.", std::nullopt},
      {".5", std::nullopt},
      {" 1", std::nullopt},
      {"1,5", std::nullopt},
      {"1e2", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fenFromYuanText(c.text), c.fen);
  }
}

TEST(YuanAmountTest, WritesFenAsYuanWithTwoDecimals) {
  EXPECT_EQ(yuanTextOfFen(55350), "553.50");
  EXPECT_EQ(yuanTextOfFen(5), "0.05");
  EXPECT_EQ(yuanTextOfFen(0), "0.00");
  // -5 / 100 is 0, which carries no sign, so the minus has to be written apart from the yuan part.
  EXPECT_EQ(yuanTextOfFen(-5), "-0.05");
  // INT64_MIN has no positive counterpart in 64 bits; negating it as a signed value would
  // overflow.
  EXPECT_EQ(yuanTextOfFen(INT64_MIN), "-92233720368547758.08");
}

}  // namespace
