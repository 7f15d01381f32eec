// MD5 message digest (RFC 1321), used by the padding-byte generator.
#pragma once

#include <cstdint>

namespace server::crypto {

struct MD5_CTX {
  std::uint32_t state[4];  // A, B, C, D
  std::uint32_t count[2];  // number of bits, modulo 2^64, low word first
  unsigned char buffer[64];
};

void MD5Init(MD5_CTX* context);
void MD5Update(MD5_CTX* context, const unsigned char* input, unsigned int inputLen);
// Writes the 16-byte digest and clears the context.
void MD5Final(unsigned char digest[16], MD5_CTX* context);

}  // namespace server::crypto
