/*
 * Checks the MD5 functions in two ways: fixed texts with published digests, and random data fed
 * piecewise and compared with platform::bytes::md5. Both follow the order the context needs:
 * MD5Init, then MD5Update for each piece, then MD5Final, which writes the 16 bytes.
 */
#include "server/crypto/md5c.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/foundation/bytes.h"

namespace server::crypto {
namespace {

std::string digestHex(const std::string& text) {
  MD5_CTX context;
  MD5Init(&context);
  MD5Update(&context, reinterpret_cast<const unsigned char*>(text.data()),
            static_cast<unsigned int>(text.size()));
  unsigned char digest[16];
  MD5Final(digest, &context);
  return platform::bytes::hexEncode(platform::bytes::ByteView(digest, 16));
}

// The test suite of RFC 1321, appendix A.5.
TEST(Md5cTest, RfcTestSuite) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : vectors) EXPECT_EQ(digestHex(text), digest) << text;
}

// Data fed in chunks of every size, across the 64-byte block and the
// 56-byte padding boundary, digests as OpenSSL digests it at once.
TEST(Md5cTest, ChunkedUpdatesMatchOneShotDigest) {
  // The fixed seed gives the same data on every run, so a failure can be repeated.
  std::mt19937 random(7);
  // Padding takes at least one byte and the length field eight, so 55 bytes still fit one block
  // (55 + 1 + 8 = 64) and 56 need a second; 119 and 120 repeat this one block later.
  for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
    platform::bytes::Bytes data(length);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    for (std::size_t chunk : {1u, 3u, 17u, 64u, 100u}) {
      MD5_CTX context;
      MD5Init(&context);
      for (std::size_t at = 0; at < length; at += chunk) {
        // The last piece may be shorter: 300 bytes in pieces of 17 leave 11.
        const std::size_t n = std::min(chunk, length - at);
        MD5Update(&context, data.data() + at, static_cast<unsigned int>(n));
      }
      unsigned char digest[16];
      MD5Final(digest, &context);
      EXPECT_EQ(platform::bytes::Bytes(digest, digest + 16), platform::bytes::md5(data))
          << "length " << length << " chunk " << chunk;
    }
  }
}

}  // namespace
}  // namespace server::crypto
