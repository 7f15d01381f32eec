/*
 * Checks functions that work on UTF-8 strings but count positions in UTF-16 units, and others that
 * read numbers, fold case and accents, split, decode and clean text. The tests share no changing
 * state and mostly walk a table of cases. Two rules recur: input that is malformed or out of range
 * gives a defined result instead of an error, and cutting by units keeps a surrogate pair whole or
 * drops it whole.
 */
#include "platform/foundation/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace text = platform::text;

namespace {

const std::string kClef = "\xF0\x9D\x84\x9E";  // U+1D11E, a surrogate pair in UTF-16

// Units are counted as the text stands, without composing accents: "abc中" plus the clef is 3 + 1 +
// 2 = 6, and e with a combining acute stays 2.
TEST(TextTest, Utf16LengthCountsSurrogatePairsAsTwo) {
  struct Case {
    std::string s;
    std::size_t length;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"中文", 2},
      {"abc中" + kClef, 6},
      {"é", 1},
      {"e\xCC\x81", 2},  // e + combining acute
      {kClef + kClef, 4},
  };
  for (const auto& c : cases) EXPECT_EQ(text::utf16Length(c.s), c.length) << c.s;
}

TEST(TextTest, Utf16RoundTrip) {
  const std::string s = "a中" + kClef + "é";
  const std::u16string u = text::toUtf16(s);
  EXPECT_EQ(u, std::u16string(u"a中\U0001D11Eé"));
  EXPECT_EQ(text::fromUtf16(u), s);
}

TEST(TextTest, InvalidUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(text::toUtf16("a\xFF" "b"), std::u16string(u"a\uFFFDb"));
  EXPECT_EQ(text::fromUtf16(u"x\xD800y"), "x\xEF\xBF\xBDy");  // lone surrogate
}

// The text has 7 units, so {3, 100} is clamped to units 3 to 6. A pair cut by either end loses the
// half that is left: {5, 2} covers lo and z and gives "z"; {2, 3} covers c, 中 and hi and gives
// "c中".
TEST(TextTest, Utf16SubstringByRangeClampedToTheText) {
  const std::string s = "abc中" + kClef + "z";  // units: a b c 中 hi lo z
  struct Case {
    std::size_t location, length;
    std::string expected;
  };
  const Case cases[] = {
      {0, 3, "abc"},
      {3, 1, "中"},
      {4, 2, kClef},
      {3, 100, "中" + kClef + "z"},
      {100, 5, ""},
      {6, 0, ""},
      {4, 1, ""},         // only the high half: dropped
      {5, 2, "z"},        // starts on the low half: dropped
      {2, 3, "c中"},      // ends inside the pair
  };
  for (const auto& c : cases)
    EXPECT_EQ(text::utf16Substring(s, c.location, c.length), c.expected)
        << c.location << "," << c.length;
  EXPECT_EQ(text::utf16SubstringFrom(s, 4), kClef + "z");
  EXPECT_EQ(text::utf16SubstringFrom(s, 9), "");
  EXPECT_EQ(text::utf16SubstringTo(s, 4), "abc中");
  EXPECT_EQ(text::utf16SubstringTo(s, 99), s);
}

// Where a substring drops half a pair, a replacement widens to take the whole of it: location 3 is
// lo, so units 2 and 3 both give way to "-". A location at or past the end, 6 or 50 here, turns
// the replacement into an append.
TEST(TextTest, Utf16ReplaceRange) {
  const std::string s = "ab" + kClef + "cd";  // units: a b hi lo c d
  EXPECT_EQ(text::utf16Replace(s, 0, 2, "X"), "X" + kClef + "cd");
  EXPECT_EQ(text::utf16Replace(s, 2, 2, ""), "abcd");
  EXPECT_EQ(text::utf16Replace(s, 6, 3, "!"), s + "!");
  EXPECT_EQ(text::utf16Replace(s, 50, 3, "!"), s + "!");
  EXPECT_EQ(text::utf16Replace("138 0013 8000", 3, 1, ""), "1380013 8000");
  // A pair cut by the range goes whole; no broken half is left behind.
  EXPECT_EQ(text::utf16Replace(s, 3, 1, "-"), "ab-cd");
}

