// The station picker: the index of the stored station table, the search by
// the beginning of a name or pinyin code, the chosen station handed back,
// and the update of the table from the server (stored once per new
// version, never from an answer that is not a station file).
#include "travel/trains/train_station_list_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/orin_app_delegate.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"
#include "server/models/model_user_info.h"
#include "tests/travel/travel_test_support.h"

namespace {

using platform::Value;

class HeardStation : public SearchCityResutReturnDelegte {
 public:
  void searchCityResultReturn(const std::string& name) override { heard.push_back(name); }
  std::vector<std::string> heard;
};

std::vector<std::string> namesOf(const Value& stations) {
  std::vector<std::string> out;
  for (const auto& s : stations) out.push_back(platform::stringOf(s, "STATIONNAME"));
  return out;
}

Value stationFile(const std::string& version, const Value& bean) {
  // A station file carries its version as text under summary and the table under resultBean, where
  // a key, such as a letter or 热门, holds a list of stations.
  return {{"summary", {{"version", version}}}, {"resultBean", bean}};
}

class StationPickerTest : public travel_test::TravelTest {
 protected:
  std::shared_ptr<TrainStationListViewController> openPicker() {
    auto screen = std::dynamic_pointer_cast<TrainStationListViewController>(
        ui::createScreen("TrainStationListViewController"));
    EXPECT_TRUE(screen) << "TrainStationListViewController is not registered";
    if (!screen) return nullptr;
    screen->searchCityDelegate = receiver;
    nav->pushViewController(screen, false);
    // Opening the picker sends the version check. Waiting until idle means its answer has been
    // dealt with on return, so a test can look at the stored table and version at once.
    env.runUntilIdle();
    return screen;
  }
  static std::string storedVersion() {
    return platform::asString(platform::UserDefaults::standard()->objectForKey(OrinAppDelegate::kStationVersionKey));
  }
  static Value storedTable() {
    return platform::UserDefaults::standard()->objectForKey(OrinAppDelegate::kStationTableKey);
  }
  // The names the table shows now, section by section.
  static std::vector<std::string> shownNames(TrainStationListViewController& screen) {
    std::vector<std::string> out;
    auto& table = *screen.tableView;
    // The names come from the data source methods, not from what is on screen, so rows out of view
    // count too; while a search is on, the same methods give its results.
    for (int s = 0; s < screen.numberOfSectionsInTableView(table); ++s) {
      for (int r = 0; r < screen.tableViewNumberOfRowsInSection(table, s); ++r)
        out.push_back(screen.tableViewCellForRowAtIndexPath(table, ui::IndexPath::forRow(r, s))->textLabel()->text());
    }
    return out;
  }

  std::shared_ptr<HeardStation> receiver = std::make_shared<HeardStation>();
};

TEST_F(StationPickerTest, TheIndexShowsTheStoredTableByLetterAfterThePopularStations) {
  ASSERT_EQ(storedVersion(), "20240501") << "the bundle's resources/StationHouse.json is loaded at launch";
  auto screen = openPicker();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "选择城市");
  ASSERT_EQ(screen->keys.size(), 28u);
  EXPECT_EQ(screen->keys[0], TrainStationListViewController::kIndexSearch);
  EXPECT_EQ(screen->keys[1], "热门");
  EXPECT_EQ(screen->keys[27], "Z");
  auto& table = *screen->tableView;
  EXPECT_EQ(screen->sectionIndexTitlesForTableView(table), screen->keys);
  EXPECT_EQ(screen->tableViewTitleForHeaderInSection(table, 0), std::nullopt);
  EXPECT_EQ(screen->tableViewTitleForHeaderInSection(table, 1), "热门");
  EXPECT_EQ(screen->tableViewTitleForHeaderInSection(table, 10), std::nullopt) << "no station under I";
  EXPECT_EQ(screen->tableViewCellForRowAtIndexPath(table, ui::IndexPath::forRow(0, 1))->textLabel()->text(), "北京");
  // The table is scrolled down first, or an offset of 0 afterwards would prove nothing. The search
  // mark leads to no section: it takes the table to the top and answers -1.
  table.setContentOffset({0, 300}, false);
  EXPECT_EQ(screen->tableViewSectionForSectionIndexTitleAtIndex(table, TrainStationListViewController::kIndexSearch, 0), -1);
  EXPECT_EQ(table.contentOffset().y, 0);
  EXPECT_EQ(screen->tableViewSectionForSectionIndexTitleAtIndex(table, "S", 20), 20);

