// HMAC-SHA256 under one secret key, for the many short digests the bank
// takes under its state's key (sessions, codes, repeats, try subjects).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace payserver {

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
  struct States;
  std::unique_ptr<States> states_;
};

}  // namespace payserver
