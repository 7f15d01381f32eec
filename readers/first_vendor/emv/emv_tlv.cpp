/*
 * Encodes the items of the reader's commands: the small encoders turn numbers and texts into value
 * bytes, and appendItem puts tag and length before them.
 */
#include "readers/first_vendor/emv/emv_tlv.h"

#include <cstdio>

#include "readers/first_vendor/link/hex_text.h"

namespace emv_tlv {

bool appendItem(Bytes& out, platform::bytes::ByteView tag, platform::bytes::ByteView value) {
  const std::size_t length = value.size();
  if (length > kMaxValueLength) return false;
  // Three is the longest length field: 0x82 and two bytes.
  out.reserve(out.size() + tag.size() + 3 + length);
  out.insert(out.end(), tag.begin(), tag.end());
  if (length <= 126) {
    out.push_back(static_cast<std::uint8_t>(length));
  } else if (length >= 128 && length <= 255) {
    out.push_back(0x81);
    out.push_back(static_cast<std::uint8_t>(length));
  } else {
    // Takes 127 as well as 256 and up: 127 gives 82 00 7F, and 300 (0x012C) gives 82 01 2C.
    out.push_back(0x82);
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length));
  }
  out.insert(out.end(), value.begin(), value.end());
  return true;
}

std::optional<Bytes> item(platform::bytes::ByteView tag, platform::bytes::ByteView value) {
  Bytes out;
  if (!appendItem(out, tag, value)) return std::nullopt;
  return out;
}

Bytes bcd4(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d", value);
  return first_vendor_link::hexTextToBytes(text);
}

Bytes bcd2(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return first_vendor_link::hexTextToBytes(text);
}

Bytes word(int value) {
  return {static_cast<std::uint8_t>((value >> 8) & 0xFF), static_cast<std::uint8_t>(value & 0xFF)};
}

// Does not check its input: '7' gives 07, but a character that is no digit gives a meaningless
// byte, so callers must pass digits only.
Bytes digitBytes(std::string_view digits) {
  Bytes out;
  out.reserve(digits.size());
  for (char c : digits) out.push_back(static_cast<std::uint8_t>(c - '0'));
  return out;
}

Bytes ascii(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes flag(bool value) { return {static_cast<std::uint8_t>(value ? 1 : 0)}; }

}  // namespace emv_tlv
