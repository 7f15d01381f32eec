/*
 * Joins texts into one string, giving up at the first value that would break the split.
 */
#include "server/models/wire_fields.h"

std::optional<std::string> joinWireFields(const std::vector<std::string>& values,
                                          std::string_view separator, std::string_view reserved) {
  std::string joined;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string& value = values[i];
    if (!separator.empty() && value.find(separator) != std::string::npos) return std::nullopt;
    if (!reserved.empty() && value.find_first_of(reserved) != std::string::npos) return std::nullopt;
    // An empty value keeps its place: "a", "", "b" joined with "|" give "a||b".
    if (i > 0) joined += separator;
    joined += value;
  }
  return joined;
}
