// The train list: the day buttons within the bookable days, a day change
// asking the first page of the new day (whose empty answer empties the
// rows), the pull-up load-more (put back when it brings nothing), the
// insurance offer 15 and the trains that open the order form.
#include "travel/trains/train_number_list_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/widgets/jx_label.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "server/global_info.h"
#include "server/py_conn.h"
#include "tests/travel/travel_test_support.h"
#include "travel/trains/train_order_view_controller.h"
#include "travel/trains/train_search_form.h"

namespace {

using platform::Value;

// Opens the list through the search form, as a user would, and then works it by day buttons, pulls
// and row taps. Each action is checked on two sides: the fields that reached the server and the
// rows, page and labels left on the screen. Form and list share one set of search criteria, so the
// tests read the current page and day from the form while they work the list. Answers come from
// the seeded timetable unless a test prepares the next one itself, which has to happen before the
// action that asks for it.
constexpr double kDay = 86400;

// Departures are half an hour apart and rise with the number: 3 gives 6 + 3 / 2 = 7 and 1 * 30, so
// 07:30, and 20 gives 16:00. A train that is not bookable keeps its seat entry with RESERVE "0".
Value listTrain(int number, bool bookable = true) {
  char goTime[32];
  std::snprintf(goTime, sizeof goTime, "%02d:%02d", 6 + number / 2, (number % 2) * 30);
  return {{"TRAIN_NO", "G" + std::to_string(number)},
          {"GO_TIME", goTime},
          {"TO_TIME", "23:50"},
          {"FULL_TIME", "05:00"},
          {"DEP_STATION", "北京"},
          {"ARR_STATION", "上海"},
          {"SEAT",
           Value::array(
               {{{"NAME", "二等座"}, {"PRICE", "553.50"}, {"RESERVE", bookable ? "1" : "0"}}})}};
}

class TrainListTest : public travel_test::TravelTest {
 protected:
  void SetUp() override {
    TravelTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it is checked
    // here before the server is seeded.
    if (IsSkipped() || HasFatalFailure()) return;
    // Twenty trains on every bookable day but the fourth from now.
    Value days = Value::array();
    for (int d = 0; d <= 18; ++d) {
      // Days 0 to 18 are listed, today and the last bookable day included. Day 4 is the gap that
      // gives an empty answer.
      if (d != 4) days.push_back(dayText(d));
    }
    Value trains = Value::array();
    for (int n = 1; n <= 20; ++n) {
      // G2 is the one train without a seat left; the order form test taps it.
      Value train = listTrain(n, n != 2);
      train["DAYS"] = days;
      trains.push_back(train);
    }
    seed({{"trainTimetable", {{"outCity", "北京"}, {"arrCity", "上海"}, {"trains", trains}}}});
  }

  // Counted from the test clock at the moment of the call, so after moveClockTo or advance the
  // same number can mean another date.
  std::string dayText(int days) {
    return GlobalInfo::getStringWithDate(env.now() + days * kDay, "-");
  }

  // The list the first form opens for the day `days` from today.
  std::shared_ptr<TrainNumberListViewController> openList(int days) {
    // The form is kept in the fixture because the tests read its search criteria after the list
    // has opened on top of it.
    form = open<TrainSearchForm>("TrainViewController");
    if (!form) return nullptr;
    driver.tap("出发日期");
    form->datePicker->spinTo(env.now() + days * kDay);
    form->dateToolbar->tapItem("确定");
    driver.tap("查询");
    auto list = std::dynamic_pointer_cast<TrainNumberListViewController>(nav->topViewController());
    // The failure is recorded but null is still returned, so every caller asserts on the list.
    EXPECT_TRUE(list) << driver.screen();
    return list;
  }

  std::vector<std::string> numbers(const TrainNumberListViewController& list) {
    std::vector<std::string> out;
    for (const auto& train : list.trainList) out.push_back(platform::stringOf(train, "TRAIN_NO"));
    return out;
  }

  // A finger pulls the table up `past` points beyond its last row and lets go.
  void pullUp(TrainNumberListViewController& list, double past = 44) {
    auto& table = *list.tableView;
    table.layoutIfNeeded();
    // The way still to scroll to the end, plus the overshoot. With 600 points of content in a
    // frame of 400, scrolled to 0, a pull of 44 is 600 + 44 - 400 - 0 = 244. The layout pass above
    // comes first so that the content size is up to date.
    const double distance =
        table.contentSize().height + past - table.frame().height() - table.contentOffset().y;
    // The distance is negative because the finger moves up.
    table.simulateDrag({0, -distance}, false);
    env.runUntilIdle();
  }

