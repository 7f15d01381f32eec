// The persistent key-value store of the app, under the data root.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value_fwd.h"

namespace platform {

// Values are kept in Library/Preferences/<bundle identifier>.plist. Every
// change is written through at once with an atomic write, so a value set
// survives a crash or restart; synchronize() writes again if a write failed.
// Safe to use from any thread.
class UserDefaults {
 public:
  static std::shared_ptr<UserDefaults> standard();

  explicit UserDefaults(std::string path);
  ~UserDefaults();

  // The stored value, else the registered default, else null.
  Value objectForKey(std::string_view key) const;
  bool hasKey(std::string_view key) const;
  std::optional<std::string> stringForKey(std::string_view key) const;
  std::int64_t integerForKey(std::string_view key) const;
  double doubleForKey(std::string_view key) const;
  bool boolForKey(std::string_view key) const;

  // A null value removes the key.
  void setObject(std::string_view key, const Value& value);
  void setString(std::string_view key, std::string_view value);
  void setInteger(std::string_view key, std::int64_t value);
  void setDouble(std::string_view key, double value);
  void setBool(std::string_view key, bool value);
  void removeObject(std::string_view key);

  // Defaults answer for keys that were never stored; they are not persisted.
  void registerDefaults(const Value& dictionary);
  // Everything stored, with the registered defaults beneath.
  Value dictionaryRepresentation() const;

  bool synchronize();
  const std::string& path() const { return path_; }

 private:
  bool writeLocked();

  std::string path_;
  mutable std::mutex mutex_;
  std::unique_ptr<Value> stored_;
  std::unique_ptr<Value> defaults_;
  bool dirty_ = false;
};

}  // namespace platform
