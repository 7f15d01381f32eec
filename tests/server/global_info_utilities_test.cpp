/*
 * Exercises GlobalInfo's helpers for network addresses, masking, amounts, dates, airline names,
 * stored values and the settings file. Most are checked with tables of input and expected output,
 * and the date tests lean on the fixed start of the test clock. The settings file works through a
 * cache: the first lookup reads the plist, later ones use memory, and setting a value writes the
 * file as well. Tests that play a restart therefore call dealloc() before looking again. The
 * interface names are shared state too, which the first address test expects to find at their
 * defaults.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <deque>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/value.h"
#include "server/global_info.h"
#include "tests/platform/foundation/nested_values.h"
#include "tests/support/orin_test.h"

namespace {

using GlobalInfoUtilitiesTest = OrinTest;

// An interface list built by hand, linked like getifaddrs links it.
class InterfaceList {
 public:
  // The address text is parsed only for the two IP families; for family 0 it is ignored.
  struct Entry {
    const char* name;
    int family;  // AF_INET, AF_INET6 or 0 for an entry without an address
    const char* address;
  };
  explicit InterfaceList(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) {
      // The reference must stay valid while more nodes are added, since ifa_name and ifa_addr
      // point into the node itself. A short name may be held inside the std::string object, so
      // even moving a node would break them.
      Node& node = nodes_.emplace_back();
      node.name = e.name;
      node.ifa.ifa_name = node.name.data();
      if (e.family == AF_INET) {
        node.in.sin_family = AF_INET;
        inet_pton(AF_INET, e.address, &node.in.sin_addr);
        node.ifa.ifa_addr = reinterpret_cast<sockaddr*>(&node.in);
      } else if (e.family == AF_INET6) {
        // With family 0 neither branch runs and ifa_addr stays null, as getifaddrs reports an
        // interface that has no address.
        node.in6.sin6_family = AF_INET6;
        inet_pton(AF_INET6, e.address, &node.in6.sin6_addr);
        node.ifa.ifa_addr = reinterpret_cast<sockaddr*>(&node.in6);
      }
    }
    // Written as i + 1 < size() because size() - 1 would wrap around for an empty list. The last
    // node keeps its null ifa_next, which ends the chain.
    for (std::size_t i = 0; i + 1 < nodes_.size(); ++i) nodes_[i].ifa.ifa_next = &nodes_[i + 1].ifa;
  }
  InterfaceList(const InterfaceList&) = delete;  // the entries link to each other
  InterfaceList& operator=(const InterfaceList&) = delete;
  // An empty list gives null, which getIPAddress must take as a list without entries and answer
  // with "error".
  const ifaddrs* head() const { return nodes_.empty() ? nullptr : &nodes_.front().ifa; }

 private:
  // Holds an entry together with the storage its pointers refer to, so both live equally long. The
  // braces zero the structs, which leaves unused pointers null.
  struct Node {
    std::string name;
    ifaddrs ifa{};
    sockaddr_in in{};
    sockaddr_in6 in6{};
  };
  std::deque<Node> nodes_;  // stable addresses
};

TEST_F(GlobalInfoUtilitiesTest, TheAddressIsTheLastIPv4EntryOfThePhonesInterfaces) {
  EXPECT_EQ(GlobalInfo::interfaceNames(), (std::vector<std::string>{"eth0", "wlan0"}));
  struct Case {
    InterfaceList list;
    const char* address;
  };
  // InterfaceList can't be copied or moved; each one is built in place inside its Case, so its
  // internal pointers stay right. In the first list eth0 matches, the IPv6 entry of wlan0 is
  // passed over, the IPv4 one replaces eth0's address, and rmnet0 is not a configured name. The
  // second list shows that the order of the entries decides, not the order of the names.
  const Case cases[] = {
      {InterfaceList{{"lo", AF_INET, "127.0.0.1"},
                     {"eth0", AF_INET, "10.0.0.2"},
                     {"wlan0", AF_INET6, "fe80::1"},
                     {"wlan0", AF_INET, "192.168.1.5"},
                     {"rmnet0", AF_INET, "100.64.0.9"}},
       "192.168.1.5"},
      {InterfaceList{{"wlan0", AF_INET, "192.168.1.5"}, {"eth0", AF_INET, "10.0.0.2"}}, "10.0.0.2"},
      {InterfaceList{{"lo", AF_INET, "127.0.0.1"}, {"rmnet0", AF_INET, "100.64.0.9"}}, "error"},
      {InterfaceList{{"eth0", 0, ""}, {"eth0", AF_INET6, "fe80::2"}}, "error"},
      {InterfaceList{}, "error"},
  };
  for (const Case& c : cases) EXPECT_EQ(GlobalInfo::getIPAddress(c.list.head()), c.address);

  // The new names replace the old ones and are not added to them: the same list now yields
  // rmnet0's address.
  GlobalInfo::setInterfaceNames({"rmnet0"});
  EXPECT_EQ(GlobalInfo::getIPAddress(cases[0].list.head()), "100.64.0.9");
}

TEST_F(GlobalInfoUtilitiesTest, TheMachinesOwnListIsWalkedWithTheConfiguredNames) {
  GlobalInfo::setInterfaceNames({"lo"});
  EXPECT_EQ(GlobalInfo::getIPAddress(), "127.0.0.1");
  GlobalInfo::setInterfaceNames({"no-such-interface"});
  EXPECT_EQ(GlobalInfo::getIPAddress(), "error");
}

TEST_F(GlobalInfoUtilitiesTest, MosaicMasksTheFourCharactersBeforeTheLastTwo) {
  // Texts under six characters come back unchanged, as there is no room for four masked and two
  // shown. With 11 digits the first 5 stay, 4 become stars and 2 stay. The last case counts
  // characters and not bytes: six Chinese characters take 18 bytes in UTF-8, yet exactly four are
  // masked.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"12345", "12345"},
      {"123456", "****56"},
      {"13812345678", "13812****78"},
      {"110101199003074518", "110101199003****18"},
      {"6222020200112233445", "6222020200112****45"},
      {"张三丰李四王", "****四王"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(GlobalInfo::mosaic(in), out) << in;
}

TEST_F(GlobalInfoUtilitiesTest, CheckMonyInputAcceptsPositiveYuanWithUpToTwoDecimals) {
  // Form and value both count: "0.00" is well formed but not positive. The limit of 10 integer
  // digits matches converYuantoFen, where 10 digits of yuan and 2 decimals fill the 12 digits of
  // fen. This check is the looser one, though: "12abc" passes here, while trailing letters or a
  // leading ¥ make the conversion return an empty text.
  const std::pair<const char*, bool> cases[] = {
      {"0.5", true},
      {"¥12.5", true},
      {"1.", true},
      {".5", true},
      {"0.01", true},
      {"100", true},
      {"1234567890", true},  // 10 integer digits
      {"1234567890.99", true},
      {"12abc", true},  // only the leading digits count
      {"0", false},
      {"0.00", false},
      {"-5", false},
      {"1.234", false},
      {"1.2.3", false},
      {"12345678901", false},  // 11 integer digits
      {"", false},
      {".", false},
      {"¥", false},
      {"abc", false},
      {"-5.5", false},  // negative with decimals
      {"-0.5", false},
      {"0.-5", false},
      {" -3.10", false},
  };
  for (const auto& [text, valid] : cases)
    EXPECT_EQ(GlobalInfo::CheckMonyInput(text), valid) << text;
}

TEST_F(GlobalInfoUtilitiesTest, CheckformateMatchesTheWholeTextInICUSyntax) {
  const std::string mobile = R"(1[3-9]\d{9})";
  // The same pattern is tried with one digit too many and with a letter in front; a search for a
  // matching part would accept both.
  EXPECT_TRUE(GlobalInfo::Checkformate("13812345678", mobile));
  EXPECT_FALSE(GlobalInfo::Checkformate("138123456789", mobile));
  EXPECT_FALSE(GlobalInfo::Checkformate("a13812345678", mobile));
  // Script properties such as this one belong to ICU's syntax and are not known to std::regex. The
  // count of 2 to 4 applies to characters, not to UTF-8 bytes.
  EXPECT_TRUE(GlobalInfo::Checkformate("张三", R"(\p{Script=Han}{2,4})"));
  // A pattern that does not compile counts as no match; it does not throw.
  EXPECT_FALSE(GlobalInfo::Checkformate("anything", "("));
}

TEST_F(GlobalInfoUtilitiesTest, RelativeDatesMoveByWholeDays) {
  // The comparisons are exact, so they rely on the test clock standing still between the two
  // calls. A day is a flat 86400 seconds.
  EXPECT_EQ(GlobalInfo::theDateRelativeTodayWithInterval(0), env.now());
  EXPECT_EQ(GlobalInfo::theDateRelativeTodayWithInterval(-1), env.now() - 86400);
  EXPECT_EQ(GlobalInfo::theDateRelativeTodayWithInterval(30), env.now() + 30 * 86400);
}

TEST_F(GlobalInfoUtilitiesTest, WeekdaysAreNamedInShanghaiTime) {
  // The test clock starts on Monday 2024-05-06, 10:00 in Shanghai.
  const char* names[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
  // Seven steps from Monday 10:00 cover each name once, Sunday last.
  for (int day = 0; day < 7; ++day) {
    EXPECT_EQ(GlobalInfo::getWeekdayWithDate(GlobalInfo::theDateRelativeTodayWithInterval(day)),
              names[day]);
  }
  // 2024-05-05 16:30 UTC is already Monday 00:30 in Shanghai.
  EXPECT_EQ(GlobalInfo::getWeekdayWithDate(1714926600), "星期一");
}

TEST_F(GlobalInfoUtilitiesTest, DateTextsJoinYearMonthAndDayWithTheSeparator) {
  const double date = env.now();
  EXPECT_EQ(GlobalInfo::getStringWithDate(date), "2024-05-06");
  EXPECT_EQ(GlobalInfo::getStringWithDate(date, "/"), "2024/05/06");
  EXPECT_EQ(GlobalInfo::getStringWithDate(date, ""), "20240506");
  // The separator goes only between the fields, so nothing follows the day.
  EXPECT_EQ(GlobalInfo::getStringWithDate(date, "年"), "2024年05年06");
  // Letters and quotes are text, not pattern fields.
  EXPECT_EQ(GlobalInfo::getStringWithDate(date, "at"), "2024at05at06");
  // In a date pattern a single quote opens literal text, and the letter a in the case above stands
  // for the am/pm marker. Both would garble the result if the separator were put into the pattern
  // unescaped.
  EXPECT_EQ(GlobalInfo::getStringWithDate(date, "'"), "2024'05'06");
  // 16:30 UTC on May 5 is 00:30 on May 6 in Shanghai, so the date must be that of the Shanghai
  // day.
  EXPECT_EQ(GlobalInfo::getStringWithDate(1714926600), "2024-05-06");
}

TEST_F(GlobalInfoUtilitiesTest, TheSettingsFileIsReadOnceAtTheFirstLookup) {
  const std::string path =
      platform::pathJoin(platform::documentsDirectory(), "serverDataList.plist");
  // Has to be written before the first lookup, which is the one that loads the file.
  ASSERT_TRUE(platform::plist::writeFile(
      path, {{"CHARGE_PHONNUMBER", "13800138000"}, {"JPORDER_DORMAIN_KEY", "http://air"}}));
  EXPECT_EQ(GlobalInfo::getGFileObjectDictionaryByKey("CHARGE_PHONNUMBER"), "13800138000");
  EXPECT_TRUE(GlobalInfo::getGFileObjectDictionaryByKey("missing").is_null());

  // The file changes, but the cached values are not refreshed; only dealloc() makes a later lookup
  // read it again.
  ASSERT_TRUE(platform::plist::writeFile(path, {{"CHARGE_PHONNUMBER", "13900000000"}}));
  EXPECT_EQ(GlobalInfo::getGFileObjectDictionaryByKey("CHARGE_PHONNUMBER"), "13800138000");
}

TEST_F(GlobalInfoUtilitiesTest, AMissingSettingsFileYieldsNothing) {
  EXPECT_TRUE(GlobalInfo::getGFileObjectDictionaryByKey("CHARGE_PHONNUMBER").is_null());
}

// The settings file is kept as the user defaults are: nothing is written
// that could not be read back, and nothing that cannot be read is lost.
class SettingsFileTest : public OrinTest {
 protected:
  // Resolved while the fixture is being constructed, before SetUp runs, so the documents directory
  // must by then be the one GlobalInfo will use.
  const std::string path =
      platform::pathJoin(platform::documentsDirectory(), "serverDataList.plist");

  // What is logged at warning level and above while `run` runs.
  template <class Run>
  static std::string loggedWarnings(Run run) {
    // The old level is put back at the end so that later tests log as before. Warning is set
    // explicitly because a stricter level left by someone else would hide the messages the tests
    // search for.
    const platform::LogLevel before = platform::logLevel();
    platform::setLogLevel(platform::LogLevel::Warning);
    ::testing::internal::CaptureStderr();
    // A failed check inside run ends at most that callable, so the capture is still closed and the
    // level restored. An exception would skip both.
    run();
    std::string out = ::testing::internal::GetCapturedStderr();
    platform::setLogLevel(before);
    return out;
  }
};

TEST_F(SettingsFileTest, ValuesNestedToTheLimitAreKeptAndDeeperOnesRefused) {
  using platform::kMaxValueDepth;
  // The deepest value that is still accepted; the refusal below uses one level more. The expected
  // log text spells out 200, so it has to change together with kMaxValueDepth.
  const platform::Value atLimit = platform::nested_values::nested(kMaxValueDepth);
  EXPECT_TRUE(GlobalInfo::setGFileObjectDictionaryByValue("13800138000", "CHARGE_PHONNUMBER", false));
  EXPECT_TRUE(GlobalInfo::setGFileObjectDictionaryByValue("https://air.example", "JPORDER_DORMAIN_KEY",
                                                          false));
  EXPECT_TRUE(GlobalInfo::setGFileObjectDictionaryByValue(atLimit, "deep", false));
  std::string log = loggedWarnings([&] {
    // The replace flag is set, so the refusal can only come from the depth and not from the key
    // being present already.
    EXPECT_FALSE(GlobalInfo::setGFileObjectDictionaryByValue(
        platform::nested_values::nested(kMaxValueDepth + 1), "JPORDER_DORMAIN_KEY", true));
  });
  EXPECT_NE(log.find("refused \"JPORDER_DORMAIN_KEY\": nested deeper than 200 levels"),
            std::string::npos)
      << log;
  EXPECT_EQ(GlobalInfo::getAirticketDomain(), "https://air.example") << "the previous value stays";

  // The next start reads every key back.
  GlobalInfo::dealloc();
  EXPECT_EQ(GlobalInfo::getGFileObjectDictionaryByKey("CHARGE_PHONNUMBER"), "13800138000");
  EXPECT_EQ(GlobalInfo::getGFileObjectDictionaryByKey("deep"), atLimit);
  EXPECT_EQ(GlobalInfo::getAirticketDomain(), "https://air.example");
  // No copy was set aside, which means the file was read back without a single entry being
  // dropped.
  EXPECT_FALSE(platform::fileExists(path + ".unreadable"));
}

TEST_F(SettingsFileTest, AnUnreadableFileIsMovedAsideNotReplaced) {
  // The plist is cut off, so nothing in it can be read. The lookup returns null and renames the
  // file, which frees the path for new settings without losing the old bytes.
  ASSERT_TRUE(platform::writeFileAtomically(path, "<plist><dict>"));
  std::string log = loggedWarnings(
      [&] { EXPECT_TRUE(GlobalInfo::getGFileObjectDictionaryByKey("CHARGE_PHONNUMBER").is_null()); });
  EXPECT_NE(log.find("unreadable settings moved aside to " + path + ".unreadable"), std::string::npos)
      << log;
  EXPECT_EQ(platform::readFile(path + ".unreadable"), "<plist><dict>");

  // Succeeds because the bad file is out of the way; the value is then read from a new file after
  // the cache is dropped.
  EXPECT_TRUE(GlobalInfo::setGFileObjectDictionaryByValue("13800138000", "CHARGE_PHONNUMBER", false));
  GlobalInfo::dealloc();
  EXPECT_EQ(GlobalInfo::getGFileObjectDictionaryByKey("CHARGE_PHONNUMBER"), "13800138000");
  EXPECT_EQ(platform::readFile(path + ".unreadable"), "<plist><dict>") << "the copy stays";

  // With no name left to move it to, the file stays and is never written over.
  for (int n = 2; n <= 100; ++n) {
    // The plain .unreadable name is taken since the first half of the test. Filling -2 to -100
    // brings that to 100 used names, after which the move gives up.
    ASSERT_TRUE(platform::writeFileAtomically(path + ".unreadable-" + std::to_string(n), "taken"));
  }
  ASSERT_TRUE(platform::writeFileAtomically(path, "garbage"));
  // The settings from the first half are still cached; without dropping them the garbage file
  // would not be looked at.
  GlobalInfo::dealloc();
  log = loggedWarnings([&] {
    EXPECT_TRUE(GlobalInfo::getGFileObjectDictionaryByKey("CHARGE_PHONNUMBER").is_null());
    // Refused even with the replace flag, because writing would destroy the one copy of a file
    // that could not be moved aside.
    EXPECT_FALSE(GlobalInfo::setGFileObjectDictionaryByValue("13900139000", "CHARGE_PHONNUMBER", true));
  });
  EXPECT_NE(log.find("could not be moved aside"), std::string::npos) << log;
  EXPECT_EQ(platform::readFile(path), "garbage");
}

TEST_F(SettingsFileTest, AnUnreadableEntryCostsOnlyItself) {
  // As an earlier version wrote it: one entry nested too deep.
  const std::string written =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
      "<key>CHARGE_PHONNUMBER</key><string>13800138000</string>\n<key>deep</key>" +
      platform::nested_values::plistElement(
          platform::nested_values::nested(platform::kMaxValueDepth + 1)) +
      "<key>JPORDER_DORMAIN_KEY</key><string>https://air.example</string>\n</dict>\n</plist>\n";
  // The entry that is one level too deep sits between two good ones, so finding the key after it
  // proves that reading goes on past the bad entry.
  ASSERT_TRUE(platform::writeFileAtomically(path, written));

  std::string log = loggedWarnings([&] {
    EXPECT_EQ(GlobalInfo::getGFileObjectDictionaryByKey("CHARGE_PHONNUMBER"), "13800138000");
  });
  // The warning names both the copy and the key that was dropped, so the lost value can be traced.
  EXPECT_NE(log.find("kept as " + path + ".unreadable: \"deep\""), std::string::npos) << log;
  EXPECT_TRUE(GlobalInfo::getGFileObjectDictionaryByKey("deep").is_null());
  EXPECT_EQ(GlobalInfo::getAirticketDomain(), "https://air.example");

  // This rewrites the file from the cached values, which no longer include "deep". From now on
  // only the copy holds that entry.
  EXPECT_TRUE(GlobalInfo::setGFileObjectDictionaryByValue("13900139000", "CHARGE_PHONNUMBER", true));
  GlobalInfo::dealloc();
  EXPECT_EQ(GlobalInfo::getGFileObjectDictionaryByKey("CHARGE_PHONNUMBER"), "13900139000");
  EXPECT_EQ(GlobalInfo::getAirticketDomain(), "https://air.example");
  EXPECT_EQ(platform::readFile(path + ".unreadable"), written) << "the copy outlives the rewrite";
}

}  // namespace

namespace {

TEST_F(GlobalInfoUtilitiesTest, YuanAndFenConvertBothWays) {
  // An amount is padded to two decimals and then to 12 digits: "12.5" becomes 12.50, then 1250,
  // then 000000001250. "9999999999.99" just fills the field, while "10000000000" would need 13
  // digits and gives an empty text, as does malformed input. Zero is accepted here, unlike in
  // CheckMonyInput.
  struct ToFen {
    const char* yuan;
    const char* fen;
  } toFen[] = {
      {"12.5", "000000001250"}, {"12.50", "000000001250"}, {"0.01", "000000000001"},
      {".5", "000000000050"},   {"7.", "000000000700"},    {"0", "000000000000"},
      {"0012", "000000001200"}, {"9999999999.99", "999999999999"},
      {"10000000000", ""},      // thirteen digits of fen
      {"1.234", ""},            {"1.2.3", ""},             {"-5", ""},
      {"12a", ""},              {"", ""},                  {".", ""},
      {" 1", ""},               {"¥12", ""},
  };
  for (const auto& c : toFen) EXPECT_EQ(GlobalInfo::converYuantoFen(c.yuan), c.fen) << c.yuan;

  // Leading zeros are dropped, but one digit always stays before the point: "5" becomes 0.05 and
  // "000" becomes 0.00. A minus sign is allowed in this direction only, so "-150" gives -1.50,
  // though the other conversion would refuse that result.
  struct ToYuan {
    const char* fen;
    const char* yuan;
  } toYuan[] = {
      {"1250", "12.50"}, {"000000001250", "12.50"}, {"99", "0.99"}, {"5", "0.05"},
      {"0", "0.00"},     {"000", "0.00"},            {"-150", "-1.50"},
      {"12.5", ""},      {"", ""},                   {"abc", ""},  {"-", ""},
  };
  for (const auto& c : toYuan) EXPECT_EQ(GlobalInfo::converFenToYuan(c.fen), c.yuan) << c.fen;
}

TEST_F(GlobalInfoUtilitiesTest, MoreDateTextsInShanghaiTime) {
  // The test clock stands at Monday 2024-05-06, 10:00:00 in Shanghai.
  const double now = env.now();
  EXPECT_EQ(GlobalInfo::getCurrentTime(), "20240506100000");
  EXPECT_EQ(GlobalInfo::getStringWithData(now, "yyyy年MM月dd日 HH:mm"), "2024年05月06日 10:00");
  // The weekday is appended after a space in its short form, 周一, where getWeekdayWithDate gives
  // 星期一.
  EXPECT_EQ(GlobalInfo::getIncludeWeekdayStringWithDate(now, "MM-dd"), "05-06 周一");
  EXPECT_EQ(GlobalInfo::getIncludeWeekdayStringWithDate(now + 6 * 86400, "MM-dd"), "05-12 周日");
  // The text is read as Shanghai time, the zone it was formatted in, so it leads back to the very
  // same instant.
  EXPECT_EQ(GlobalInfo::getDateWithString("20240506100000", "yyyyMMddHHmmss"), now);
  // A text that does not fit the pattern gives nullopt; the dashes are not skipped.
  EXPECT_EQ(GlobalInfo::getDateWithString("2024-05-06", "yyyyMMdd"), std::nullopt);
  EXPECT_EQ(GlobalInfo::theDateRelativeGivenDayWithInterval(-2, now), now - 2 * 86400);

  // Times must be exactly four digits: "930" is refused and not read as 09:30. Dates must already
  // have the dashed form, and get the long weekday name added; February 29 checks a leap day.
  // Whatever doesn't fit gives an empty text.
  struct Text {
    const char* in;
    const char* out;
  } times[] = {{"0930", "09:30"}, {"2359", "23:59"}, {"930", ""}, {"09:30", ""}, {"ab12", ""}},
    dates[] = {{"2024-05-06", "2024-05-06 星期一"}, {"2024-02-29", "2024-02-29 星期四"},
               {"2024/05/06", ""}, {"20240506", ""}, {"", ""}};
  for (const auto& c : times) EXPECT_EQ(GlobalInfo::changeTimeString(c.in), c.out) << c.in;
  for (const auto& c : dates) EXPECT_EQ(GlobalInfo::convertDateString(c.in), c.out) << c.in;
}

TEST_F(GlobalInfoUtilitiesTest, TheSettingsFileIsWrittenAndReadBack) {
  const std::string path = platform::pathJoin(platform::documentsDirectory(), "serverDataList.plist");
  EXPECT_TRUE(GlobalInfo::setGFileObjectDictionaryByValue("13800138000", "CHARGE_PHONNUMBER", false));
  // The result tells whether the value was stored. Without the replace flag an existing key wins,
  // which the lookup three lines on confirms.
  EXPECT_FALSE(GlobalInfo::setGFileObjectDictionaryByValue("13900139000", "CHARGE_PHONNUMBER", false))
      << "kept without the replace flag";
  // A null value is refused even with the replace flag, so it can't be used to clear a key.
  EXPECT_FALSE(GlobalInfo::setGFileObjectDictionaryByValue(platform::Value(), "OTHER", true));
  EXPECT_EQ(GlobalInfo::getGFileObjectDictionaryByKey("CHARGE_PHONNUMBER"), "13800138000");
  EXPECT_TRUE(GlobalInfo::setGFileObjectDictionaryByValue("13900139000", "CHARGE_PHONNUMBER", true));
  EXPECT_TRUE(GlobalInfo::setGFileObjectDictionaryByValue(platform::Value::array({1, 2}), "LIST", false));
  EXPECT_EQ(GlobalInfo::getGFileObjectDictionaryByKey("CHARGE_PHONNUMBER"), "13900139000");

  // Reads the file itself, past the cache, to prove that each accepted value went to disk. The
  // exact comparison below also shows that the refused key OTHER left no trace.
  auto file = platform::plist::readFile(path);
  ASSERT_TRUE(std::holds_alternative<platform::Value>(file));
  EXPECT_EQ(std::get<platform::Value>(file),
            (platform::Value{{"CHARGE_PHONNUMBER", "13900139000"}, {"LIST", {1, 2}}}));

  // Changed behind the hub's back: seen only after the cached values go.
  ASSERT_TRUE(platform::plist::writeFile(path, {{"JPORDER_DORMAIN_KEY", "https://air.example"}}));
  // The cached values have no such key, so the built-in default address is returned although the
  // file already holds another.
  EXPECT_EQ(GlobalInfo::getAirticketDomain(), "https://flights.partner.example");
  GlobalInfo::dealloc();
  EXPECT_EQ(GlobalInfo::getAirticketDomain(), "https://air.example");
  // The reload replaces the cache and does not merge into it: the rewritten file has no phone
  // number, so the earlier one is gone.
  EXPECT_TRUE(GlobalInfo::getGFileObjectDictionaryByKey("CHARGE_PHONNUMBER").is_null());
}

TEST_F(GlobalInfoUtilitiesTest, AirlinesByTheirCodes) {
  const std::pair<const char*, const char*> airlines[] = {
      {"3U", "川航"}, {"CA", "国航"}, {"CN", "大新华"}, {"G5", "华夏"}, {"ZH", "深航"},
  };
  for (const auto& [code, name] : airlines)
    EXPECT_EQ(GlobalInfo::getPlaneCompanyNameAccoringCode(code), name) << code;
  // Codes are compared with their case, so "ca" does not find CA. An unknown code gives nullopt
  // and not an empty name.
  EXPECT_EQ(GlobalInfo::getPlaneCompanyNameAccoringCode("ca"), std::nullopt);
  EXPECT_EQ(GlobalInfo::getPlaneCompanyNameAccoringCode("XX"), std::nullopt);
}

TEST_F(GlobalInfoUtilitiesTest, ValuesKeptInTheUserDefaults) {
  EXPECT_TRUE(GlobalInfo::getGolbalArrayData().is_null());
  GlobalInfo::setGolbalArrayData(platform::Value::array({"a", 1}));
  // A value that is not an array is ignored, and the array stored before it stays.
  GlobalInfo::setGolbalArrayData("not an array");
  EXPECT_EQ(GlobalInfo::getGolbalArrayData(), platform::Value::array({"a", 1}));

  GlobalInfo::saveData("lastCity", {{"cityCode", "310100"}});
  EXPECT_EQ(GlobalInfo::loadData("lastCity"), (platform::Value{{"cityCode", "310100"}}));
  // Saving null leaves nothing to load under that key, so it works as a way to clear it.
  GlobalInfo::saveData("lastCity", platform::Value());
  EXPECT_TRUE(GlobalInfo::loadData("lastCity").is_null());

  // Written out at once: a new process reads them.
  platform::resetSingletons();
  // The singletons were just dropped, and with them the defaults held in memory, so this value can
  // only come from storage.
  EXPECT_EQ(GlobalInfo::getGolbalArrayData(), platform::Value::array({"a", 1}));
}

}  // namespace
