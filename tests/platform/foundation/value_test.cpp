/*
 * Checks the dynamic value type and the helpers around it: dates and data as binary values, a text
 * form for each kind, reads that convert and fall back, and JSON parsing. The asX functions read a
 * value itself, while the xOf functions first find a member in a dictionary and take a fallback
 * for one that is missing or null. Parsing returns an optional, so malformed or overly deep text
 * comes back as nothing. The depth limit is the one the defaults store applies.
 */
#include "platform/foundation/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace platform {
namespace {

// The eight bytes go from least to most significant, so 1.0 ends in F0 3F. The subtype marks them
// as a date; the bytes alone could be any data.
TEST(ValueTest, DateKeepsItsInstantAsLittleEndianDouble) {
  Value date = makeDate(1.0);
  ASSERT_TRUE(date.is_binary());
  EXPECT_TRUE(isDate(date));
  EXPECT_FALSE(isData(date));
  // 1.0 is 0x3FF0000000000000.
  const std::vector<std::uint8_t> expected = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
  EXPECT_EQ(std::vector<std::uint8_t>(date.get_binary()), expected);
  EXPECT_EQ(date.get_binary().subtype(), kDateSubtype);

  // Compared exactly, not nearly: the bits must survive, including for instants before the epoch
  // and for fractions of a second.
  for (double instant : {0.0, 1714960800.0, -86400.5, 1714960800.125}) {
    auto back = dateOf(makeDate(instant));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, instant);
  }
}

TEST(ValueTest, DataIsBinaryThatIsNotADate) {
  Value data = makeData({1, 2, 3});
  EXPECT_TRUE(isData(data));
  EXPECT_FALSE(isDate(data));
  EXPECT_FALSE(dateOf(data).has_value());
  // Eight bytes without the date subtype are data too.
  EXPECT_TRUE(isData(makeData({1, 2, 3, 4, 5, 6, 7, 8})));
  EXPECT_FALSE(isData(Value("text")));
  EXPECT_FALSE(isDate(Value(1714960800.0)));
}

