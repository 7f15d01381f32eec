/*
 * Checks the text helpers for blank tests, GUIDs, query strings, version order and hexadecimal
 * text. Most tests are tables of an input and its exact result, with the edge cases beside the
 * plain ones. The query tests work in both directions, from a text to a dictionary and from a
 * dictionary to the end of a URL, and the two do not mirror each other in every detail.
 */
#include "app/widgets/ns_string_additions.h"

#include <gtest/gtest.h>

#include "app/widgets/ns_string_valide.h"
#include "platform/foundation/encoding.h"
#include "platform/foundation/regex.h"
#include "platform/foundation/value.h"

namespace {

TEST(NSStringAdditionsTest, OnlyHorizontalWhiteSpaceIsBlank) {
  struct Case {
    const char* text;
    bool expected;
  } cases[] = {
      {"", true},    {" ", true},      {"\t \t", true}, {"\u3000\u00A0", true},
      {"\n", false}, {" \r\n", false}, {"a", false},    {"  x ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isEmptyOrWhitespace(c.text), c.expected) << c.text;
}

// The two helpers differ on line breaks alone here, so swapping one for the other changes which
// inputs count as filled in.
TEST(NSStringAdditionsTest, LineBreaksAreContentHereButEmptyForIsEmpty) {
  EXPECT_FALSE(isEmptyOrWhitespace("\n\n"));
  EXPECT_TRUE(isEmpty("\n\n"));
}

TEST(NSStringAdditionsTest, WhiteSpaceAndLineBreaksOnly) {
  struct Case {
    const char* text;
    bool expected;
  } cases[] = {
      {"", true},      {" \t", true},     {"\n\r\n", true}, {"\u3000\u2028\f\v", true},
      {"\u0085", true}, {" x\n", false}, {"\u200B", false},  // a zero-width space is no space
  };
  for (const auto& c : cases) EXPECT_EQ(isWhitespaceAndNewlines(c.text), c.expected) << c.text;
}

// The fixed 4 opening the third group is the UUID version, and 8, 9, A or B opening the fourth is
// the variant.
TEST(NSStringAdditionsTest, GuidsAreFreshUpperCaseVersionFourUuids) {
  const std::string a = generateGuid(), b = generateGuid();
  for (const auto& guid : {a, b}) {
    EXPECT_TRUE(platform::regexMatches(
        "[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}", guid))
        << guid;
  }
  EXPECT_NE(a, b);
}

TEST(NSStringAdditionsTest, QueryTextsBecomeDictionaries) {
  // Pairs part at both & and ;, and a name ends at the first =, so "d=e=f" gives "e=f". A plus
  // sign stays a plus, a name without = gets an empty text, the empty piece in "&&" is dropped,
  // and the later "a=2" replaces "a=1".
  EXPECT_EQ(queryDictionaryUsingEncoding("a=1&b=%E5%8C%97%E4%BA%AC;c=x+y&flag&&d=e=f&a=2",
                                         QueryEncoding::UTF8),
            (platform::Value{{"a", "2"}, {"b", "北京"}, {"c", "x+y"}, {"flag", ""}, {"d", "e=f"}}));
  // An escape that does not decode is kept as it stands.
  EXPECT_EQ(queryDictionaryUsingEncoding("p=100%&q=%ZZ&r=%FF", QueryEncoding::UTF8),
            (platform::Value{{"p", "100%"}, {"q", "%ZZ"}, {"r", "%FF"}}));
  // The bytes of GB 18030 for "北京".
  EXPECT_EQ(queryDictionaryUsingEncoding("city=%B1%B1%BE%A9", QueryEncoding::GB18030),
            (platform::Value{{"city", "北京"}}));
  EXPECT_EQ(queryDictionaryUsingEncoding("", QueryEncoding::UTF8), platform::Value::object());
}

// A URL without a question mark gets one, a URL with parameters gets &, and one that already ends
// in ? or & gets nothing more. An empty dictionary adds no separator either.
TEST(NSStringAdditionsTest, QueriesAreAppendedAfterTheRightSeparator) {
  const platform::Value query{{"name", "A B&C"}, {"amount", 100}, {"city", "北京"}};
  // The pairs follow the order in which the dictionary was written, numbers become decimal text,
  // and a space is written %20, not +.
  const std::string pairs = "name=A%20B%26C&amount=100&city=%E5%8C%97%E4%BA%AC";
  struct Case {
    const char* url;
    std::string expected;
  } cases[] = {
      {"http://host/pay", "http://host/pay?" + pairs},
      {"http://host/pay?", "http://host/pay?" + pairs},
      {"http://host/pay?id=7", "http://host/pay?id=7&" + pairs},
      {"http://host/pay?id=7&", "http://host/pay?id=7&" + pairs},
  };
  for (const auto& c : cases) EXPECT_EQ(stringByAddingQueryDictionary(c.url, query), c.expected);
  EXPECT_EQ(stringByAddingQueryDictionary("http://host/pay", platform::Value::object()),
            "http://host/pay");
}

TEST(NSStringAdditionsTest, VersionsOrderEarlierSameOrLater) {
  struct Case {
    const char* version;
    const char* other;
    int expected;  // -1 earlier, 0 the same, 1 later
  } cases[] = {
      {"2.10", "2.9", 1}, {"2.9", "2.10", -1}, {"2.1", "2.1.0", 0},
      {"1.0", "1.0.0.1", -1}, {"3.0A", "3.0a", 0},
  };
  for (const auto& c : cases) {
    const auto order = versionStringCompare(c.version, c.other);
    // Only the sign of the order matters, so it is brought down to -1, 0 or 1 to fit the table.
    const int got = order < 0 ? -1 : order > 0 ? 1 : 0;
    EXPECT_EQ(got, c.expected) << c.version << " vs " << c.other;
  }
}

TEST(NSStringAdditionsTest, HexadecimalTextDecodesToItsUtf8Text) {
  EXPECT_EQ(decodeFromHexidecimal("E4BDA0E5A5BD"), "你好");
  EXPECT_EQ(decodeFromHexidecimal("4f52494e"), "ORIN");
  EXPECT_EQ(decodeFromHexidecimal(""), "");
  // In turn: an odd number of digits, letters outside A to F, two bytes of a three-byte character,
  // and a space. Each gives no value, which differs from the empty text that an empty input gives.
  for (const char* bad : {"ABC", "GG", "E4BD", "4F 52"}) {
    EXPECT_FALSE(decodeFromHexidecimal(bad)) << bad;
  }
}

}  // namespace
