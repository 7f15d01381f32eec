/*
 * Looks up single fields of records and assembles request parameters, both coping with absent
 * values.
 */
#include "travel/flights/flight_record.h"

const platform::Value& flightField(const platform::Value& record, std::string_view key) {
  // Static, so the reference returned for a missing key outlives the call.
  static const platform::Value kMissing;
  const platform::Value* value = platform::member(record, key);
  return value ? *value : kMissing;
}

platform::Value flightRequestParameters(
    std::initializer_list<std::pair<const char*, std::optional<std::string>>> pairs) {
  platform::Value parameters = platform::Value::object();
  for (const auto& [key, value] : pairs) {
    if (!value) break;
    parameters[key] = *value;
  }
  return parameters;
}
