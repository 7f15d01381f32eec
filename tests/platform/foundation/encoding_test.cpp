/*
 * Checks the conversions between UTF-8 and the Chinese encodings GB 18030 and GBK, and from a
 * charset given by name to UTF-8. The conversions give an optional: malformed input, a character
 * the target lacks or an unknown charset must yield nothing, not a shortened or patched text.
 */
#include "platform/foundation/encoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace encoding = platform::encoding;

namespace {

TEST(EncodingTest, KnownGB18030Bytes) {
  struct Case {
    std::string text, bytes;
  };
  const Case cases[] = {
      {"消费", "\xCF\xFB\xB7\xD1"},
      {"中", "\xD6\xD0"},
      {"abc123", "abc123"},
      {"", ""},
      {"\xF0\x9D\x84\x9E", "\x94\x32\xBE\x34"},  // outside the BMP: four bytes
      {"\xE2\x82\xAC", "\xA2\xE3"},              // euro sign
  };
  for (const auto& c : cases) {
    // An empty optional does not equal an empty string, so the row of empty texts also proves that
    // empty input succeeds.
    EXPECT_EQ(encoding::toGB18030(c.text), c.bytes) << c.text;
    EXPECT_EQ(encoding::fromGB18030(c.bytes), c.text) << c.text;
  }
}

TEST(EncodingTest, RoundTrips) {
  const std::string texts[] = {"消费撤销 ￥12.50", "商户名称：北京某某科技有限公司", "a\nb\tc"};
  for (const auto& t : texts) {
    const auto gb18030 = encoding::toGB18030(t);
    ASSERT_TRUE(gb18030) << t;
    EXPECT_EQ(encoding::fromGB18030(*gb18030), t);
    const auto gbk = encoding::toGBK(t);
    ASSERT_TRUE(gbk) << t;
    EXPECT_EQ(encoding::fromGBK(*gbk), t);
  }
  EXPECT_EQ(encoding::toGBK("中"), "\xD6\xD0");
}

TEST(EncodingTest, InvalidBytesGiveNothing) {
  // 0xFF is no GB 18030 byte; the GBK table (code page 936) maps it.
  EXPECT_EQ(encoding::fromGB18030("\xFF"), std::nullopt);
  const std::string bad[] = {
      "\xD6",          // cut double-byte character
      "ab\xD6",        // cut at the end
      "\x81\x30",      // cut four-byte sequence
      "\x81\x30\x81",  // cut four-byte sequence
      "\xD6\x7F",      // trail byte out of range
  };
  for (const auto& b : bad) {
    // The raw bytes are not valid text, so the message shows them escaped.
    EXPECT_EQ(encoding::fromGB18030(b), std::nullopt) << testing::PrintToString(b);
    EXPECT_EQ(encoding::fromGBK(b), std::nullopt) << testing::PrintToString(b);
  }
}

TEST(EncodingTest, InvalidUtf8GivesNothing) {
  EXPECT_EQ(encoding::toGB18030("a\xFF"), std::nullopt);
  EXPECT_EQ(encoding::toGBK("\xC3"), std::nullopt);
}

// GBK spends one or two bytes on a character and has no room for those outside the BMP; GB 18030
// reaches them with four, so the same emoji text converts there.
TEST(EncodingTest, CharactersOutsideGbkGiveNothing) {
  EXPECT_EQ(encoding::toGBK("\xF0\x9D\x84\x9E"), std::nullopt);  // U+1D11E
  EXPECT_EQ(encoding::toGBK("ok\xF0\x9F\x98\x80"), std::nullopt);  // emoji
  EXPECT_TRUE(encoding::toGB18030("ok\xF0\x9F\x98\x80"));
}

TEST(EncodingTest, NamedCharsetsToUtf8) {
  struct Case {
    std::string bytes, charset;
    std::optional<std::string> text;
  };
  // Lower-case names are accepted too, as gbk shows. The name counts even when there are no bytes
  // to convert: empty input gives an empty text for GB18030 and nothing for an unknown charset.
  const Case cases[] = {
      {"\xCF\xFB\xB7\xD1", "GB18030", "消费"},
      {"\xCF\xFB\xB7\xD1", "gbk", "消费"},
      {"\xD6\xD0", "GB2312", "中"},
      {"caf\xE9", "ISO-8859-1", "café"},
      {"消费", "UTF-8", "消费"},
      {"", "GB18030", ""},
      {"\xFF", "UTF-8", std::nullopt},       // not UTF-8
      {"\xD6", "GB18030", std::nullopt},     // cut character
      {"abc", "no-such-charset", std::nullopt},
      {"", "no-such-charset", std::nullopt},
      {"abc", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encoding::toUTF8(c.bytes, c.charset), c.text) << c.charset;
  }
}

}  // namespace
