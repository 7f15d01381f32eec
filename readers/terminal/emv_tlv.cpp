/*
 * Walks the objects front to back with one index and steps over each value whole, so an object
 * nested inside a constructed one is not found.
 */
#include "readers/terminal/emv_tlv.h"

std::optional<platform::bytes::Bytes> emvTlvValue(platform::bytes::ByteView tlv, std::uint32_t tag) {
  std::size_t at = 0;
  const std::size_t size = tlv.size();
  while (at < size) {
    if (tlv[at] == 0x00) {
      ++at;
      continue;
    }
    std::uint8_t b = tlv[at++];
    std::uint32_t found = b;
    if ((b & 0x1F) == 0x1F) {
      do {
        // A tag holds at most four bytes: a fifth would shift the first one out of the 32 bits.
        if (at >= size || found > 0xFFFFFF) return std::nullopt;
        b = tlv[at++];
        found = found << 8 | b;
      } while (b & 0x80);
    }
    if (at >= size) return std::nullopt;
    std::size_t length = tlv[at++];
    if (length & 0x80) {
      const std::size_t count = length & 0x7F;
      // 82 01 00 gives count 2 and length 256; a bare 0x80, the indefinite form, is refused.
      if (count == 0 || count > 3 || size - at < count) return std::nullopt;
      length = 0;
      for (std::size_t i = 0; i < count; ++i) length = length << 8 | tlv[at++];
    }
    if (size - at < length) return std::nullopt;
    if (found == tag) {
      return platform::bytes::Bytes(tlv.begin() + static_cast<std::ptrdiff_t>(at),
                                    tlv.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    at += length;
  }
  return std::nullopt;
}
