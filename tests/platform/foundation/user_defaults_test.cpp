/*
 * Checks a key-value store kept in a property list file: what it writes, how it converts on
 * reading, and what it does with a file or an entry it cannot read. The usual path is to open a
 * store on a file, change it, then open a second store on the same file and see what reached the
 * disk. Registered defaults form a layer below the stored values and exist in memory alone. The
 * last tests cover the shared standard store, whose path comes from the bundle identifier and
 * whose life is tied to the test environment.
 */
#include "platform/foundation/user_defaults.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/test_environment.h"
#include "platform/foundation/value.h"
#include "tests/platform/foundation/nested_values.h"
#include "tests/support/orin_test.h"

namespace platform {
namespace {

class UserDefaultsTest : public OrinTest {
 protected:
  // Base classes are constructed before this initializer runs, so the test environment is already
  // up when libraryDirectory() is asked.
  std::string path = pathJoin(libraryDirectory(), "Preferences/test.plist");

  // What the store logs at warning level and above while `run` runs.
  template <class Run>
  static std::string loggedWarnings(Run run) {
    // The log level outlives a single test, so it is saved here and put back at the end. The
    // capture takes all that the process writes to stderr while `run` runs, which is why callers
    // search the text for a phrase and don't compare it whole.
    const LogLevel before = logLevel();
    setLogLevel(LogLevel::Warning);
    ::testing::internal::CaptureStderr();
    run();
    std::string out = ::testing::internal::GetCapturedStderr();
    setLogLevel(before);
    return out;
  }
};

TEST_F(UserDefaultsTest, ValuesSurviveARestart) {
  const Value nested = {{"卡号", "6222 **** 1234"},
                        {"limits", {100, 200.5, true}},
                        {"inner", {{"when", makeDate(1714960800.0)}}}};
  {
    UserDefaults defaults(path);
    defaults.setString("name", "李四");
    defaults.setInteger("count", -42);
    // This is 2^53 + 1, which a double cannot hold: an integer that passed through one on its way
    // to the file would come back as 9007199254740992.
    defaults.setInteger("big", 9007199254740993);
    defaults.setDouble("rate", 0.1);
    defaults.setBool("enabled", true);
    defaults.setObject("card", nested);
    defaults.setObject("data", makeData({0, 1, 2, 255}));
    defaults.setObject("date", makeDate(1714960800.5));
  }
  // The first store is gone by now, so every value below has to come from the file.
  UserDefaults again(path);
  EXPECT_EQ(again.stringForKey("name"), "李四");
  EXPECT_EQ(again.integerForKey("count"), -42);
  EXPECT_EQ(again.integerForKey("big"), 9007199254740993);
  EXPECT_EQ(again.doubleForKey("rate"), 0.1);
  EXPECT_TRUE(again.boolForKey("enabled"));
  EXPECT_EQ(again.objectForKey("card"), nested);
  EXPECT_EQ(again.objectForKey("data"), makeData({0, 1, 2, 255}));
  EXPECT_EQ(dateOf(again.objectForKey("date")), 1714960800.5);
}

TEST_F(UserDefaultsTest, EverySetIsOnDiskAtOnce) {
  UserDefaults defaults(path);
  defaults.setString("token", "abc");
  // Another reader of the file sees it without any synchronize().
  auto onDisk = plist::readFile(path);
  // Stops the test on a failed read, since std::get on the next line would throw if the variant
  // held anything but a Value.
  ASSERT_TRUE(std::holds_alternative<Value>(onDisk));
  EXPECT_EQ(std::get<Value>(onDisk), Value({{"token", "abc"}}));
  EXPECT_TRUE(defaults.synchronize());
}

// Reads convert between kinds: "15.75 yuan" is 15 as an integer and 15.75 as a double, and 7 reads
// as "7". A list has no string form here and gives nullopt.
TEST_F(UserDefaultsTest, TypedReadsConvertAndDefaultToZero) {
  UserDefaults defaults(path);
  defaults.setString("numeric", "15.75 yuan");
  defaults.setString("yes", "YES");
  defaults.setInteger("seven", 7);
  defaults.setObject("list", Value::array({1}));

  EXPECT_EQ(defaults.integerForKey("numeric"), 15);
  EXPECT_EQ(defaults.doubleForKey("numeric"), 15.75);
  EXPECT_TRUE(defaults.boolForKey("yes"));
  EXPECT_EQ(defaults.stringForKey("seven"), "7");
  EXPECT_EQ(defaults.stringForKey("list"), std::nullopt);
  EXPECT_EQ(defaults.stringForKey("missing"), std::nullopt);
  // A missing key reads as zero, the same as a stored 0, so hasKey() is needed to tell the two
  // apart.
  EXPECT_EQ(defaults.integerForKey("missing"), 0);
  EXPECT_EQ(defaults.doubleForKey("missing"), 0.0);
  EXPECT_FALSE(defaults.boolForKey("missing"));
  EXPECT_TRUE(defaults.objectForKey("missing").is_null());
  EXPECT_FALSE(defaults.hasKey("missing"));
  EXPECT_TRUE(defaults.hasKey("seven"));
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerButAreNotStored) {
  {
    UserDefaults defaults(path);
    defaults.registerDefaults({{"server", "https://a.example"}, {"timeout", 30}, {"sound", true}});
    EXPECT_EQ(defaults.stringForKey("server"), "https://a.example");
    EXPECT_EQ(defaults.integerForKey("timeout"), 30);
    EXPECT_TRUE(defaults.hasKey("sound"));

    defaults.setInteger("timeout", 60);
    EXPECT_EQ(defaults.integerForKey("timeout"), 60);
    // Removing the stored value uncovers the default again.
    defaults.removeObject("timeout");
    EXPECT_EQ(defaults.integerForKey("timeout"), 30);
    // A stored false must still hide the registered true: what counts is whether a value is
    // stored, not whether it is truthy.
    defaults.setBool("sound", false);

    // The representation merges both layers, with the stored value winning where a key is in both.
    Value all = defaults.dictionaryRepresentation();
    EXPECT_EQ(all["server"], "https://a.example");
    EXPECT_EQ(all["timeout"], 30);
    EXPECT_EQ(all["sound"], false);
  }
  // Nothing is registered on this store, so only "sound", which was set explicitly, is left.
  // Defaults have to be registered again on each newly opened store.
  UserDefaults again(path);
  EXPECT_FALSE(again.hasKey("server"));
  EXPECT_FALSE(again.hasKey("timeout"));
  EXPECT_EQ(again.objectForKey("sound"), false);
  EXPECT_EQ(again.dictionaryRepresentation(), Value({{"sound", false}}));
}

TEST_F(UserDefaultsTest, RemovalIsPersisted) {
  {
    UserDefaults defaults(path);
    defaults.setString("a", "1");
    defaults.setString("b", "2");
    defaults.setString("c", "3");
    defaults.removeObject("a");
    defaults.setObject("b", Value());  // null removes
    defaults.removeObject("never-there");
    EXPECT_FALSE(defaults.hasKey("a"));
    EXPECT_FALSE(defaults.hasKey("b"));
  }
  UserDefaults again(path);
  EXPECT_EQ(again.dictionaryRepresentation(), Value({{"c", "3"}}));
}

// The depth limit is enforced on writing because an entry nested deeper would be dropped on the
// next read. A refused set returns false, logs the key and leaves the earlier value in place; it
// does not act as a removal.
TEST_F(UserDefaultsTest, ValuesNestedToTheLimitAreKeptAndDeeperOnesRefused) {
  const Value session = {{"mobileNo", "13800138000"}, {"token", "t-1"}};
  const Value atLimit = nested_values::nested(kMaxValueDepth);
  const Value agentBefore = {{"agentName", "奥林"}};
  {
    UserDefaults defaults(path);
    EXPECT_TRUE(defaults.setObject("UserInfoDic", session));
    EXPECT_TRUE(defaults.setObject("agent", agentBefore));
    EXPECT_TRUE(defaults.setObject("deep", atLimit));
    std::string log = loggedWarnings([&] {
      EXPECT_FALSE(defaults.setObject("agent", nested_values::nested(kMaxValueDepth + 1)));
      // The value inside is just within the limit; the array around it adds the level that is too
      // much.
      EXPECT_FALSE(
          defaults.setObject("fresh", Value::array({nested_values::nested(kMaxValueDepth)})));
    });
    EXPECT_NE(log.find("refused \"agent\": nested deeper than 200 levels"), std::string::npos)
        << log;
    EXPECT_EQ(defaults.objectForKey("agent"), agentBefore) << "the previous value stays";
    EXPECT_FALSE(defaults.hasKey("fresh"));
  }
  UserDefaults again(path);
  EXPECT_EQ(again.dictionaryRepresentation(),
            (Value{{"UserInfoDic", session}, {"agent", agentBefore}, {"deep", atLimit}}));
  EXPECT_FALSE(fileExists(path + ".unreadable"));
}

// The three contents fail in different ways: a document cut short, text that is no property list,
// and a valid list whose root is an array where a dictionary is needed.
TEST_F(UserDefaultsTest, AnUnreadableFileIsMovedAsideNotReplaced) {
  const std::string unreadable[] = {"<plist><dict><key>x</key></dict>", "garbage",
                                    plist::serialize(Value::array({1, 2}))};
  ASSERT_TRUE(createDirectories(pathJoin(libraryDirectory(), "Preferences")));
  for (std::size_t i = 0; i < std::size(unreadable); ++i) {
    // Earlier copies are not overwritten: i = 0 expects ".unreadable", i = 1 ".unreadable-2" and i
    // = 2 ".unreadable-3".
    const std::string aside = path + ".unreadable" + (i == 0 ? "" : "-" + std::to_string(i + 1));
    ASSERT_TRUE(writeFileAtomically(path, unreadable[i]));
    // The optional lets the store be built inside the log capture and destroyed by reset() before
    // the file is opened again.
    std::optional<UserDefaults> defaults;
    std::string log = loggedWarnings([&] { defaults.emplace(path); });
    EXPECT_NE(log.find("unreadable defaults moved aside to " + aside), std::string::npos) << log;
    EXPECT_EQ(defaults->dictionaryRepresentation(), Value::object());
    EXPECT_EQ(readFile(aside), unreadable[i]) << "kept whole, where the log says";
    EXPECT_FALSE(fileExists(path));

    EXPECT_TRUE(defaults->setInteger("fresh", 1));
    defaults.reset();
    UserDefaults again(path);
    EXPECT_EQ(again.dictionaryRepresentation(), Value({{"fresh", 1}}));
    EXPECT_EQ(readFile(aside), unreadable[i]);
  }

  // With no name left to move it to, the file stays and is never written over.
  for (int n = 4; n <= 100; ++n) {
    // The rounds above left the plain name, -2 and -3 behind; these fill -4 to -100, after which
    // the store gives up looking for a free name.
    ASSERT_TRUE(writeFileAtomically(path + ".unreadable-" + std::to_string(n), "taken"));
  }
  ASSERT_TRUE(writeFileAtomically(path, "garbage"));
  std::optional<UserDefaults> held;
  std::string log = loggedWarnings([&] { held.emplace(path); });
  EXPECT_NE(log.find("could not be moved aside"), std::string::npos) << log;
  // The set reports success although nothing reaches the disk; the false from synchronize() is
  // what tells a caller.
  EXPECT_TRUE(held->setInteger("fresh", 2));
  EXPECT_EQ(held->integerForKey("fresh"), 2) << "the store still works in memory";
  EXPECT_FALSE(held->synchronize());
  // Destroying the store must not write either, so the unreadable file is checked after this.
  held.reset();
  EXPECT_EQ(readFile(path), "garbage");
}

TEST_F(UserDefaultsTest, AnUnreadableEntryCostsOnlyItself) {
  // As an earlier version wrote it: one entry nested too deep, one damaged.
  const std::string deepEntry =
      nested_values::plistElement(nested_values::nested(kMaxValueDepth + 50));
  // The file is put together as text because setObject() refuses a value this deep. The document
  // as a whole is well formed, so the two bad entries can be dropped singly.
  const std::string written =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
      "<key>UserInfoDic</key><dict><key>token</key><string>t-1</string></dict>\n"
      "<key>agent</key>" +
      deepEntry +
      "<key>when</key><date>yesterday</date>\n"
      "<key>city</key><string>上海</string>\n"
      "</dict>\n</plist>\n";
  ASSERT_TRUE(createDirectories(pathJoin(libraryDirectory(), "Preferences")));
  ASSERT_TRUE(writeFileAtomically(path, written));

  std::optional<UserDefaults> defaults;
  std::string log = loggedWarnings([&] { defaults.emplace(path); });
  EXPECT_EQ(defaults->dictionaryRepresentation(),
            (Value{{"UserInfoDic", {{"token", "t-1"}}}, {"city", "上海"}}));
  EXPECT_NE(log.find("kept as " + path + ".unreadable"), std::string::npos) << log;
  EXPECT_NE(log.find("\"agent\""), std::string::npos) << log;
  EXPECT_NE(log.find("\"when\""), std::string::npos) << log;
  EXPECT_EQ(readFile(path + ".unreadable"), written);

  // This set rewrites the file without the two dropped entries, so from here on the copy is the
  // only place that still holds them.
  EXPECT_TRUE(defaults->setString("city", "北京"));
  defaults.reset();
  UserDefaults again(path);
  EXPECT_EQ(again.dictionaryRepresentation(),
            (Value{{"UserInfoDic", {{"token", "t-1"}}}, {"city", "北京"}}));
  EXPECT_EQ(readFile(path + ".unreadable"), written) << "the copy outlives the rewrite";
}

// Each of the 4 threads writes 20 keys of its own, for instance k2_7 = 207, and each set saves the
// file. An unguarded save could write a state that lacks another thread's key, so all 80 are
// looked up in a second store.
TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing) {
  UserDefaults defaults(path);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&defaults, t] {
      for (int i = 0; i < 20; ++i) {
        const std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
        defaults.setInteger(key, t * 100 + i);
        EXPECT_EQ(defaults.integerForKey(key), t * 100 + i);
      }
    });
  }
  // The threads hold `defaults` by reference, so they must end before it is destroyed and before
  // the file is checked.
  for (auto& th : threads) th.join();
  UserDefaults again(path);
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(again.integerForKey("k" + std::to_string(t) + "_" + std::to_string(i)),
                t * 100 + i);
    }
  }
}

