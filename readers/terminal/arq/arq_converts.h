// Packed BCD: two decimal digits a byte, the high nibble first, the most
// significant byte first (0x05 0x67 is 567).
#pragma once

#include <cstdint>

class ArqConverts {
 public:
  // The value of `count` bytes; 0 when count is 0 or less. Nibbles above 9
  // count at face value (0x1A is 20).
  static std::int64_t bcd2Dec(const std::uint8_t* bytes, int count);
  static std::int64_t bcd2Dec(const std::uint8_t* bytes, int first, int count);
  // Writes the value as `count` bytes into destination[0 .. count - 1]
  // (digits beyond 2 x count are dropped; a negative value is written as
  // 0). Returns 0.
  static int dec2Bcd(std::int64_t value, std::uint8_t* destination, int count);
  static int dec2Bcd(std::int64_t value, std::uint8_t* destination, int first, int count);
  static unsigned Uint8(std::uint8_t byte) { return byte; }
};
