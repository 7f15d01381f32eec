#include "tools/payserver/keyed_hmac.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>

#include "platform/foundation/bytes.h"

namespace {

std::string libraryHmacHex(const std::string& key, const std::string& message) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_NE(HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
                 reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &length),
            nullptr);
  return platform::bytes::hexEncode(platform::bytes::ByteView(mac, length));
}

// The keyed digests the state keeps (sessions, codes, repeats) are the
// library's HMAC-SHA256, so that those kept before are still recognised:
// keys shorter than a hash block, of one block, and longer (which HMAC
// hashes first); messages empty, with a zero byte, and of several blocks,
// one key digesting them one after another.
TEST(KeyedHmacTest, DigestsAreTheLibrarysHmacSha256) {
  const std::string keys[] = {"", std::string(32, '\x9c'), std::string(64, 'k'), std::string(65, 'k'),
                              std::string(100, '\x01')};
  const std::string messages[] = {"", std::string("session token\0abc", 17), std::string(1000, 'm')};
  for (const auto& key : keys) {
    const payserver::KeyedHmac keyed(key);
    for (const auto& message : messages) {
      SCOPED_TRACE("key of " + std::to_string(key.size()) + " bytes, message of " +
                   std::to_string(message.size()));
      EXPECT_EQ(keyed.hex(message), libraryHmacHex(key, message));
    }
  }
}

}  // namespace
