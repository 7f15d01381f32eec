#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <deque>

#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/value.h"
#include "server/global_info.h"
#include "tests/support/orin_test.h"

namespace {

using GlobalInfoUtilitiesTest = OrinTest;

// An interface list built by hand, linked like getifaddrs links it.
class InterfaceList {
 public:
  struct Entry {
    const char* name;
    int family;  // AF_INET, AF_INET6 or 0 for an entry without an address
    const char* address;
  };
  explicit InterfaceList(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) {
      Node& node = nodes_.emplace_back();
      node.name = e.name;
      node.ifa.ifa_name = node.name.data();
      if (e.family == AF_INET) {
        node.in.sin_family = AF_INET;
        inet_pton(AF_INET, e.address, &node.in.sin_addr);
        node.ifa.ifa_addr = reinterpret_cast<sockaddr*>(&node.in);
      } else if (e.family == AF_INET6) {
        node.in6.sin6_family = AF_INET6;
        inet_pton(AF_INET6, e.address, &node.in6.sin6_addr);
        node.ifa.ifa_addr = reinterpret_cast<sockaddr*>(&node.in6);
      }
    }
    for (std::size_t i = 0; i + 1 < nodes_.size(); ++i) nodes_[i].ifa.ifa_next = &nodes_[i + 1].ifa;
  }
  InterfaceList(const InterfaceList&) = delete;  // the entries link to each other
  InterfaceList& operator=(const InterfaceList&) = delete;
  const ifaddrs* head() const { return nodes_.empty() ? nullptr : &nodes_.front().ifa; }

 private:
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
  EXPECT_TRUE(GlobalInfo::Checkformate("13812345678", mobile));
  EXPECT_FALSE(GlobalInfo::Checkformate("138123456789", mobile));
  EXPECT_FALSE(GlobalInfo::Checkformate("a13812345678", mobile));
  EXPECT_TRUE(GlobalInfo::Checkformate("张三", R"(\p{Script=Han}{2,4})"));
  EXPECT_FALSE(GlobalInfo::Checkformate("anything", "("));
}

TEST_F(GlobalInfoUtilitiesTest, RelativeDatesMoveByWholeDays) {
  EXPECT_EQ(GlobalInfo::theDateRelativeTodayWithInterval(0), env.now());
  EXPECT_EQ(GlobalInfo::theDateRelativeTodayWithInterval(-1), env.now() - 86400);
  EXPECT_EQ(GlobalInfo::theDateRelativeTodayWithInterval(30), env.now() + 30 * 86400);
}

TEST_F(GlobalInfoUtilitiesTest, WeekdaysAreNamedInShanghaiTime) {
  // The test clock starts on Monday 2024-05-06, 10:00 in Shanghai.
  const char* names[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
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
  EXPECT_EQ(GlobalInfo::getStringWithDate(date, "年"), "2024年05年06");
  // Letters and quotes are text, not pattern fields.
  EXPECT_EQ(GlobalInfo::getStringWithDate(date, "at"), "2024at05at06");
  EXPECT_EQ(GlobalInfo::getStringWithDate(date, "'"), "2024'05'06");
  EXPECT_EQ(GlobalInfo::getStringWithDate(1714926600), "2024-05-06");
}

TEST_F(GlobalInfoUtilitiesTest, TheSettingsFileIsReadOnceAtTheFirstLookup) {
  const std::string path =
      platform::pathJoin(platform::documentsDirectory(), "serverDataList.plist");
  ASSERT_TRUE(platform::plist::writeFile(
      path, {{"CHARGE_PHONNUMBER", "13800138000"}, {"JPORDER_DORMAIN_KEY", "http://air"}}));
  EXPECT_EQ(GlobalInfo::getGFileObjectDictionaryByKey("CHARGE_PHONNUMBER"), "13800138000");
  EXPECT_TRUE(GlobalInfo::getGFileObjectDictionaryByKey("missing").is_null());

  ASSERT_TRUE(platform::plist::writeFile(path, {{"CHARGE_PHONNUMBER", "13900000000"}}));
  EXPECT_EQ(GlobalInfo::getGFileObjectDictionaryByKey("CHARGE_PHONNUMBER"), "13800138000");
}

TEST_F(GlobalInfoUtilitiesTest, AMissingSettingsFileYieldsNothing) {
  EXPECT_TRUE(GlobalInfo::getGFileObjectDictionaryByKey("CHARGE_PHONNUMBER").is_null());
}

TEST_F(GlobalInfoUtilitiesTest, ABrokenSettingsFileReadsAsEmpty) {
  ASSERT_TRUE(platform::writeFileAtomically(
      platform::pathJoin(platform::documentsDirectory(), "serverDataList.plist"), "<plist><dict>"));
  EXPECT_TRUE(GlobalInfo::getGFileObjectDictionaryByKey("CHARGE_PHONNUMBER").is_null());
}

}  // namespace
