// What the link-layer tests share: hex fixtures, and check bytes and DES
// computed apart from the code under test (bitwise CRCs, OpenSSL's
// low-level DES), so that a test compares two independent computations.
#pragma once

#include <gtest/gtest.h>
#include <openssl/des.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/foundation/bytes.h"

namespace link_test {

using platform::bytes::Bytes;
using platform::bytes::ByteView;

// Bytes of a hex text written with optional spaces; a malformed text fails
// the test.
inline Bytes hx(std::string_view text) {
  std::string compact;
  for (char c : text)
    if (c != ' ') compact += c;
  auto bytes = platform::bytes::hexDecode(compact);
  EXPECT_TRUE(bytes.has_value()) << "not hex: " << text;
  return bytes.value_or(Bytes{});
}

inline std::string hexOf(ByteView bytes) { return platform::bytes::hexEncode(bytes, true); }

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline Bytes zeros(std::size_t count) { return Bytes(count, 0); }

// CRC-8, polynomial 0x07, initial 0, bit by bit.
inline std::uint8_t crc8Bitwise(ByteView bytes) {
  std::uint8_t crc = 0;
  for (std::uint8_t b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i)
      crc = static_cast<std::uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

// CRC-16, polynomial 0x1021, from `seed`, bit by bit.
inline std::uint16_t crc16Bitwise(ByteView bytes, std::uint16_t seed) {
  std::uint16_t crc = seed;
  for (std::uint8_t b : bytes) {
    crc ^= static_cast<std::uint16_t>(b << 8);
    for (int i = 0; i < 8; ++i)
      crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

inline std::uint8_t specialCheckByteBitwise(ByteView bytes) {
  const unsigned s = (crc16Bitwise(bytes, 0x1234) + crc16Bitwise(bytes, 0x5678)) & 0xFFFF;
  return static_cast<std::uint8_t>((s & 0xFF) ^ (s >> 8));
}

// The bytes followed by their CRC-8, or by their special check byte.
inline Bytes withCrc8(const Bytes& bytes) {
  Bytes out = bytes;
  out.push_back(crc8Bitwise(bytes));
  return out;
}
inline Bytes withSpecialCheckByte(const Bytes& bytes) {
  Bytes out = bytes;
  out.push_back(specialCheckByteBitwise(bytes));
  return out;
}

// ---- DES through OpenSSL's low-level block functions ----
// (deprecated in OpenSSL 3, but a path apart from the platform's EVP one)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

inline DES_key_schedule desSchedule(ByteView key8) {
  DES_cblock block;
  std::copy(key8.begin(), key8.begin() + 8, block);
  DES_key_schedule schedule;
  DES_set_key_unchecked(&block, &schedule);
  return schedule;
}

// One 8-byte block under K1 K2 K3 (encrypt-decrypt-encrypt), or under K1
// alone when `single`.
inline Bytes desBlock(ByteView key, ByteView block, bool encrypt, bool single) {
  DES_cblock in;
  DES_cblock out;
  std::copy(block.begin(), block.begin() + 8, in);
  DES_key_schedule k1 = desSchedule(key.first(8));
  if (single) {
    DES_ecb_encrypt(&in, &out, &k1, encrypt ? DES_ENCRYPT : DES_DECRYPT);
  } else {
    DES_key_schedule k2 = desSchedule(key.subspan(8, 8));
    DES_key_schedule k3 = desSchedule(key.size() >= 24 ? key.subspan(16, 8) : key.first(8));
    DES_ecb3_encrypt(&in, &out, &k1, &k2, &k3, encrypt ? DES_ENCRYPT : DES_DECRYPT);
  }
  return Bytes(out, out + 8);
}

#pragma GCC diagnostic pop

// ECB or CBC over whole blocks, built on desBlock.
inline Bytes desIndependent(ByteView key, ByteView data, bool encrypt, bool single,
                            bool cbc = false, Bytes iv = Bytes(8, 0)) {
  Bytes out;
  Bytes chain = iv;
  for (std::size_t at = 0; at + 8 <= data.size(); at += 8) {
    Bytes block(data.begin() + static_cast<std::ptrdiff_t>(at),
                data.begin() + static_cast<std::ptrdiff_t>(at + 8));
    if (cbc && encrypt)
      for (int i = 0; i < 8; ++i) block[i] ^= chain[i];
    Bytes result = desBlock(key, block, encrypt, single);
    if (cbc && !encrypt)
      for (int i = 0; i < 8; ++i) result[i] ^= chain[i];
    chain = encrypt ? result : block;
    out.insert(out.end(), result.begin(), result.end());
  }
  return out;
}

}  // namespace link_test
