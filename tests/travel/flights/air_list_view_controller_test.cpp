// The flight list: the first page with the first flight open, headers
// that open and close flights, the rows and headers as the server's
// records give them, the airline rule, the booking data of a cabin (later
// fields replacing earlier ones, absent ones left out), and the paging.
#include "travel/flights/air_list_view_controller.h"

#include <gtest/gtest.h>

#include "platform/ui/gesture.h"
#include "tests/checkout/order_entry_test_support.h"
#include "tests/travel/flights/flight_test_support.h"
#include "travel/flights/air_route_cell.h"
#include "travel/flights/air_route_header_cell.h"
#include "travel/flights/airline_name.h"
#include "travel/flights/plane_detail_view_controller.h"

namespace {

using flight_test::cabinRecord;
using flight_test::flightRecord;
using flight_test::kFlightDay;
using platform::Value;

// The row counts tell the flights apart: the first has two cabins and the others one each, so {2,
// 0, 0} means the first is open. IS_JT runs through "0" (the default of flightRecord), "1" and
// "2", and the tests expect "直达" for "0" alone and "经停" for the other two. XX is a code the
// airline table does not name.
Value threeFlights() {
  return Value::array({flightRecord("CA1501", Value::array({cabinRecord("M", "840", "5"),
                                                            cabinRecord("Y", "1120")})),
                       flightRecord("MU5101", Value::array({cabinRecord("Y", "1100")}), "1"),
                       flightRecord("XX7", Value::array({cabinRecord("Y", "990")}), "2")});
}

class AirListTest : public flight_test::FlightTest {
 protected:
  // Opens the list as the app does, by class name, and runs it until the first answer is shown.
  // The query goes out in here, so whatever the server is to answer must be seeded, or set with
  // answerNext, before the call.
  std::shared_ptr<AirListViewController> openList() {
    auto list =
        std::dynamic_pointer_cast<AirListViewController>(ui::createScreen("AirListViewController"));
    // EXPECT and a null return, because gtest's ASSERT macros need a function returning void; the
    // ASSERT_TRUE(list) in each test is what ends it.
    EXPECT_TRUE(list);
    if (!list) return nullptr;
    // The search is set before the push, since the query made on opening is built from it. The
    // codes go out as dep and arr, while the two city names make the title and are copied into the
    // booking data.
    list->argDic = {{"startCode", "PEK"},
                    {"endCode", "SHA"},
                    {"date", kFlightDay},
                    {"startCity", "北京首都"},
                    {"endCity", "上海虹桥"}};
    nav->pushViewController(list, false);
    env.runUntilIdle();
    // The clock moves a second so that the table is at rest again before a test drags it or reads
    // its offset.
    env.advance(1);  // the pull ends
    return list;
  }

  // The header of the section as the table shows it.
  static std::shared_ptr<AirRouteHeaderCell> header(AirListViewController& list, int section) {
    // A header is recognised by its type and by the tag on its content view, which has to equal
    // the section number. The header of the no-data section is of another kind, so the cast fails
    // and the search ends in null.
    for (const auto& view : list.tableView_->sectionViews()) {
      auto cell = std::dynamic_pointer_cast<AirRouteHeaderCell>(view);
      if (cell && cell->contentView()->tag() == section) return cell;
    }
    return nullptr;
  }

  // The six labels joined by bars in a fixed order, so one comparison covers the whole header. An
  // empty label leaves nothing between its bars, and a missing header gives "none", which fails
  // the comparison with a readable text instead of dereferencing null.
  static std::string headerText(AirListViewController& list, int section) {
    auto cell = header(list, section);
    if (!cell) return "none";
    return cell->startTimeLabel->text() + "|" + cell->endTimeLabel->text() + "|" +
           cell->airNameLabel->text() + "|" + cell->airTypeLabel->text() + "|" +
           cell->remarkLabel->text() + "|" + cell->priceLabel->text();
  }

  // A finger on the header's flight number.
  void tapHeader(AirListViewController& list, int section) {
    // The tap is dispatched on a label inside the header, not on the header itself, so it also
    // shows that a touch on the text reaches the header's recognizer. A failed ASSERT leaves this
    // helper only; the test itself goes on.
    auto cell = header(list, section);
    ASSERT_TRUE(cell) << section;
    ASSERT_TRUE(
        ui::GestureRecognizer::dispatch(*cell->airNameLabel, ui::GestureKind::Tap).recognizer);
    env.runUntilIdle();
  }

