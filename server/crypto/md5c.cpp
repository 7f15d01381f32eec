/*
 * Computes MD5 incrementally in a context the caller owns. MD5Init must come first, then MD5Update
 * for each piece of input, then MD5Final. Update gathers bytes in the context's buffer and runs
 * transform on each full 64-byte block, while Final feeds its padding and length through Update as
 * well.
 */
#include "server/crypto/md5c.h"

#include "server/crypto/r_stdlib.h"

namespace server::crypto {
namespace {

// Needs n from 1 to 31, as shifting a 32-bit value by 32 is undefined; kShift stays within 4 to
// 23.
constexpr std::uint32_t rotl(std::uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

// Takes each bit from y where x has a one and from z where it has a zero; G selects in the same
// way with z choosing between x and y.
constexpr std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); }
constexpr std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & z) | (y & ~z); }
constexpr std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
constexpr std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

// Per-step shift amounts and the sine table T[i] = floor(2^32 * |sin(i + 1)|).
constexpr unsigned kShift[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};

void transform(std::uint32_t state[4], const unsigned char block[64]) {
  std::uint32_t x[16];
  for (unsigned i = 0; i < 16; ++i) {
    // Assembled byte by byte, so the words are little-endian on any host and the block needs no
    // alignment.
    x[i] = static_cast<std::uint32_t>(block[4 * i]) |
           (static_cast<std::uint32_t>(block[4 * i + 1]) << 8) |
           (static_cast<std::uint32_t>(block[4 * i + 2]) << 16) |
           (static_cast<std::uint32_t>(block[4 * i + 3]) << 24);
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (unsigned i = 0; i < 64; ++i) {
    std::uint32_t f;
    unsigned k;
    // Each round of 16 steps reads all the words once in its own order: the second starts with
    // words 1, 6, 11, the third with 5, 8, 11 and the fourth with 0, 7, 14.
    if (i < 16) {
      f = F(b, c, d);
      k = i;
    } else if (i < 32) {
      f = G(b, c, d);
      k = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = H(b, c, d);
      k = (3 * i + 5) % 16;
    } else {
      f = I(b, c, d);
      k = (7 * i) % 16;
    }
    const std::uint32_t next = b + rotl(a + f + x[k] + kSine[i], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  R_memset(x, 0, sizeof x);
}

// Here len counts output bytes and must be a multiple of 4, since whole words are written.
void encodeLittleEndian(unsigned char* output, const std::uint32_t* input, unsigned int len) {
  for (unsigned int i = 0, j = 0; j < len; ++i, j += 4) {
    output[j] = static_cast<unsigned char>(input[i]);
    output[j + 1] = static_cast<unsigned char>(input[i] >> 8);
    output[j + 2] = static_cast<unsigned char>(input[i] >> 16);
    output[j + 3] = static_cast<unsigned char>(input[i] >> 24);
  }
}

}  // namespace

void MD5Init(MD5_CTX* context) {
  context->count[0] = context->count[1] = 0;
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
  R_memset(context->buffer, 0, sizeof context->buffer);
}

void MD5Update(MD5_CTX* context, const unsigned char* input, unsigned int inputLen) {
  // The bit count divided by 8, modulo 64, is the number of bytes waiting in the buffer.
  unsigned int index = (context->count[0] >> 3) & 0x3F;
  const std::uint32_t bits = static_cast<std::uint32_t>(inputLen) << 3;
  // An unsigned sum smaller than its addend has wrapped, which means a carry into the high word.
  // The next line adds the three top bits of inputLen that the shift by 3 lost.
  if ((context->count[0] += bits) < bits) ++context->count[1];
  context->count[1] += static_cast<std::uint32_t>(inputLen) >> 29;

  const unsigned int partLen = 64 - index;
  unsigned int i = 0;
  // With 10 bytes waiting and 150 arriving, 54 fill the buffer, one block is hashed straight from
  // the input, and the last 32 go to the buffer's start.
  if (inputLen >= partLen) {
    R_memcpy(&context->buffer[index], input, partLen);
    transform(context->state, context->buffer);
    for (i = partLen; i + 63 < inputLen; i += 64) transform(context->state, &input[i]);
    index = 0;
  }
  R_memcpy(&context->buffer[index], &input[i], inputLen - i);
}

void MD5Final(unsigned char digest[16], MD5_CTX* context) {
  static const unsigned char padding[64] = {0x80};
  unsigned char bits[8];
  // The length must be saved before padding, because MD5Update counts the padding bytes too.
  encodeLittleEndian(bits, context->count, 8);
  const unsigned int index = (context->count[0] >> 3) & 0x3F;
  // Leaves exactly 8 bytes for the length at a block's end: index 3 pads 53 (3 + 53 + 8 = 64),
  // index 60 pads 60 (128 in total). Index 56 needs the most, 64 bytes, the size of the padding
  // array.
  const unsigned int padLen = index < 56 ? 56 - index : 120 - index;
  MD5Update(context, padding, padLen);
  MD5Update(context, bits, 8);
  encodeLittleEndian(digest, context->state, 16);
  R_memset(context, 0, sizeof *context);
}

}  // namespace server::crypto
