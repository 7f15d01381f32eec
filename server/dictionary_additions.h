// Dictionary helpers: a parameter dictionary from an argument list, reads
// with defaults, and a dictionary appended to an address as a query.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value_fwd.h"


// An argument list: value, key, value, key ... ended by the first missing
// entry (or the end of the vector). A null value is the null marker, a
// value like any other.
using ArgumentList = std::vector<std::optional<platform::Value>>;

// `first` unchanged when it is a dictionary. Otherwise a dictionary of the
// pairs (first, rest[0]), (rest[1], rest[2]) ...: each key entry stores the
// pending value. A trailing value without a key is dropped, a key given
// twice keeps its last value, and a pair whose key is not text is skipped.
platform::Value dictionaryWithVaParam(const platform::Value& first, const ArgumentList& rest);

// The value under the key unless it is absent or the null marker; then the
// default.
platform::Value getStringValueForKey(const platform::Value& dictionary, std::string_view key,
                                     const platform::Value& defaultValue);
// The value under the key converted (texts read by their leading number or
// boolean word), or the default when it is absent, the null marker or of no
// convertible kind.
bool getBoolValueForKey(const platform::Value& dictionary, std::string_view key, bool defaultValue);
int getIntValueForKey(const platform::Value& dictionary, std::string_view key, int defaultValue);
std::int64_t getLongLongValueValueForKey(const platform::Value& dictionary, std::string_view key,
                                         std::int64_t defaultValue);
// A date text in the form "Tue Mar 05 14:30:00 +0800 2024" or
// "Tue, 05 Mar 2024 14:30:00 +0800" as seconds since 1970 (a number is
// taken as such seconds); the default for anything else.
std::int64_t getTimeValueForKey(const platform::Value& dictionary, std::string_view key,
                                std::int64_t defaultValue);

// The address with "?" (or "&" when it already has a "?") and the members
// as "key=value" joined by "&", values as their printed text, unescaped.
std::string getURL(const platform::Value& dictionary, std::string_view baseUrl);

