// The value type with its helpers: typed getters with defaults, the text of
// a value as the app prints it, and property-list dates and data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/value_fwd.h"

namespace platform {

using TimeInterval = double;  // seconds; instants count from 1970-01-01 UTC

// Binary subtype marking a binary value as a property-list date. The eight
// payload bytes hold the instant as a little-endian IEEE double.
inline constexpr std::uint8_t kDateSubtype = 0x44;

Value makeDate(TimeInterval instant);
bool isDate(const Value& v);
std::optional<TimeInterval> dateOf(const Value& v);

Value makeData(const std::vector<std::uint8_t>& bytes);
bool isData(const Value& v);  // binary and not a date

// The text a value prints as: text as it is, integers in decimal, reals in
// their shortest form ("12.5"), booleans "1" or "0", null "(null)",
// containers as compact JSON.
std::string textOf(const Value& v);

// Member of a dictionary, or nullptr when `v` is not a dictionary or lacks it.
const Value* member(const Value& v, std::string_view key);
bool has(const Value& v, std::string_view key);

// Typed reads of a dictionary member. Text members are read with the
// leading-number rules of platform::text; numbers print as textOf.
std::string stringOf(const Value& v, std::string_view key, std::string_view fallback = "");
std::optional<std::string> optionalStringOf(const Value& v, std::string_view key);
std::int64_t int64Of(const Value& v, std::string_view key, std::int64_t fallback = 0);
int intOf(const Value& v, std::string_view key, int fallback = 0);
double doubleOf(const Value& v, std::string_view key, double fallback = 0);
bool boolOf(const Value& v, std::string_view key, bool fallback = false);

// The same reads of a value itself.
std::string asString(const Value& v, std::string_view fallback = "");
std::int64_t asInt64(const Value& v, std::int64_t fallback = 0);
double asDouble(const Value& v, double fallback = 0);
bool asBool(const Value& v, bool fallback = false);

// Parses JSON text; nothing on malformed input.
std::optional<Value> parseJson(std::string_view text);

}  // namespace platform