  auto asked = requestsOf("GetStationHouseList");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["fields"]["houseFlag"], "20240501");
  EXPECT_EQ(asked[0]["fields"]["mobileNo"], travel_test::kMember);
}

TEST_F(StationPickerTest, TheSearchFindsByTheBeginningOfTheCodeInAnyCaseOrOfTheName) {
  auto screen = openPicker();
  ASSERT_TRUE(screen);
  // Typed before the search button: the index stays.
  driver.type("@searchBar", "sh");
  EXPECT_FALSE(screen->isSearching);
  EXPECT_GT(screen->numberOfSectionsInTableView(*screen->tableView), 1);
  driver.pressReturn("@searchBar");
  EXPECT_TRUE(screen->isSearching);
  auto found = shownNames(*screen);
  EXPECT_NE(std::find(found.begin(), found.end(), "上海"), found.end());
  EXPECT_NE(std::find(found.begin(), found.end(), "上海虹桥"), found.end());
  for (const auto& s : screen->resultnames)
    EXPECT_TRUE(platform::text::hasPrefix(platform::stringOf(s, "FULLCODE"), "sh")) << s.dump();

  struct Case {
    const char* term;
    std::vector<std::string> first;  // the first names found, in order
  } cases[] = {
      {"SH", {"上海", "上海虹桥"}},
      {"shanghaih", {"上海虹桥"}},
      {"上海", {"上海", "上海虹桥"}},
      // Only inside a name (上海虹桥), never at its start.
      {"虹桥", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    driver.tap("@searchBar");
    driver.clear("@searchBar");
    EXPECT_FALSE(screen->isSearching) << "an empty text is the index again";
    // Clearing the text ended the search, and typing alone does not begin one. The flag is set by
    // hand so that the term is typed into a running search, where the results follow the text
    // without another press.
    screen->isSearching = true;  // as after the search button
    driver.type("@searchBar", c.term);
    auto names = namesOf(screen->resultnames);
    ASSERT_GE(names.size(), c.first.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + static_cast<long>(c.first.size())), c.first);
    // For 虹桥 the comparison above holds whatever was found, as it looks at no names, so the
    // absence of results has to be checked apart.
    if (c.first.empty()) {
      EXPECT_TRUE(names.empty());
    }
    EXPECT_EQ(shownNames(*screen), names) << "the results show at once";
  }
}

TEST_F(StationPickerTest, OnlyTheLetterListsAreSearchedAndATwiceFiledStationIsFoundTwice) {
  // The table holds a trap for each rule. 热河 has a code in r but stands under 热门, and 瑞金 stands
  // under a lower-case r, so "r" finds 如皋 alone: the capital letters are the lists searched. 厦门 is
  // filed under X and S and is not merged, so it comes twice.
  const Value table = {{"热门", {{{"STATIONNAME", "热河"}, {"FULLCODE", "rehe"}}}},
                       {"R", {{{"STATIONNAME", "如皋"}, {"FULLCODE", "rugao"}}}},
                       {"r", {{{"STATIONNAME", "瑞金"}, {"FULLCODE", "ruijin"}}}},
                       {"X", {{{"STATIONNAME", "厦门"}, {"FULLCODE", "xiamen"}}}},
                       {"S", {{{"STATIONNAME", "厦门"}, {"FULLCODE", "xiamen"}}}}};
  EXPECT_EQ(namesOf(TrainStationListViewController::searchStations(table, "r")), (std::vector<std::string>{"如皋"}));
  EXPECT_EQ(namesOf(TrainStationListViewController::searchStations(table, "厦")),
            (std::vector<std::string>{"厦门", "厦门"}));
  // A null table gives no stations and no failure.
  EXPECT_TRUE(TrainStationListViewController::searchStations(Value(), "x").empty());
}

TEST_F(StationPickerTest, AChosenStationIsHandedBackAndThePickerLeaves) {
  auto screen = openPicker();
  ASSERT_TRUE(screen);
  driver.type("@searchBar", "shanghaih");
  driver.pressReturn("@searchBar");
  driver.select("上海虹桥");
  EXPECT_EQ(receiver->heard, (std::vector<std::string>{"上海虹桥"}));
  EXPECT_EQ(nav->topViewController(), starter);
}

