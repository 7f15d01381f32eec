// The user's hotel orders: the rows of the list (the order moment written
// out, or kept as it came), paging from page 0, and an order's state with
// its header, rows, guests and the telephone row.
#include "travel/hotels/hotel_order_list_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "tests/travel/hotels/hotel_test_support.h"
#include "travel/hotels/hotel_cells.h"

namespace {

using hotel_test::kMember;
using hotel_test::Value;

// Drives the order list and the order state screen against the test server, from a seeded booking
// to the texts on screen. A test first keeps bookings for a member, then opens the list, which
// asks for them, and taps a row to push the state screen, which sends its own request by order id.
// One booking carries two spellings of its facts: the list rows read the lower-case keys, while
// the state screen reads the mixed-case ones. What the server holds or answers must therefore be
// set before the screen that asks for it is opened.
Value booking(const std::string& id) {
  return {{"orderid", id},
          {"roomtypename", "标准间"},
          {"hotelname", "锦程大酒店"},
          {"connectorname", "张三"},
          {"arrivedate", "2024-05-10"},
          {"leavedate", "2024-05-12"},
          {"totalprice", "576.00"},
          {"roomcount", "1"},
          {"orderdate", "20240506"},
          {"ordertime", "070809"},
          {"RoomTypeName", "标准间"},
          {"HotelName", "锦程大酒店"},
          {"HotelAddress", "上海市黄浦区南京东路1号"},
          {"SumPrice", "576.00"},
          {"RoomCount", "1"},
          {"StateName", "已确认"},
          {"OrderNo", id},
          {"CardNumber", "6222****0123"},
          {"HotelPhone", "021-63210000"},
          {"Contactor", {{"Name", "张三"}, {"MobilePhone", "13700137000"}}},
          {"Gutests", Value::array({{{"Name", "张三"}}, {{"Name", "李四"}}})}};
}

class HotelOrdersTest : public hotel_test::HotelTest {
 protected:
  // Each call adds one more order for the signed-in member, so twelve calls give twelve orders.
  void keep(const Value& order) { seed({{"hotelBooking", order}, {"mobile", kMember}}); }
  // Pushing the list starts its first request. Running until idle lets the answer in, and the
  // three seconds after it let the pull animation end, so that a later drag or tap meets a list at
  // rest.
  std::shared_ptr<HotelOrderListViewController> openOrders() {
    auto list = std::make_shared<HotelOrderListViewController>();
    nav->pushViewController(list, false);
    env.runUntilIdle();
    env.advance(3);
    return list;
  }
  // Gives null when the row is not an order cell, as with the row of an empty list, so callers
  // assert the result before reading its labels.
  std::shared_ptr<HotelOrderCell> orderRow(HotelOrderListViewController& list, int row) {
    return std::dynamic_pointer_cast<HotelOrderCell>(list.tableView_->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
  }
};

TEST_F(HotelOrdersTest, AnOrderRowShowsTheOrderWithItsMomentWrittenOut) {
  keep(booking("H1"));
  auto list = openOrders();
  EXPECT_EQ(list->title(), "订单列表");
  EXPECT_EQ(lastFields("QKHotelOrderList"), (Value{{"cmobile", kMember}, {"page", "0"}}));
  auto row = orderRow(*list, 0);
  ASSERT_TRUE(row) << driver.screen();
  EXPECT_EQ(row->roomNameLabel->text(), "标准间");
  EXPECT_EQ(row->hotelNameLabel->text(), "锦程大酒店");
  EXPECT_EQ(row->contactLabel->text(), "联系人：张三");
  EXPECT_EQ(row->arriveDateLabel->text(), "入住：2024-05-10");
  EXPECT_EQ(row->leaveDateLabel->text(), "退房：2024-05-12");
  EXPECT_EQ(row->totleLabel->text(), "总额：576.00元 共1间");
  EXPECT_EQ(row->orderTimeLabel->text(), "订单日期：2024-05-06 07:08:09");
  EXPECT_EQ(list->tableView_->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).height(), 160);
}

// Date and time are judged separately and joined by one space. In the last case the date holds a
// letter O and stays as it came, while the six digits beside it still become 07:08:09. Two empty
// parts leave just the space.
TEST_F(HotelOrdersTest, MomentsNotOfEightAndSixDigitsAreShownAsTheyCame) {
  struct Case {
    const char* date;
    const char* time;
    const char* shown;
  } cases[] = {{"20240506", "070809", "2024-05-06 07:08:09"},
               {"2024056", "0708", "2024056 0708"},
               {"", "", " "},
               {"2024-05-06", "07:08:09", "2024-05-06 07:08:09"},
               {"2024O506", "070809", "2024O506 07:08:09"}};
  for (const auto& c : cases) EXPECT_EQ(HotelOrderCell::orderMoment(c.date, c.time), c.shown) << c.date;

  Value odd = booking("H1");
  odd["orderdate"] = "2024";
  // A key that is absent reads "(null)" in the row, unlike an empty text, which stays empty in the
  // cases above.
  odd.erase("ordertime");
  odd.erase("connectorname");
  keep(odd);
  auto list = openOrders();
  auto row = orderRow(*list, 0);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->orderTimeLabel->text(), "订单日期：2024 (null)");
  EXPECT_EQ(row->contactLabel->text(), "联系人：(null)");
}