// After white space comes at most one sign with the digits right behind it, so "- 5" and "--5"
// give 0. Out of range the value sticks to the limit: 2147483648 gives 2147483647 and does not
// wrap to a negative.
TEST(TextTest, IntValueReadsLeadingNumberAndSaturates) {
  struct Case {
    std::string s;
    std::int32_t value;
  };
  const Case cases[] = {
      {" 42abc", 42},
      {"42", 42},
      {"\t\n -17x", -17},
      {"+8", 8},
      {"007", 7},
      {"abc", 0},
      {"", 0},
      {"- 5", 0},
      {"--5", 0},
      {"3.9", 3},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"99999999999", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"-99999999999", std::numeric_limits<std::int32_t>::min()},
      {"\xE3\x80\x80" "12", 12},  // ideographic space is white space
  };
  for (const auto& c : cases) EXPECT_EQ(text::intValue(c.s), c.value) << c.s;
}

// The lowest value comes from numeric_limits because C++ reads -9223372036854775808 as a minus
// applied to a literal one too large for the type.
TEST(TextTest, LongLongValueSaturatesAt64Bits) {
  struct Case {
    std::string s;
    std::int64_t value;
  };
  const Case cases[] = {
      {"99999999999", 99999999999LL},
      {" -6222021234567890123 tail", -6222021234567890123LL},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775808", std::numeric_limits<std::int64_t>::max()},
      {"123456789012345678901234567890", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"-9223372036854775809", std::numeric_limits<std::int64_t>::min()},
      {"x1", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(text::longLongValue(c.s), c.value) << c.s;
}

// A bare strtod would not pass: it also accepts hexadecimal, inf and nan, which must give 0 here.
// An exponent without digits is ignored, so "1e" is 1, while "2E-2x" is 0.02.
TEST(TextTest, DoubleValueReadsLeadingDecimalOnly) {
  struct Case {
    std::string s;
    double value;
  };
  const Case cases[] = {
      {"12.5", 12.5},
      {"  -0.25元", -0.25},
      {"+3", 3},
      {".5", 0.5},
      {"5.", 5},
      {"1e3", 1000},
      {"1e", 1},
      {"2E-2x", 0.02},
      {"1.2.3", 1.2},
      {"0x1A", 0},  // no hexadecimal
      {"inf", 0},
      {"nan", 0},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {"100.00", 100},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(text::doubleValue(c.s), c.value) << c.s;
  EXPECT_FLOAT_EQ(text::floatValue(" 0.1abc"), 0.1f);
  EXPECT_FLOAT_EQ(text::floatValue("x"), 0.0f);
}

// The cases fit one rule: skip white space, a sign and zeros, then let the next character decide,
// with Y, T (in either case) or 1 to 9 meaning true. "+001" comes down to 1 and is true; "0.5"
// comes down to the point and is false.
TEST(TextTest, BoolValueFollowsThePlatformRules) {
  struct Case {
    std::string s;
    bool value;
  };
  const Case cases[] = {
      {"YES", true}, {"yes", true}, {"true", true}, {"T", true},  {"1", true},
      {"  9", true}, {"+001", true}, {"-2", true},  {"0", false},  {"000", false},
      {"NO", false}, {"false", false}, {"", false}, {"  ", false}, {"abc", false},
      {"0.5", false}, {"-0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(text::boolValue(c.s), c.value) << c.s;
}

TEST(TextTest, TrimRemovesWhiteSpaceAndLineBreaks) {
  EXPECT_EQ(text::trim("  a b \t\r\n"), "a b");
  EXPECT_EQ(text::trim("\xE3\x80\x80中文\xC2\xA0"), "中文");  // ideographic and no-break spaces
  EXPECT_EQ(text::trim(" \n "), "");
  EXPECT_EQ(text::trim(""), "");
  EXPECT_EQ(text::trim("x"), "x");
  // The second argument is a set of characters, not a substring, so - and ¥ go from both ends in
  // whatever order they stand.
  EXPECT_EQ(text::trimCharacters("--¥12-¥", "-¥"), "12");
  EXPECT_EQ(text::trimCharacters("0012300", "0"), "123");
  EXPECT_EQ(text::trimCharacters("000", "0"), "");
  EXPECT_EQ(text::trimCharacters("abc", ""), "abc");
}

TEST(TextTest, PrefixSuffixContains) {
  EXPECT_TRUE(text::hasPrefix("6222021234", "6222"));
  EXPECT_FALSE(text::hasPrefix("622", "6222"));
  EXPECT_TRUE(text::hasSuffix("photo.png", ".png"));
  EXPECT_FALSE(text::hasSuffix("photo.png", ".PNG"));
  EXPECT_TRUE(text::contains("支付成功", "成功"));
  EXPECT_FALSE(text::contains("支付成功", "失败"));
}

// Folding can change the length: ß becomes ss, so the six characters of "STRASS" match the first
// five of "Straße". The prefix's length is therefore no measure of how much of the text it
// matched.
TEST(TextTest, PrefixIgnoringCaseAndDiacritics) {
  struct Case {
    std::string s, prefix;
    bool expected;
  };
  const Case cases[] = {
      {"ecole", "Éc", true},
      {"École normale", "eco", true},
      {"e\xCC\x81" "cole", "É", true},  // decomposed accent in the text
      {"Zürich", "ZUR", true},
      {"São Paulo", "sao p", true},
      {"Beijing", "bj", false},
      {"北京", "北", true},
      {"北京", "京", false},
      {"Straße", "STRASS", true},
      {"ab", "abc", false},
      {"anything", "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text::hasPrefixInsensitive(c.s, c.prefix), c.expected) << c.s << " / " << c.prefix;
}

TEST(TextTest, FoldedCharactersAreWhatTheInsensitiveComparisonsCompare) {
  EXPECT_EQ(text::foldedCharacters("Éc"), U"ec");
  EXPECT_EQ(text::foldedCharacters("e\xCC\x81" "COLE"), U"ecole");
  EXPECT_EQ(text::foldedCharacters("Straße"), U"strasse");
  EXPECT_EQ(text::foldedCharacters("北京𝄞"), U"北京𝄞");
  EXPECT_EQ(text::foldedCharacters(""), U"");
}

// Equality ignores case but not accents: É equals e with a combining acute, yet é differs from e.
// The insensitive prefix test drops accents too, so neither can stand in for the other.
TEST(TextTest, CaseConversionsAndComparison) {
  EXPECT_TRUE(text::equalsIgnoringCase("Hello", "hELLO"));
  EXPECT_TRUE(text::equalsIgnoringCase("STRASSE", "straße"));
  EXPECT_TRUE(text::equalsIgnoringCase("É", "e\xCC\x81"));
  EXPECT_FALSE(text::equalsIgnoringCase("é", "e"));
  EXPECT_FALSE(text::equalsIgnoringCase("abc", "abcd"));
  EXPECT_EQ(text::lowercase("ÀBC中"), "àbc中");
  EXPECT_EQ(text::uppercase("àbc中"), "ÀBC中");
  EXPECT_EQ(text::uppercase("abcdef0123"), "ABCDEF0123");
}

// Each separator adds a part, empty or not: ",a,,b," has four commas and gives five parts. That is
// what lets join() restore the text exactly.
TEST(TextTest, SplitKeepsEmptyParts) {
  struct Case {
    std::string s, separator;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"a,b,c", ",", {"a", "b", "c"}},
      {",a,,b,", ",", {"", "a", "", "b", ""}},
      {"", ",", {""}},
      {"abc", ",", {"abc"}},
      {"k1=v1&&k2=v2", "&&", {"k1=v1", "k2=v2"}},
      {"abc", "", {"abc"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::split(c.s, c.separator), c.parts) << c.s;
    EXPECT_EQ(text::join(c.parts, c.separator), c.s) << c.s;
  }
  EXPECT_EQ(text::join({}, ","), "");
}

// Matches are taken from the left without overlap, and inserted text is not searched again;
// otherwise turning one space into two would never end.
TEST(TextTest, ReplaceAll) {
  EXPECT_EQ(text::replaceAll("a-b-c", "-", ""), "abc");
  EXPECT_EQ(text::replaceAll("aaa", "aa", "b"), "ba");
  EXPECT_EQ(text::replaceAll("x", "", "y"), "x");
  EXPECT_EQ(text::replaceAll("1 2 3", " ", "  "), "1  2  3");
  EXPECT_EQ(text::replaceAll("支付宝支付", "支付", "pay"), "pay宝pay");
}

// Decoding is all or nothing: one bad escape, or bytes that together are not UTF-8, gives nullopt.
// A plus stays a plus, unlike in form data.
TEST(TextTest, PercentDecode) {
  struct Case {
    std::string s;
    std::optional<std::string> decoded;
  };
  const Case cases[] = {
      {"a%20b", "a b"},
      {"%E4%B8%AD%e6%96%87", "中文"},
      {"a+b", "a+b"},
      {"plain", "plain"},
      {"", ""},
      {"100%", std::nullopt},
      {"%2", std::nullopt},
      {"%zz", std::nullopt},
      {"%FF", std::nullopt},   // not UTF-8
      {"%E4%B8", std::nullopt},  // cut sequence
  };
  for (const auto& c : cases) EXPECT_EQ(text::percentDecode(c.s), c.decoded) << c.s;
}

// Several rejected sequences have well-formed lead and continuation bits, so their value must be
// checked too: C0 AF is 0x2F spelled too long, ED A0 80 is the surrogate D800 and F4 90 80 80 is
// 0x110000.
TEST(TextTest, IsValidUtf8) {
  struct Case {
    std::string s;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"abc中" + kClef, true},
      {"\xC3\xA9", true},
      {"\xFF", false},
      {"\xC3", false},             // cut
      {"\xC0\xAF", false},         // overlong
      {"\xE0\x80\xAF", false},     // overlong
      {"\xED\xA0\x80", false},     // surrogate
      {"\xF4\x90\x80\x80", false}, // beyond U+10FFFF
      {"\x80", false},             // lone continuation
  };
  for (const auto& c : cases) EXPECT_EQ(text::isValidUtf8(c.s), c.valid) << testing::PrintToString(c.s);
}

}  // namespace

TEST(TextTest, StripNonXmlCharactersKeepsExactlyWhatXmlAllows) {
  // An octal escape ends after three digits, so "bad" can follow \257; a hexadecimal one would
  // swallow its letters. The explicit length 7 keeps the nul and the text behind it in the string.
  const std::pair<std::string, std::string> cases[] = {
      {"tab\tline\ncr\r", "tab\tline\ncr\r"},
      {"a\7b\33c\1\37", "abc"},  // C0 controls
      {std::string("nul\0end", 7), "nulend"},
      {"del\x7F c1\u0085 nbsp\u00A0", "del\x7F c1\u0085 nbsp\u00A0"},
      {"\uD7FF\uE000\uFFFD", "\uD7FF\uE000\uFFFD"},  // edges of the ranges
      {"x\uFFFEy\uFFFFz", "xyz"},                    // the two non-characters
      {"半\xED\xA0\x80角\xED\xBF\xBF", "半角"},      // encoded surrogate halves
      {"\300\257bad\377\344\270", "bad"},            // overlong, stray, cut off
      {"奥林\U0001F600\U0010FFFD", "奥林\U0001F600\U0010FFFD"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(platform::text::stripNonXmlCharacters(in), out) << in;
  }
}

// The entities must not be escaped again: replacing & after < would turn the &lt; just written
// into &amp;lt;. The apostrophe stays as it is.
TEST(TextTest, EscapeMarkupWritesTheFourEntities) {
  EXPECT_EQ(platform::text::escapeMarkup(R"(a<b & "c">'d')"), "a&lt;b &amp; &quot;c&quot;&gt;'d'");
  EXPECT_EQ(platform::text::escapeMarkup("中文"), "中文");
}
