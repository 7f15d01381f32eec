#include "platform/foundation/user_defaults.h"

#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/value.h"

namespace platform {

namespace {

constexpr const char* kUserDefaultsLogTag = "UserDefaults";

std::string standardPath() {
  std::string identifier;
  if (auto bundle = Bundle::main()) identifier = bundle->bundleIdentifier();
  if (identifier.empty() || identifier.find('/') != std::string::npos) identifier = "orin";
  return pathJoin(pathJoin(libraryDirectory(), "Preferences"), identifier + ".plist");
}

// Files put aside are never overwritten: at most this many can pile up
// beside the store before it stops writing over its file.
constexpr int kMaxAsideFiles = 100;

// The first free name for a file put aside: "<path>.unreadable", then
// "<path>.unreadable-2" and so on.
std::optional<std::string> asidePath(const std::string& path) {
  for (int n = 1; n <= kMaxAsideFiles; ++n) {
    std::string candidate = path + ".unreadable" + (n == 1 ? "" : "-" + std::to_string(n));
    std::error_code ec;
    if (std::filesystem::symlink_status(candidate, ec).type() ==
        std::filesystem::file_type::not_found)
      return candidate;
  }
  return std::nullopt;
}

// Moves the file aside, or copies it when `copy`; where it went, or
// nothing when it could not be put aside.
std::optional<std::string> setAside(const std::string& path, bool copy) {
  auto aside = asidePath(path);
  if (!aside) return std::nullopt;
  std::error_code ec;
  if (copy) {
    std::filesystem::copy_file(path, *aside, ec);
  } else {
    std::filesystem::rename(path, *aside, ec);
  }
  if (ec) return std::nullopt;
  return aside;
}

// What the file at `path` holds, as far as it can be read. A damaged file
// must not keep the app from starting, nor be lost: what cannot be read is
// put aside first. `held` is set when that fails; the file must then not
// be written over.
Value load(const std::string& path, bool& held) {
  if (!fileExists(path)) return Value::object();
  std::vector<plist::UnreadableEntry> unreadable;
  auto result = plist::readEntries(path, unreadable);
  if (auto* error = std::get_if<plist::Error>(&result)) {
    if (auto aside = setAside(path, false)) {
      ORIN_LOG(Warning, kUserDefaultsLogTag,
               "unreadable defaults moved aside to " + *aside + ": " + error->message);
    } else {
      held = true;
      ORIN_LOG(Error, kUserDefaultsLogTag,
               "unreadable defaults could not be moved aside; " + path +
                   " is left as it is and not written: " + error->message);
    }
    return Value::object();
  }
  if (!unreadable.empty()) {
    std::string reasons;
    for (const auto& entry : unreadable) {
      reasons += (reasons.empty() ? "" : "; ") + ("\"" + entry.key + "\" (" + entry.reason + ")");
    }
    if (auto aside = setAside(path, true)) {
      ORIN_LOG(
          Warning, kUserDefaultsLogTag,
          "left out unreadable defaults, the file as it was is kept as " + *aside + ": " + reasons);
    } else {
      held = true;
      ORIN_LOG(Error, kUserDefaultsLogTag,
               "unreadable defaults could not be copied aside; " + path +
                   " is left as it is and not written: " + reasons);
    }
  }
  return std::move(std::get<Value>(result));
}

}  // namespace

std::shared_ptr<UserDefaults> UserDefaults::standard() {
  static Singleton<UserDefaults> instance;
  return instance.get([] { return std::make_shared<UserDefaults>(standardPath()); });
}

UserDefaults::UserDefaults(std::string path)
    : path_(std::move(path)),
      stored_(std::make_unique<Value>(Value::object())),
      defaults_(std::make_unique<Value>(Value::object())) {
  *stored_ = load(path_, held_);
}

UserDefaults::~UserDefaults() {
  std::lock_guard lock(mutex_);
  if (dirty_) writeLocked();
}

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

bool UserDefaults::setObject(std::string_view key, const Value& value) {
  if (value.is_null()) {
    removeObject(key);
    return true;
  }
  if (nestsDeeperThan(value, kMaxValueDepth)) {
    ORIN_LOG(Warning, kUserDefaultsLogTag,
             "refused \"" + std::string(key) + "\": nested deeper than " +
                 std::to_string(kMaxValueDepth) + " levels, it could not be read back");
    return false;
  }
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
  for (auto it = stored_->begin(); it != stored_->end(); ++it) all[it.key()] = it.value();
  return all;
}

bool UserDefaults::synchronize() {
  std::lock_guard lock(mutex_);
  return dirty_ ? writeLocked() : true;
}

bool UserDefaults::writeLocked() {
  if (held_) {
    dirty_ = true;
    ORIN_LOG(Warning, kUserDefaultsLogTag, "not writing over " + path_);
    return false;
  }
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(path_).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  dirty_ = !plist::writeFile(path_, *stored_);
  if (dirty_) ORIN_LOG(Warning, kUserDefaultsLogTag, "could not write " + path_);
  return !dirty_;
}

}  // namespace platform