TEST_F(UserDefaultsTest, StandardLivesInPreferencesUnderTheBundleIdentifier) {
  auto standard = UserDefaults::standard();
  ASSERT_NE(standard, nullptr);
  EXPECT_EQ(standard, UserDefaults::standard());
  std::string identifier = Bundle::main()->bundleIdentifier();
  if (identifier.empty()) identifier = "orin";
  EXPECT_EQ(standard->path(), env.dataRoot() + "/Library/Preferences/" + identifier + ".plist");
  standard->setString("k", "v");
  EXPECT_TRUE(fileExists(standard->path()));
}

TEST(UserDefaultsStandardTest, NamedAfterTheMainBundleAndFreshInEachTest) {
  TestEnvironment::Options options;
  options.bundleRoot = TestEnvironment::sourceRoot() + "/tests/platform/foundation/fixtures/bundle";
  // Held beyond its environment on purpose: while the first store is alive, the second cannot be
  // given the same address, so comparing the pointers proves something.
  std::shared_ptr<UserDefaults> first;
  {
    TestEnvironment env(options);
    first = UserDefaults::standard();
    EXPECT_EQ(first->path(),
              env.dataRoot() + "/Library/Preferences/com.example.orin.fixture.plist");
    first->setString("only", "here");
  }
  {
    TestEnvironment env(options);
    auto second = UserDefaults::standard();
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->hasKey("only"));
  }
}

}  // namespace
}  // namespace platform
