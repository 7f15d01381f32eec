/*
 * Checks the glyph table of the currency characters, which can be addressed by index from 0 or by
 * global value from 126, and the "NotFound" answer outside it.
 */
#include "readers/first_vendor/emv/global/currency_glyphs.h"

#include <gtest/gtest.h>

namespace {

TEST(CurrencyGlyphs, IndexAndGlobalValueAddressTheSameTable) {
  struct Case {
    int index;
    const char* hex;
  };
  const Case cases[] = {
      {0, "0000E03F1002080204020402FC3F0000"},   // A
      {6, "0000F81F0420042004220422081e0000"},   // G keeps its lower-case digit
      {25, "0000043C04220421842044203C200000"},  // Z
      {26, "00000000000000000000000000000000"},  // blank
      {35, "00001C056005803F803F60051C050000"},  // yen
      {37, "00000030003000000000000000000000"},  // the pad's last symbol
  };
  for (const auto& c : cases) {
    EXPECT_EQ(currencyGlyphHexByIndex(c.index), c.hex) << c.index;
    // Index 6, for instance, is global value 132.
    EXPECT_EQ(currencyGlyphHexByGlobalValue(126 + c.index), c.hex) << c.index;
  }
}

// The values 125 and 164 lie just outside, matching the indexes -1 and 38.
TEST(CurrencyGlyphs, OutsideTheTableIsNotFound) {
  for (int index : {-1, 38, 1000}) EXPECT_EQ(currencyGlyphHexByIndex(index), "NotFound") << index;
  for (int value : {125, 164, 0}) EXPECT_EQ(currencyGlyphHexByGlobalValue(value), "NotFound") << value;
}

// Two hex characters make a byte, hence 32 characters.
TEST(CurrencyGlyphs, EveryGlyphIsSixteenBytes) {
  for (int index = 0; index < kCurrencyGlyphCount; ++index) {
    EXPECT_EQ(currencyGlyphHexByIndex(index).size(), 32u) << index;
  }
}

}  // namespace
