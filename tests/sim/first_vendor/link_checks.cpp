/*
 * Computes the link's check values by shifting one bit at a time, with the special check byte
 * folding two differently seeded CRC-16 runs into one byte.
 */
#include "tests/sim/first_vendor/link_checks.h"

namespace sim {

std::uint8_t linkCrc8(platform::bytes::ByteView data) {
  std::uint8_t crc = 0;
  for (std::uint8_t byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      // For the single byte 0x01, seven shifts give 0x80; the eighth pushes that bit out and
      // leaves 0x07.
      crc = (crc & 0x80) ? static_cast<std::uint8_t>((crc << 1) ^ 0x07) : static_cast<std::uint8_t>(crc << 1);
    }
  }
  return crc;
}

std::uint16_t linkCrc16(platform::bytes::ByteView data, std::uint16_t seed) {
  std::uint16_t crc = seed;
  for (std::uint8_t byte : data) {
    crc ^= static_cast<std::uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
  }
  return crc;
}

std::uint8_t linkSpecialCheckByte(platform::bytes::ByteView data) {
  // The cast drops a carry beyond 16 bits. With no data the seeds add up to 0x68AC, which gives
  // 0xAC ^ 0x68 = 0xC4.
  const auto sum = static_cast<std::uint16_t>(linkCrc16(data, 0x1234) + linkCrc16(data, 0x5678));
  return static_cast<std::uint8_t>((sum & 0xFF) ^ (sum >> 8));
}

}  // namespace sim
