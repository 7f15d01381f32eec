// In-memory store of public-key items, one per application tag. It stands
// in for the phone's key chain: an item is added, found and deleted by its
// tag; its value is the key's PKCS#1 bytes.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/bytes.h"

namespace server::crypto {

class KeyStore {
 public:
  static std::shared_ptr<KeyStore> shared();

  // False when no item had the tag.
  bool remove(std::string_view tag);
  // False, and nothing changed, when an item has the tag already.
  bool add(std::string_view tag, platform::bytes::Bytes value);
  std::optional<platform::bytes::Bytes> find(std::string_view tag) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, platform::bytes::Bytes, std::less<>> items_;
};

}  // namespace server::crypto
