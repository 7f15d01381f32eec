// The two train search forms: what they show at first, the stations
// (picked, swapped, from the searched pairs), the travel day, the train
// type, the departure band sent for today (narrowed at every search) and
// for other days, the answer opening the train list, and what each form
// does on its own (its furniture, the insurance cost without an offer, a
// search on today with nothing of the band left).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/screens/read_protocol_view_controller.h"
#include "app/widgets/jx_text_field.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/controls.h"
#include "platform/ui/image.h"
#include "tests/travel/travel_test_support.h"
#include "travel/trains/train_city_history_view_controller.h"
#include "travel/trains/train_number_list_view_controller.h"
#include "travel/trains/train_order_history_view_controller.h"
#include "travel/trains/train_search_view_controller.h"
#include "travel/trains/train_station_list_view_controller.h"
#include "travel/trains/train_view_controller.h"

namespace {

using platform::Value;
using travel_test::kMember;

Value formTrain(const std::string& number) {
  return {{"TRAIN_NO", number},
          {"GO_TIME", "20:00"},
          {"TO_TIME", "23:00"},
          {"FULL_TIME", "03:00"},
          {"DEP_STATION", "北京"},
          {"ARR_STATION", "上海"},
          {"SEAT", Value::array({{{"NAME", "二等座"}, {"PRICE", "553.50"}, {"RESERVE", "1"}}})}};
}

Value trainPage(const Value& trains, const Value& services) {
  // The caller gives the trains and the insurance offers; the page figures are fixed. They are
  // strings, and the search test finds them again in TrainSearchInfo: PAGE "1" as currentPage,
  // TOTAL "12" as totalSize and PAGESIZE "10" as pageSize.
  return {{"resultBean",
           {{"RESULT", "0"},
            {"DATA", trains},
            {"SERVICE", services},
            {"PAGE", "1"},
            {"TOTAL", "12"},
            {"PAGESIZE", "10"}}}};
}

class TrainFormTest : public travel_test::TravelTest {
 protected:
  std::shared_ptr<TrainSearchForm> openForm(const std::string& className) {
    auto form = open<TrainSearchForm>(className);
    if (form) ModelQKOrder::clearOrder();
    return form;
  }
  // The band picked on the band picker.
  void chooseBand(const std::string& display) {
    // The display text picks the row, but the band goes out later without blanks and label: "12:00
    // - 18:00 (下午)" is sent as "12:00-18:00". The ASSERT ends this helper alone, so the caller
    // goes on after a failure.
    driver.tap("出发时段");
    ASSERT_TRUE(std::dynamic_pointer_cast<TrainOutTimeViewController>(nav->topViewController()))
        << driver.screen();
    driver.select(display);
    driver.tapBarItem("保存");
  }
  // The day `days` after today picked on the date panel.
  void chooseDay(TrainSearchForm& form, int days) {
    driver.tap("出发日期");
    // Days are counted from the test clock as it stands now, so a test that moves the clock must
    // do so before it chooses a day.
    ASSERT_TRUE(form.datePicker->spinTo(env.now() + days * 86400.0));
    ASSERT_TRUE(form.dateToolbar->tapItem("确定"));
    env.runUntilIdle();
  }
  // Searches; the band the search sent, nothing when none went out.
  std::optional<std::string> searchedBand() {
    // The requests of the whole test add up, so the count before the tap tells a new search from
    // an earlier one. Without it a form that sends nothing would seem to repeat its last band.
    const std::size_t before = fieldsSent("GetTrainNumberInfo").size();
    auto form = nav->topViewController();
    driver.tap("查询");
    // Back from the list the search opened.
    if (nav->topViewController() != form) {
      nav->popToViewController(form, false);
      env.runUntilIdle();
    }
    auto sent = fieldsSent("GetTrainNumberInfo");
    // No request gives nullopt, while a request with an empty band would give "". The cases in
    // which the second form sends nothing depend on this difference.
    if (sent.size() == before) return std::nullopt;
    return platform::stringOf(sent.back(), "timeQuantum");
  }
  void backToStart() {
    letMessagesGo();
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
  static Value history() { return TrainCityHistoryViewController::storedHistory(); }
  static Value pair(const char* from, const char* to) {
    return {{"OUT_CITY_KEY", from}, {"ARRAY_CITY_KEY", to}};
  }
};

// ---- What both forms do ----

class BothTrainFormsTest : public TrainFormTest,
                           public ::testing::WithParamInterface<const char*> {};

// Each TEST_P of this suite runs once per class name. GetParam() passes the name to openForm, so a
// failure is reported for the form concerned.
INSTANTIATE_TEST_SUITE_P(Forms, BothTrainFormsTest,
                         ::testing::Values("TrainViewController", "TrainSearchViewController"));

TEST_P(BothTrainFormsTest, TheFormOpensOnTodayForAllTrainsAndTheWholeDayAndRemembersItsStations) {
  auto form = openForm(GetParam());
  ASSERT_TRUE(form);
  EXPECT_EQ(form->title(), "火车票");
  EXPECT_EQ(form->outcityValue->text(), "北京");
  EXPECT_EQ(form->arrcityValue->text(), "上海");
  EXPECT_EQ(form->outdateValue->text(), "2024-05-06    星期一");
  EXPECT_EQ(form->typeValue->text(), "全部");
  // The display text and the code sent are kept apart: 全部 stands for "G|D" here, and G(高铁) becomes
  // "G" in the search test.
  EXPECT_EQ(form->trainType, "G|D");
  EXPECT_EQ(form->outtimeValue->text(), "00:00 - 24:00 (整天)");
  EXPECT_EQ(history(), Value::array({pair("北京", "上海")}));
  // The date panel offers the days from the moment of loading on.
  EXPECT_EQ(form->datePicker->tag(), 1);
  EXPECT_EQ(form->datePicker->datePickerMode(), ui::DatePickerMode::Date);
  EXPECT_EQ(form->datePicker->minimumDate(), env.now());
  // 1555200 seconds are 18 days of 86400, so the last day offered from 6 May is 24 May.
  EXPECT_EQ(form->datePicker->maximumDate(), env.now() + 1555200);
  EXPECT_EQ(form->dateView->alpha(), 0);
  EXPECT_EQ(form->dateView->frame().y(), 503);
  driver.tap("出发日期");
  EXPECT_EQ(form->dateView->alpha(), 1);
  EXPECT_EQ(form->dateView->frame().y(), 253);
  // One day beyond the limit is asked for, and the picker stops at its maximum; 确定 therefore gives
  // 24 May and not 25 May.
  form->datePicker->spinTo(env.now() + 1555200 + 86400);
  EXPECT_EQ(form->datePicker->date(), env.now() + 1555200);
  ASSERT_TRUE(form->dateToolbar->tapItem("确定"));
  env.runUntilIdle();
  EXPECT_EQ(form->outdateValue->text(), "2024-05-24    星期五");
  EXPECT_EQ(form->dateView->alpha(), 0);
}

TEST_P(BothTrainFormsTest, SwapsAndPickedStationsAreRememberedOnceAndAPairFromTheHistoryIsNot) {
  auto form = openForm(GetParam());
  ASSERT_TRUE(form);
  // Two swaps return to the first pair. 北京 to 上海 is already in the history and is not added again,
  // so two entries remain: the pair and its reverse, which counts as a pair of its own.
  driver.tap("换");
  driver.tap("换");
  EXPECT_EQ(form->outcityValue->text(), "北京");
  EXPECT_EQ(history(), Value::array({pair("北京", "上海"), pair("上海", "北京")}));

  driver.tap("到达站");
  auto picker = std::dynamic_pointer_cast<TrainStationListViewController>(nav->topViewController());
  ASSERT_TRUE(picker) << driver.screen();
  EXPECT_EQ(picker->view()->backgroundColor().pattern, ui::Image::named("iphone5_bj"));
  driver.select("杭州");
  EXPECT_EQ(nav->topViewController(), form);
  EXPECT_EQ(form->arrcityValue->text(), "杭州");
  EXPECT_EQ(history().size(), 3u);
  EXPECT_EQ(history()[2], pair("北京", "杭州"));

  driver.tap("历史查询");
  ASSERT_TRUE(std::dynamic_pointer_cast<TrainCityHistoryViewController>(nav->topViewController()));
  driver.select("上海 -------- 北京");
  driver.tapBarItem("确定");
  EXPECT_EQ(nav->topViewController(), form);
  EXPECT_EQ(form->outcityValue->text(), "上海");
  EXPECT_EQ(form->arrcityValue->text(), "北京");
  EXPECT_EQ(history().size(), 3u);
}

TEST_P(BothTrainFormsTest, TheSearchSendsTheCriteriaAndTheListGetsTheTrainsTheSearchAndTheCost) {
  auto form = openForm(GetParam());
  ASSERT_TRUE(form);
  driver.tap("车次类型");
  driver.select("G(高铁)");
  driver.tapBarItem("保存");
  EXPECT_EQ(form->typeValue->text(), "G(高铁)");
  chooseDay(*form, 2);
  const Value trains = Value::array({formTrain("G7"), formTrain("G9")});
  // Three offers show the rule for the cost: 15 is passed over, "10.0" counts as ten although it
  // is not written "10", and the first ten wins, so the cost is 4 and not 9.
  answerNextWith("GetTrainNumberInfo",
                 trainPage(trains, Value::array({{{"INSURE", "15"}, {"INSURE_COST", "6"}},
                                                 {{"INSURE", "10.0"}, {"INSURE_COST", "4"}},
                                                 {{"INSURE", "10"}, {"INSURE_COST", "9"}}})));
  driver.tap("查询");
  auto sent = fieldsSent("GetTrainNumberInfo");
  ASSERT_EQ(sent.size(), 1u);
  // The stamps are taken out so that the rest can be compared whole: a missing field or an extra
  // one fails as well as a wrong value.
  for (const char* stamp : {"transDate", "transTime", "transLogNo"}) sent[0].erase(stamp);
  EXPECT_EQ(sent[0], (Value{{"mobileNo", kMember},
                            {"outCity", "北京"},
                            {"arrCity", "上海"},
                            {"outDate", "2024-05-08"},
                            {"trainType", "G"},
                            {"timeQuantum", "00:00-24:00"},
                            {"page", ""},
                            {"trainNo", ""}}));
  auto list = std::dynamic_pointer_cast<TrainNumberListViewController>(nav->topViewController());
  ASSERT_TRUE(list) << driver.screen();
  EXPECT_EQ(list->title(), "北京 - 上海");
  EXPECT_EQ(list->trainList, trains);
  EXPECT_EQ(list->trainSearchInfo, form->trainSearchInfo);
  EXPECT_EQ(list->insureCost, "4");
  const TrainSearchInfo& info = *form->trainSearchInfo;
  EXPECT_EQ(info.outDateStr(), "2024-05-08");
  EXPECT_EQ(info.trainType(), "G");
  EXPECT_EQ(info.currentPage(), "1");
  EXPECT_EQ(info.totalSize(), "12");
  EXPECT_EQ(info.pageSize(), "10");
}

// The offer of ten is there but lacks INSURE_COST. The cost is then empty in both forms, and the
// first form's fallback of "5" does not apply; that is for answers with no ten at all.
TEST_P(BothTrainFormsTest, AnInsuranceTenWithoutItsCostHandsOnAnEmptyCost) {
  auto form = openForm(GetParam());
  ASSERT_TRUE(form);
  answerNextWith("GetTrainNumberInfo",
                 trainPage(Value::array({formTrain("D3")}), Value::array({{{"INSURE", "10"}}})));
  driver.tap("查询");
  auto list = std::dynamic_pointer_cast<TrainNumberListViewController>(nav->topViewController());
  ASSERT_TRUE(list) << driver.screen();
  EXPECT_EQ(list->insureCost, "");
}

TEST_P(BothTrainFormsTest, NoTrainsARefusalOrAnUnreadableAnswerOpenNothing) {
  auto form = openForm(GetParam());
  ASSERT_TRUE(form);
  struct Case {
    const char* what;
    // A case sets up its answer by a call, because the answer serves the next request alone and
    // has to be made just before the search it belongs to.
    std::function<void()> answer;
    const char* message;
  } cases[] = {
      {"empty DATA",
       [&] { answerNextWith("GetTrainNumberInfo", trainPage(Value::array(), Value::array())); },
       "查询结果为空!"},
      {"no DATA",
       [&] {
         answerNextWith("GetTrainNumberInfo", {{"resultBean", {{"PAGE", "1"}}}});
       },
       "查询结果为空!"},
      {"refused",
       [&] { answerNextWith("GetTrainNumberInfo", Value::object(), "0005", "出发日期格式错误"); },
       "出发日期格式错误"},
      {"unreadable",
       [&] {
         seed({{"fault", "raw"}, {"count", 1}, {"body", "not an answer"}});
       },
       "网络错误，请稍后重试"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.answer();
    driver.tap("查询");
    EXPECT_TRUE(showsMessage(c.message)) << driver.screen();
    EXPECT_EQ(nav->topViewController(), form);
    // Two cases in a row expect 查询结果为空!. Were the first message still up, the second case would
    // pass without showing one.
    letMessagesGo();
  }
}

TEST_P(BothTrainFormsTest, ASwitchedOffSearchSendsNothing) {
  auto form = openForm(GetParam());
  ASSERT_TRUE(form);
  // The switch is thrown after the form has opened, so it is the search itself that has to respect
  // it.
  switchOff("GetTrainNumberInfo.Req_1111111111_1111111111");
  driver.tap("查询");
  EXPECT_TRUE(fieldsSent("GetTrainNumberInfo").empty());
  ASSERT_TRUE(shownAlert());
  EXPECT_EQ(alertText(), "友情提示|系统维护中");
}

TEST_P(BothTrainFormsTest, OtherDaysSendTheChosenBandWhole) {
  auto form = openForm(GetParam());
  ASSERT_TRUE(form);
  // At 22:30 a band for today would have run out, since a search for today starts three hours
  // ahead. For tomorrow that lead does not apply and the whole day is sent.
  moveClockTo(22, 30);
  chooseDay(*form, 1);
  EXPECT_EQ(searchedBand(), "00:00-24:00");
  EXPECT_EQ(form->trainSearchInfo->outTimeOriginal(), "00:00-24:00");
  backToStart();
  form = openForm(GetParam());
  // Likewise 16:00 plus three hours is 19:00, past the end of 12:00-18:00; for another day the
  // band still goes out whole.
  moveClockTo(16, 0);
  chooseBand("12:00 - 18:00 (下午)");
  EXPECT_EQ(form->outtimeValue->text(), "12:00 - 18:00 (下午)");
  chooseDay(*form, 1);
  EXPECT_EQ(searchedBand(), "12:00-18:00");
  chooseDay(*form, 7);
  EXPECT_EQ(searchedBand(), "12:00-18:00");
}

TEST_P(BothTrainFormsTest, AFormLeftOpenPastMidnightSearchesFromTheNewDayOn) {
  const struct {
    int daysChosen;    // after the day the form opened
    int daysSearched;  // after the day the form opened
    const char* band;
  } cases[] = {{0, 1, "3:10-24:00"}, {2, 2, "00:00-24:00"}};
  // The form opens at 23:50 and searches at 0:10. In the first case the untouched day has gone by,
  // so the search moves to the new today and its band starts three hours ahead, at 3:10. In the
  // second the chosen day is still ahead and keeps its band whole.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.daysChosen);
    moveClockTo(23, 50);
    // Taken before midnight, since env.now() afterwards belongs to the next day and the offsets in
    // the cases count from the opening.
    const double opened = env.now();
    auto form = openForm(GetParam());
    ASSERT_TRUE(form);
    if (c.daysChosen) chooseDay(*form, c.daysChosen);
    moveClockTo(0, 10);
    EXPECT_EQ(searchedBand(), c.band);
    // The expected day is formatted in Shanghai time and not in the machine's zone, which this
    // close to midnight could give another date.
    const std::string day =
        platform::formatDate(opened + c.daysSearched * 86400.0, "yyyy-MM-dd", platform::kShanghaiTimeZone);
    EXPECT_EQ(platform::stringOf(fieldsSent("GetTrainNumberInfo").back(), "outDate"), day);
    EXPECT_EQ(form->trainSearchInfo->outDateStr(), day);
    EXPECT_EQ(form->outdateValue->text().substr(0, day.size()), day) << "the form shows the day searched";
    driver.tap("出发日期");
    EXPECT_EQ(form->datePicker->minimumDate(), env.now()) << "no day gone by is offered";
    backToStart();
  }
}

TEST_P(BothTrainFormsTest, TheBookingNoticeOpensUnderItsOwnTitle) {
  ASSERT_TRUE(openForm(GetParam()));
  driver.tap("预订须知");
  auto notice = std::dynamic_pointer_cast<ReadProtocolViewController>(nav->topViewController());
  ASSERT_TRUE(notice) << driver.screen();
  EXPECT_EQ(notice->fileName, "train_agreement");
  EXPECT_EQ(notice->titleStr, "须知");
  EXPECT_EQ(notice->rightTitle, "确定");
}

// ---- The band sent for today, form by form ----

struct TodaysBand {
  int hour, minute;
  const char* band;                 // the display text chosen; nullptr: none
  std::optional<std::string> sent;  // nothing: no search went out
};

TEST_F(TrainFormTest,
       TheFirstFormNarrowsTodaysBandAtEverySearchAndSendsAnEmptyBandWhenNothingIsLeft) {
  // For today the band starts three hours from now, but not before its own start. 8:00 gives 11:0,
  // with the minutes unpadded; 7:30 gives 10:30, before 12:00, so the afternoon stays whole. 10:00
  // gives 13:00, past the morning's end at 12:00, and this form then still searches, with
  // 24:00-24:00.
  const TodaysBand cases[] = {
      {14, 0, nullptr, "17:0-24:00"},
      {8, 0, "06:00 - 12:00 (上午)", "11:0-12:00"},
      {7, 30, "12:00 - 18:00 (下午)", "12:00-18:00"},
      {6, 30, "06:00 - 12:00 (上午)", "9:30-12:00"},
      {10, 0, "06:00 - 12:00 (上午)", "24:00-24:00"},
      {22, 30, nullptr, "24:00-24:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
    moveClockTo(c.hour, c.minute);
    auto form = openForm("TrainViewController");
    ASSERT_TRUE(form);
    if (c.band) chooseBand(c.band);
    EXPECT_EQ(searchedBand(), c.sent);
    // outTimeOriginal keeps the band as chosen, even where a narrowed one was sent; with no choice
    // made it is the whole day.
    EXPECT_EQ(form->trainSearchInfo->outTimeOriginal(),
              c.band ? form->selectedBand : "00:00-24:00");
    backToStart();
  }
}

TEST_F(TrainFormTest, TheSecondFormNarrowsTodaysBandAtEverySearchAndSendsNothingWhenNothingIsLeft) {
  // The lead is three hours here too: 6:05 gives 9:5, unpadded. 9:00 gives exactly 12:00, the
  // start of the afternoon, which stays as it is. 16:00 gives 19:00, past 18:00, and this form
  // then sends no request where the other sends 24:00-24:00.
  const TodaysBand cases[] = {
      {14, 20, nullptr, "17:20-24:00"},
      {6, 5, nullptr, "9:5-24:00"},
      {10, 30, "12:00 - 18:00 (下午)", "13:30-18:00"},
      {7, 0, "12:00 - 18:00 (下午)", "12:00-18:00"},
      {9, 0, "12:00 - 18:00 (下午)", "12:00-18:00"},
      {16, 0, "12:00 - 18:00 (下午)", std::nullopt},
      {22, 30, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
    moveClockTo(c.hour, c.minute);
    auto form = openForm("TrainSearchViewController");
    ASSERT_TRUE(form);
    if (c.band) chooseBand(c.band);
    EXPECT_EQ(searchedBand(), c.sent);
    if (!c.sent) {
      EXPECT_TRUE(showsMessage("查询结果为空!")) << driver.screen();
      EXPECT_EQ(nav->topViewController(), form);
    }
    backToStart();
  }
}

TEST_P(BothTrainFormsTest, ASecondSearchLaterNarrowsTheBandAfresh) {
  moveClockTo(14, 20);
  auto form = openForm(GetParam());
  ASSERT_TRUE(form);
  EXPECT_EQ(searchedBand(), "17:20-24:00");
  env.advance(3600);
  server.control({{"clock", env.now()}});
  // The lead is taken from the time of the search, not of the opening: 15:20 plus three hours. A
  // band worked out once would still start at 17:20.
  EXPECT_EQ(searchedBand(), "18:20-24:00");
  EXPECT_EQ(form->outTime, "18:20-24:00");
  EXPECT_EQ(form->trainSearchInfo->outTime(), "18:20-24:00");
}

// ---- Each form's own ----

TEST_F(TrainFormTest, TheFirstFormHasAHelpButtonAndItsOrdersInTheForm) {
  auto form = openForm("TrainViewController");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->helpKey, "train");
  EXPECT_EQ(form->nextBtn->layer().cornerRadius, 2);
  driver.tap("我的订单");
  EXPECT_TRUE(std::dynamic_pointer_cast<TrainOrderHistoryViewController>(nav->topViewController()))
      << driver.screen();
}

TEST_F(TrainFormTest, TheSecondFormHasItsOrdersBehindItsBarButton) {
  auto form = openForm("TrainSearchViewController");
  ASSERT_TRUE(form);
  EXPECT_FALSE(driver.exists("@showOrderListBtn"));
  driver.tapBarItem("我的订单");
  EXPECT_TRUE(std::dynamic_pointer_cast<TrainOrderHistoryViewController>(nav->topViewController()))
      << driver.screen();
}

TEST_F(TrainFormTest, WithoutAnInsuranceTenTheFirstFormHandsOnFiveAndTheSecondNothing) {
  for (const auto& [className, cost] :
       {std::pair{"TrainViewController", "5"}, std::pair{"TrainSearchViewController", ""}}) {
    SCOPED_TRACE(className);
    ASSERT_TRUE(openForm(className));
    // The single offer is for 15, so no ten is found. The first form then falls back on "5" and
    // the second hands on an empty cost.
    answerNextWith("GetTrainNumberInfo",
                   trainPage(Value::array({formTrain("G7")}),
                             Value::array({{{"INSURE", "15"}, {"INSURE_COST", "6"}}})));
    driver.tap("查询");
    auto list = std::dynamic_pointer_cast<TrainNumberListViewController>(nav->topViewController());
    ASSERT_TRUE(list) << driver.screen();
    EXPECT_EQ(list->insureCost, cost);
    backToStart();
  }
}

}  // namespace
