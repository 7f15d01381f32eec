// Hex text as the first vendor's layers pass byte strings between them:
// two upper-case hex digits per byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/bytes.h"

namespace first_vendor_link {

// The value of a hex digit, or -1.
inline int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes of a hex text: an odd-length text is read with a leading "0"; each
// pair of characters gives one byte, read from its leading hex digits (a
// pair that does not start with a hex digit gives 0). The empty text gives
// no bytes.
platform::bytes::Bytes hexTextToBytes(std::string_view text);

// Two upper-case hex digits per byte.
std::string bytesToHexText(platform::bytes::ByteView bytes);

}  // namespace first_vendor_link
