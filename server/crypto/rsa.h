// RSA public-key encryption with the PKCS#1 v1.5 encryption block (type 2)
// for moduli of up to 1024 bits.
#pragma once

#include "server/crypto/nn.h"
#include "server/crypto/r_random.h"

namespace server::crypto {

inline constexpr int RE_DATA = 0x0401;         // the block is not smaller than the modulus
inline constexpr int RE_LEN = 0x0406;          // the input is too long for the modulus
inline constexpr int RE_MODULUS_LEN = 0x0407;  // the key's bit count is out of range

struct R_RSA_PUBLIC_KEY {
  unsigned short bits;                         // modulus length in bits
  unsigned char modulus[MAX_RSA_MODULUS_LEN];   // big-endian, right-aligned
  unsigned char exponent[MAX_RSA_MODULUS_LEN];  // big-endian, right-aligned
};

// Formats the input as 00 02, non-zero padding bytes from the generator,
// 00 and the input, and encrypts the block; on success *outputLen is the
// modulus length. Returns 0, RE_LEN, RE_MODULUS_LEN, RE_NEED_RANDOM or
// RE_DATA. Output and input may be the same buffer.
int RSAPublicEncrypt(unsigned char* output, unsigned int* outputLen, const unsigned char* input,
                     unsigned int inputLen, const R_RSA_PUBLIC_KEY* publicKey,
                     R_RANDOM_STRUCT* randomStruct);

// The raw public-key operation: output = input^exponent mod modulus, as
// many bytes as the modulus. Returns 0, RE_MODULUS_LEN or RE_DATA.
int rsapublicfunc(unsigned char* output, unsigned int* outputLen, const unsigned char* input,
                  unsigned int inputLen, const R_RSA_PUBLIC_KEY* publicKey);

}  // namespace server::crypto
