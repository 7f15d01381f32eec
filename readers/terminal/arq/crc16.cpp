#include "readers/terminal/arq/crc16.h"

namespace {

// Tables for eight bytes at a time: entry i of table k is the effect of
// the byte i followed by k zero bytes. Table 0 is the standard table.
struct ArcSliceTables {
  std::uint16_t t[8][256];
  constexpr ArcSliceTables() : t{} {
    for (int i = 0; i < 256; ++i) t[0][i] = CRC16::crc16_table[static_cast<std::size_t>(i)];
    for (int k = 1; k < 8; ++k)
      for (int i = 0; i < 256; ++i)
        t[k][i] = static_cast<std::uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
  }
};

constexpr ArcSliceTables kArcSlices;

}  // namespace

std::uint16_t CRC16::crc16(std::int16_t initial, const std::uint8_t* bytes, int first,
                           int count) {
  std::uint16_t crc = static_cast<std::uint16_t>(initial);
  if (!bytes || count <= 0) return crc;
  const std::uint8_t* p = bytes + first;
  const std::uint8_t* const end = p + count;
  const auto& t = kArcSlices.t;
  // The same as one byte at a time, eight bytes per step.
  for (; end - p >= 8; p += 8) {
    crc = t[7][(crc ^ p[0]) & 0xFF] ^ t[6][((crc >> 8) ^ p[1]) & 0xFF] ^ t[5][p[2]] ^ t[4][p[3]] ^
          t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; p != end; ++p) crc = crc16_table[(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}
