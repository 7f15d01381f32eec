// Byte helpers: hex, Base64, digests, DES and triple DES, and the CSPRNG.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::bytes {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

Bytes fromString(std::string_view s);
std::string toString(ByteView b);
inline ByteView view(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string hexEncode(ByteView data, bool upperCase = false);
inline std::string hexEncode(std::string_view data, bool upperCase = false) {
  return hexEncode(view(data), upperCase);
}
// Either letter case; nothing for an odd length or a non-hex character.
std::optional<Bytes> hexDecode(std::string_view hex);

// Standard alphabet with padding, no line breaks.
std::string base64Encode(ByteView data);
inline std::string base64Encode(std::string_view data) { return base64Encode(view(data)); }
// Nothing for characters outside the alphabet or a wrong length; white
// space is skipped.
std::optional<Bytes> base64Decode(std::string_view text);

Bytes md5(ByteView data);
Bytes sha1(ByteView data);
Bytes sha256(ByteView data);
inline Bytes md5(std::string_view s) { return md5(view(s)); }
inline Bytes sha1(std::string_view s) { return sha1(view(s)); }
inline Bytes sha256(std::string_view s) { return sha256(view(s)); }
std::string md5Hex(std::string_view s, bool upperCase = false);

enum class CipherMode { ECB, CBC };

// Single DES (8-byte key) and triple DES (16-byte two-key or 24-byte
// three-key), no padding: the data must be a multiple of 8 bytes and the
// key (and for CBC an 8-byte IV) the right size, otherwise nothing.
std::optional<Bytes> desEncrypt(ByteView key, ByteView data, CipherMode mode = CipherMode::ECB,
                                ByteView iv = {});
std::optional<Bytes> desDecrypt(ByteView key, ByteView data, CipherMode mode = CipherMode::ECB,
                                ByteView iv = {});
std::optional<Bytes> tripleDesEncrypt(ByteView key, ByteView data,
                                      CipherMode mode = CipherMode::ECB, ByteView iv = {});
std::optional<Bytes> tripleDesDecrypt(ByteView key, ByteView data,
                                      CipherMode mode = CipherMode::ECB, ByteView iv = {});

// Cryptographically secure random bytes.
Bytes randomBytes(std::size_t count);
// Uniform in [0, bound) without modulo bias; bound 0 gives 0.
std::uint32_t randomUniform(std::uint32_t bound);

}  // namespace platform::bytes
