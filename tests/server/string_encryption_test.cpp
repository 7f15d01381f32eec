/*
 * Checks the MD5 helpers against known digests and against each other: md5 and md5HexDigest give
 * lower-case hex, MD5 gives upper case and must agree with GlobalInfo::MD5.
 */
#include "server/string_encryption.h"

#include <gtest/gtest.h>

#include "server/global_info.h"

namespace {

TEST(StringEncryptionTest, Digests) {
  struct Case {
    std::string text;
    std::string lower;
  };
  // The last text is 19 bytes long with a zero byte after "message digest", yet expects that
  // shorter text's digest: hashing stops at the first zero byte.
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"中文", "a7bac2239fcdcb3a067903d8077c4a07"},
      {std::string("message digest\0more", 19), "f96b697d7cb7938d525a2f31aaf161d0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(md5(c.text), c.lower);
    EXPECT_EQ(md5HexDigest(c.text), c.lower);
    EXPECT_EQ(MD5(c.text), GlobalInfo::MD5(c.text));
    std::string upper = c.lower;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(MD5(c.text), upper);
  }
}

TEST(StringEncryptionTest, DigestTextShape) {
  // Needs no known digests: it checks length and letter case, including for multi-byte and control
  // characters.
  for (const char* text : {"a", "longer text with spaces", "支付", "\x01\x7f"}) {
    const std::string lower = md5(text);
    EXPECT_EQ(lower.size(), 32u);
    EXPECT_EQ(lower.find_first_not_of("0123456789abcdef"), std::string::npos) << lower;
    const std::string upper = MD5(text);
    EXPECT_EQ(upper.size(), 32u);
    EXPECT_EQ(upper.find_first_not_of("0123456789ABCDEF"), std::string::npos) << upper;
  }
}

}  // namespace
