// XML property lists over libxml2, read into and written from values.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/foundation/value_fwd.h"

namespace platform::plist {

struct Error {
  std::string message;
};

// dict, array, string, integer, real, true, false, date and data, nested
// at most kMaxValueDepth deep. A malformed document gives an Error
// describing where it failed.
std::variant<Value, Error> parse(std::string_view xml);
std::variant<Value, Error> readFile(const std::string& path);

// A dictionary document read entry by entry, so that one entry that cannot
// be read costs only itself: the dictionary of the entries that read (each
// value nested at most kMaxValueDepth deep), the others added to
// `unreadable` with the reason. An Error when the document cannot be read
// or does not hold a dictionary.
struct UnreadableEntry {
  std::string key;  // empty when not even the key could be read
  std::string reason;
};
std::variant<Value, Error> parseEntries(std::string_view xml,
                                        std::vector<UnreadableEntry>& unreadable);
std::variant<Value, Error> readEntries(const std::string& path,
                                       std::vector<UnreadableEntry>& unreadable);

// The XML document, with declaration and DOCTYPE. Null members of
// dictionaries and arrays are left out (property lists have no null).
std::string serialize(const Value& value);
bool writeFile(const std::string& path, const Value& value);  // atomic

}  // namespace platform::plist
