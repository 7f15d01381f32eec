#include "tools/payserver/keyed_hmac.h"

#include <openssl/crypto.h>

#include <cstdint>
#include <cstring>

#include "platform/foundation/bytes.h"

namespace payserver {

// The key's inner and outer blocks hashed once, when the key is given:
// a digest then starts from copies of them. HMAC() hashes both blocks
// again for every digest and looks its algorithm up by name each time,
// which costs several times the digest of a short message. The low-level
// hash functions are the library's own; they are deprecated only in
// favour of the EVP interface, whose contexts are what this saves.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

HmacKeyStates::HmacKeyStates(std::string_view key) {
  std::uint8_t block[SHA256_CBLOCK] = {};
  if (key.size() > sizeof block)
    SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), block);
  else
    std::memcpy(block, key.data(), key.size());
  std::uint8_t pad[SHA256_CBLOCK];
  for (std::size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x36;
  SHA256_Init(&inner);
  SHA256_Update(&inner, pad, sizeof pad);
  for (std::size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x5c;
  SHA256_Init(&outer);
  SHA256_Update(&outer, pad, sizeof pad);
  OPENSSL_cleanse(block, sizeof block);
  OPENSSL_cleanse(pad, sizeof pad);
}

HmacKeyStates::~HmacKeyStates() {
  OPENSSL_cleanse(&inner, sizeof inner);
  OPENSSL_cleanse(&outer, sizeof outer);
}

KeyedHmac::KeyedHmac(std::string_view key) : states_(std::make_unique<HmacKeyStates>(key)) {}

KeyedHmac::~KeyedHmac() = default;
KeyedHmac::KeyedHmac(KeyedHmac&&) noexcept = default;
KeyedHmac& KeyedHmac::operator=(KeyedHmac&&) noexcept = default;

std::string KeyedHmac::hex(std::string_view message) const {
  SHA256_CTX work = states_->inner;
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256_Update(&work, message.data(), message.size());
  SHA256_Final(digest, &work);
  work = states_->outer;
  SHA256_Update(&work, digest, sizeof digest);
  SHA256_Final(digest, &work);
  OPENSSL_cleanse(&work, sizeof work);
  return platform::bytes::hexEncode(platform::bytes::ByteView(digest, sizeof digest));
}

#pragma GCC diagnostic pop

}  // namespace payserver
