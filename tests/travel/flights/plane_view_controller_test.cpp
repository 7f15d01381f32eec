// The flight search form and its airport picker: fields that open pickers
// instead of a keyboard, the search as the user types, an airport equal to
// the other end refused, the checks in their order, the date from today
// on, and the list and order query it opens.
#include "travel/flights/plane_view_controller.h"

#include <gtest/gtest.h>

#include "app/widgets/custom_text_field.h"
#include "app/widgets/picker_shadow_view.h"
#include "platform/foundation/date_format.h"
#include "platform/ui/controls.h"
#include "tests/travel/flights/flight_test_support.h"
#include "travel/flights/air_list_view_controller.h"
#include "travel/flights/airport_view_controller.h"
#include "travel/flights/plane_order_view_controller.h"

namespace {

using platform::Value;

class PlaneFormTest : public flight_test::FlightTest {
 protected:
  void SetUp() override {
    FlightTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    form = open<PlaneViewController>("PlaneViewController");
    ASSERT_TRUE(form);
  }

  // The picker the field opens.
  std::shared_ptr<AirportViewController> openPicker(const char* field) {
    driver.tap(field);
    auto picker = top<AirportViewController>();
    EXPECT_TRUE(picker) << driver.screen();
    return picker;
  }

  // The airport the search text finds first, chosen for the field.
  void choose(const char* field, const std::string& search, const std::string& name) {
    auto picker = openPicker(field);
    if (!picker) return;
    driver.type("@searchBarView", search);
    driver.select(name);
  }

  std::vector<std::string> pickerRows(AirportViewController& picker) {
    return rowsOf(*picker.tableView, 0);
  }

  std::shared_ptr<PlaneViewController> form;
};

TEST_F(PlaneFormTest, NothingIsChosenAtFirstAndNoFieldTakesTyping) {
  EXPECT_EQ(form->title(), "机票预订");
  EXPECT_EQ(form->startCode, "");
  EXPECT_EQ(form->endCode, "");
  EXPECT_EQ(form->startTextField->tag(), 1);
  EXPECT_EQ(form->endTextField->tag(), 2);
  EXPECT_EQ(form->dateTextField->tag(), 3);
  // Searching at once: the departure is missing.
  driver.tap("搜 索");
  EXPECT_TRUE(showsMessage("请选择出发机场")) << driver.screen();

  for (const char* field : {"@startTextField", "@endTextField"}) {
    SCOPED_TRACE(field);
    auto picker = openPicker(field);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->isStartPlace, std::string(field) == "@startTextField");
    driver.back();
  }
  driver.tap("@dateTextField");
  ASSERT_TRUE(form->pickerShadowView);
  EXPECT_TRUE(form->pickerShadowView->datePickerView()) << driver.screen();
  for (const auto& field : {form->startTextField, form->endTextField, form->dateTextField})
    EXPECT_FALSE(field->isFirstResponder());
}

TEST_F(PlaneFormTest, ThePickerFollowsEveryKeystrokeAndReportsTheChosenAirport) {
  auto picker = openPicker("@startTextField");
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->title(), "机场列表");
  const std::size_t all = picker->listArray.size();
  ASSERT_GT(all, 50u);
  // Sorted by English name.
  for (std::size_t i = 1; i < all; ++i)
    EXPECT_LE(platform::stringOf(picker->listArray[i - 1], "APENAME"),
              platform::stringOf(picker->listArray[i], "APENAME"));

  // A code, an English and a Chinese beginning each find the airport once.
  for (const char* text : {"szx", "Shenz", "深圳"}) {
    SCOPED_TRACE(text);
    driver.type("@searchBarView", text);
    EXPECT_EQ(pickerRows(*picker), std::vector<std::string>{"深圳宝安"});
    driver.clear("@searchBarView");
    EXPECT_EQ(picker->listArray.size(), all);
  }
  driver.type("@searchBarView", "bei");
  EXPECT_EQ(pickerRows(*picker), (std::vector<std::string>{"北海福成", "北京首都", "北京大兴"}));
  // A blank is refused; quotes and backslashes find what holds them.
  driver.type("@searchBarView", " ");
  EXPECT_EQ(picker->searchBarView->text(), "bei");
  driver.clear("@searchBarView");
  for (const char* text : {"'", "\\", "xi'an'", "\\'"}) {
    driver.type("@searchBarView", text);
    EXPECT_TRUE(picker->listArray.empty()) << text;
    driver.clear("@searchBarView");
  }
  driver.type("@searchBarView", "xi'");
  EXPECT_EQ(pickerRows(*picker), std::vector<std::string>{"西安咸阳"});
  // The search key keeps the list; cancel only ends the typing.
  ASSERT_TRUE(picker->searchBarView->tapSearch());
  EXPECT_EQ(pickerRows(*picker), std::vector<std::string>{"西安咸阳"});

  driver.select("西安咸阳");
  EXPECT_EQ(top<PlaneViewController>(), form) << "the picker left";
  EXPECT_EQ(form->startTextField->text(), "西安咸阳");
  EXPECT_EQ(form->startCode, "XIY");
  // A new picker starts with the whole list.
  auto again = openPicker("@endTextField");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->listArray.size(), all);
  EXPECT_EQ(again->searchBarView->text(), "");
}

