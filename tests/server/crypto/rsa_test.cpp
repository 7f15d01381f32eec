/*
 * Exercises the raw and the padded public-key operation on caller-owned buffers. Helpers turn a
 * test key into the fixed-size record and build a generator from a repeated seed byte, so the
 * padding is repeatable. Correct results are proved by undoing them with the private key or by
 * comparing them with OpenSSL. Other tests pin the status codes, the use of one buffer for input
 * and output, and the dependence on the seed.
 */
#include "server/crypto/rsa.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/bytes.h"
#include "server/crypto/public_key.h"
#include "tests/server/rsa_test_keys.h"

namespace server::crypto {
namespace {

using platform::bytes::Bytes;
using rsakeys::TestKey;
using rsakeys::testKey;

// EXPECT doesn't end the helper, so value_or supplies an empty key after a failed parse. The
// failure is then recorded without reading an empty optional.
R_RSA_PUBLIC_KEY recordOf(const TestKey& key) {
  const auto parsed = parseRsaPublicKey(key.pkcs1);
  EXPECT_TRUE(parsed.has_value());
  return publicKeyRecord(parsed.value_or(RsaPublicKey{}));
}

R_RANDOM_STRUCT seededGenerator(std::uint8_t seedByte) {
  R_RANDOM_STRUCT generator;
  R_RandomInit(&generator);
  // The seed covers the generator's whole need in one update. With fewer bytes, encryption would
  // return RE_NEED_RANDOM.
  const Bytes seed(RANDOM_BYTES_NEEDED, seedByte);
  R_RandomUpdate(&generator, seed.data(), static_cast<unsigned int>(seed.size()));
  return generator;
}

Bytes textBytes(std::size_t length) {
  Bytes b(length);
  // Repeating digits reveal a shifted or missing byte, and none of them is a zero byte that could
  // be mistaken for the separator after the padding.
  for (std::size_t i = 0; i < length; ++i) b[i] = static_cast<std::uint8_t>('0' + i % 10);
  return b;
}

// Blocks of every interesting length encrypt to 128 bytes that the private
// key opens to 00 02, k - 3 - length non-zero bytes, 00 and the block.
TEST(RsaTest, EncryptionBlockIsPkcs1Type2) {
  const TestKey& key = testKey("rsa");
  const R_RSA_PUBLIC_KEY record = recordOf(key);
  for (std::size_t length : {0u, 1u, 35u, 60u, 116u, 117u}) {
    // A new generator for each length keeps the padding independent of how much output earlier
    // lengths drew.
    R_RANDOM_STRUCT generator = seededGenerator(0x5A);
    const Bytes input = textBytes(length);
    unsigned char output[MAX_RSA_MODULUS_LEN];
    unsigned int outputLen = 0;
    ASSERT_EQ(RSAPublicEncrypt(output, &outputLen, input.data(), static_cast<unsigned int>(length),
                               &record, &generator),
              0)
        << length;
    ASSERT_EQ(outputLen, 128u);
    const auto block = rsakeys::rawDecrypt(key, platform::bytes::ByteView(output, outputLen));
    ASSERT_TRUE(block.has_value());
    // The padding takes 128 bytes less 00, 02 and the separator 00, hence 125 - length. It runs
    // from 125 for empty input down to 8 at 117, the least that PKCS#1 allows.
    EXPECT_EQ(rsakeys::checkEncryptionBlock(*block, input, 125 - length), "") << length;
  }
}

TEST(RsaTest, StatusCodes) {
  const TestKey& key = testKey("rsa");
  const R_RSA_PUBLIC_KEY record = recordOf(key);
  unsigned char output[MAX_RSA_MODULUS_LEN];
  unsigned int outputLen = 0;
  const Bytes input = textBytes(118);

  R_RANDOM_STRUCT generator = seededGenerator(1);
  EXPECT_EQ(RSAPublicEncrypt(output, &outputLen, input.data(), 118, &record, &generator), RE_LEN);
  // The input buffer holds only 118 bytes, so a length of 500 has to be refused before any input
  // is read.
  EXPECT_EQ(RSAPublicEncrypt(output, &outputLen, input.data(), 500, &record, &generator), RE_LEN);

  // Ten bytes fit and the key is good, which leaves the missing seed as the one reason to refuse.
  R_RANDOM_STRUCT unseeded;
  R_RandomInit(&unseeded);
  EXPECT_EQ(RSAPublicEncrypt(output, &outputLen, input.data(), 10, &record, &unseeded),
            RE_NEED_RANDOM);

  R_RSA_PUBLIC_KEY tooLong = record;
  // 1025 bits round up to 129 bytes, one more than the output buffer and the record's modulus
  // array hold.
  tooLong.bits = 1025;
  EXPECT_EQ(RSAPublicEncrypt(output, &outputLen, input.data(), 10, &tooLong, &generator),
            RE_MODULUS_LEN);
  R_RSA_PUBLIC_KEY noBits = record;
  noBits.bits = 0;
  EXPECT_EQ(rsapublicfunc(output, &outputLen, input.data(), 10, &noBits), RE_MODULUS_LEN);
  // A bit count below the modulus's own would cut the result short.
  R_RSA_PUBLIC_KEY tooShort = record;
  // 1000 bits make 125 bytes, while a result below this modulus can need 128.
  tooShort.bits = 1000;
  EXPECT_EQ(rsapublicfunc(output, &outputLen, input.data(), 10, &tooShort), RE_MODULUS_LEN);

  // A block not below the modulus: the modulus itself, and a longer number.
  EXPECT_EQ(rsapublicfunc(output, &outputLen, record.modulus, MAX_RSA_MODULUS_LEN, &record), RE_DATA);
  // The non-zero byte at index 10 of 200 leaves a number 190 bytes long, far above a 128-byte
  // modulus. It is the value that counts here, since extra leading zeros alone are accepted in the
  // next test.
  Bytes longer(200, 0x00);
  longer[10] = 0x01;
  EXPECT_EQ(rsapublicfunc(output, &outputLen, longer.data(), 200, &record), RE_DATA);
}

// The raw operation gives what OpenSSL's raw public operation gives, also
// for a block with leading zero bytes beyond the modulus length.
TEST(RsaTest, RawOperationMatchesOpenSsl) {
  const TestKey& key = testKey("rsa");
  const R_RSA_PUBLIC_KEY record = recordOf(key);
  // Without padding, OpenSSL wants a block exactly as long as the modulus. The zero first byte
  // keeps the random number below the modulus, whose own top byte is not zero.
  Bytes block = platform::bytes::randomBytes(128);
  block[0] = 0x00;
  const auto expected = rsakeys::encrypt(key, block, RSA_NO_PADDING);
  ASSERT_TRUE(expected.has_value());

  unsigned char output[MAX_RSA_MODULUS_LEN];
  unsigned int outputLen = 0;
  ASSERT_EQ(rsapublicfunc(output, &outputLen, block.data(), 128, &record), 0);
  EXPECT_EQ(Bytes(output, output + outputLen), *expected);

  // Six leading zeros make the block 134 bytes long but leave its value as it was, so the result
  // must not change.
  Bytes padded(6, 0x00);
  padded.insert(padded.end(), block.begin(), block.end());
  ASSERT_EQ(rsapublicfunc(output, &outputLen, padded.data(), static_cast<unsigned int>(padded.size()),
                          &record),
            0);
  EXPECT_EQ(Bytes(output, output + outputLen), *expected);
}

TEST(RsaTest, OutputMayBeTheInputBuffer) {
  const TestKey& key = testKey("rsa");
  const R_RSA_PUBLIC_KEY record = recordOf(key);
  R_RANDOM_STRUCT generator = seededGenerator(9);
  const Bytes input = textBytes(40);
  // The first 40 bytes serve as input and all 128 are overwritten as output. Writing any result
  // before the input has been used up would spoil the block, and the private key would show it.
  // The padding is 125 - 40 = 85 bytes.
  Bytes buffer(MAX_RSA_MODULUS_LEN);
  std::copy(input.begin(), input.end(), buffer.begin());
  unsigned int outputLen = 0;
  ASSERT_EQ(RSAPublicEncrypt(buffer.data(), &outputLen, buffer.data(), 40, &record, &generator), 0);
  const auto block = rsakeys::rawDecrypt(key, buffer);
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(rsakeys::checkEncryptionBlock(*block, input, 85), "");
}

// With a fixed seed the padding, and so the cipher text, is fixed; this is
// why callers seed from the secure random source.
TEST(RsaTest, SameSeedGivesSameCipherText) {
  const R_RSA_PUBLIC_KEY record = recordOf(testKey("rsa"));
  const Bytes input = textBytes(20);
  Bytes first(MAX_RSA_MODULUS_LEN), second(MAX_RSA_MODULUS_LEN), third(MAX_RSA_MODULUS_LEN);
  unsigned int len = 0;
  // Each generator encrypts once. A second draw from the same one would continue its stream and
  // give other padding, so a and b must be separate objects with equal seeds.
  R_RANDOM_STRUCT a = seededGenerator(3), b = seededGenerator(3), c = seededGenerator(4);
  ASSERT_EQ(RSAPublicEncrypt(first.data(), &len, input.data(), 20, &record, &a), 0);
  ASSERT_EQ(RSAPublicEncrypt(second.data(), &len, input.data(), 20, &record, &b), 0);
  ASSERT_EQ(RSAPublicEncrypt(third.data(), &len, input.data(), 20, &record, &c), 0);
  EXPECT_EQ(first, second);
  EXPECT_NE(first, third);
}

}  // namespace
}  // namespace server::crypto
