// The first vendor's check values as a reader computes them, bit by bit
// (the phone computes them from tables).
#pragma once

#include <cstdint>

#include "platform/foundation/bytes.h"

namespace sim {

// CRC-8: polynomial 0x07, initial 0, most significant bit first.
std::uint8_t linkCrc8(platform::bytes::ByteView data);
// CRC-16: polynomial 0x1021 from `seed`, most significant bit first.
std::uint16_t linkCrc16(platform::bytes::ByteView data, std::uint16_t seed);
// The special check byte: the CRC-16 from 0x1234 and from 0x5678 added,
// then the sum's two bytes XOR-ed.
std::uint8_t linkSpecialCheckByte(platform::bytes::ByteView data);

}  // namespace sim
