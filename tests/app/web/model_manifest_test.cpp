/*
 * Checks how a web app's XML descriptor becomes a manifest object and how that object yields the
 * path of the entry page. The fixture writes XML to one file under the test's data folder and
 * parses it from there, so reading goes through the same file-based call as in the last test,
 * which uses the bundled descriptors. Parsing gives either a manifest or null, and a missing
 * element is kept apart from an empty one.
 */
#include "app/web/model_manifest.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/bundle.h"
#include "platform/foundation/format.h"
#include "platform/foundation/paths.h"
#include "tests/support/orin_test.h"

namespace {

class ModelManifestTest : public OrinTest {
 protected:
  // Each call overwrites the same Manifest.xml, so a test can read several descriptors one after
  // another but only the latest is on disk. The directory has to exist before the file is written.
  std::string write(const std::string& xml) {
    std::string dir = platform::pathJoin(env.dataRoot(), "apps/shopApp");
    platform::createDirectories(dir);
    std::string path = platform::pathJoin(dir, "Manifest.xml");
    EXPECT_TRUE(platform::writeFileAtomically(path, xml));
    return path;
  }
  std::shared_ptr<ModelManifest> read(const std::string& xml) {
    return ModelManifest::manifestWithXmlFile(write(xml));
  }
};

TEST_F(ModelManifestTest, FolderAndEntryGiveTheEntryPage) {
  auto m = read("<manifest><folder>shop</folder><entry>index.html</entry></manifest>");
  ASSERT_TRUE(m);
  // The path is built as apps/, the folder element, /www/ and the entry element. It uses shop from
  // the XML, although the file itself lies in shopApp.
  EXPECT_EQ(m->fullEntryPath(), "apps/shop/www/index.html");
  // The root, by contrast, is the directory the descriptor was read from.
  EXPECT_EQ(m->root, platform::pathJoin(env.dataRoot(), "apps/shopApp"));
}

TEST_F(ModelManifestTest, MissingAndEmptyElements) {
  auto missing = read("<manifest><folder>shop</folder></manifest>");
  ASSERT_TRUE(missing);
  // A missing descriptor element gives the text "0", unlike the other plain strings, which stay
  // empty.
  EXPECT_EQ(missing->descriptor, "0");
  for (const std::string* text :
       {&missing->uid, &missing->name, &missing->version, &missing->appType})
    EXPECT_EQ(*text, "");
  // These fields hold no value at all when their element is missing, so callers must test them
  // before use.
  for (const auto* none : {&missing->usesSdk, &missing->usesFeature, &missing->requisite,
                           &missing->supportsScreens, &missing->icon, &missing->entry})
    EXPECT_FALSE(*none);

  // An element that is present but empty counts as given: the optional fields now hold an empty
  // string, and the descriptor is empty instead of "0". Self-closing tags and open-close pairs are
  // treated alike.
  auto empty = read(
      "<manifest><descriptor></descriptor><uses-sdk/><icon></icon><entry/><app-type/></manifest>");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->descriptor, "");
  EXPECT_EQ(empty->usesSdk, "");
  EXPECT_EQ(empty->icon, "");
  EXPECT_EQ(empty->entry, "");
  EXPECT_EQ(empty->appType, "");
}

TEST_F(ModelManifestTest, EveryFieldIsReadWhateverTheRootIsCalled) {
  // The root's name and attributes, comments and unknown elements have no effect on the result.
  // Two version elements and markup inside entry cover repetition and nested text.
  auto m = read(R"(<?xml version="1.0" encoding="UTF-8"?>
<somethingElse version="9">
  <!-- a comment -->
  <uid>10001</uid><folder>shop</folder><name>商城</name><descriptor>购物</descriptor>
  <version>1.0</version><version>2.0</version>
  <uses-sdk>1</uses-sdk><uses-feature>pay</uses-feature><app-type>1</app-type>
  <requisite>login</requisite><supportsScreens>phone</supportsScreens><icon>i.png</icon>
  <entry>start<b>.</b>html</entry><unknown>ignored</unknown>
</somethingElse>)");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->uid, "10001");
  EXPECT_EQ(m->name, "商城");
  EXPECT_EQ(m->descriptor, "购物");
  EXPECT_EQ(m->version, "2.0") << "the last of a repeated element counts";
  EXPECT_EQ(m->usesSdk, "1");
  EXPECT_EQ(m->usesFeature, "pay");
  EXPECT_EQ(m->appType, "1");
  EXPECT_EQ(m->requisite, "login");
  EXPECT_EQ(m->supportsScreens, "phone");
  EXPECT_EQ(m->icon, "i.png");
  EXPECT_EQ(m->entry, "start.html") << "all the text inside, concatenated";
  EXPECT_EQ(m->fullEntryPath(), "apps/shop/www/start.html");
}

TEST_F(ModelManifestTest, UnreadableOrMalformedFilesGiveNothing) {
  EXPECT_FALSE(ModelManifest::manifestWithXmlFile(platform::pathJoin(env.dataRoot(), "none.xml")));
  // The folder element is never closed, so the parse fails as a whole and the part already read is
  // not returned.
  EXPECT_FALSE(read("<manifest><folder>shop</manifest>"));
  EXPECT_FALSE(read(""));
  EXPECT_FALSE(read("not xml at all"));
}

TEST_F(ModelManifestTest, TheBundledWebAppsLeadToTheirPages) {
  struct Case {
    const char* application;
    const char* entryPath;
  } cases[] = {
      {"mobileRecharge", "apps/mobileRecharge/www/index.html"},
      {"accountBalance", "apps/balance/www/main.html"},  // folder and name differ
  };
  // The bundled descriptors are found by putting the application name into kManifestPathFormat,
  // relative to the resource folder.
  const std::string resources = platform::Bundle::main()->resourcePath();
  for (const auto& c : cases) {
    auto m = ModelManifest::manifestWithXmlFile(platform::pathJoin(
        resources, platform::format(ModelManifest::kManifestPathFormat, c.application)));
    ASSERT_TRUE(m) << c.application;
    EXPECT_EQ(m->fullEntryPath(), c.entryPath);
    // The entry path is relative to www, not to the resource folder, and the page it names must
    // really be in the bundle.
    EXPECT_TRUE(platform::fileExists(resources + "/www/" + m->fullEntryPath())) << c.entryPath;
  }
}

}  // namespace
