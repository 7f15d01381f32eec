#include "platform/foundation/plist_store.h"

#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/value.h"

namespace platform::plist_store {

namespace {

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

}  // namespace

Value load(const std::string& path, std::string_view logTag, std::string_view what, bool& held) {
  if (!fileExists(path)) return Value::object();
  const std::string name(what);
  std::vector<plist::UnreadableEntry> unreadable;
  auto result = plist::readEntries(path, unreadable);
  if (auto* error = std::get_if<plist::Error>(&result)) {
    if (auto aside = setAside(path, false)) {
      ORIN_LOG(Warning, logTag,
               "unreadable " + name + " moved aside to " + *aside + ": " + error->message);
    } else {
      held = true;
      ORIN_LOG(Error, logTag,
               "unreadable " + name + " could not be moved aside; " + path +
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
      ORIN_LOG(Warning, logTag,
               "left out unreadable " + name + ", the file as it was is kept as " + *aside + ": " +
                   reasons);
    } else {
      held = true;
      ORIN_LOG(Error, logTag,
               "unreadable " + name + " could not be copied aside; " + path +
                   " is left as it is and not written: " + reasons);
    }
  }
  return std::move(std::get<Value>(result));
}

bool keepable(std::string_view key, const Value& value, std::string_view logTag) {
  if (!nestsDeeperThan(value, kMaxValueDepth)) return true;
  ORIN_LOG(Warning, logTag,
           "refused \"" + std::string(key) + "\": nested deeper than " +
               std::to_string(kMaxValueDepth) + " levels, it could not be read back");
  return false;
}

}  // namespace platform::plist_store