// Strings come out bare and containers as JSON. Reals take the shortest digits that read back to
// the same number, so 0.1 stays "0.1" and 3.0 is "3". Data is in hexadecimal, in groups of four
// bytes, and a date is written in UTC.
TEST(ValueTest, TextOfEveryKind) {
  struct Case {
    Value value;
    std::string text;
  };
  const Case cases[] = {
      {Value("abc"), "abc"},
      {Value("中文 text"), "中文 text"},
      {Value(""), ""},
      {Value(42), "42"},
      {Value(-7), "-7"},
      {Value(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {Value(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Value(12.5), "12.5"},
      {Value(0.1), "0.1"},
      {Value(-0.25), "-0.25"},
      {Value(3.0), "3"},
      {Value(1000000.0), "1000000"},
      {Value(1e20), "1e+20"},
      {Value(1.0 / 3.0), "0.3333333333333333"},
      {Value(true), "1"},
      {Value(false), "0"},
      {Value(), "(null)"},
      {Value::parse(R"({"a":1,"b":[true,"x"]})"), R"({"a":1,"b":[true,"x"]})"},
      {Value::array(), "[]"},
      {makeDate(1714960800.0), "2024-05-06 02:00:00 +0000"},
      {makeData({0xDE, 0xAD, 0xBE, 0xEF, 0x01}), "<deadbeef 01>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textOf(c.value), c.text) << c.value.dump();
  }
}

TEST(ValueTest, MemberAndHas) {
  Value dict = {{"a", 1}, {"n", nullptr}};
  ASSERT_NE(member(dict, "a"), nullptr);
  EXPECT_EQ(*member(dict, "a"), 1);
  // A member holding null is present to has(), although the typed reads treat it like a missing
  // one.
  EXPECT_TRUE(has(dict, "n"));
  EXPECT_FALSE(has(dict, "b"));
  EXPECT_EQ(member(Value::array({1}), "a"), nullptr);
  EXPECT_EQ(member(Value("a"), "a"), nullptr);
  EXPECT_EQ(member(Value(), "a"), nullptr);
}

TEST(ValueTest, TypedReadsOfMembers) {
  Value dict = {
      {"text", "hi"},    {"leading", "12abc"}, {"spaced", "  -34.5kg"},
      {"yes", "YES"},    {"no", "NO"},         {"int", 5},
      {"real", 2.9},     {"negReal", -2.9},    {"true", true},
      {"false", false},  {"null", nullptr},    {"huge", "99999999999999999999"},
      {"bigReal", 1e30}, {"list", {1, 2}},     {"uhuge", std::numeric_limits<std::uint64_t>::max()},
  };

  EXPECT_EQ(stringOf(dict, "text"), "hi");
  EXPECT_EQ(stringOf(dict, "int"), "5");
  EXPECT_EQ(stringOf(dict, "real"), "2.9");
  EXPECT_EQ(stringOf(dict, "true"), "1");
  EXPECT_EQ(stringOf(dict, "list"), "[1,2]");
  EXPECT_EQ(stringOf(dict, "missing", "fb"), "fb");
  EXPECT_EQ(stringOf(dict, "null", "fb"), "fb");
  EXPECT_EQ(optionalStringOf(dict, "int"), std::optional<std::string>("5"));
  EXPECT_EQ(optionalStringOf(dict, "null"), std::nullopt);
  EXPECT_EQ(optionalStringOf(dict, "missing"), std::nullopt);

  // Text gives its leading number and reals are cut toward zero, so -2.9 is -2. Out of range the
  // result sticks to the limit.
  EXPECT_EQ(int64Of(dict, "leading"), 12);
  EXPECT_EQ(int64Of(dict, "spaced"), -34);
  EXPECT_EQ(int64Of(dict, "int"), 5);
  EXPECT_EQ(int64Of(dict, "real"), 2);
  EXPECT_EQ(int64Of(dict, "negReal"), -2);
  EXPECT_EQ(int64Of(dict, "true"), 1);
  // Text without a number gives 0, not the fallback, which is kept for a member that is missing,
  // null or, as with "list" below, of a kind that has no number.
  EXPECT_EQ(int64Of(dict, "text"), 0);
  EXPECT_EQ(int64Of(dict, "huge"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(int64Of(dict, "bigReal"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(int64Of(dict, "uhuge"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(int64Of(dict, "missing", -1), -1);
  EXPECT_EQ(int64Of(dict, "null", -1), -1);
  EXPECT_EQ(int64Of(dict, "list", -1), -1);

  // The narrower read clamps again to 32 bits; simply cutting the largest 64-bit value down would
  // leave -1.
  EXPECT_EQ(intOf(dict, "leading"), 12);
  EXPECT_EQ(intOf(dict, "huge"), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(intOf(dict, "bigReal"), std::numeric_limits<int>::max());
  EXPECT_EQ(intOf(dict, "missing", 7), 7);

  EXPECT_DOUBLE_EQ(doubleOf(dict, "spaced"), -34.5);
  EXPECT_DOUBLE_EQ(doubleOf(dict, "int"), 5.0);
  EXPECT_DOUBLE_EQ(doubleOf(dict, "real"), 2.9);
  EXPECT_DOUBLE_EQ(doubleOf(dict, "text"), 0.0);
  EXPECT_DOUBLE_EQ(doubleOf(dict, "missing", 1.5), 1.5);

  EXPECT_TRUE(boolOf(dict, "yes"));
  // The fallback is true so that a false here can only come from the member itself.
  EXPECT_FALSE(boolOf(dict, "no", true));
  EXPECT_TRUE(boolOf(dict, "int"));
  EXPECT_TRUE(boolOf(dict, "true"));
  EXPECT_FALSE(boolOf(dict, "false", true));
  EXPECT_TRUE(boolOf(dict, "missing", true));
  EXPECT_TRUE(boolOf(dict, "null", true));
}

TEST(ValueTest, TypedReadsOfValues) {
  EXPECT_EQ(asString(Value(), "none"), "none");
  EXPECT_EQ(asString(Value(12.5)), "12.5");
  EXPECT_EQ(asInt64(Value("  42 apples")), 42);
  EXPECT_EQ(asInt64(Value(), 9), 9);
  EXPECT_DOUBLE_EQ(asDouble(Value("3.25")), 3.25);
  EXPECT_TRUE(asBool(Value("t")));
  EXPECT_FALSE(asBool(Value("0")));
  // A real is true when it is not zero, while the text "0.5" is false to text::boolValue().
  EXPECT_TRUE(asBool(Value(0.5)));
  EXPECT_FALSE(asBool(Value(0)));
  // NaN needs a case of its own: converting it to an integer is undefined in C++.
  EXPECT_EQ(asInt64(Value(std::nan(""))), 0);
}

TEST(ValueTest, ParseJsonKeepsOrderAndTypes) {
  auto v = parseJson(R"({"z":1,"a":"中","m":[1.5,true,null],"u":18446744073709551615})");
  ASSERT_TRUE(v.has_value());
  std::vector<std::string> keys;
  // Keys must come in the order of the text, not sorted: z comes before a.
  for (auto it = v->begin(); it != v->end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m", "u"}));
  EXPECT_EQ(stringOf(*v, "a"), "中");
  EXPECT_EQ((*v)["m"][0], 1.5);
  EXPECT_TRUE((*v)["m"][2].is_null());
  EXPECT_EQ((*v)["u"].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
}

// The whole text has to be one value, so a spare brace or trailing words fail as well. The 100000
// open brackets must give nothing without using up the stack.
TEST(ValueTest, ParseJsonGivesNothingOnMalformedText) {
  const std::string malformed[] = {
      "",
      "{",
      "[1,]",
      "{'a':1}",
      "nul",
      "{\"a\":1}}",
      "\"unterminated",
      "\"\xff\xfe\"",  // not UTF-8
      "[1] trailing",
      std::string(100000, '['),  // deeper than any real document
  };
  for (const auto& text : malformed) {
    EXPECT_FALSE(parseJson(text).has_value()) << text.substr(0, 40);
  }
  // Brackets inside strings are not nesting.
  EXPECT_TRUE(parseJson("\"" + std::string(1000, '[') + "\"").has_value());
}

// Arrays `depth` deep around `inner` ("[[[1]]]"), and dictionaries the same
// way ({"k":{"k":{"k":1}}}).
std::string jsonArrays(int depth, std::string_view inner = "1") {
  // An inner container adds its own level: jsonArrays(2, "{}") is "[[{}]]", three deep.
  return std::string(static_cast<std::size_t>(depth), '[') + std::string(inner) +
         std::string(static_cast<std::size_t>(depth), ']');
}
std::string jsonObjects(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "{\"k\":";
  return s + "1" + std::string(static_cast<std::size_t>(depth), '}');
}

TEST(ValueTest, JsonNestedToTheLimitReadsAndOneLevelMoreDoesNot) {
  // The unary plus turns each lambda into a plain function pointer; without it the three would
  // have different types and could not share a braced list.
  for (const auto& make :
       {+[](int d) { return jsonArrays(d); }, +[](int d) { return jsonObjects(d); },
        +[](int d) { return jsonArrays(d - 1, "{}"); }}) {
    auto atLimit = parseJson(make(kMaxValueDepth));
    ASSERT_TRUE(atLimit.has_value()) << make(3);
    EXPECT_FALSE(nestsDeeperThan(*atLimit));
    // Together with the line above, this pins the depth to exactly kMaxValueDepth.
    EXPECT_TRUE(nestsDeeperThan(*atLimit, kMaxValueDepth - 1));
    EXPECT_FALSE(parseJson(make(kMaxValueDepth + 1)).has_value()) << make(3);
  }
  // Scalars and empty containers.
  EXPECT_FALSE(nestsDeeperThan(Value("text"), 0));
  // An empty container already counts as one level, a scalar as none.
  EXPECT_TRUE(nestsDeeperThan(Value::array(), 0));
  EXPECT_FALSE(nestsDeeperThan(Value::object(), 1));
}

TEST(ValueTest, AnEscapedSurrogateWithoutItsOtherHalfReadsAsTheReplacementCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {R"("a\ud800b")", "a\uFFFDb"},                    // first half alone
      {R"("a\uDC00b")", "a\uFFFDb"},                    // second half alone
      {R"("\ud800\ud800\udc00")", "\uFFFD\U00010000"},  // a half, then a pair
      {R"("\ud83d\ude00")", "\U0001F600"},              // a pair stays
      {R"("\ud800\n")", "\uFFFD\n"},
      {R"("\\ud800")", "\\ud800"},                  // an escaped backslash, no escape
      {R"("\u0007\u001b\ufffe")", "\a\x1b\uFFFE"},  // other escapes as they are
  };
  for (const auto& [json, text] : cases) {
    auto v = parseJson(json);
    ASSERT_TRUE(v.has_value()) << json;
    EXPECT_EQ(*v, Value(text)) << json;
  }
  // The replacement applies to keys and nested strings alike.
  auto object = parseJson(R"({"\udfff":["\ud800"]})");
  ASSERT_TRUE(object.has_value());
  EXPECT_EQ(*object, (Value{{"\uFFFD", {"\uFFFD"}}}));
  // Only lone halves are replaced; a missing quote or too few digits still makes the text
  // malformed.
  EXPECT_FALSE(parseJson(R"("\ud800)").has_value()) << "still unterminated";
  EXPECT_FALSE(parseJson(R"("\ud8")").has_value()) << "still malformed";
}

}  // namespace
}  // namespace platform
