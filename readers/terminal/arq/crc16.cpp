#include "readers/terminal/arq/crc16.h"

std::uint16_t CRC16::crc16(std::int16_t initial, const std::uint8_t* bytes, int first,
                           int count) {
  std::uint16_t crc = static_cast<std::uint16_t>(initial);
  if (!bytes || count <= 0) return crc;
  const std::uint8_t* p = bytes + first;
  const std::uint8_t* const end = p + count;
  for (; p != end; ++p) crc = crc16_table[(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}
