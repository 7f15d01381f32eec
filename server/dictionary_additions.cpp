/*
 * Builds dictionaries from argument lists, reads typed values out of them and prints them as a
 * query string. The getters share one lookup that treats an absent member and the null marker
 * alike, then convert by the kind of value found. Nothing here reports an error: what cannot be
 * used is skipped or answered with the caller's default.
 */
#include "server/dictionary_additions.h"

#include <climits>
#include <cmath>

#include "platform/foundation/date_format.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"

namespace {

// The member under the key when it is there and not the null marker.
const platform::Value* present(const platform::Value& dictionary, std::string_view key) {
  const platform::Value* value = platform::member(dictionary, key);
  if (!value || value->is_null()) return nullptr;
  return value;
}

// The date forms of getTimeValueForKey, as patterns for the POSIX locale.
constexpr std::string_view kDatePatterns[] = {
    "EEE MMM dd HH:mm:ss Z yyyy",
    "EEE, dd MMM yyyy HH:mm:ss Z",
};

}  // namespace

// The value comes before its key, so first = 1 with rest = "a", 2, "b" gives {"a": 1, "b": 2}.
platform::Value dictionaryWithVaParam(const platform::Value& first, const ArgumentList& rest) {
  if (first.is_object()) return first;

  platform::Value dictionary = platform::Value::object();
  platform::Value pending = first;
  std::size_t position = 0;
  for (const std::optional<platform::Value>& entry : rest) {
    if (!entry) break;
    // Even positions hold keys because the first value arrives outside the list.
    if (position % 2 == 0) {
      // A key that is not text stores nothing, but the position still advances, so later pairs
      // stay in step.
      if (entry->is_string()) dictionary[entry->get<std::string>()] = pending;
    } else {
      pending = *entry;
    }
    ++position;
  }
  return dictionary;
}

// Does no conversion: a member of any kind is returned as it is, not only text.
platform::Value getStringValueForKey(const platform::Value& dictionary, std::string_view key,
                                     const platform::Value& defaultValue) {
  const platform::Value* value = present(dictionary, key);
  return value ? *value : defaultValue;
}

bool getBoolValueForKey(const platform::Value& dictionary, std::string_view key, bool defaultValue) {
  const platform::Value* value = present(dictionary, key);
  if (!value) return defaultValue;
  // Once a text is present its reading is final; the default is not used even if the text holds no
  // boolean word.
  if (value->is_string()) return platform::text::boolValue(value->get<std::string>());
  if (value->is_boolean() || value->is_number()) return platform::asBool(*value, defaultValue);
  return defaultValue;
}

int getIntValueForKey(const platform::Value& dictionary, std::string_view key, int defaultValue) {
  const platform::Value* value = present(dictionary, key);
  if (!value) return defaultValue;
  if (value->is_string()) return platform::text::intValue(value->get<std::string>());
  if (!value->is_boolean() && !value->is_number()) return defaultValue;
  const std::int64_t n = platform::asInt64(*value, defaultValue);
  // Values outside the int range are clamped, so 3000000000 reads as 2147483647 instead of
  // wrapping in the cast.
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

std::int64_t getLongLongValueValueForKey(const platform::Value& dictionary, std::string_view key,
                                         std::int64_t defaultValue) {
  const platform::Value* value = present(dictionary, key);
  if (!value) return defaultValue;
  if (value->is_string()) return platform::text::longLongValue(value->get<std::string>());
  if (!value->is_boolean() && !value->is_number()) return defaultValue;
  return platform::asInt64(*value, defaultValue);
}

std::int64_t getTimeValueForKey(const platform::Value& dictionary, std::string_view key,
                                std::int64_t defaultValue) {
  const platform::Value* value = present(dictionary, key);
  if (!value) return defaultValue;
  if (value->is_number()) return platform::asInt64(*value, defaultValue);
  if (!value->is_string()) return defaultValue;
  const std::string text = value->get<std::string>();
  for (std::string_view pattern : kDatePatterns) {
    // The first pattern that fits wins. The offset in the text decides the instant, so 14:30:00
    // +0800 counts as 06:30:00 UTC.
    if (const auto instant = platform::parseDate(text, pattern, "UTC")) {
      // Floor rounds to the earlier second before 1970 too: -0.5 becomes -1, where a plain cast
      // would give 0.
      return static_cast<std::int64_t>(std::floor(*instant));
    }
  }
  return defaultValue;
}

std::string getURL(const platform::Value& dictionary, std::string_view baseUrl) {
  std::string url(baseUrl);
  // Added before the kind is checked, so an empty or non-dictionary value still returns the
  // address with its separator. With {"a": 1, "b": "x"}, "list" becomes "list?a=1&b=x".
  url += platform::text::contains(baseUrl, "?") ? '&' : '?';
  if (!dictionary.is_object()) return url;
  bool firstPair = true;
  for (const auto& [name, value] : dictionary.items()) {
    if (!firstPair) url += '&';
    firstPair = false;
    url += name;
    url += '=';
    url += platform::textOf(value);
  }
  return url;
}