TEST_F(PlaneFormTest, AnAirportEqualToTheOtherEndIsRefused) {
  choose("@startTextField", "PEK", "北京首都");
  choose("@endTextField", "PEK", "北京首都");
  EXPECT_EQ(alertText(), "友情提示|出发地与目的地不可以相同");
  driver.alert("知道了");
  EXPECT_EQ(top<PlaneViewController>(), form) << "the picker left anyway";
  EXPECT_EQ(form->endTextField->text(), "");
  EXPECT_EQ(form->endCode, "");

  choose("@endTextField", "SHA", "上海虹桥");
  choose("@startTextField", "sha", "上海虹桥");
  EXPECT_EQ(alertText(), "友情提示|出发地与目的地不可以相同");
  driver.alert("知道了");
  EXPECT_EQ(form->startTextField->text(), "北京首都");
  EXPECT_EQ(form->startCode, "PEK");
  // Another airport of the same city is another code.
  choose("@startTextField", "PKX", "北京大兴");
  EXPECT_EQ(form->startCode, "PKX");
}

TEST_F(PlaneFormTest, TheChecksRunInOrderAndTheSearchOpensTheListWithTheChoices) {
  driver.tap("搜 索");
  EXPECT_TRUE(showsMessage("请选择出发机场"));
  letMessagesGo();
  choose("@startTextField", "PEK", "北京首都");
  driver.tap("搜 索");
  EXPECT_TRUE(showsMessage("请选择到达机场"));
  letMessagesGo();
  choose("@endTextField", "SHA", "上海虹桥");
  driver.tap("搜 索");
  EXPECT_TRUE(showsMessage("请选择出发日期"));
  letMessagesGo();
  EXPECT_TRUE(requestsOf("QKAriFlightQuery").empty());

  driver.tap("@dateTextField");
  auto wheel = form->pickerShadowView->datePickerView()->datePickerView_();
  // Today is the earliest day offered.
  ASSERT_TRUE(wheel->minimumDate());
  EXPECT_EQ(platform::formatDate(*wheel->minimumDate(), "yyyy-MM-dd"), flight_test::kToday);
  EXPECT_FALSE(wheel->maximumDate());
  ASSERT_TRUE(wheel->spinTo(env.now() + 2 * 86400));
  driver.tap("Done");
  EXPECT_EQ(form->dateTextField->text(), flight_test::kFlightDay);
  // Leaving the picker by a touch outside keeps the date.
  driver.tap("@dateTextField");
  wheel = form->pickerShadowView->datePickerView()->datePickerView_();
  ASSERT_TRUE(wheel->spinTo(env.now() + 5 * 86400));
  form->pickerShadowView->touchesBegan();
  EXPECT_EQ(form->dateTextField->text(), flight_test::kFlightDay);

  driver.tap("搜 索");
  auto list = top<AirListViewController>();
  ASSERT_TRUE(list) << driver.screen();
  EXPECT_EQ(list->argDic, (Value{{"startCode", "PEK"},
                                 {"endCode", "SHA"},
                                 {"date", flight_test::kFlightDay},
                                 {"startCity", "北京首都"},
                                 {"endCity", "上海虹桥"}}));
  EXPECT_EQ(list->title(), "北京首都-上海虹桥");
  // Back on the form, everything is as it was.
  driver.back();
  EXPECT_EQ(form->startCode, "PEK");
  EXPECT_EQ(form->dateTextField->text(), flight_test::kFlightDay);
}

TEST_F(PlaneFormTest, TheOrderControlOpensTheOrderQuery) {
  driver.tap("我的机票订单");
  auto query = top<PlaneOrderViewController>();
  ASSERT_TRUE(query) << driver.screen();
  EXPECT_EQ(query->title(), "订单查询");
}

}  // namespace
