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
// Only values that read back are kept, and nothing of the file is lost
// unseen: a file that cannot be read is moved aside (to "<file>.unreadable",
// or "<file>.unreadable-2" and so on when that is taken) and the store
// starts empty; when only some entries cannot be read, the others are kept
// and a copy of the file is put aside the same way before it is written
// again. Each case is logged. Safe to use from any thread.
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

  // A null value removes the key. A value nested deeper than
  // kMaxValueDepth could not be read back: it is refused with a log line,
  // the key keeps its previous value, and the setter answers false.
  bool setObject(std::string_view key, const Value& value);
  bool setString(std::string_view key, std::string_view value);
  bool setInteger(std::string_view key, std::int64_t value);
  bool setDouble(std::string_view key, double value);
  bool setBool(std::string_view key, bool value);
  void removeObject(std::string_view key);

  // Defaults answer for keys that were never stored; they are not persisted.
  void registerDefaults(const Value& dictionary);
  // Everything stored, with the registered defaults beneath.
  Value dictionaryRepresentation() const;

  // Writes pending changes; false when they could not be written (also
  // when a file that could not be read could not be moved aside either:
  // the store then never writes over it).
  bool synchronize();
  const std::string& path() const { return path_; }

 private:
  bool writeLocked();

  std::string path_;
  mutable std::mutex mutex_;
  std::unique_ptr<Value> stored_;
  std::unique_ptr<Value> defaults_;
  bool dirty_ = false;
  bool held_ = false;  // the file on disk must not be written over
};

}  // namespace platform
