/*
 * Generates pseudo-random bytes by hashing a 16-byte state with MD5. R_RandomInit comes first,
 * then R_RandomUpdate mixes in seed blocks until bytesNeeded reaches zero; before that
 * R_GenerateBytes refuses to run. Digest bytes left over from one request wait in the output field
 * for the next.
 */
#include "server/crypto/r_random.h"

#include "server/crypto/md5c.h"
#include "server/crypto/r_stdlib.h"

namespace server::crypto {
namespace {

void md5(unsigned char digest[16], const unsigned char* data, unsigned int len) {
  MD5_CTX context;
  MD5Init(&context);
  MD5Update(&context, data, len);
  MD5Final(digest, &context);
}

}  // namespace

void R_RandomInit(R_RANDOM_STRUCT* randomStruct) {
  randomStruct->bytesNeeded = RANDOM_BYTES_NEEDED;
  R_memset(randomStruct->state, 0, sizeof randomStruct->state);
  randomStruct->outputAvailable = 0;
  R_memset(randomStruct->output, 0, sizeof randomStruct->output);
}

void R_RandomUpdate(R_RANDOM_STRUCT* randomStruct, const unsigned char* block, unsigned int len) {
  unsigned char digest[16];
  md5(digest, block, len);

  // state = (state + digest) mod 2^128, both big-endian.
  unsigned int carry = 0;
  for (int i = 15; i >= 0; --i) {
    const unsigned int sum = randomStruct->state[i] + digest[i] + carry;
    randomStruct->state[i] = static_cast<unsigned char>(sum);
    carry = sum >> 8;
  }

  // Stops at zero, because an unsigned subtraction would wrap when a block is longer than the
  // need.
  randomStruct->bytesNeeded = len < randomStruct->bytesNeeded ? randomStruct->bytesNeeded - len : 0;
  R_memset(digest, 0, sizeof digest);
}

void R_GetRandomBytesNeeded(unsigned int* bytesNeeded, const R_RANDOM_STRUCT* randomStruct) {
  *bytesNeeded = randomStruct->bytesNeeded;
}

int R_GenerateBytes(unsigned char* block, unsigned int len, R_RANDOM_STRUCT* randomStruct) {
  if (randomStruct->bytesNeeded) return RE_NEED_RANDOM;

  // Unused bytes sit at the end of output, hence the 16 - available offsets. A request for 20 with
  // none available hashes twice, takes 16 and then 4 bytes, and leaves 12.
  unsigned int available = randomStruct->outputAvailable;
  while (len > available) {
    R_memcpy(block, &randomStruct->output[16 - available], available);
    block += available;
    len -= available;

    md5(randomStruct->output, randomStruct->state, 16);
    available = 16;

    // Step the state: from the last byte towards the first, add one to each
    // byte and stop after the first one that was not zero before.
    for (int i = 15; i >= 0; --i) {
      const unsigned char before = randomStruct->state[i]++;
      if (before != 0) break;
    }
  }
  R_memcpy(block, &randomStruct->output[16 - available], len);
  randomStruct->outputAvailable = available - len;
  return 0;
}

}  // namespace server::crypto
