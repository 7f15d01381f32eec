/*
 * Looks up resources, images and Info.plist values in a fixture bundle and in small bundles
 * written on the spot, then checks how the main bundle is chosen. Lookups are table-driven: each
 * row gives the question and the path expected, relative to the bundle root. The main bundle is
 * shared state that is cached until its root is set anew, so those tests compare object identity
 * as well as paths.
 */
#include "platform/foundation/bundle.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/test_environment.h"
#include "platform/foundation/value.h"
#include "tests/support/orin_test.h"

namespace platform {
namespace {

// Built from the source root, so the tests do not depend on the working directory.
std::string fixtureRoot() {
  return TestEnvironment::sourceRoot() + "/tests/platform/foundation/fixtures/bundle";
}

class BundleTest : public OrinTest {
 protected:
  // Opened directly on the fixture, which leaves the main bundle alone.
  Bundle bundle{fixtureRoot()};
  std::string at(const std::string& relative) { return fixtureRoot() + "/" + relative; }
};

TEST_F(BundleTest, FindsResourcesByNameAndType) {
  struct Case {
    const char* name;
    const char* type;
    const char* directory;
    std::optional<std::string> found;  // relative to the bundle
  };
  // The first three rows ask for one file in three ways: the type may come with or without its
  // dot, or be part of the name.
  const Case cases[] = {
      {"config", "json", "", "config.json"},
      {"config", ".json", "", "config.json"},
      {"config.json", "", "", "config.json"},
      {"rates", "json", "tables", "tables/rates.json"},
      {"tables/rates", "json", "", "tables/rates.json"},
      // Not where asked: the first file of that name anywhere in the bundle.
      {"rates", "json", "", "tables/rates.json"},
      {"deep", "txt", "images", "tables/nested/deep.txt"},
      // Of two files with one name, the shallower wins.
      {"twice", "txt", "", "z/twice.txt"},
      {"config", "xml", "", std::nullopt},
      {"absent", "json", "", std::nullopt},
      {"", "json", "", std::nullopt},
      // Names never lead out of the bundle.
      {"../bundle/config", "json", "", std::nullopt},
      {"config", "json", "../bundle", std::nullopt},
  };
  for (const auto& c : cases) {
    auto path = bundle.pathForResource(c.name, c.type, c.directory);
    std::optional<std::string> expected;
    // Stays nullopt for rows without a file, so a single comparison covers both found and not
    // found.
    if (c.found) expected = at(*c.found);
    EXPECT_EQ(path, expected) << c.name << " " << c.type << " in " << c.directory;
  }
}

TEST_F(BundleTest, ImagesPreferTheAskedScaleThenTheNearest) {
  struct Case {
    const char* name;
    double scale;
    const char* file;  // relative to the bundle; empty for none
    double found;
  };
  // The scale returned is that of the file found, not the one asked for: "icon" at 3 answers 2,
  // and the unsuffixed photo.jpg answers 1. For "badge" at 2 the files at 1 and 3 are both one
  // step away. A name with an extension is taken literally, so "photo.png" does not fall back to
  // the JPEG.
  const Case cases[] = {
      {"logo", 1, "images/logo.png", 1},
      {"logo", 2, "images/logo@2x.png", 2},
      {"logo", 3, "images/logo@3x.png", 3},
      {"logo.png", 2, "images/logo@2x.png", 2},
      // Only the @2x variant exists.
      {"icon", 1, "icon@2x.png", 2},
      {"icon", 3, "icon@2x.png", 2},
      // @1x and @3x are equally near to 2: the larger wins.
      {"badge", 2, "images/badge@3x.png", 3},
      {"badge", 1, "images/badge.png", 1},
      // JPEG when no PNG exists.
      {"photo", 2, "photo.jpg", 1},
      {"photo.jpg", 3, "photo.jpg", 1},
      {"photo.png", 2, "", 0},
      {"missing", 2, "", 0},
  };
  for (const auto& c : cases) {
    auto image = bundle.pathForImage(c.name, c.scale);
    if (std::string(c.file).empty()) {
      EXPECT_FALSE(image.has_value()) << c.name;
      // Rows without a file have no path or scale to compare.
      continue;
    }
    ASSERT_TRUE(image.has_value()) << c.name << " at " << c.scale;
    EXPECT_EQ(image->path, at(c.file)) << c.name << " at " << c.scale;
    EXPECT_EQ(image->scale, c.found) << c.name << " at " << c.scale;
  }
}

TEST_F(BundleTest, InfoKeys) {
  EXPECT_EQ(bundle.bundleIdentifier(), "com.example.orin.fixture");
  EXPECT_EQ(bundle.displayName(), "钱包");
  EXPECT_EQ(bundle.shortVersion(), "2.1.0");
  EXPECT_EQ(bundle.infoValue("CFBundleVersion"), 210);
  // A missing key gives a null value rather than an error.
  EXPECT_TRUE(bundle.infoValue("Missing").is_null());
  EXPECT_EQ(bundle.infoDictionary()["CFBundleName"], "Fixture");
}

TEST_F(BundleTest, DisplayNameFallsBackToTheBundleName) {
  const std::string root = pathJoin(documentsDirectory(), "named");
  ASSERT_TRUE(createDirectories(root));
  // Only CFBundleName is written, so the display name has to come from it and the identifier stays
  // empty.
  ASSERT_TRUE(plist::writeFile(pathJoin(root, "Info.plist"), {{"CFBundleName", "Orin"}}));
  Bundle named(root);
  EXPECT_EQ(named.displayName(), "Orin");
  EXPECT_EQ(named.bundleIdentifier(), "");
}

TEST_F(BundleTest, MissingOrBrokenInfoGivesEmptyValues) {
  const std::string root = pathJoin(documentsDirectory(), "broken");
  ASSERT_TRUE(createDirectories(root));
  Bundle empty(root);
  // With no Info.plist at all, the result is an empty object, not null.
  EXPECT_EQ(empty.infoDictionary(), Value::object());
  EXPECT_EQ(empty.bundleIdentifier(), "");

  // The text breaks off after a key, with no value and no closing tags, so it cannot be parsed. It
  // must give the same empty object as a missing file.
  ASSERT_TRUE(writeFileAtomically(pathJoin(root, "Info.plist"), "<plist><dict><key>x</key>"));
  Bundle broken(root);
  EXPECT_EQ(broken.infoDictionary(), Value::object());
  EXPECT_EQ(broken.displayName(), "");
  EXPECT_FALSE(broken.pathForResource("anything", "png").has_value());
}

TEST_F(BundleTest, MainBundleIsTheResourcesDirectoryByDefault) {
  EXPECT_EQ(Bundle::main()->resourcePath(), TestEnvironment::sourceRoot() + "/resources");
  // Compares the pointers: repeated calls return the same object.
  EXPECT_EQ(Bundle::main(), Bundle::main());
}

TEST_F(BundleTest, SettingTheMainRootDropsTheCachedBundle) {
  auto before = Bundle::main();
  Bundle::setMainBundleRoot(fixtureRoot());
  auto after = Bundle::main();
  // A different object shows that the cached bundle was replaced, not just given a new path.
  EXPECT_NE(after, before);
  EXPECT_EQ(after->resourcePath(), fixtureRoot());
  EXPECT_EQ(after->bundleIdentifier(), "com.example.orin.fixture");
  EXPECT_EQ(after->pathForResource("config", "json"), at("config.json"));
}

// A plain TEST without the shared fixture, because the bundle root has to be in the options when
// the environment is built.
TEST(BundleEnvironmentTest, TestEnvironmentChoosesTheMainBundle) {
  TestEnvironment::Options options;
  options.bundleRoot = fixtureRoot();
  TestEnvironment env(options);
  EXPECT_EQ(Bundle::main()->resourcePath(), fixtureRoot());
  EXPECT_EQ(Bundle::main()->shortVersion(), "2.1.0");
}

}  // namespace
}  // namespace platform
