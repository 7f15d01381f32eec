/*
 * Checks reading from loosely typed dictionaries and the helpers around it: building one from a
 * flat argument list, fetching values with a fallback, converting them to bool, integer or time,
 * and appending them to a URL. Where a conversion is expected, the default passed in differs from
 * the right answer, so a fallback cannot pass for a successful conversion.
 */
#include "server/dictionary_additions.h"

#include <gtest/gtest.h>

#include "platform/foundation/value.h"

namespace {

using platform::Value;

TEST(DictionaryAdditionsTest, ArgumentListReadInPairs) {
  struct Case {
    const char* name;
    Value first;
    ArgumentList rest;
    Value expected;
  };
  // The first value stands apart, so the rest begins with a key: "red" goes with "colour", then
  // "small" with "size". std::nullopt ends the reading, whereas nullptr is a null value and is
  // stored. When a key is not text, its value is dropped with it and reading goes on at the next
  // pair, so 7 loses "x" and "b" still gets "y".
  const Case cases[] = {
      {"two pairs", "red", {"colour", "small", "size", std::nullopt},
       {{"colour", "red"}, {"size", "small"}}},
      {"trailing value without key", "red", {"colour", "small", std::nullopt}, {{"colour", "red"}}},
      {"end of the list ends it too", "red", {"colour", "small", "size"},
       {{"colour", "red"}, {"size", "small"}}},
      {"stops at the first missing entry", "red",
       {"colour", std::nullopt, "ignored", "size"}, {{"colour", "red"}}},
      {"key twice keeps the last value", "1", {"k", "2", "k", std::nullopt}, {{"k", "2"}}},
      {"null marker is a value", nullptr, {"a", 5, "b"}, {{"a", nullptr}, {"b", 5}}},
      {"key that is not text skipped", "x", {7, "y", "b"}, {{"b", "y"}}},
      {"empty list", "red", {}, Value::object()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dictionaryWithVaParam(c.first, c.rest), c.expected) << c.name;
  }
}

TEST(DictionaryAdditionsTest, DictionaryGivenFirstIsReturnedUnchanged) {
  // A dictionary as first argument bypasses the pairing. Treated as an ordinary value, it would
  // have been stored under the key "ignored".
  const Value params = {{"application", "Login"}, {"phone", "13800138000"}};
  EXPECT_EQ(dictionaryWithVaParam(params, {"ignored", "k", std::nullopt}), params);
}

TEST(DictionaryAdditionsTest, StringValueForKey) {
  // Null counts as missing and gives the default, but an empty string is a value in its own right.
  // The number comes back as the number 3, not as text.
  const Value dict = {{"name", "Li"}, {"empty", ""}, {"none", nullptr}, {"count", 3}};
  EXPECT_EQ(getStringValueForKey(dict, "name", "default"), "Li");
  EXPECT_EQ(getStringValueForKey(dict, "empty", "default"), "");
  EXPECT_EQ(getStringValueForKey(dict, "none", "default"), "default");
  EXPECT_EQ(getStringValueForKey(dict, "absent", "default"), "default");
  EXPECT_EQ(getStringValueForKey(dict, "count", "default"), 3);
  EXPECT_EQ(getStringValueForKey(Value::array(), "name", "default"), "default");
}

TEST(DictionaryAdditionsTest, TypedValuesForKey) {
  const Value dict = {{"yes", "YES"},    {"no", "no"},          {"one", 1},
                      {"flag", true},    {"number", " 42abc"},  {"big", "99999999999"},
                      {"real", 7.9},     {"none", nullptr},     {"list", Value::array({1})},
                      {"long", 5000000000LL}};
  EXPECT_TRUE(getBoolValueForKey(dict, "yes", false));
  EXPECT_FALSE(getBoolValueForKey(dict, "no", true));
  EXPECT_TRUE(getBoolValueForKey(dict, "one", false));
  EXPECT_TRUE(getBoolValueForKey(dict, "flag", false));
  // Null and lists have no truth value here. The default is true so that falling back can be told
  // from a conversion to false.
  EXPECT_TRUE(getBoolValueForKey(dict, "none", true));
  EXPECT_TRUE(getBoolValueForKey(dict, "list", true));

  // Text is read as a leading number: blanks are skipped and reading stops at the first letter.
  // Values too large for 32 bits stop at 2147483647 instead of wrapping, from text and from
  // numbers alike, and 7.9 loses its fraction.
  EXPECT_EQ(getIntValueForKey(dict, "number", -1), 42);
  EXPECT_EQ(getIntValueForKey(dict, "big", -1), 2147483647);
  EXPECT_EQ(getIntValueForKey(dict, "long", -1), 2147483647);
  EXPECT_EQ(getIntValueForKey(dict, "real", -1), 7);
  EXPECT_EQ(getIntValueForKey(dict, "absent", -1), -1);
  EXPECT_EQ(getIntValueForKey(dict, "none", -1), -1);
  // The same two entries come back whole through the 64-bit reader.
  EXPECT_EQ(getLongLongValueValueForKey(dict, "big", -1), 99999999999LL);
  EXPECT_EQ(getLongLongValueValueForKey(dict, "long", -1), 5000000000LL);
  EXPECT_EQ(getLongLongValueValueForKey(dict, "list", -1), -1);
}

TEST(DictionaryAdditionsTest, TimeValueForKey) {
  // 2024-03-05 06:30:00 UTC.
  const std::int64_t instant = 1709620200;
  // 14:30 at +0800 is 06:30 UTC, so both text layouts name one instant, provided the offset is
  // applied. A bare date fits neither layout and gives the default.
  const Value dict = {{"created", "Tue Mar 05 14:30:00 +0800 2024"},
                      {"posted", "Tue, 05 Mar 2024 06:30:00 +0000"},
                      {"seconds", instant},
                      {"other", "2024-03-05"},
                      {"none", nullptr}};
  EXPECT_EQ(getTimeValueForKey(dict, "created", -1), instant);
  EXPECT_EQ(getTimeValueForKey(dict, "posted", -1), instant);
  EXPECT_EQ(getTimeValueForKey(dict, "seconds", -1), instant);
  EXPECT_EQ(getTimeValueForKey(dict, "other", -1), -1);
  EXPECT_EQ(getTimeValueForKey(dict, "none", -1), -1);
  EXPECT_EQ(getTimeValueForKey(dict, "absent", -1), -1);
}

TEST(DictionaryAdditionsTest, GetUrlAppendsTheQuery) {
  const Value dict = {{"a", "1"}, {"b", 2}, {"c", "x y"}};
  // Values are appended without escaping, so the space in "x y" stays. A URL that already has a
  // query is continued with & instead of a second question mark.
  EXPECT_EQ(getURL(dict, "http://host/path"), "http://host/path?a=1&b=2&c=x y");
  EXPECT_EQ(getURL(dict, "http://host/path?z=0"), "http://host/path?z=0&a=1&b=2&c=x y");
  // The question mark is added even when no pair follows it.
  EXPECT_EQ(getURL(Value::object(), "http://host/path"), "http://host/path?");
}

}  // namespace
