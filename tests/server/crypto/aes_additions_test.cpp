/*
 * Checks AES-256 in CBC mode under a text key: one known answer, round trips, and the inputs that
 * must be refused. Results are optionals, so a refusal shows as an empty one that the caller has
 * to test for.
 */
#include "server/crypto/aes_additions.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/bytes.h"

namespace server::crypto {
namespace {

using platform::bytes::Bytes;

// Known answer made with `openssl enc -aes-256-cbc` under the key
// "0123456789abcdef" zero-padded to 32 bytes and a zero IV.
TEST(AesAdditionsTest, KnownAnswer) {
  const auto cipher = AES256EncryptWithKey(platform::bytes::view("The quick brown fox"), "0123456789abcdef");
  ASSERT_TRUE(cipher.has_value());
  EXPECT_EQ(platform::bytes::hexEncode(*cipher), "cbdc0f4d5addde327fbb24eb5f41235fcf1ad2fbd84c2e97b6e72c2ceac5f70c");
}

TEST(AesAdditionsTest, RoundTripsWithPkcs7Padding) {
  // The lengths lie around the 16-byte block: PKCS #7 adds a full block when the data ends on one,
  // so 15 bytes give 16 and 16 give 32.
  for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 100u}) {
    const Bytes data = platform::bytes::randomBytes(length);
    const auto cipher = AES256EncryptWithKey(data, "key");
    ASSERT_TRUE(cipher.has_value());
    EXPECT_EQ(cipher->size(), (length / 16 + 1) * 16);
    EXPECT_EQ(AES256DecryptWithKey(*cipher, "key"), data);
  }
}

TEST(AesAdditionsTest, KeyIsZeroPaddedToThirtyTwoBytes) {
  const Bytes data = platform::bytes::fromString("padding of the key");
  // The explicit length keeps the zeros; without it the string would end at the first one.
  const std::string padded("short key\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 32);
  EXPECT_EQ(AES256EncryptWithKey(data, "short key"), AES256EncryptWithKey(data, padded));
  EXPECT_TRUE(AES256EncryptWithKey(data, std::string(32, 'k')).has_value());
  EXPECT_FALSE(AES256EncryptWithKey(data, std::string(33, 'k')).has_value());
  EXPECT_FALSE(AES256DecryptWithKey(Bytes(16, 0), std::string(33, 'k')).has_value());
}

TEST(AesAdditionsTest, DecryptionFailures) {
  const auto cipher = AES256EncryptWithKey(platform::bytes::view("secret"), "right key");
  ASSERT_TRUE(cipher.has_value());
  EXPECT_FALSE(AES256DecryptWithKey(Bytes(cipher->begin(), cipher->end() - 1), "right key").has_value());
  EXPECT_FALSE(AES256DecryptWithKey(Bytes(15, 0), "right key").has_value());
  // CBC itself cannot tell a wrong key; the padding check does, and the fixed inputs keep its
  // outcome the same on each run.
  EXPECT_FALSE(AES256DecryptWithKey(*cipher, "wrong key").has_value());
}

}  // namespace
}  // namespace server::crypto
