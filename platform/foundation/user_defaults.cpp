/*
 * Keeps a key-value store in memory and mirrors it to one plist file. Reads look in the stored
 * values first and then in the registered defaults, which never reach the file. Typed setters
 * funnel into setObject, which changes the stored values and rewrites the whole file under the
 * same mutex. A failed write leaves dirty_ set, so a later change, synchronize() or the destructor
 * tries again.
 */
#include "platform/foundation/user_defaults.h"

#include <filesystem>
#include <optional>

#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/plist_store.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/value.h"

namespace platform {

namespace {

constexpr const char* kUserDefaultsLogTag = "UserDefaults";

// A slash in the identifier would turn the file name into a deeper path, so it falls back to
// "orin" just as an empty one does.
std::string standardPath() {
  std::string identifier;
  if (auto bundle = Bundle::main()) identifier = bundle->bundleIdentifier();
  if (identifier.empty() || identifier.find('/') != std::string::npos) identifier = "orin";
  return pathJoin(pathJoin(libraryDirectory(), "Preferences"), identifier + ".plist");
}

}  // namespace

std::shared_ptr<UserDefaults> UserDefaults::standard() {
  static Singleton<UserDefaults> instance;
  return instance.get([] { return std::make_shared<UserDefaults>(standardPath()); });
}

// The load runs in the body because held_ is declared after stored_: its own initializer must have
// run before load receives it.
UserDefaults::UserDefaults(std::string path)
    : path_(std::move(path)),
      stored_(std::make_unique<Value>(Value::object())),
      defaults_(std::make_unique<Value>(Value::object())) {
  *stored_ = plist_store::load(path_, kUserDefaultsLogTag, "defaults", held_);
}

UserDefaults::~UserDefaults() {
  std::lock_guard lock(mutex_);
  if (dirty_) writeLocked();
}

// Returns a copy, since a reference into the store could change once the lock is released.
Value UserDefaults::objectForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  if (const Value* v = member(*stored_, key)) return *v;
  if (const Value* v = member(*defaults_, key)) return *v;
  return Value();
}

bool UserDefaults::hasKey(std::string_view key) const { return !objectForKey(key).is_null(); }

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
  Value v = objectForKey(key);
  if (v.is_string() || v.is_number() || v.is_boolean()) return textOf(v);
  return std::nullopt;
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
  return asInt64(objectForKey(key), 0);
}

double UserDefaults::doubleForKey(std::string_view key) const {
  return asDouble(objectForKey(key), 0);
}

bool UserDefaults::boolForKey(std::string_view key) const {
  return asBool(objectForKey(key), false);
}

// Null is passed on before locking, because removeObject takes the same non-recursive mutex. True
// means the value was accepted; a failed write shows only in dirty_ and through synchronize().
bool UserDefaults::setObject(std::string_view key, const Value& value) {
  if (value.is_null()) {
    removeObject(key);
    return true;
  }
  if (!plist_store::keepable(key, value, kUserDefaultsLogTag)) return false;
  std::lock_guard lock(mutex_);
  (*stored_)[std::string(key)] = value;
  writeLocked();
  return true;
}

bool UserDefaults::setString(std::string_view key, std::string_view value) {
  return setObject(key, Value(std::string(value)));
}

bool UserDefaults::setInteger(std::string_view key, std::int64_t value) {
  return setObject(key, Value(value));
}

bool UserDefaults::setDouble(std::string_view key, double value) {
  return setObject(key, Value(value));
}

bool UserDefaults::setBool(std::string_view key, bool value) {
  return setObject(key, Value(value));
}

// Removing an absent key writes nothing. A registered default for the key answers again
// afterwards.
void UserDefaults::removeObject(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (stored_->erase(std::string(key)) > 0) writeLocked();
}

void UserDefaults::registerDefaults(const Value& dictionary) {
  if (!dictionary.is_object()) return;
  std::lock_guard lock(mutex_);
  for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
    (*defaults_)[it.key()] = it.value();
  }
}

Value UserDefaults::dictionaryRepresentation() const {
  std::lock_guard lock(mutex_);
  Value all = *defaults_;
  // Stored values go on top: defaults {a:1, b:2} with stored {b:3} give {a:1, b:3}.
  for (auto it = stored_->begin(); it != stored_->end(); ++it) all[it.key()] = it.value();
  return all;
}

bool UserDefaults::synchronize() {
  std::lock_guard lock(mutex_);
  return dirty_ ? writeLocked() : true;
}

// The caller must hold mutex_. Each write covers the full store, so one success also saves changes
// whose earlier writes failed.
bool UserDefaults::writeLocked() {
  if (held_) {
    dirty_ = true;
    ORIN_LOG(Warning, kUserDefaultsLogTag, "not writing over " + path_);
    return false;
  }
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(path_).parent_path();
  // An error here is not thrown or checked; the result of writeFile decides.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  dirty_ = !plist::writeFile(path_, *stored_);
  if (dirty_) ORIN_LOG(Warning, kUserDefaultsLogTag, "could not write " + path_);
  return !dirty_;
}

}  // namespace platform
