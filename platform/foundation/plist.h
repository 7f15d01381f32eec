// XML property lists over libxml2, read into and written from values.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "platform/foundation/value_fwd.h"

namespace platform::plist {

struct Error {
  std::string message;
};

// dict, array, string, integer, real, true, false, date and data. A
// malformed document gives an Error describing where it failed.
std::variant<Value, Error> parse(std::string_view xml);
std::variant<Value, Error> readFile(const std::string& path);

// The XML document, with declaration and DOCTYPE. Null members of
// dictionaries and arrays are left out (property lists have no null).
std::string serialize(const Value& value);
bool writeFile(const std::string& path, const Value& value);  // atomic

}  // namespace platform::plist
