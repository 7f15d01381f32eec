/*
 * Keeps texts under keys chosen by the caller, and one dictionary under a fixed key, in the user
 * defaults. One lock covers both kinds, and reads check the stored type, so a value of another
 * kind counts as missing.
 */
#include "server/models/data_center.h"

#include <mutex>

#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"

namespace {

// This key lies in the same store that setValue writes to, so a text saved under it makes
// getButtonItems return an empty dictionary.
constexpr const char* kButtonItemsKey = "KEY_BTN_ITEM";

std::mutex& dataCenterLock() {
  // Never deleted, so the lock still exists for calls made while static objects are destroyed at
  // exit.
  static auto* m = new std::mutex();
  return *m;
}

}  // namespace

void DataCenter::setValue(const std::optional<std::string>& value, const std::string& key) {
  std::lock_guard lock(dataCenterLock());
  auto defaults = platform::UserDefaults::standard();
  if (value) {
    defaults->setString(key, *value);
  } else {
    defaults->removeObject(key);
  }
  defaults->synchronize();
}

std::optional<std::string> DataCenter::getValue(const std::string& key) {
  std::lock_guard lock(dataCenterLock());
  platform::Value stored = platform::UserDefaults::standard()->objectForKey(key);
  if (!stored.is_string()) return std::nullopt;
  return stored.get<std::string>();
}

void DataCenter::setButtonItems(const platform::Value& items) {
  if (!items.is_object()) return;
  std::lock_guard lock(dataCenterLock());
  auto defaults = platform::UserDefaults::standard();
  defaults->setObject(kButtonItemsKey, items);
  defaults->synchronize();
}

platform::Value DataCenter::getButtonItems() {
  std::lock_guard lock(dataCenterLock());
  platform::Value stored = platform::UserDefaults::standard()->objectForKey(kButtonItemsKey);
  return stored.is_object() ? stored : platform::Value::object();
}
