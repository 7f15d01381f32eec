// The hotel search form: its rows at the start (the city of the phone's
// location), the text entry, star and date pickers, the checks of the
// query and the search it hands the hotel list.
#include "travel/hotels/hotel_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "app/widgets/custom_picker_view.h"
#include "app/widgets/date_picker_view.h"
#include "app/widgets/picker_shadow_view.h"
#include "platform/device/location_manager.h"
#include "platform/foundation/date_format.h"
#include "platform/ui/controls.h"
#include "platform/ui/text_input.h"
#include "tests/travel/hotels/hotel_test_support.h"
#include "travel/common/text_edit_view_controller.h"
#include "travel/hotels/hotel_list_view_controller.h"
#include "travel/hotels/hotel_order_list_view_controller.h"

namespace {

using hotel_test::Value;

// Follows the search from the form's rows to the request that the hotel list sends. Row texts are
// changed through the screens and pickers a user would meet, and a confirmed value returns to its
// row, which the query is built from. The query button checks the city, then pushes the list with
// the search as its argument, and the list sends it on under its own field names. A located city
// has to be given before the form opens; without one the city row starts empty.
class HotelSearchTest : public hotel_test::HotelTest {
 protected:
  // The geocoder names the phone's city.
  void locateIn(const std::string& city) {
    // The newest pending request is the one answered, at index count minus one. The check for more
    // than zero comes first because the count is unsigned and would wrap around.
    auto world = device::LocationServices::shared();
    ASSERT_GT(world->pendingGeocodes(), 0u);
    device::Placemark place;
    place.locality = city;
    place.administrativeArea = city;
    ASSERT_TRUE(world->answerGeocode(world->pendingGeocodes() - 1, {place}));
    env.runUntilIdle();
  }
  std::shared_ptr<HotelViewController> openForm() { return open<HotelViewController>("HotelViewController"); }
  // Types the text for the row on the entry screen and confirms it.
  void enter(const std::string& row, const std::string& text) {
    // The row is found by its title. The ASSERT ends only this helper and not the calling test,
    // which runs on and may fail again further down.
    driver.select(row);
    ASSERT_TRUE(std::dynamic_pointer_cast<TextEditViewController>(nav->topViewController())) << driver.screen();
    driver.type("@textView", text);
    driver.tapBarItem("Done");
  }
  // Counts from the test environment's clock in steps of 86400 seconds, so the expected days
  // follow the same clock as the rest of the test.
  std::string day(int fromToday) {
    return platform::formatDate(env.now() + fromToday * 86400.0, "yyyy-MM-dd");
  }
};

TEST_F(HotelSearchTest, TheDefaultSearchIsTheLocatedCityThreeStarsTodayAndTomorrow) {
  locateIn("上海市");
  offer(Value::array({hotel_test::hotel("H1", "锦程大酒店")}));
  auto form = openForm();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->title(), "酒店查询");
  EXPECT_EQ(rowLines(*form->tableView),
            (std::vector<std::string>{"城市名称|上海市", "酒店名称", "区域名称", "酒店星级|三星级",
                                      "入住日期|" + day(0), "离开日期|" + day(1), "查 询"}));
  driver.select("查 询");
  auto list = std::dynamic_pointer_cast<HotelListViewController>(nav->topViewController());
  ASSERT_TRUE(list) << driver.screen();
  // The form hands over its own keys, such as startDate; the list turns them into checkindate and
  // the other request fields below and adds the page. Code 3 is sent although the row displays
  // 三星级.
  EXPECT_EQ(list->argDic, (Value{{"cityName", "上海市"}, {"hotelName", ""}, {"areaName", ""}, {"starCode", "3"},
                                 {"startDate", day(0)}, {"endDate", day(1)}}));
  EXPECT_EQ(lastFields("QKHotelSearchPub"),
            (Value{{"cityname", "上海市"}, {"hotelname", ""}, {"areaname", ""}, {"starcode", "3"},
                   {"checkindate", day(0)}, {"checkoutdate", day(1)}, {"page", "0"}}));
  // The offered hotel lies in 上海 while the search says 上海市, and it is still expected among the
  // results.
  EXPECT_EQ(list->listArray.size(), 1u);
}

TEST_F(HotelSearchTest, ACityOfFewerThanTwoCharactersStopsTheQuery) {
  auto form = openForm();
  ASSERT_TRUE(form);
  // No city known yet: the row starts empty.
  EXPECT_EQ(form->content(HotelViewController::kCityRow), "");
  driver.select("查 询");
  EXPECT_TRUE(showsMessage("请输入城市名称")) << driver.screen();
  // Clears the first message; otherwise the next check could pass on the old one.
  letMessagesGo();
  // One character, but three bytes in UTF-8: a check that counted bytes would let it through.
  enter("城市名称", "沪");
  driver.select("查 询");
  EXPECT_TRUE(showsMessage("请输入城市名称"));
  EXPECT_EQ(nav->topViewController(), form);
  EXPECT_TRUE(requestsOf("QKHotelSearchPub").empty());
}