  // One count per section. A closed flight keeps its section and header but has 0 rows, so the
  // entry above 0 names the open flight.
  static std::vector<int> rowCounts(AirListViewController& list) {
    std::vector<int> counts;
    for (int s = 0; s < list.tableView_->numberOfSections(); ++s)
      counts.push_back(list.tableView_->numberOfRowsInSection(s));
    return counts;
  }
};

TEST_F(AirListTest, TheFirstPageShowsWithTheFirstFlightOpen) {
  seedFlights("PEK", "SHA", kFlightDay, threeFlights());
  auto list = openList();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->title(), "北京首都-上海虹桥");
  // The request fields are compared as text: the page goes out as "1", not as a number.
  Value sent = lastFields("QKAriFlightQuery");
  EXPECT_EQ(sent["dep"], "PEK");
  EXPECT_EQ(sent["arr"], "SHA");
  EXPECT_EQ(sent["date"], kFlightDay);
  EXPECT_EQ(sent["page"], "1");
  EXPECT_EQ(list->openSection, 0);
  EXPECT_EQ(rowCounts(*list), (std::vector<int>{2, 0, 0}));
  // The header's price is a cabin's PRICE_SALE (840 here), while the cabin rows below print
  // PRICE_STAND, 1130 for both cabins.
  EXPECT_EQ(headerText(*list, 0), "08:00|10:15|国航CA1501|738|直达|￥840");
  EXPECT_EQ(headerText(*list, 1), "08:00|10:15|东航MU5101|738|经停|￥1100");
  EXPECT_EQ(headerText(*list, 2), "08:00|10:15|XX7|738|经停|￥990")
      << "no airline XX: the bare number";
  // A count of "5" is printed as it is; an empty COUNT, the default of cabinRecord, reads "充足".
  EXPECT_EQ(rowsOf(*list->tableView_, 0),
            (std::vector<std::string>{"仓位：M|余票：5|￥1130", "仓位：Y|余票：充足|￥1130"}));
  EXPECT_EQ(list->tableView_->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).height(), 42);
  EXPECT_EQ(header(*list, 0)->frame().height(), 60);
}

TEST_F(AirListTest, HeadersOpenAndCloseFlightsAndARefreshKeepsTheOpenOne) {
  seedFlights("PEK", "SHA", kFlightDay, threeFlights());
  auto list = openList();
  ASSERT_TRUE(list);
  // Section 0 is open from the start, so this tap closes it, and -1 stands for no open flight. The
  // next two taps show that opening a flight closes the one before: the counts go from {0, 1, 0}
  // to {0, 0, 1} with no tap on section 1 in between.
  tapHeader(*list, 0);
  EXPECT_EQ(list->openSection, -1);
  EXPECT_EQ(rowCounts(*list), (std::vector<int>{0, 0, 0}));
  tapHeader(*list, 1);
  EXPECT_EQ(rowCounts(*list), (std::vector<int>{0, 1, 0}));
  tapHeader(*list, 2);
  EXPECT_EQ(list->openSection, 2);
  EXPECT_EQ(rowCounts(*list), (std::vector<int>{0, 0, 1}));

  // A downward drag past the top is the refresh. It asks for page 1 again and must leave section 2
  // open, not fall back to the first flight as a fresh opening does. The total of two requests
  // also shows that opening and closing flights asks the server nothing.
  list->tableView_->simulateDrag({0, 200}, false);
  env.runUntilIdle();
  EXPECT_EQ(requestsOf("QKAriFlightQuery").size(), 2u);
  EXPECT_EQ(lastFields("QKAriFlightQuery")["page"], "1");
  EXPECT_EQ(list->openSection, 2);
  EXPECT_EQ(rowCounts(*list), (std::vector<int>{0, 0, 1}));
}

