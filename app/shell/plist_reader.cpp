/*
 * Reads a property list from the main bundle, whole or one member of it. A missing resource, a
 * failed read, a root that is no dictionary and an absent key all give nullopt alike.
 */
#include "app/shell/plist_reader.h"

#include <variant>

#include "platform/foundation/bundle.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/value.h"

using platform::Value;

std::optional<Value> PlistReader::getDictionary(const std::string& name) {
  auto path = platform::Bundle::main()->pathForResource(name, "plist");
  if (!path) return std::nullopt;
  auto read = platform::plist::readFile(*path);
  auto* dictionary = std::get_if<Value>(&read);
  if (!dictionary || !dictionary->is_object()) return std::nullopt;
  return std::move(*dictionary);
}

std::optional<Value> PlistReader::getDictionary(const std::string& name, const std::string& key) {
  auto dictionary = getDictionary(name);
  if (!dictionary) return std::nullopt;
  const Value* value = platform::member(*dictionary, key);
  if (!value) return std::nullopt;
  // Copied, because the pointer leads into the local dictionary.
  return *value;
}
