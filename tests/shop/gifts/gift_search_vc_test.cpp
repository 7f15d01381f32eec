// The search of gift packs by a range of days.
#include "shop/gifts/gift_search_vc.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/date_format.h"
#include "platform/ui/controls.h"
#include "platform/ui/image.h"
#include "shop/gifts/gift_list_vc.h"
#include "tests/shop/gifts/gift_test_support.h"

namespace {

using gift_test::kSender;
using gift_test::pack;
using platform::Value;

// The tests open the search for one kind of pack, set its two days by hand or with the picker, and
// look at the messages, the request the server received and the screen on top afterwards.
class GiftSearchTest : public gift_test::GiftScreensTest {
 protected:
  std::shared_ptr<GiftSearchVC> openSearch(int type) {
    auto search = std::make_shared<GiftSearchVC>();
    // The type is set before the screen opens, because the title is already chosen by it when the
    // screen appears.
    search->giftType = type;
    return open(search);
  }
  void range(GiftSearchVC& search, const std::string& start, const std::string& end) {
    // The texts go straight into the fields, past the picker, so that empty and reversed days can
    // be tried.
    search.txtFeildStartDate->setText(start);
    search.txtFeildEndDate->setText(end);
  }
  // Counts from the test's clock, not the machine's; negative seconds give earlier days.
  std::string day(double secondsFromNow) { return platform::formatDate(env.now() + secondsFromNow, "yyyy-MM-dd"); }
  // The bar above the date picker, while a date field is being edited.
  void tapBar(const std::string& label) {
    // The bar belongs to the field being edited, so a field must be tapped first; otherwise
    // nothing is found and the helper stops.
    auto bar = std::dynamic_pointer_cast<ui::Toolbar>(driver.find("@accessoryView"));
    ASSERT_TRUE(bar) << driver.screen();
    ASSERT_TRUE(bar->tapItem(label));
    env.runUntilIdle();
  }
};

TEST_F(GiftSearchTest, AFreshSearchShowsTheLastThirtyDays) {
  auto search = openSearch(GiftSearchVC::kSentPacks);
  EXPECT_EQ(search->title(), "送出的红包");
  // 2592000 seconds are 30 times 86400, so from 2024-05-06 the range starts on 2024-04-06.
  EXPECT_EQ(search->txtFeildStartDate->text(), day(-2592000));
  EXPECT_EQ(search->txtFeildEndDate->text(), day(0));
  // Fixes the day of the test clock, on which the written-out dates in the other tests rest.
  EXPECT_EQ(day(0), "2024-05-06");
  // The two fields share one picker and one bar, so the screen has to know which field is being
  // edited when the bar is tapped.
  for (const auto& field : {search->txtFeildStartDate, search->txtFeildEndDate}) {
    EXPECT_EQ(field->inputView(), search->customInput);
    EXPECT_EQ(field->inputAccessoryView(), search->accessoryView);
    EXPECT_EQ(field->clearButtonMode(), ui::ViewMode::WhileEditing);
    EXPECT_EQ(field->background()->name(), "searchBack.png");
  }
  EXPECT_EQ(search->datePicker->datePickerMode(), ui::DatePickerMode::Date);
  EXPECT_EQ(openSearch(GiftSearchVC::kReceivedPacks)->title(), "收到的红包");
}

TEST_F(GiftSearchTest, ThePickerStartsTodayWhateverTheFieldHolds) {
  auto search = openSearch(GiftSearchVC::kSentPacks);
  // The picker is put ten days back first, and the field holds a day a month old; neither may
  // survive the start of the edit.
  search->datePicker->setDate(env.now() - 10 * 86400);
  driver.tap("@txtFeildStartDate");
  EXPECT_EQ(platform::formatDate(search->datePicker->date(), "yyyy-MM-dd"), "2024-05-06");
  EXPECT_TRUE(shows("date picker 2024-05-06")) << driver.screen();
  // Finishing without turning the picker still writes its day, so today replaces the old start.
  tapBar("完成");
  EXPECT_EQ(search->txtFeildStartDate->text(), "2024-05-06");
  EXPECT_FALSE(search->txtFeildStartDate->isEditing());

  // The end field: a day turned on the picker, then a cancelled edit.
  driver.tap("@txtFeildEndDate");
  ASSERT_TRUE(search->datePicker->spinTo(env.now() - 2 * 86400));
  tapBar("完成");
  EXPECT_EQ(search->txtFeildEndDate->text(), "2024-05-04");
  driver.tap("@txtFeildEndDate");
  // The picker now stands on 2024-05-01, but a cancelled edit must keep the 2024-05-04 confirmed
  // before.
  ASSERT_TRUE(search->datePicker->spinTo(env.now() - 5 * 86400));
  tapBar("取消");
  EXPECT_EQ(search->txtFeildEndDate->text(), "2024-05-04");
  EXPECT_FALSE(search->txtFeildEndDate->isEditing());
}

// An empty day is reported before the order of the days is looked at. Equal days pass the
// comparison, so a range of a single day is allowed.
TEST_F(GiftSearchTest, DaysAreCheckedBeforeTheSearch) {
  auto search = openSearch(GiftSearchVC::kSentPacks);
  struct Case {
    const char* start;
    const char* end;
    const char* message;
  } cases[] = {
      {"", "2024-05-06", "请选择日期"},
      {"2024-05-06", "", "请选择日期"},
      {"2024-05-07", "2024-05-06", "结束日期不能早于开始日期"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " - " + c.end);
    // The first two rows expect the same text, so a message left from one row must be gone before
    // the next.
    letMessagesGo();
    range(*search, c.start, c.end);
    driver.tap("查询");
    EXPECT_TRUE(shows(c.message)) << driver.screen();
  }
  // Looked at after the loop, so it covers the three rows together: a refused range sends no
  // request.
  EXPECT_TRUE(requestsOf("KZGetSenderTradeInfo").empty());
  // The sign tells where the second day lies from the first: -1 when it is earlier, which is the
  // refused case, and 1 when it is later.
  EXPECT_EQ(GiftSearchVC::compareDate("2024-05-07", "2024-05-06"), -1);
  EXPECT_EQ(GiftSearchVC::compareDate("2024-05-06", "2024-05-06"), 0);
  EXPECT_EQ(GiftSearchVC::compareDate("2024-04-30", "2024-05-06"), 1);
}

TEST_F(GiftSearchTest, ADayIsSearchedWithItsCompactDatesAndTheListOpens) {
  Value sent = pack("GB1", "1", "9.90");
  seed(sent);
  // Gift screens ask no trade switch.
  ModelTradeControl::setModelTradeControlData(
      {{ModelTradeControl::keyFor("KZGetSenderTradeInfo", "1111111111", "1111111111"),
        {{"status", "1"}, {"reason", "系统维护中"}}}});
  auto search = openSearch(GiftSearchVC::kSentPacks);
  range(*search, "2024-05-05", "2024-05-05");
  driver.tap("查询");
  // The request arrives although the switch for this action was just set to status 1 with a reason
  // to show.
  auto requests = requestsOf("KZGetSenderTradeInfo");
  ASSERT_EQ(requests.size(), 1u);
  Value fields = requests[0]["fields"];
  // The dashes shown in the field are dropped for the server: 2024-05-05 goes out as 20240505.
  EXPECT_EQ(platform::stringOf(fields, "startDate"), "20240505");
  EXPECT_EQ(platform::stringOf(fields, "endDate"), "20240505");
  EXPECT_EQ(platform::stringOf(fields, "mobileNo"), kSender);
  auto list = std::dynamic_pointer_cast<GiftListVC>(driver.topScreen());
  ASSERT_TRUE(list) << driver.screen();
  EXPECT_EQ(list->giftListType, GiftListVC::kSentList);
  // The record reaches the list unchanged, with the members it was seeded with.
  EXPECT_EQ(list->arraySentData, Value::array({sent}));

  // Back at the search, the range is as it was, and a new search opens a new list.
  driver.back();
  EXPECT_EQ(search->txtFeildStartDate->text(), "2024-05-05");
  driver.tap("查询");
  // The first list is still held by this test, so its address cannot be given to another screen
  // and the comparison really proves a new one.
  EXPECT_NE(driver.topScreen(), list);
  EXPECT_TRUE(std::dynamic_pointer_cast<GiftListVC>(driver.topScreen()));
}

TEST_F(GiftSearchTest, EmptyAnswersAndRefusalsAreSaidAndOpenNothing) {
  struct Case {
    int type;
    const char* action;
    const char* message;
  } cases[] = {
      {GiftSearchVC::kSentPacks, "KZGetSenderTradeInfo", "此时间段没有送出的红包"},
      {GiftSearchVC::kReceivedPacks, "KZGetRecverTradeInfo", "此时间段没有收到的红包"},
      // Any type but the sent packs searches the received ones.
      {2, "KZGetRecverTradeInfo", "此时间段没有收到的红包"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    letMessagesGo();
    auto search = openSearch(c.type);
    // Counted afresh in each round, since the last two rows use the same action and the server
    // keeps the earlier requests.
    const auto before = requestsOf(c.action).size();
    driver.tap("查询");
    EXPECT_EQ(requestsOf(c.action).size(), before + 1);
    EXPECT_TRUE(shows(c.message)) << driver.screen();
    // With nothing to list, the search stays on top and the days can be changed at once.
    EXPECT_EQ(driver.topScreen(), search);
  }
  letMessagesGo();
  // Replaces one answer by this raw text. It is well formed but carries the code 0005, so the
  // description sent with it must be shown, not the text for an empty range.
  server.control({{"fault", "raw"}, {"count", 1},
                  {"body", "<RLPay application=\"KZGetRecverTradeInfo.Rsp\"><respCode>0005</respCode>"
                           "<respDesc>查询日期有误</respDesc></RLPay>"}});
  auto search = openSearch(GiftSearchVC::kReceivedPacks);
  driver.tap("查询");
  EXPECT_TRUE(shows("查询日期有误")) << driver.screen();
  EXPECT_EQ(driver.topScreen(), search);
}

}  // namespace