  // One entry per request, in the order sent. The search that opens the list gives an empty text,
  // while day changes and pulls give a number.
  std::vector<std::string> pagesAsked() {
    std::vector<std::string> out;
    for (const auto& f : fieldsSent("GetTrainNumberInfo"))
      out.push_back(platform::stringOf(f, "page"));
    return out;
  }

  static std::string imageName(const std::shared_ptr<const ui::Image>& image) {
    return image ? image->name() : "";
  }

  std::shared_ptr<TrainSearchForm> form;
};

TEST_F(TrainListTest, TheDayButtonsStopAtTodayAndAtTheEighteenthDay) {
  // The two ends and a day between them: today cannot go back, day 18 cannot go forward, and day 9
  // can do both.
  const struct {
    int days;
    bool previous, next;
  } cases[] = {{0, false, true}, {9, true, true}, {18, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    auto list = openList(c.days);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->dateLabel->text(), dayText(c.days));
    EXPECT_EQ(list->prevBtn->isEnabled(), c.previous);
    EXPECT_EQ(list->nextBtn->isEnabled(), c.next);
    EXPECT_EQ(imageName(list->prevBtn->imageForState(ui::kStateNormal)),
              c.previous ? "prev.png" : "prev_ina.png");
    // A button that is off shows the same inactive picture when selected, so a touch does not make
    // it look usable.
    EXPECT_EQ(imageName(list->prevBtn->imageForState(ui::kStateSelected)),
              c.previous ? "prev_a.png" : "prev_ina.png");
    EXPECT_EQ(imageName(list->nextBtn->imageForState(ui::kStateNormal)),
              c.next ? "next.png" : "next_ina.png");
    // Each round opens its own form and list, so the former ones are popped first.
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(TrainListTest, AListLeftOpenPastMidnightGoesBackNoFurtherThanToday) {
  moveClockTo(23, 50);
  auto list = openList(1);
  ASSERT_TRUE(list);
  // At 23:50 the list shows tomorrow, so going back is allowed. The button is still on after
  // midnight, when that same day has become today.
  ASSERT_TRUE(list->prevBtn->isEnabled());
  moveClockTo(0, 10);  // the list's day is today now
  driver.tap("@prevBtn");
  // One day back from the list's day would now be yesterday. The request asks for today instead,
  // and the button goes off afterwards.
  EXPECT_EQ(platform::stringOf(fieldsSent("GetTrainNumberInfo").back(), "outDate"), dayText(0));
  EXPECT_EQ(list->dateLabel->text(), dayText(0));
  EXPECT_FALSE(list->prevBtn->isEnabled());
}

TEST_F(TrainListTest, ADayChangeAsksTheFirstPageOfTheNewDayAndADayWithoutTrainsEmptiesTheRows) {
  auto list = openList(2);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->trainList.size(), 10u);
  // The second page is loaded first, so that the day change has a page number to reset and twenty
  // rows to replace.
  pullUp(*list);
  ASSERT_EQ(list->trainList.size(), 20u);

  driver.tap("后一天");
  EXPECT_EQ(list->dateLabel->text(), dayText(3));
  // Page 1 and not 3: the new day starts its own paging.
  EXPECT_EQ(pagesAsked().back(), "1");
  EXPECT_EQ(platform::stringOf(fieldsSent("GetTrainNumberInfo").back(), "outDate"), dayText(3));
  EXPECT_EQ(list->trainList.size(), 10u) << "the new day's first page replaces the rows";
  EXPECT_TRUE(list->prevBtn->isEnabled());

  driver.tap("后一天");
  EXPECT_TRUE(showsMessage("查询结果为空!")) << driver.screen();
  EXPECT_EQ(list->dateLabel->text(), dayText(4));
  EXPECT_TRUE(list->trainList.empty()) << "no row of the day before under the new day";
  EXPECT_TRUE(list->tableView->rowTexts().empty());
  // The form's own criteria moved with the list.
  EXPECT_EQ(form->trainSearchInfo->outDateStr(), dayText(4));
  EXPECT_EQ(form->trainSearchInfo->currentPage(), "1");
  letMessagesGo();

  // A refused day leaves no rows of another day either.
  driver.tap("后一天");
  // Day 5 has filled the list again, so the empty list below comes from the refused answer and not
  // from day 4.
  ASSERT_EQ(list->trainList.size(), 10u);
  answerNextWith("GetTrainNumberInfo", Value::object(), "0005", "出发日期格式错误");
  driver.tap("后一天");
  EXPECT_TRUE(showsMessage("出发日期格式错误"));
  EXPECT_EQ(list->dateLabel->text(), dayText(6));
  EXPECT_TRUE(list->trainList.empty());
}

TEST_F(TrainListTest, PullingUpFortyFourPointsAppendsTheNextPageUntilAllAreShown) {
  auto list = openList(1);
  ASSERT_TRUE(list);
  EXPECT_EQ(numbers(*list).front(), "G1");
  // One point short of the limit. The helper's default of 44 is the smallest pull that loads.
  pullUp(*list, 43);
  EXPECT_EQ(pagesAsked().size(), 1u) << "43 points are not enough";
  ASSERT_TRUE(list->loadMore.loadFooterView)
      << "ten of twenty shown: the footer below the last row";
  EXPECT_EQ(list->loadMore.loadFooterView->superview(), list->tableView);
  EXPECT_EQ(list->loadMore.loadLabel->text(), "上拉加载更多...");
  pullUp(*list);
  // The opening search and one load-more; the pull of 43 left no request.
  EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"", "2"}));
  ASSERT_EQ(list->trainList.size(), 20u);
  // G11 stands right after the first ten rows, so the page was appended and nothing was replaced.
  EXPECT_EQ(numbers(*list)[10], "G11");
  EXPECT_FALSE(list->loadMore.isLoadLoading);
  // The footer is read again after 0.3 seconds of test time: its label is back to the invitation
  // and its spinner has stopped.
  env.advance(0.3);
  EXPECT_EQ(list->loadMore.loadLabel->text(), "上拉加载更多...");
  EXPECT_FALSE(list->loadMore.loaderSpinner->isAnimating());

  // The reload and layout bring the table in line with the twenty rows before the next pull
  // measures it.
  list->tableView->reloadData();
  list->tableView->layoutIfNeeded();
  pullUp(*list);
  EXPECT_EQ(pagesAsked().size(), 2u) << "all twenty shown: no further page";
  EXPECT_FALSE(list->loadMore.loadFooterView);
}

