// HMAC-SHA256 under one secret key, for the many short digests the bank
// takes under its state's key (sessions, codes, repeats, try subjects).
#pragma once

#include <openssl/sha.h>

#include <memory>
#include <string>
#include <string_view>

namespace payserver {

// HMAC-SHA256's key hashed into its two starting states: the inner one
// (the key's block XOR 0x36) and the outer one (XOR 0x5c). A digest under
// the key starts from copies of them, so the key is hashed once however
// many digests follow.
struct HmacKeyStates {
  explicit HmacKeyStates(std::string_view key);
  ~HmacKeyStates();  // wiped
  HmacKeyStates(const HmacKeyStates&) = delete;
  HmacKeyStates& operator=(const HmacKeyStates&) = delete;

  SHA256_CTX inner;
  SHA256_CTX outer;
};

class KeyedHmac {
 public:
  explicit KeyedHmac(std::string_view key);
  ~KeyedHmac();
  KeyedHmac(KeyedHmac&&) noexcept;
  KeyedHmac& operator=(KeyedHmac&&) noexcept;
  KeyedHmac(const KeyedHmac&) = delete;
  KeyedHmac& operator=(const KeyedHmac&) = delete;

  // HMAC-SHA256 of the message under the key, as lower-case hex: the
  // digest HMAC() makes. Safe from several threads at once.
  std::string hex(std::string_view message) const;

 private:
  std::unique_ptr<HmacKeyStates> states_;
};

}  // namespace payserver