// Twelve orders make one full page of ten and a second of two. The last one kept, H12, leads the
// first page, and the pull asks for page 1 and appends to the rows already there.
TEST_F(HotelOrdersTest, PagesCountFromZero) {
  for (int i = 1; i <= 12; ++i) keep(booking("H" + std::to_string(i)));
  auto list = openOrders();
  ASSERT_EQ(list->listArray.size(), 10u);
  EXPECT_EQ(platform::stringOf(list->listArray[0], "orderid"), "H12") << "newest first";
  pullUp(*list->tableView_);
  env.advance(1);
  EXPECT_EQ(platform::stringOf(lastFields("QKHotelOrderList"), "page"), "1");
  EXPECT_EQ(list->listArray.size(), 12u);
}

TEST_F(HotelOrdersTest, WithoutOrdersTheListShowsTheEmptyRow) {
  auto list = openOrders();
  EXPECT_EQ(rowLines(*list->tableView_), std::vector<std::string>{"暂无数据"});
  // The placeholder row can be tapped like an order, but it must not push a state screen, as there
  // is no order id to ask for.
  driver.select("暂无数据");
  EXPECT_EQ(nav->topViewController(), list);
}

TEST_F(HotelOrdersTest, AnOrdersStateShowsItsSummaryRowsAndGuests) {
  keep(booking("H1"));
  openOrders();
  driver.select("锦程大酒店");
  auto state = std::dynamic_pointer_cast<HotelOrderStateViewController>(nav->topViewController());
  ASSERT_TRUE(state) << driver.screen();
  EXPECT_EQ(state->title(), "订单详情");
  EXPECT_EQ(state->orderId, "H1");
  EXPECT_EQ(lastFields("QKHotelGetStatePub"), (Value{{"orderId", "H1"}}));
  // The first four rows belong to section 0 and the guests to section 1, numbered from 1 in the
  // order of the booking's guest array.
  EXPECT_EQ(rowLines(*state->tableView),
            (std::vector<std::string>{"订单号|H1", "卡号|6222****0123", "电话|021-63210000",
                                      "联系人|张三|13700137000", "房客姓名1|张三", "房客姓名2|李四"}));
  // rowLines gathers only the texts of rows, so the header is asked for directly from the method
  // that supplies it to the table.
  auto header = std::dynamic_pointer_cast<OrderStateCell>(state->tableViewViewForHeaderInSection(*state->tableView, 0));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->roomNameLabel->text(), "标准间");
  EXPECT_EQ(header->hotelNameLabel->text(), "锦程大酒店");
  EXPECT_EQ(header->priceLabel->text(), "总价：576.00元，共1间");
  EXPECT_EQ(header->stateLabel->text(), "订单状态：已确认");
  EXPECT_EQ(header->addressLabel->text(), "地址：上海市黄浦区南京东路1号");
}

