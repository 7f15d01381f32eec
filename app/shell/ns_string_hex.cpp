/*
 * Hex-encodes a prefix of the data; asking for 5 of 3 bytes encodes 3.
 */
#include "app/shell/ns_string_hex.h"

#include <algorithm>

namespace NSStringHex {

std::string hexStringWithData(platform::bytes::ByteView data, std::size_t length) {
  return platform::bytes::hexEncode(data.first(std::min(length, data.size())));
}

}  // namespace NSStringHex
