/*
 * Compares the URL helpers with fixed expectations. Four ways of escaping are kept apart: strict
 * UTF-8, GBK, the one shared with GlobalInfo, and the form-style parameter string, which has its
 * own rules for spaces and separators.
 */
#include "server/url_encoding_additions.h"

#include <gtest/gtest.h>

#include "platform/foundation/value.h"
#include "server/global_info.h"

namespace {

using platform::Value;

TEST(UrlEncodingAdditionsTest, StrictEncoding) {
  // Letters, digits and "-._~" stay; other bytes become upper-case escapes, one per byte, so 中
  // takes three. A zero byte does not end the text.
  const std::pair<std::string, std::string> cases[] = {
      {"azAZ09-._~", "azAZ09-._~"},
      {"a b", "a%20b"},
      {"a/b", "a%2Fb"},
      {"a+b", "a%2Bb"},
      {"中文", "%E4%B8%AD%E6%96%87"},
      {"&=?%#()!*'@;:$,[]", "%26%3D%3F%25%23%28%29%21%2A%27%40%3B%3A%24%2C%5B%5D"},
      {std::string("\0\xff", 2), "%00%FF"},
      {"", ""},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(URLEncodedString(text), encoded) << text;
}

TEST(UrlEncodingAdditionsTest, Decoding) {
  // A plus sign stays a plus and does not turn into a space. Hex digits may be in either case, and
  // a bad escape or invalid UTF-8 gives no value at all.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"a%2Bb%20c", "a+b c"},
      {"a+b", "a+b"},
      {"%E4%b8%ad", "中"},
      {"plain", "plain"},
      {"%FF", std::nullopt},   // not UTF-8
      {"%E4%B8", std::nullopt},  // cut UTF-8 sequence
      {"100%", std::nullopt},  // malformed escape
      {"%zz", std::nullopt},
  };
  for (const auto& [text, decoded] : cases) EXPECT_EQ(URLDecodedString(text), decoded) << text;
}

TEST(UrlEncodingAdditionsTest, GbkEncoding) {
  // In GBK 中 is the two bytes D6 D0. The slash stays here, though strict encoding escapes it.
  EXPECT_EQ(URLGBKEncodedString("中 a/~"), "%D6%D0%20a%2F~");
  EXPECT_EQ(URLGBKEncodedString("abc"), "abc");
  EXPECT_FALSE(URLGBKEncodedString("😀").has_value());  // outside GBK
}

TEST(UrlEncodingAdditionsTest, ValueEscapingIsThatOfGlobalInfo) {
  for (const char* text : {"a b", "a+b=c&d", "中", "~!()@"}) {
    EXPECT_EQ(encodeurl(text), GlobalInfo::encodeurl(text)) << text;
  }
}

TEST(UrlEncodingAdditionsTest, FormStyleParameterString) {
  struct Case {
    Value dictionary;
    std::string expected;
  };
  // Spaces are dropped and "&" inside a value stays bare, while "+" becomes %2B. Keys are encoded
  // too, members keep their insertion order, true is written as 1, and an array gives empty text.
  const Case cases[] = {
      {{{"k", "a b&c"}}, "k=ab&c"},
      {{{"b", "2"}, {"a", "1+1"}, {"名", "值"}}, "b=2&a=1%2B1&%E5%90%8D=%E5%80%BC"},
      {{{"n", 5}, {"f", true}}, "n=5&f=1"},
      {Value::object(), ""},
      {Value::array({"x"}), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(urlEncodedString(c.dictionary), c.expected) << c.dictionary.dump();
}

}  // namespace