// Every "(null)" is cut from the names when the query is built, at the front as well as at the
// end, while the rows keep what was typed. Blanks around the city stay in both.
TEST_F(HotelSearchTest, EnteredTextsAreKeptAsTypedButTheQueryDropsNull) {
  auto form = openForm();
  ASSERT_TRUE(form);
  enter("城市名称", " 上海 ");
  enter("酒店名称", "(null)锦程(null)");
  enter("区域名称", "黄浦(null)");
  EXPECT_EQ(form->content(HotelViewController::kCityRow), " 上海 ");
  EXPECT_EQ(form->content(HotelViewController::kHotelNameRow), "(null)锦程(null)");
  driver.select("查 询");
  auto list = std::dynamic_pointer_cast<HotelListViewController>(nav->topViewController());
  ASSERT_TRUE(list) << driver.screen();
  EXPECT_EQ(platform::stringOf(list->argDic, "cityName"), " 上海 ");
  EXPECT_EQ(platform::stringOf(list->argDic, "hotelName"), "锦程");
  EXPECT_EQ(platform::stringOf(list->argDic, "areaName"), "黄浦");
}

TEST_F(HotelSearchTest, CancellingTheTextEntryKeepsTheRow) {
  auto form = openForm();
  ASSERT_TRUE(form);
  enter("酒店名称", "锦程");
  driver.select("酒店名称");
  driver.type("@textView", "外滩");
  // Going back without Done drops the typed text, so the row keeps the name confirmed earlier.
  driver.back();
  EXPECT_EQ(nav->topViewController(), form);
  EXPECT_EQ(form->content(HotelViewController::kHotelNameRow), "锦程");
}

TEST_F(HotelSearchTest, TheStarPickerSetsTheCodeOfTheQuery) {
  locateIn("上海市");
  auto form = openForm();
  ASSERT_TRUE(form);
  driver.select("酒店星级");
  ASSERT_TRUE(form->pickerShadowView);
  auto panel = form->pickerShadowView->customPickerView();
  ASSERT_TRUE(panel);
  const auto& keys = panel->keysArray().at(0);
  ASSERT_EQ(keys, (std::vector<std::string>{"2", "3", "4", "5"}));
  // The wheel opens on the current choice: the default code 3 is at index 1 of the keys 2, 3, 4,
  // 5.
  EXPECT_EQ(panel->dataPickerView()->selectedRowInComponent(0), 1) << "the row of code 3";
  // Row 2 of component 0 is code 4. It reaches the form only with the tap on Done.
  ASSERT_TRUE(panel->dataPickerView()->spinTo(2, 0));
  driver.tap("Done");
  EXPECT_EQ(form->startCode, "4");
  EXPECT_EQ(form->content(HotelViewController::kStarRow), "四星级");
  driver.select("查 询");
  EXPECT_EQ(platform::stringOf(lastFields("QKHotelSearchPub"), "starcode"), "4");
}

TEST_F(HotelSearchTest, AStayIsAtLeastOneNight) {
  auto form = openForm();
  ASSERT_TRUE(form);
  const auto midnight = [](const std::string& date) { return *platform::parseDate(date, "yyyy-MM-dd"); };

  // Check-out picked five days on: check-in may move up to the day before.
  driver.select("离开日期");
  ASSERT_TRUE(form->pickerShadowView && form->pickerShadowView->datePickerView());
  auto wheel = form->pickerShadowView->datePickerView()->datePickerView_();
  // Check-in is still today, so the earliest check-out is tomorrow; there is no latest one.
  EXPECT_EQ(wheel->minimumDate(), midnight(day(1)));
  EXPECT_FALSE(wheel->maximumDate());
  ASSERT_TRUE(wheel->spinTo(midnight(day(5))));
  driver.tap("Done");
  EXPECT_EQ(form->content(HotelViewController::kCheckOutRow), day(5));

  driver.select("入住日期");
  wheel = form->pickerShadowView->datePickerView()->datePickerView_();
  // Check-out on day 5 allows check-in up to day 4, which keeps one night between them.
  EXPECT_EQ(wheel->maximumDate(), midnight(day(4)));
  EXPECT_FALSE(wheel->minimumDate()) << "check-in is not bound to today";
  // Day 9 lies past the maximum, so the wheel settles on day 4. Cancel then discards even that,
  // and check-in remains today.
  ASSERT_TRUE(wheel->spinTo(midnight(day(9))));
  EXPECT_EQ(wheel->date(), midnight(day(4)));
  driver.tap("Cancel");
  EXPECT_EQ(form->content(HotelViewController::kCheckInRow), day(0));
}

TEST_F(HotelSearchTest, TheDateArithmeticStepsWholeDays) {
  // 2024 is a leap year, so February has a 29th in both directions; the next case crosses a year's
  // end.
  EXPECT_EQ(HotelViewController::nextDayStringByString("2024-02-28"), "2024-02-29");
  EXPECT_EQ(HotelViewController::nextDayStringByString("2024-12-31"), "2025-01-01");
  EXPECT_EQ(HotelViewController::lastDayStringByString("2024-03-01"), "2024-02-29");
  // A text that is no date gives an empty string here, and the variant that returns a date gives
  // no value.
  EXPECT_EQ(HotelViewController::nextDayStringByString("明天"), "");
  EXPECT_FALSE(HotelViewController::lastDayDateByString(""));
  EXPECT_EQ(HotelViewController::todayString(), platform::formatDate(env.now(), "yyyy-MM-dd"));
}

TEST_F(HotelSearchTest, TheOrdersButtonOpensTheUsersHotelOrders) {
  auto form = openForm();
  ASSERT_TRUE(form);
  driver.tapBarItem("订单");
  EXPECT_TRUE(std::dynamic_pointer_cast<HotelOrderListViewController>(nav->topViewController())) << driver.screen();
}

}  // namespace
