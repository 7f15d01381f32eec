/*
 * Encrypts a short input under an RSA public key in two stages. RSAPublicEncrypt builds a padded
 * block as long as the modulus and hands it to rsapublicfunc, which does the modular
 * exponentiation on multi-digit numbers. The generator must be fully seeded beforehand, and the
 * local block and numbers are cleared once the result is written.
 */
#include "server/crypto/rsa.h"

#include "server/crypto/r_stdlib.h"

namespace server::crypto {
namespace {

bool bitsInRange(const R_RSA_PUBLIC_KEY* publicKey) {
  return publicKey->bits > 0 && publicKey->bits <= MAX_RSA_MODULUS_BITS;
}

}  // namespace

int RSAPublicEncrypt(unsigned char* output, unsigned int* outputLen, const unsigned char* input,
                     unsigned int inputLen, const R_RSA_PUBLIC_KEY* publicKey,
                     R_RANDOM_STRUCT* randomStruct) {
  if (!bitsInRange(publicKey)) return RE_MODULUS_LEN;
  const unsigned int modulusLen = (publicKey->bits + 7u) / 8u;
  // A 1024-bit modulus takes 128 bytes, so at most 117 input bytes pass, which leaves at least 8
  // bytes of padding.
  if (inputLen + 11 > modulusLen) return RE_LEN;

  unsigned int bytesNeeded;
  R_GetRandomBytesNeeded(&bytesNeeded, randomStruct);
  // The padding loop ignores the status of R_GenerateBytes, so a missing seed has to be caught
  // here.
  if (bytesNeeded > 0) return RE_NEED_RANDOM;

  unsigned char block[MAX_RSA_MODULUS_LEN];
  unsigned char byte = 0;
  const unsigned int paddingEnd = modulusLen - inputLen - 1;
  block[0] = 0;
  block[1] = 2;
  for (unsigned int i = 2; i < paddingEnd; ++i) {
    // Padding bytes must not be zero: a zero would end the padding early.
    do {
      R_GenerateBytes(&byte, 1, randomStruct);
    } while (byte == 0);
    block[i] = byte;
  }
  block[paddingEnd] = 0;
  R_memcpy(&block[paddingEnd + 1], input, inputLen);

  const int status = rsapublicfunc(output, outputLen, block, modulusLen, publicKey);

  R_memset(block, 0, sizeof block);
  R_memset(&byte, 0, sizeof byte);
  return status;
}

int rsapublicfunc(unsigned char* output, unsigned int* outputLen, const unsigned char* input,
                  unsigned int inputLen, const R_RSA_PUBLIC_KEY* publicKey) {
  if (!bitsInRange(publicKey)) return RE_MODULUS_LEN;

  // Leading zero bytes do not count; a longer number cannot be below the modulus.
  while (inputLen > 0 && *input == 0) {
    ++input;
    --inputLen;
  }
  if (inputLen > MAX_RSA_MODULUS_LEN) return RE_DATA;

  NN_DIGIT c[MAX_NN_DIGITS], e[MAX_NN_DIGITS], m[MAX_NN_DIGITS], n[MAX_NN_DIGITS];
  NN_Decode(n, MAX_NN_DIGITS, publicKey->modulus, MAX_RSA_MODULUS_LEN);
  NN_Decode(e, MAX_NN_DIGITS, publicKey->exponent, MAX_RSA_MODULUS_LEN);
  const unsigned int nDigits = NN_Digits(n, MAX_NN_DIGITS);
  const unsigned int eDigits = NN_Digits(e, MAX_NN_DIGITS);
  // The result must fit in the output length the bit count gives.
  if (NN_Bits(n, nDigits) > publicKey->bits) return RE_MODULUS_LEN;
  NN_Decode(m, MAX_NN_DIGITS, input, inputLen);

  // Compares all digits rather than nDigits, because m may have more significant digits than n.
  if (NN_Cmp(m, n, MAX_NN_DIGITS) >= 0) {
    R_memset(m, 0, sizeof m);
    return RE_DATA;
  }

  *outputLen = (publicKey->bits + 7u) / 8u;
  NN_ModExp(c, m, e, eDigits, n, nDigits);
  // The input was already decoded into m, so writing here may overwrite it.
  NN_Encode(output, *outputLen, c, nDigits);

  R_memset(c, 0, sizeof c);
  R_memset(m, 0, sizeof m);
  return 0;
}

}  // namespace server::crypto
