/*
 * Keeps tagged values in a map behind one mutex, which each operation holds from lookup to change.
 * Since add leaves an existing item alone, replacing a value takes remove and then add.
 */
#include "server/crypto/key_store.h"

#include "platform/foundation/singleton.h"

namespace server::crypto {

std::shared_ptr<KeyStore> KeyStore::shared() {
  static platform::Singleton<KeyStore> instance;
  return instance.get([] { return std::make_shared<KeyStore>(); });
}

bool KeyStore::remove(std::string_view tag) {
  std::lock_guard lock(mutex_);
  const auto it = items_.find(tag);
  if (it == items_.end()) return false;
  items_.erase(it);
  return true;
}

bool KeyStore::add(std::string_view tag, platform::bytes::Bytes value) {
  std::lock_guard lock(mutex_);
  return items_.try_emplace(std::string(tag), std::move(value)).second;
}

std::optional<platform::bytes::Bytes> KeyStore::find(std::string_view tag) const {
  std::lock_guard lock(mutex_);
  const auto it = items_.find(tag);
  if (it == items_.end()) return std::nullopt;
  // Copies the value while the lock is still held.
  return it->second;
}

}  // namespace server::crypto