TEST_F(HotelOrdersTest, MissingDetailsReadNullAndAnOrderWithoutGuestsHasAnEmptySection) {
  // The order number row reads OrderNo, which is left out here, so it shows "(null)" although the
  // order was found by its orderid H7.
  Value bare = {{"orderid", "H7"}, {"hotelname", "锦程大酒店"}, {"StateName", "已确认"}};
  keep(bare);
  openOrders();
  driver.select("锦程大酒店");
  auto state = std::dynamic_pointer_cast<HotelOrderStateViewController>(nav->topViewController());
  ASSERT_TRUE(state);
  ASSERT_EQ(state->tableView->numberOfSections(), 2);
  // Section 1 still exists without guests; it just has no rows.
  EXPECT_EQ(state->tableView->numberOfRowsInSection(1), 0);
  EXPECT_EQ(rowLines(*state->tableView),
            (std::vector<std::string>{"订单号|(null)", "卡号|(null)", "电话|(null)", "联系人|(null)|(null)"}));
  auto header = std::dynamic_pointer_cast<OrderStateCell>(state->tableViewViewForHeaderInSection(*state->tableView, 0));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->priceLabel->text(), "总价：(null)元，共(null)间");
  EXPECT_EQ(header->stateLabel->text(), "订单状态：已确认");
}

TEST_F(HotelOrdersTest, OnlyThePhoneRowOffersACall) {
  keep(booking("H1"));
  openOrders();
  driver.select("锦程大酒店");
  auto app = ui::Application::shared();
  // The application object is shared, so the test compares with the count of opened addresses
  // before the taps and does not expect it to start at zero.
  const std::size_t opened = app->openedExternalURLs().size();
  for (const char* row : {"订单号", "卡号", "联系人", "房客姓名1"}) driver.select(row);
  EXPECT_EQ(app->openedExternalURLs().size(), opened);
  driver.select("电话");
  ASSERT_EQ(app->openedExternalURLs().size(), opened + 1);
  EXPECT_EQ(app->openedExternalURLs().back(), "telprompt:021-63210000");
}

TEST_F(HotelOrdersTest, AResultOfZerosOrNoneIsASuccess) {
  // The server's next answer, as another server might write it.
  const auto answerNext = [this](const std::string& action, const Value& data) {
    // The body replaces one whole answer. The JSON is put into the XML unescaped, so the data
    // given must not contain "<" or "&".
    seed({{"fault", "raw"},
          {"count", 1},
          {"body", "<RLPay application=\"" + action +
                       ".Rsp\"><respCode>0000</respCode><respDesc>成功</respDesc><dataType>json</dataType><data>" +
                       data.dump() + "</data></RLPay>"}});
  };
  // The list must accept RESULT "00" as a success. The answer has to be in place before
  // openOrders, since opening the list uses it up.
  answerNext("QKHotelOrderList",
             {{"resultBean", {{"RESULT", "00"}, {"TOTALPAGE", "1"}, {"PAGE", "0"}, {"orderList", Value::array({booking("H1")})}}}});
  auto list = openOrders();
  ASSERT_EQ(list->listArray.size(), 1u);

  Value detail = booking("H1");
  // This answer has no RESULT at all, and the state screen must still take its DATA as the order.
  answerNext("QKHotelGetStatePub", {{"resultBean", {{"DATA", detail}}}});
  driver.select("锦程大酒店");
  auto state = std::dynamic_pointer_cast<HotelOrderStateViewController>(nav->topViewController());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->orderValueForKey("OrderNo"), "H1");
  EXPECT_EQ(state->tableView->numberOfSections(), 2);
}

TEST_F(HotelOrdersTest, AnotherUsersOrderIsNotShown) {
  addUser({{"mobileNo", "13900139001"}, {"password", "abc123"}});
  seed({{"hotelBooking", booking("H5")}, {"mobile", "13900139001"}});
  // The screen is built directly because the list asks only for the signed-in member's orders and
  // would offer no row to tap. The id is set before the push, so the request can carry it.
  auto state = std::make_shared<HotelOrderStateViewController>();
  state->setOrderId("H5");
  nav->pushViewController(state, false);
  env.runUntilIdle();
  // With no detail received the table has no sections at all, unlike an order without guests,
  // which has two.
  EXPECT_EQ(state->tableView->numberOfSections(), 0);
  EXPECT_TRUE(showsMessage("订单不存在")) << driver.screen();
}

}  // namespace
