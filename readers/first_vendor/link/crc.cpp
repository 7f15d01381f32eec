/*
 * Computes the link's check bytes with one table lookup per input byte. Both tables are filled by
 * constexpr functions, so they are ready before any dynamic initialisation runs. The special check
 * byte runs the 16-bit CRC twice over the same bytes from different seeds and folds the sum into
 * one byte.
 */
#include "readers/first_vendor/link/crc.h"

namespace {

constexpr std::array<std::uint8_t, 256> makeCrc8Table() {
  std::array<std::uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    std::uint8_t crc = static_cast<std::uint8_t>(i);
    // Eight shifts push the whole index byte through the register; entry 1 becomes 0x07.
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<std::uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    table[static_cast<std::size_t>(i)] = crc;
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> makeCrc16Table() {
  std::array<std::uint16_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    table[static_cast<std::size_t>(i)] = crc;
  }
  return table;
}

}  // namespace

const std::array<std::uint8_t, 256> GA_CRC8_CCITT = makeCrc8Table();
const std::array<std::uint16_t, 256> CRC16_CCITT_SP = makeCrc16Table();

std::uint8_t GA_getCRC8_CCITT(const std::uint8_t* data, int length) {
  std::uint8_t crc = 0;
  if (data == nullptr) return crc;
  const std::uint8_t* table = GA_CRC8_CCITT.data();
  for (int i = 0; i < length; ++i) crc = table[crc ^ data[i]];
  return crc;
}

std::uint32_t GA_getSpecialCrc(const std::uint8_t* data, std::uint32_t seed, int length) {
  std::uint32_t crc = seed;
  if (data == nullptr) return crc;
  // The register grows past 16 bits, so the mask is what keeps the index inside the table.
  for (int i = 0; i < length; ++i) crc = CRC16_CCITT_SP[((crc >> 8) ^ data[i]) & 0xFF] ^ (crc << 8);
  return crc;
}

std::uint8_t GA_specialCheckByte(std::span<const std::uint8_t> bytes) {
  const int length = static_cast<int>(bytes.size());
  const std::uint32_t a = GA_getSpecialCrc(bytes.data(), 0x1234, length);
  const std::uint32_t b = GA_getSpecialCrc(bytes.data(), 0x5678, length);
  // With no bytes the seeds alone give 0x68AC, and 0xAC ^ 0x68 is 0xC4.
  const std::uint32_t s = (a + b) & 0xFFFF;
  return static_cast<std::uint8_t>((s & 0xFF) ^ (s >> 8));
}
