// The vouchers bought: the week asked for first, the range the date
// pickers offer, the rows with their decoded password and time (and what
// a row shows of values that do not read), and a refusal keeping the rows.
#include "services/vouchers/ticket_order_list_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "app/widgets/picker_shadow_view.h"
#include "platform/foundation/date_format.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "services/vouchers/ticket_order_cell.h"
#include "tests/services/services_test_support.h"
#include "tests/support/device_time_zone.h"

namespace {

using platform::Value;
using services_test::kMember;

class TicketOrderListTest : public services_test::ServicesTest {
  DeviceTimeZone zone_{"Asia/Shanghai"};  // the phone's zone, which its dates are in

 protected:
  std::shared_ptr<TicketOrderListViewController> openOrders(const std::string& type = "JD") {
    auto screen = std::make_shared<TicketOrderListViewController>();
    screen->setTicketType(type);
    nav->pushViewController(screen, false);
    env.runUntilIdle();
    return screen;
  }

  void buy(const Value& voucher, const std::string& type = "JD") {
    seed({{"voucher", voucher}, {"mobile", kMember}, {"productType", type}});
  }

  static Value voucher(const std::string& no, const std::string& pass, const std::string& time) {
    return {{"bizTrackNo", no},     {"amount", "50.00"}, {"cardNo", "8800123412341234"},
            {"cardPass", pass},     {"ysdate", "20240506"}, {"ystime", time}};
  }

  static std::shared_ptr<TicketOrderCell> row(TicketOrderListViewController& screen, int index) {
    return std::dynamic_pointer_cast<TicketOrderCell>(
        screen.tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(index, 0)));
  }

  static double day(const std::string& yyyy_MM_dd) { return *platform::parseDate(yyyy_MM_dd, "yyyy-MM-dd"); }

  // A tap on a date button above the rows (the driver reaches no further
  // than the rows into a table).
  void tapDay(ui::Button& button) {
    ASSERT_TRUE(button.simulateTap());
    env.runUntilIdle();
  }

  // The date wheel of the picker now shown.
  static std::shared_ptr<ui::DatePicker> dateWheel(TicketOrderListViewController& screen) {
    return screen.pickerShadowView ? screen.pickerShadowView->datePickerView()->datePickerView_() : nullptr;
  }
};

TEST_F(TicketOrderListTest, OpenedOnThe15thItAsksForTheWeekAndKeepsTheStartBeforeTheEnd) {
  env.advance(9 * 86400);  // from the 6th to the 15th of May
  seed({{"clock", env.now()}});
  auto screen = openOrders();
  EXPECT_EQ(screen->title(), "订单列表");
  Value sent = lastRequestOf("QuqiGetHisRecords");
  EXPECT_EQ(sent["beginDate"], "20240508");
  EXPECT_EQ(sent["endDate"], "20240515");
  EXPECT_EQ(sent["productType"], "JD");
  EXPECT_EQ(sent["mobileNo"], kMember);
  EXPECT_EQ(screen->startBtn->titleForState(ui::kStateNormal), "2024-05-08");
  EXPECT_EQ(screen->endBtn->titleForState(ui::kStateNormal), "2024-05-15");
  EXPECT_EQ(screen->tableView->numberOfRowsInSection(0), 0) << "no placeholder row";

  tapDay(*screen->startBtn);
  ASSERT_TRUE(dateWheel(*screen)) << driver.screen();
  EXPECT_EQ(dateWheel(*screen)->maximumDate(), day("2024-05-14"));
  EXPECT_FALSE(dateWheel(*screen)->minimumDate());
  driver.tap("Cancel");
  tapDay(*screen->endBtn);
  EXPECT_EQ(dateWheel(*screen)->minimumDate(), day("2024-05-09"));
  EXPECT_FALSE(dateWheel(*screen)->maximumDate());
  dateWheel(*screen)->setDate(day("2024-05-20"));
  driver.tap("Done");
  EXPECT_EQ(screen->endBtn->titleForState(ui::kStateNormal), "2024-05-20");
  EXPECT_EQ(requestsOf("QuqiGetHisRecords").size(), 1u) << "a new day is asked for with 查询 only";
  driver.tapBarItem("查询");
  EXPECT_EQ(lastRequestOf("QuqiGetHisRecords")["endDate"], "20240520");
}

TEST_F(TicketOrderListTest, RowsShowTheDecodedPasswordAndTheTimeOrNothingOfWhatDoesNotRead) {
  buy(voucher("T1", "MTIzNDU2", "143025"));
  buy(voucher("T2", "@@不是", "1430"));
  buy(voucher("T3", "gA==", "14302a"));  // decodes to a byte outside ASCII
  auto screen = openOrders();
  ASSERT_EQ(screen->listArray.size(), 3u) << driver.screen();
  const struct {
    const char* number;
    const char* password;
    const char* time;
  } rows[] = {{"T3", "密码：", "订单时间：2024-05-06 "},
              {"T2", "密码：", "订单时间：2024-05-06 "},
              {"T1", "密码：123456", "订单时间：2024-05-06 14:30:25"}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(rows[i].number);
    auto cell = row(*screen, i);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->orderNoLabel->text(), std::string("订单号：") + rows[i].number);
    EXPECT_EQ(cell->amtLabel->text(), "50.00元");
    EXPECT_EQ(cell->cardNoLabel->text(), "卡号：8800123412341234");
    EXPECT_EQ(cell->passWordLabel->text(), rows[i].password);
    EXPECT_EQ(cell->orderTimeLabel->text(), rows[i].time);
  }
  EXPECT_EQ(screen->tableView->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).height(), 95);
}

TEST_F(TicketOrderListTest, ARefusalShowsTheServiceMessageAndKeepsTheRows) {
  buy(voucher("T1", "MTIzNDU2", "143025"));
  auto screen = openOrders();
  ASSERT_EQ(screen->listArray.size(), 1u);
  tapDay(*screen->startBtn);
  dateWheel(*screen)->setDate(day("2023-12-01"));  // more than the 92 days the service lists
  driver.tap("Done");
  driver.tapBarItem("查询");
  EXPECT_TRUE(showsMessage("查询区间不能超过92天")) << driver.screen();
  EXPECT_EQ(screen->listArray.size(), 1u);
  EXPECT_EQ(screen->tableView->numberOfRowsInSection(0), 1);
}

}  // namespace