TEST_F(StationPickerTest, AnotherVersionReplacesTheStoredTableForTheNextOpeningOnly) {
  const std::string copy = OrinAppDelegate::stationHouseCopyPath();
  // The same version: nothing is written.
  server.control({{"stationHouse", stationFile("20240501", {{"W", {{{"STATIONNAME", "乌鲁木齐"}, {"FULLCODE", "wulumuqi"}}}}})}});
  // The server's table differs from the stored one but has the same version. The version alone
  // decides, so neither the file nor the stored version changes.
  auto screen = openPicker();
  ASSERT_TRUE(screen);
  EXPECT_FALSE(platform::fileExists(copy));
  EXPECT_EQ(storedVersion(), "20240501");
  nav->popToRootViewController(false);

  // An older version is another version: it replaces the table.
  const Value older = {{"W", {{{"STATIONNAME", "乌鲁木齐"}, {"FULLCODE", "wulumuqi"}}}}};
  // The comparison is for difference, not for age: 20230101 is lower than 20240501 and still
  // replaces it, so the server can also put an earlier table back.
  server.control({{"stationHouse", stationFile("20230101", older)}});
  screen = openPicker();
  ASSERT_TRUE(screen);
  EXPECT_TRUE(platform::fileExists(copy));
  EXPECT_EQ(storedVersion(), "20230101");
  EXPECT_EQ(storedTable(), older);
  // The open index stays; its searches read the new table.
  EXPECT_NE(std::find(shownNames(*screen).begin(), shownNames(*screen).end(), "上海"), shownNames(*screen).end());
  // Nothing begins with sh any more, as the stored table now holds 乌鲁木齐 alone, under W.
  EXPECT_TRUE(TrainStationListViewController::searchStoredStations("sh").empty());
  EXPECT_EQ(namesOf(TrainStationListViewController::searchStoredStations("wu")), (std::vector<std::string>{"乌鲁木齐"}));
  nav->popToRootViewController(false);

  // The next opening shows the new table; the launch loader reads the copy.
  screen = openPicker();
  ASSERT_TRUE(screen);
  EXPECT_EQ(shownNames(*screen), (std::vector<std::string>{"乌鲁木齐"}));
  // With the stored version gone, the loader has to fill the storage again. It takes the copy,
  // version 20230101, before the bundle's file, version 20240501.
  platform::UserDefaults::standard()->removeObject(OrinAppDelegate::kStationVersionKey);
  OrinAppDelegate::defaultDelegate()->initStationHouseWithFlag();
  EXPECT_EQ(storedVersion(), "20230101");
}

TEST_F(StationPickerTest, AnAnswerThatIsNotAStationFileWritesNothing) {
  // Where a version is given it differs from the stored 20240501, so it is the shape of the answer
  // that keeps it from being stored and not an equal version. The version must be text, hence the
  // unquoted number, and the table an object, hence the array.
  struct Case {
    const char* what;
    Value command;
  } cases[] = {
      {"not JSON", {{"stationHouseNonJson", true}}},
      {"no version", {{"stationHouse", {{"summary", Value::object()}, {"resultBean", Value::object()}}}}},
      {"a number as version", {{"stationHouse", {{"summary", {{"version", 20250101}}}, {"resultBean", Value::object()}}}}},
      {"no table", {{"stationHouse", {{"summary", {{"version", "20250101"}}}, {"resultBean", Value::array()}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The switch for a non-JSON answer is turned off before the next case, or the first case's
    // setting could decide the later ones as well.
    server.control({{"stationHouseNonJson", false}});
    auto seeded = server.control(c.command);
    // Had the server refused the command, the checks for nothing written could pass without the
    // case being tested at all.
    ASSERT_TRUE(platform::boolOf(seeded, "ok")) << seeded.dump();
    auto screen = openPicker();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(platform::fileExists(OrinAppDelegate::stationHouseCopyPath()));
    EXPECT_EQ(storedVersion(), "20240501");
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(StationPickerTest, WithoutASessionOrWithTheCheckSwitchedOffNothingIsAsked) {
  ModelUserInfo::ClearUserInfoDic();
  auto screen = openPicker();
  ASSERT_TRUE(screen);
  nav->popToRootViewController(false);
  // The session is given back, so that in the second half the switch alone can hold the request
  // back.
  ModelUserInfo::setUserInfoDic({{"mobileNo", travel_test::kMember}});
  switchOff("GetStationHouseList.Req_1111111111_1111111111");
  screen = openPicker();
  ASSERT_TRUE(screen);
  // The requests of the whole test add up, so one look at the end counts for both openings.
  EXPECT_TRUE(requestsOf("GetStationHouseList").empty());
  EXPECT_FALSE(screen->keys.empty()) << "the stored table shows all the same";
}

}  // namespace
