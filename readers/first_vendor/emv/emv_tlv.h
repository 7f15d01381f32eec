// The TLV items of the EMV controller's commands and the encodings of
// their values.
//
// Item: the tag's bytes, the value's length, the value. A length up to 126
// is one byte; 128 to 255 is 0x81 and one byte; 127 and 256 to 65535 are
// 0x82 and two bytes, high byte first. A value of 65536 bytes or more has
// no length the reader reads whole and makes no item.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/bytes.h"

namespace emv_tlv {

using Bytes = platform::bytes::Bytes;

// The longest value an item carries.
inline constexpr std::size_t kMaxValueLength = 0xFFFF;

// Appends one item; false (and `out` unchanged) for a value longer than
// kMaxValueLength.
bool appendItem(Bytes& out, platform::bytes::ByteView tag, platform::bytes::ByteView value);
// The item alone, or nothing for a value that is too long.
std::optional<Bytes> item(platform::bytes::ByteView tag, platform::bytes::ByteView value);

// Visits the items of a body in order: `visit(tag, value)` with views into
// `body`. Tags take the BER form (a first byte whose low five bits are all
// set continues while the following bytes have their top bit set);
// lengths the three forms above. False when the body ends inside an item
// or a length has another form (the items before it were visited).
template <class Visit>
bool walk(platform::bytes::ByteView body, Visit&& visit) {
  std::size_t at = 0;
  const std::size_t n = body.size();
  while (at < n) {
    const std::size_t tagStart = at;
    if ((body[at++] & 0x1F) == 0x1F) {
      while (at < n && (body[at] & 0x80)) ++at;
      if (at++ >= n) return false;
    }
    const std::size_t tagEnd = at;
    if (at >= n) return false;
    std::size_t length = body[at++];
    if (length == 0x81) {
      if (at >= n) return false;
      length = body[at++];
    } else if (length == 0x82) {
      if (at + 1 >= n) return false;
      length = static_cast<std::size_t>(body[at]) << 8 | body[at + 1];
      at += 2;
    } else if (length > 0x7F) {
      return false;
    }
    if (length > n - at) return false;
    visit(body.subspan(tagStart, tagEnd - tagStart), body.subspan(at, length));
    at += length;
  }
  return true;
}

// Value encodings.
// The integer as "%04d" read as hex text: two BCD bytes (120 gives 01 20).
Bytes bcd4(int value);
// The integer as "%02d" read as hex text: one BCD byte (2 gives 02).
Bytes bcd2(int value);
// The low 16 bits, high byte first (1000 gives 03 E8).
Bytes word(int value);
// One byte per decimal digit, holding the digit's value.
Bytes digitBytes(std::string_view digits);
// Each character's code.
Bytes ascii(std::string_view text);
// "01" for YES, "00" for NO.
Bytes flag(bool value);

}  // namespace emv_tlv