TEST_F(AirListTest, AnEmptyAnswerShowsOneNoDataRowThatOpensNothing) {
  seedFlights("PEK", "SHA", kFlightDay, Value::array());
  auto list = openList();
  ASSERT_TRUE(list);
  // An empty list still has one section, which carries the no-data row; its header is a 20-point
  // gap, not the 60-point flight header.
  ASSERT_EQ(list->tableView_->numberOfSections(), 1);
  EXPECT_EQ(rowsOf(*list->tableView_, 0), std::vector<std::string>{"暂无数据"});
  EXPECT_EQ(list->tableViewHeightForHeaderInSection(*list->tableView_, 0), 20);
  EXPECT_FALSE(header(*list, 0));
  // With no record behind the row, selecting it must not reach the booking form; the list stays on
  // top.
  driver.select("暂无数据");
  EXPECT_EQ(top<AirListViewController>(), list);
}

TEST_F(AirListTest, ACabinOpensTheBookingFormWithLaterFieldsReplacingEarlierOnes) {
  // The booking data is laid together from the search's city names, the flight, the cabin, the
  // insurance and the answer, a later source winning. Each planted field sits in a source that
  // must lose or win: JJ is 50 in the flight and 60 in the cabin, so 60 is expected; RY is 50 in
  // the flight and 70 in the insurance, so 70.
  Value flight = flightRecord("CA1501", Value::array({cabinRecord("Y", "1120")}));
  flight["DATA"][0]["JJ"] = "60";          // the cabin's beats the flight's
  flight["DATA"][0]["TEXT"] = "舱位说明";  // the insurance's beats the cabin's
  flight["DATA"][0]["DATE"] = "cabin";     // the answer's beats the cabin's
  flight["EXTRA"] = "not copied";
  seedFlights("PEK", "SHA", kFlightDay, Value::array({flight}));
  seed({{"flightInsurance",
         Value::array(
             {{{"TEXT", "航空意外险"}, {"INSURE", "20"}, {"INSURE_COST", "5"}, {"RY", "70"}}})}});
  auto list = openList();
  ASSERT_TRUE(list);
  driver.select("仓位：Y");
  auto form = top<PlaneDetailViewController>();
  ASSERT_TRUE(form) << driver.screen();
  // The whole value is compared, so a key too many fails as well as one missing: neither EXTRA nor
  // the flight's DATA array may appear. COUNT is there as an empty text, since only absent fields
  // are left out, not empty ones.
  EXPECT_EQ(form->infoDic, (Value{{"startCity", "北京首都"},
                                  {"endCity", "上海虹桥"},
                                  {"FLIGHT", "CA1501"},
                                  {"GO_TIME", "08:00"},
                                  {"TO_TIME", "10:15"},
                                  {"IS_JT", "0"},
                                  {"JJ", "60"},
                                  {"RY", "70"},
                                  {"PTYPE", "738"},
                                  {"SEAT", "Y"},
                                  {"ZK", "100"},
                                  {"PRICE_STAND", "1130"},
                                  {"PRICE_SALE", "1120"},
                                  {"PRICE_COST", "950"},
                                  {"COUNT", ""},
                                  {"TEXT", "航空意外险"},
                                  {"DATE", kFlightDay},
                                  {"ARR", "SHA"},
                                  {"DEP", "PEK"},
                                  {"INSURE", "20"},
                                  {"INSURE_COST", "5"}}));
}

TEST_F(AirListTest, AFlightWithoutCabinsOrFieldsShowsWhatItHasAndBooksWithoutTheMissing) {
  // One flight has no DATA field at all and the other an empty cabin array; both must count 0
  // rows.
  Value bare = {{"FLIGHT", "CA1"}};
  Value noCabins = flightRecord("MU2", Value::array());
  // Written by hand because the answer itself has to lack fields too: it carries no DATE, DEP or
  // ARR. It serves the next request only, which is the one openList sends.
  answerNext("QKAriFlightQuery", {{"resultBean",
                                   {{"RESULT", "0"},
                                    {"TOTALPAGE", "1"},
                                    {"PAGE", "0"},
                                    {"DATA", Value::array({noCabins, bare})}}}});
  auto list = openList();
  ASSERT_TRUE(list);
  EXPECT_EQ(headerText(*list, 0), "08:00|10:15|东航MU2|738|直达|￥");
  EXPECT_EQ(rowCounts(*list), (std::vector<int>{0, 0}));
  tapHeader(*list, 1);
  // Missing fields leave their labels empty and the price is the bare sign. A missing IS_JT reads
  // "经停", as anything but "0" does.
  EXPECT_EQ(headerText(*list, 1), "||国航CA1||经停|￥");
  EXPECT_EQ(rowCounts(*list), (std::vector<int>{0, 0}));
  // Booking data of what is there only: no answer fields, no insurance.
  EXPECT_EQ(list->bookingInfo(1, 0),
            (Value{{"startCity", "北京首都"}, {"endCity", "上海虹桥"}, {"FLIGHT", "CA1"}}));
}

