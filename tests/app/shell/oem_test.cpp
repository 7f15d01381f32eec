/*
 * Checks the edition settings that OEM hands out by key. The first tests read the edition of the
 * plain test environment. The others point the main bundle at a directory with a chosen OEM.plist
 * before their first lookup, because the settings stay as first read. A file that cannot be used
 * gives an empty object, so lookups answer null.
 */
#include "app/shell/oem.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/bundle.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "tests/support/orin_test.h"

namespace {

class OEMTest : public OrinTest {
 protected:
  // A bundle of its own, holding the given edition file (none when empty).
  void useBundleWithEditionFile(const std::string& contents) {
    std::string root = platform::pathJoin(env.dataRoot(), "bundle");
    platform::createDirectories(root);
    if (!contents.empty()) {
      // A failed write returns from this helper before the bundle root is switched, but the
      // calling test goes on.
      ASSERT_TRUE(platform::writeFileAtomically(platform::pathJoin(root, "OEM.plist"), contents));
    }
    platform::Bundle::setMainBundleRoot(root);
  }
};

TEST_F(OEMTest, TheDefaultEditionHasEveryKeyTheApplicationReads) {
  for (const char* key : {"englishName", "name", "company", "hotline", "business_hotline",
                          "download_url", "email", "sns_wx"}) {
    platform::Value value = OEM::valueFor(key);
    ASSERT_TRUE(value.is_string()) << key;
    EXPECT_FALSE(platform::asString(value).empty()) << key;
  }
  EXPECT_EQ(platform::asString(OEM::valueFor("englishName")), "orinpay");
}

TEST_F(OEMTest, TheDefaultEditionListsFourMallPages) {
  platform::Value malls = OEM::valueFor("mallUrls");
  ASSERT_TRUE(malls.is_array());
  ASSERT_EQ(malls.size(), 4u);
  for (const auto& mall : malls) {
    EXPECT_FALSE(platform::stringOf(mall, "title").empty());
    // With a start of 0, rfind can match at the front alone, so this is a prefix test that "https"
    // passes too.
    EXPECT_TRUE(platform::stringOf(mall, "url").rfind("http", 0) == 0) << mall.dump();
  }
  EXPECT_EQ(platform::stringOf(malls[0], "title"), "首页");
}

TEST_F(OEMTest, ValueForAnUnknownKeyIsNull) {
  EXPECT_TRUE(OEM::valueFor("no_such_key").is_null());
  EXPECT_EQ(OEM::alldata(), OEM::shareInstance()->data());
  EXPECT_EQ(OEM::shareInstance(), OEM::shareInstance());
}

TEST_F(OEMTest, TheFileIsReadOnceAtFirstUse) {
  useBundleWithEditionFile(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>englishName</key><string>qkzf</string></dict></plist>)");
  EXPECT_EQ(platform::asString(OEM::valueFor("englishName")), "qkzf");

  // The same path is overwritten, so a second read would give "vmx".
  useBundleWithEditionFile(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>englishName</key><string>vmx</string></dict></plist>)");
  EXPECT_EQ(platform::asString(OEM::valueFor("englishName")), "qkzf");
}

class OEMBrokenFileTest : public OEMTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OEMBrokenFileTest, ReadsAsAnEmptyEdition) {
  useBundleWithEditionFile(GetParam());
  EXPECT_TRUE(OEM::alldata().is_object());
  // The type check alone would not do: the list file must become an empty object, not an array.
  EXPECT_TRUE(OEM::alldata().empty());
  EXPECT_TRUE(OEM::valueFor("englishName").is_null());
  EXPECT_TRUE(OEM::valueFor("mallUrls").is_null());
}

// Missing, malformed, and a list instead of a dictionary.
INSTANTIATE_TEST_SUITE_P(Files, OEMBrokenFileTest,
                         ::testing::Values("", "<plist><dict><key>englishName</key>",
                                           "<plist><array/></plist>"));

}  // namespace
