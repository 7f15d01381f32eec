// BER-TLV data objects as EMV codes them (EMV Book 3, Annex B): tags of one
// or more bytes (a first byte whose low five bits are all set continues,
// and so does each later byte with its top bit set), lengths of one byte
// below 0x80 or behind 0x81 or 0x82, and 00 bytes as padding between
// objects. Only the top level is read; a constructed object's value is its
// inner objects' bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tests/sim/zf200/zf200_wire.h"

namespace sim {

struct BerTlv {
  std::uint32_t tag = 0;  // its bytes, the first in the highest place (0x9F06)
  Bytes value;
};

// The objects in order; nothing when the bytes are no TLV: a tag or length
// cut off, a length form EMV does not use, or a value longer than the bytes
// left.
std::optional<std::vector<BerTlv>> parseBerTlv(ByteView bytes);
// The first object of the tag.
const BerTlv* findBerTlv(const std::vector<BerTlv>& objects, std::uint32_t tag);
// Tag, length and value.
Bytes encodeBerTlv(std::uint32_t tag, ByteView value);

}  // namespace sim
