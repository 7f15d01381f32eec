/*
 * Reads a run of tag-length-value objects into a list, looks one up by tag, and writes a single
 * object back to bytes. Reading is all or nothing: one malformed object discards those already
 * read.
 */
#include "tests/sim/zf200/ber_tlv.h"

namespace sim {

std::optional<std::vector<BerTlv>> parseBerTlv(ByteView bytes) {
  std::vector<BerTlv> objects;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes[at] == 0x00) {
      ++at;  // padding
      continue;
    }
    BerTlv object;
    std::uint8_t b = bytes[at++];
    object.tag = b;
    if ((b & 0x1F) == 0x1F) {
      do {
        // The size test comes before the shift, so a tag stops at four bytes and its first byte is
        // never pushed out of the 32 bits.
        if (at >= bytes.size() || object.tag > 0xFFFFFF) return std::nullopt;
        b = bytes[at++];
        object.tag = object.tag << 8 | b;
      } while (b & 0x80);
    }
    if (at >= bytes.size()) return std::nullopt;
    std::size_t length = bytes[at++];
    if (length & 0x80) {
      const std::size_t count = length & 0x7F;
      if (count == 0 || count > 2 || bytes.size() - at < count) return std::nullopt;
      length = 0;
      for (std::size_t i = 0; i < count; ++i) length = length << 8 | bytes[at++];
    }
    if (bytes.size() - at < length) return std::nullopt;
    object.value.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
    objects.push_back(std::move(object));
  }
  return objects;
}

// The pointer leads into the caller's vector and holds only while that vector lives unchanged.
const BerTlv* findBerTlv(const std::vector<BerTlv>& objects, std::uint32_t tag) {
  for (const BerTlv& object : objects)
    if (object.tag == tag) return &object;
  return nullptr;
}

Bytes encodeBerTlv(std::uint32_t tag, ByteView value) {
  Bytes out;
  bool started = false;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const std::uint8_t b = static_cast<std::uint8_t>(tag >> shift);
    // Leading zero bytes are skipped, but the last byte is written even for tag 0. 0x9F06 gives 9F
    // 06.
    if (b != 0 || started || shift == 0) {
      out.push_back(b);
      started = true;
    }
  }
  if (value.size() >= 0x100) {
    out.push_back(0x82);
    out.push_back(static_cast<std::uint8_t>(value.size() >> 8));
  } else if (value.size() >= 0x80) {
    out.push_back(0x81);
  }
  out.push_back(static_cast<std::uint8_t>(value.size()));
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

}  // namespace sim
