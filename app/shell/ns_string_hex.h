// Bytes written as hexadecimal text.
#pragma once

#include <cstddef>
#include <string>

#include "platform/foundation/bytes.h"

namespace NSStringHex {

// The first `length` bytes of the data as lower-case hexadecimal, two
// digits a byte ("%02x"); a length beyond the data stops at its end.
std::string hexStringWithData(platform::bytes::ByteView data, std::size_t length);

}  // namespace NSStringHex
