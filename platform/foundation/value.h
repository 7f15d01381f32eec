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

// The deepest nesting of arrays and dictionaries a value may have: a
// scalar is 0 deep, [] and {} are 1 deep, [[1]] is 2 deep. The JSON and
// property-list readers refuse deeper documents, and the user-defaults
// store refuses to keep a deeper value, so that whatever it keeps reads
// back.
inline constexpr int kMaxValueDepth = 200;

// Whether `v` nests deeper than `limit`; it looks no further down than that.
bool nestsDeeperThan(const Value& v, int limit = kMaxValueDepth);

// Parses JSON text; nothing on malformed input or input nested deeper than
// kMaxValueDepth. An escaped UTF-16 surrogate without its other half
// ("\ud800" alone, as pages send for broken text) reads as U+FFFD.
std::optional<Value> parseJson(std::string_view text);

}  // namespace platform
