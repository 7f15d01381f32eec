// End to end: the menu row "火车票" opens the train search, which finds
// tomorrow's trains at the stand-in server; a bookable train is booked for
// a frequent passenger, paid from the balance, and shows in the order
// history as paid.
#include <gtest/gtest.h>

#include <string>

#include "app/shell/apps_view_controller.h"
#include "app/shell/plist_reader.h"
#include "server/models/model_user_info.h"
#include "tests/travel/travel_test_support.h"
#include "travel/trains/train_number_cell.h"
#include "travel/trains/train_number_list_view_controller.h"
#include "travel/trains/train_order_history_view_controller.h"
#include "travel/trains/train_order_view_controller.h"
#include "travel/trains/train_passenger_view_controller.h"
#include "travel/trains/train_view_controller.h"

namespace {

using platform::Value;
using travel_test::kMember;

// Drives one purchase through the app's own screens, each step starting from the controller the
// step before left on top of nav. Casting that controller to the expected type checks the
// navigation and also yields the object whose lists are read next. The train number picked from
// the result list is the thread of the test: it chooses the row to tap and has to come back in the
// order history.
class TrainBookingTest : public travel_test::TravelTest {};

TEST_F(TrainBookingTest, ATrainFoundFromTheMenuIsBookedPaidAndListedAsPaid) {
  seed({{"linkMan",
         {{"CTYPE", "成人"},
          {"CNAME", "李四"},
          {"PIDTYPE", "二代身份证"},
          {"PID", "110101199001017777"},
          {"MOBILENO", "13700137000"},
          {"SEX", "男"}}},
        {"mobile", kMember}});
  ModelUserInfo::setValueOfUserInfo("张三", "realName");
  const auto menu = PlistReader::getDictionary("AppList", "AppList");
  ASSERT_TRUE(menu && menu->is_array());
  Value row;
  for (const auto& section : *menu) {
    for (const auto& item : section) {
      // The loop runs on after a match, so the last row with this title would win. Without a match
      // row stays null, which the is_object check below reports.
      if (platform::stringOf(item, "title") == "火车票") row = item;
    }
  }
  ASSERT_TRUE(row.is_object()) << "no AppList row 火车票";
  openMenuItem(*starter, row);
  env.runUntilIdle();
  auto form = std::dynamic_pointer_cast<TrainViewController>(nav->topViewController());
  ASSERT_TRUE(form) << driver.screen();

  driver.tap("出发日期");
  // 86400 seconds is one day. The picker is turned before the toolbar's 确定 is tapped, and the
  // search is sent only after that.
  ASSERT_TRUE(form->datePicker->spinTo(env.now() + 86400));
  ASSERT_TRUE(form->dateToolbar->tapItem("确定"));
  driver.tap("查询");
  auto list = std::dynamic_pointer_cast<TrainNumberListViewController>(nav->topViewController());
  ASSERT_TRUE(list) << driver.screen();
  EXPECT_EQ(list->insureCost, "4");
  std::string trainNo;
  for (const auto& train : list->trainList) {
    // The emptiness test keeps the first bookable train; without it each later one would overwrite
    // the number.
    if (trainNo.empty() && TrainNumberCell::hasBookableSeat(train))
      trainNo = platform::stringOf(train, "TRAIN_NO");
  }
  ASSERT_FALSE(trainNo.empty()) << list->trainList.dump();
  driver.select(trainNo);
  ASSERT_TRUE(std::dynamic_pointer_cast<TrainOrderViewController>(nav->topViewController()))
      << driver.screen();

  driver.select("添加乘客");
  ASSERT_TRUE(std::dynamic_pointer_cast<TrainPassengerViewController>(nav->topViewController()))
      << driver.screen();
  driver.select("李四");
  driver.tap("确定");
  auto order = std::dynamic_pointer_cast<TrainOrderViewController>(nav->topViewController());
  ASSERT_TRUE(order) << driver.screen();
  EXPECT_EQ(order->passengersList.size(), 1u);
  driver.tap("提交订单");
  auto checkout = std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController());
  ASSERT_TRUE(checkout) << driver.screen();
  payFromBalance(*checkout);
  ASSERT_TRUE(shownAlert()) << driver.screen();
  EXPECT_EQ(shownAlert()->title(), "交易成功");
  driver.alert("确定");
  letMessagesGo();

  // The history is opened from the root as a new screen, not on top of the checkout.
  nav->popToRootViewController(false);
  env.runUntilIdle();
  auto history = open<TrainOrderHistoryViewController>("TrainOrderHistoryViewController");
  ASSERT_TRUE(history);
  // No order is seeded here, so the single row can only be the one just booked.
  ASSERT_EQ(history->list.size(), 1u) << driver.screen();
  EXPECT_EQ(platform::stringOf(history->list[0], "TRAIN_NO"), trainNo);
  EXPECT_EQ(platform::stringOf(history->list[0], "STATE"), "已支付");
}

}  // namespace
