/*
 * Converts between hex text and bytes, with one reader of digits for the way in and one table of
 * digits for the way out.
 */
#include "readers/second_vendor/audio/tavro_hex.h"

#include <algorithm>

namespace tavro {

namespace {

// The digit's value, or -1 for a character that is no hex digit.
int tavroHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr const char* kTavroLowerDigits = "0123456789abcdef";

}  // namespace

Bytes hexToBytes(std::string_view text, std::size_t limit) {
  Bytes out;
  out.reserve(std::min(text.size() / 2, limit));
  int high = 0;
  int low = 0;
  for (std::size_t i = 0; i + 1 < text.size() && out.size() < limit; i += 2) {
    // A character that is no digit keeps the nibble of the byte before: "A1x2" gives A1 and then
    // A2, not 02.
    if (int h = tavroHexDigit(text[i]); h >= 0) high = h;
    if (int l = tavroHexDigit(text[i + 1]); l >= 0) low = l;
    out.push_back(static_cast<std::uint8_t>((high << 4) | low));
  }
  return out;
}

std::string bytesToHex(ByteView bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(kTavroLowerDigits[b >> 4]);
    out.push_back(kTavroLowerDigits[b & 0x0F]);
  }
  return out;
}

std::string hexByte(unsigned value) {
  // Masking both nibbles keeps the index below 16 even for a value above 255: 0x1AB gives "ab".
  return {kTavroLowerDigits[(value >> 4) & 0x0F], kTavroLowerDigits[value & 0x0F]};
}

}  // namespace tavro
