// CRC-16/ARC (polynomial 0x8005 reflected, initial value 0, no final XOR),
// the checksum of the terminal's frames.
#pragma once

#include <array>
#include <cstdint>

class CRC16 {
 public:
  // The standard table of CRC-16/ARC: entry i is the CRC of the byte i.
  static constexpr std::array<std::uint16_t, 256> crc16_table = [] {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
      unsigned crc = i;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
      table[i] = static_cast<std::uint16_t>(crc);
    }
    return table;
  }();

  // The CRC of `count` bytes from `bytes[first]`, starting from `initial`.
  // No bytes (a null pointer or a count of 0 or less) leave the initial
  // value unchanged.
  static std::uint16_t crc16(std::int16_t initial, const std::uint8_t* bytes, int first,
                             int count);
};
