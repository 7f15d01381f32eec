// The currency characters a PIN pad draws beside an amount: 38 glyphs of
// 8 columns by 16 rows, two bytes a column from left to right (low byte
// first, bit 0 the top row). Index 0 to 25 are the capital letters A to Z,
// 26 is blank, 27 to 37 are currency symbols. The unified controller
// addresses them by index, the old PIN pad's core by the global value
// 126 + index; both read this one table.
#pragma once

#include <string>

inline constexpr int kCurrencyGlyphCount = 38;
inline constexpr int kFirstCurrencyCharacterValue = 126;  // GlobalEmvEnum value of index 0

// The glyph of `index` as 32 hex digits, exactly as stored (one glyph keeps
// a lower-case digit), or "NotFound" outside 0..37.
std::string currencyGlyphHexByIndex(int index);

// The same table addressed by global value 126..163.
std::string currencyGlyphHexByGlobalValue(int value);
