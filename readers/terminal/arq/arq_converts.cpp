/*
 * Converts between packed BCD bytes and integers in both directions without keeping any state; the
 * short overloads run the longer ones from offset 0.
 */
#include "readers/terminal/arq/arq_converts.h"

std::int64_t ArqConverts::bcd2Dec(const std::uint8_t* bytes, int count) {
  return bcd2Dec(bytes, 0, count);
}

std::int64_t ArqConverts::bcd2Dec(const std::uint8_t* bytes, int first, int count) {
  if (!bytes || count <= 0) return 0;
  std::int64_t value = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t b = bytes[first + i];
    // For 0x05 0x67 the value goes from 5 to 5 * 100 + 60 + 7 = 567.
    value = value * 100 + (b >> 4) * 10 + (b & 0x0F);
  }
  return value;
}

int ArqConverts::dec2Bcd(std::int64_t value, std::uint8_t* destination, int count) {
  return dec2Bcd(value, destination, 0, count);
}

int ArqConverts::dec2Bcd(std::int64_t value, std::uint8_t* destination, int first, int count) {
  if (!destination || count <= 0) return 0;
  if (value < 0) value = 0;
  // Fills from the last byte backwards, so a short value gets leading zero bytes.
  for (int i = first + count - 1; i >= first; --i) {
    const int pair = static_cast<int>(value % 100);
    destination[i] = static_cast<std::uint8_t>(((pair / 10) << 4) | (pair % 10));
    value /= 100;
  }
  return 0;
}
