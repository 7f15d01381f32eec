// The hex text the Tavro command strings travel in: two digits a byte, high
// nibble first. The builders write lower-case digits.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "platform/foundation/bytes.h"

namespace tavro {

using platform::bytes::ByteView;
using platform::bytes::Bytes;

// Text to bytes, at most `limit` of them. 0-9, A-F and a-f are digits; any
// other character leaves its nibble as it was in the byte before (zero in
// the first byte). An odd last character is ignored.
Bytes hexToBytes(std::string_view text, std::size_t limit = std::numeric_limits<std::size_t>::max());

// Two lower-case digits a byte.
std::string bytesToHex(ByteView bytes);

// The byte as exactly two lower-case digits.
std::string hexByte(unsigned value);

}  // namespace tavro