TEST_F(AirListTest, APullPastTheLastPageSendsNothingAndSaysSoLater) {
  answerNext("QKAriFlightQuery", {{"resultBean",
                                   {{"RESULT", "0"},
                                    {"TOTALPAGE", "3"},
                                    {"PAGE", "3"},
                                    {"DATE", kFlightDay},
                                    {"DATA", threeFlights()}}}});
  auto list = openList();
  ASSERT_TRUE(list);
  // The current page is the one the answer names, 3, not the number of pages asked for; being
  // equal to TOTALPAGE, it leaves nothing more to load.
  EXPECT_EQ(list->currentPage, 3);
  list->tableView_->simulateDrag({0, -600}, false);
  EXPECT_EQ(list->currentPage, 3);
  // The two steps close in on the delay of about 0.8 seconds: nothing at 0.79, the message at
  // 0.81.
  env.advance(0.79);
  EXPECT_FALSE(showsMessage("没有更多信息"));
  env.advance(0.02);
  EXPECT_TRUE(showsMessage("没有更多信息")) << driver.screen();
  // The one request is the opening's, so the pull was answered without the server, and the loading
  // state has ended as well.
  EXPECT_EQ(requestsOf("QKAriFlightQuery").size(), 1u);
  EXPECT_FALSE(list->tableView_->pullTableIsLoadingMore());
}

TEST_F(AirListTest, TheNextPageOfTheServerFollowsTheFirst) {
  // Twelve flights: page 1 holds ten, page 2 the rest.
  Value flights = Value::array();
  for (int i = 0; i < 12; ++i)
    flights.push_back(
        flightRecord("CA" + std::to_string(1000 + i), Value::array({cabinRecord("Y", "1120")})));
  seedFlights("PEK", "SHA", kFlightDay, flights);
  auto list = openList();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->listArray.size(), 10u);
  // A flight opened low in the list is scrolled up to its cabins.
  EXPECT_EQ(list->tableView_->contentOffset().y, 0);
  // Section 8 is near the end of the ten headers, so its cabin row would open below the visible
  // part; the offset leaving 0 shows the scroll.
  tapHeader(*list, 8);
  EXPECT_GT(list->tableView_->contentOffset().y, 0);
  list->tableView_->simulateDrag({0, -2000}, false);
  env.runUntilIdle();
  EXPECT_EQ(lastFields("QKAriFlightQuery")["page"], "2");
  // The second page is added to the first: 12 records, not the 2 it brought. Index 11 holds CA1011
  // (1000 + 11), so the order is kept.
  EXPECT_EQ(list->listArray.size(), 12u);
  EXPECT_EQ(platform::stringOf(list->listArray[11], "FLIGHT"), "CA1011");
}

// The airline table is read in its own order: with "Q" before "QX", a
// number beginning with QX takes the name of Q.
TEST(AirlineNameTest, TheFirstCodeOfTheTableThatBeginsTheNumberNamesTheAirline) {
  platform::TestEnvironment env;
  // "QX123" begins with both Q and QX. Q stands first in the table, so the name is 甲航; a
  // longest-code rule would give 乙航.
  order_entry_test::useBundleWith(env, {{"Air2Code.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Q</key><string>甲航</string><key>QX</key><string>乙航</string>
<key>CA</key><string>国航</string></dict></plist>)"}});
  const struct {
    const char* flight;
    const char* shown;
  } cases[] = {
      {"QX123", "甲航QX123"}, {"Q1", "甲航Q1"}, {"CA1501", "国航CA1501"}, {"ZZ9", "ZZ9"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(airName(c.flight), c.shown) << c.flight;
  // Without a readable table every number stands bare.
  ASSERT_TRUE(platform::writeFileAtomically(env.dataRoot() + "/bundle/Air2Code.plist",
                                            "not a property list"));
  // The same number had its airline name a moment ago, so the table is read anew and not kept from
  // the earlier calls.
  EXPECT_EQ(airName("CA1501"), "CA1501");
}

}  // namespace