TEST_F(TrainListTest, ALoadMoreThatBringsNothingPutsItsPageBack) {
  auto list = openList(1);
  ASSERT_TRUE(list);
  struct Case {
    const char* what;
    std::function<void()> answer;
  } cases[] = {
      {"refused",
       [&] { answerNextWith("GetTrainNumberInfo", Value::object(), "0005", "页码格式错误"); }},
      {"empty",
       [&] {
         answerNextWith("GetTrainNumberInfo", {{"resultBean", {{"DATA", Value::array()}}}});
       }},
      {"unreadable",
       [&] {
         // The fault is set for a single answer, so the pulls after this case get normal ones.
         seed({{"fault", "raw"}, {"count", 1}, {"body", "not an answer"}});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.answer();
    pullUp(*list);
    // Each case asks for page 2 once more, which works only if the case before put the page back
    // to 1. Otherwise the numbers would climb and page 2 would be skipped.
    EXPECT_EQ(pagesAsked().back(), "2");
    EXPECT_EQ(form->trainSearchInfo->currentPage(), "1");
    EXPECT_FALSE(list->loadMore.isLoadLoading);
    EXPECT_EQ(list->trainList.size(), 10u);
    letMessagesGo();
  }

  // A transfer that fails ends the load-more too.
  checkout_test::RefusingAddress nobody;
  // Requests now go to an address that refuses them, so the transfer itself fails and no answer
  // arrives. The server's address is put back before the last pull.
  PyConn::setBaseUrl(nobody.url());
  pullUp(*list);
  EXPECT_FALSE(list->loadMore.isLoadLoading);
  EXPECT_EQ(form->trainSearchInfo->currentPage(), "1");
  PyConn::setBaseUrl(server.baseUrl());
  letMessagesGo();
  pullUp(*list);
  // After all the failures one good pull gives ten plus ten rows, so no page was lost or added
  // twice.
  EXPECT_EQ(list->trainList.size(), 20u);
}

TEST_F(TrainListTest, TheInsuranceFifteenGivesTheCostAndOnlyABookableTrainOpensTheOrderForm) {
  auto list = openList(1);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->insureCost, "4") << "the server's insurance 10";
  const struct {
    const char* what;
    Value services;
    const char* cost;
  } cases[] = {
      {"15.0 counts as 15, the first one",
       Value::array({{{"INSURE", "10"}, {"INSURE_COST", "4"}},
                     {{"INSURE", "15.0"}, {"INSURE_COST", "6"}},
                     {{"INSURE", "15"}, {"INSURE_COST", "7"}}}),
       "6"},
      {"none keeps it", Value::array({{{"INSURE", "10"}, {"INSURE_COST", "4"}}}), "6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // PAGE "2" makes the answer count as a further page, so its one train is appended to the ten
    // rows.
    answerNextWith("GetTrainNumberInfo", {{"resultBean",
                                           {{"DATA", Value::array({listTrain(11)})},
                                            {"SERVICE", c.services},
                                            {"PAGE", "2"},
                                            {"TOTAL", "20"},
                                            {"PAGESIZE", "10"}}}});
    pullUp(*list);
    // The second case has no 15 and expects the 6 left by the first, so the two cases depend on
    // their order.
    EXPECT_EQ(list->insureCost, c.cost);
    // Takes off the row the answer added, and the page goes back to 1 below, so the next case
    // starts from the same ten rows and asks for page 2 again.
    list->trainList.erase(list->trainList.size() - 1);
    list->tableView->reloadData();
    form->trainSearchInfo->setCurrentPage("1");
  }

  driver.select("G2");
  EXPECT_EQ(nav->topViewController(), list) << "no seat left on G2";
  driver.select("G3");
  auto order = std::dynamic_pointer_cast<TrainOrderViewController>(nav->topViewController());
  ASSERT_TRUE(order) << driver.screen();
  EXPECT_EQ(platform::stringOf(order->trainInfo, "TRAIN_NO"), "G3");
  EXPECT_EQ(platform::stringOf(order->trainInfo, "insureCost"), "6");
  EXPECT_EQ(platform::dateOf(order->trainInfo["outDate"]), form->trainSearchInfo->outDate());
  // The first ten characters of the label are the date, as in 2024-05-20; what follows is not
  // checked.
  EXPECT_EQ(order->trainDateLabel->text().substr(0, 10), dayText(1));
}

TEST_F(TrainListTest, AListWithoutACostHandsTheOrderFormAnEmptyOne) {
  // Built by hand and pushed without a search, so no answer has ever given it an insurance cost.
  auto list = std::make_shared<TrainNumberListViewController>();
  auto info = std::make_shared<TrainSearchInfo>();
  info->setOutDate(env.now() + kDay);
  info->setOutDateStr(dayText(1));
  list->setTrainSearchInfo(info);
  list->setTrainList(Value::array({listTrain(3)}));
  nav->pushViewController(list, false);
  env.runUntilIdle();
  driver.select("G3");
  auto order = std::dynamic_pointer_cast<TrainOrderViewController>(nav->topViewController());
  ASSERT_TRUE(order) << driver.screen();
  // The order form gets the cost as an empty text, not as null.
  EXPECT_EQ(order->trainInfo["insureCost"], "");
  EXPECT_EQ(list->insureCost, "");
}

TEST_F(TrainListTest, TodaySendsTheBandNarrowedNowAndOtherDaysTheBandAsChosen) {
  // The clock is fixed because the expected time band depends on the hour.
  moveClockTo(14, 0);
  auto list = openList(1);
  ASSERT_TRUE(list);
  EXPECT_EQ(platform::stringOf(fieldsSent("GetTrainNumberInfo").back(), "timeQuantum"),
            "00:00-24:00");
  // Two hours pass with the list open, which makes it 16:00, and the server's clock is moved
  // along. The band sent for today then starts at 19, three hours after the moment of the request
  // and not of the opening at 14:00.
  env.advance(2 * 3600);
  server.control({{"clock", env.now()}});
  driver.tap("前一天");
  EXPECT_EQ(platform::stringOf(fieldsSent("GetTrainNumberInfo").back(), "timeQuantum"),
            "19:0-24:00");
  // Back on tomorrow the full band is sent again, so narrowing it for today did not overwrite the
  // chosen one.
  driver.tap("后一天");
  EXPECT_EQ(platform::stringOf(fieldsSent("GetTrainNumberInfo").back(), "timeQuantum"),
            "00:00-24:00");
}

TEST_F(TrainListTest, AFirstPageAnsweringALoadMoreReplacesTheRows) {
  auto list = openList(1);
  ASSERT_TRUE(list);
  // The pull asks for the second page but the answer says PAGE "1". The page in the answer
  // decides, so the two trains replace the ten rows.
  answerNextWith("GetTrainNumberInfo", {{"resultBean",
                                         {{"DATA", Value::array({listTrain(5), listTrain(6)})},
                                          {"PAGE", "1"},
                                          {"TOTAL", "2"},
                                          {"PAGESIZE", "10"}}}});
  pullUp(*list);
  EXPECT_EQ(numbers(*list), (std::vector<std::string>{"G5", "G6"}));
}

}  // namespace
