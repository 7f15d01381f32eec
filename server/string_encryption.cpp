/*
 * Thin wrappers over the digests of the platform layer and of GlobalInfo.
 */
#include "server/string_encryption.h"

#include "platform/foundation/bytes.h"
#include "server/global_info.h"


std::string md5(std::string_view str) { return md5HexDigest(str); }

std::string MD5(std::string_view str) { return GlobalInfo::MD5(str); }

std::string md5HexDigest(std::string_view input) {
  // Without a NUL, find gives npos and substr keeps the whole input.
  return platform::bytes::md5Hex(input.substr(0, input.find('\0')));
}

