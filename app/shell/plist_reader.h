// Reads the property-list resources of the application (menu files, the
// reader types ...) by base name, afresh on every call.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/value_fwd.h"

class PlistReader {
 public:
  PlistReader() = delete;

  // The dictionary of "<name>.plist" among the resources; nothing when the
  // file is missing, malformed or not a dictionary.
  static std::optional<platform::Value> getDictionary(const std::string& name);
  // The value under `key` of that dictionary; nothing when either is missing.
  static std::optional<platform::Value> getDictionary(const std::string& name,
                                                      const std::string& key);
};
