// The violation list: its rows, the fine order asked for a tapped
// violation with the query's fields, the order handed to the checkout in
// exact fen, and a paid fine that the query no longer finds.
#include "services/bills_and_fines/traffic_list_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checkout/request_order_view_controller.h"
#include "platform/ui/label.h"
#include "server/models/model_qk_order.h"
#include "tests/services/bills_and_fines/bills_and_fines_test_support.h"

namespace {

using bills_and_fines_test::kMember;
using platform::Value;

// The car shared by the seeded violations, the query and the list's argDic. openList spells out
// the same five values, so a change here has to be made there too, or the server finds nothing.
const Value kCar = {{"cityId", "310100"}, {"carNumber", "沪B12345"}, {"carCode", "123456"},
                    {"carDriveNumber", "654321"}, {"carOwner", "王五"}};

// A violation of kCar. The code tells it from the car's other violations; fine and lateFee are
// yuan written as text, such as "150.50".
Value violation(const std::string& code, const std::string& fine, const std::string& lateFee) {
  // A copy, so that the added fields don't end up in kCar.
  Value v = kCar;
  v.update(Value{{"fineTime", "2024-04-01 08:00:00"}, {"degree", "3"}, {"fineAmt", fine}, {"latefine", lateFee},
                 {"place", "延安东路"}, {"reason", "不按导向车道行驶"}, {"secondaryUnicode", code}});
  return v;
}

class TrafficListTest : public bills_and_fines_test::BillsAndFinesTest {
 protected:
  // The list of the violations the server finds for the car, as the query
  // opens it.
  std::shared_ptr<TrafficListViewController> openList() {
    // Asks the server directly, without the form, so violations have to be seeded before openList
    // is called.
    const Value found = send({{"application", "TrafficSeaFiOrder"}, {"cityId", "310100"}, {"carNumber", "沪B12345"},
                              {"carCode", "123456"}, {"carDriveNumber", "654321"}, {"carOwner", "王五"}});
    auto list = std::make_shared<TrafficListViewController>();
    // Both the query and its result are set before the push, as the form hands them over.
    list->setArgDic(kCar);
    list->setListArray(found["resultBean"]["recordList"]);
    nav->pushViewController(list, false);
    env.runUntilIdle();
    // The order is shared by the whole process. Clearing it keeps values of an earlier test out of
    // the checks on what a tap writes.
    ModelQKOrder::clearOrder();
    return list;
  }
  std::shared_ptr<TrafficListCell> cell(TrafficListViewController& list, int row) {
    // Null if the row's cell is of another type, which is why the first use is asserted.
    return std::dynamic_pointer_cast<TrafficListCell>(list.tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
  }
};

TEST_F(TrafficListTest, EachViolationShowsWhatTheServerSent) {
  Value bare = violation("V2", "100", "0");
  // Without the key the label shows "(null)" after its caption, and the row is still listed.
  bare.erase("reason");
  seed({{"violation", violation("V1", "200", "50")}});
  seed({{"violation", bare}});
  auto list = openList();
  EXPECT_EQ(list->title(), "违章记录");
  ASSERT_EQ(list->tableView->numberOfRowsInSection(0), 2);
  auto first = cell(*list, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->fineTimeLabel->text(), "2024-04-01 08:00:00");
  EXPECT_EQ(first->degreeLabel->text(), "扣3分");
  EXPECT_EQ(first->fineAmtLabel->text(), "罚金：200元");
  EXPECT_EQ(first->lateFineLabel->text(), "滞纳金：50元");
  EXPECT_EQ(first->addressLabel->text(), "地点：延安东路");
  EXPECT_EQ(first->reasonLabel->text(), "原因：不按导向车道行驶");
  EXPECT_EQ(cell(*list, 1)->reasonLabel->text(), "原因：(null)");
  EXPECT_EQ(list->tableView->rectForRowAtIndexPath(ui::IndexPath::forRow(1, 0)).height(), 171);
}

TEST_F(TrafficListTest, ATappedViolationsOrderGoesToTheCheckoutInExactFen) {
  seed({{"violation", violation("V1", "150.50", "50")}});
  auto list = openList();
  driver.select("地点：延安东路");
  // The order request is the query's fields plus the violation's code. The code arrives as
  // secondaryUnicode but is sent as secondaryUniqueCode.
  Value expected = kCar;
  expected["secondaryUniqueCode"] = "V1";
  EXPECT_EQ(lastFields("TrafficInsertOrder"), expected) << "the query's five fields, as they were sent";
  auto order = ModelQKOrder::shareModelOrder();
  // Fine and late fee are added and turned into fen: 150.50 + 50 = 200.50 yuan, which is 20050
  // fen. Dropping the fraction before the conversion would give 20000.
  EXPECT_EQ(order->orderAmount(), 20050) << "200.50 yuan";
  EXPECT_EQ(order->merchantId(), "0010000001");
  EXPECT_EQ(order->productId(), "0000000000");
  EXPECT_EQ(order->merchantName(), "交罚缴费");
  EXPECT_EQ(order->orderRemark(), "交罚缴费");
  EXPECT_EQ(order->mobileNo(), kMember);
  EXPECT_EQ(order->orderType(), 0u) << "not written: the cleared order's";
  EXPECT_FALSE(order->needHandsign());
  EXPECT_EQ(order->payTypeDics(), (Value{{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}));
  // The server's own record of the fine order. Its orderId becomes the checkout order's
  // description, which ties the payment to the fine, and its amount has to agree with the fen
  // above.
  const Value fineOrders = server.control({{"get", "fineOrders"}, {"mobile", kMember}})["fineOrders"];
  ASSERT_EQ(fineOrders.size(), 1u);
  EXPECT_EQ(order->orderDesc(), platform::stringOf(fineOrders[0], "orderId"));
  EXPECT_EQ(fineOrders[0]["orderAmt"], "200.50");
  EXPECT_TRUE(std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController())) << driver.screen();
}

TEST_F(TrafficListTest, APaidFineIsNoLongerFound) {
  seed({{"violation", violation("V1", "200", "0")}});
  seed({{"violation", violation("V2", "100", "0")}});
  auto list = openList();
  // Rows are picked by a text they show, so the two fines need different amounts: 200 picks V1,
  // 100 would pick V2.
  driver.select("罚金：200元");
  auto checkout = std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController());
  ASSERT_TRUE(checkout) << driver.screen();
  EXPECT_EQ(ModelQKOrder::shareModelOrder()->orderAmount(), 20000);
  payFromBalance(*checkout);
  env.runUntilIdle();
  // The balance is in fen as well: 200 yuan takes off 20000.
  EXPECT_EQ(serverBalance(), checkout_test::kBalance - 20000);

  // A fresh query, because the open list keeps the rows it was given. V2 remains, so paying
  // settled the one violation and not all of the car's.
  const Value found = send({{"application", "TrafficSeaFiOrder"}, {"cityId", "310100"}, {"carNumber", "沪B12345"},
                            {"carCode", "123456"}, {"carDriveNumber", "654321"}, {"carOwner", "王五"}});
  ASSERT_EQ(found["resultBean"]["recordList"].size(), 1u);
  EXPECT_EQ(found["resultBean"]["recordList"][0]["secondaryUnicode"], "V2");

  // The list still shows it; a new order for it is refused.
  const Value again = send({{"application", "TrafficInsertOrder"}, {"cityId", "310100"}, {"carNumber", "沪B12345"},
                            {"carCode", "123456"}, {"carDriveNumber", "654321"}, {"carOwner", "王五"},
                            {"secondaryUniqueCode", "V1"}});
  // The server itself refuses a second order for V1, whatever an outdated list offers.
  EXPECT_EQ(again["resultBean"]["ERROR_MSG"], "违章记录不存在或已缴纳");
}

TEST_F(TrafficListTest, ADoubleTapOnAViolationOrdersItsFineOnce) {
  seed({{"violation", violation("V1", "200", "0")}});
  auto list = openList();
  // The server holds the fine order and then the order's registration:
  // the second tap lands while the first is asked for, the third while
  // the order is being registered.
  seed({{"fault", "hang"}, {"count", 2}});
  {
    // Limited to this block, so the helper is gone before the final runUntilIdle lets the
    // remaining work finish.
    checkout_test::HeldAnswerSteps held(env);
    driver.select("罚金：200元");
    // The first tap's fine order has left and is held, so the next tap comes while its answer is
    // outstanding.
    ASSERT_EQ(runUntilInFlight(1), 1);
    driver.select("罚金：200元");
    seed({{"release", true}});
    // Releasing the first answer sends the order's registration, which is the second of the two
    // held requests. The list must still ignore taps at this stage.
    ASSERT_EQ(runUntilInFlight(1), 1) << "the registration is held";
    driver.select("罚金：200元");
    seed({{"release", true}});
  }
  env.runUntilIdle();
  // Three taps, yet one request of each kind. A second TrafficInsertOrder would mean a second fine
  // order for the same violation.
  EXPECT_EQ(requestsOf("TrafficInsertOrder").size(), 1u);
  EXPECT_EQ(requestsOf("RequestOrder").size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController())) << driver.screen();
}

TEST_F(TrafficListTest, AViolationWithoutItsCodeOrdersNothing) {
  Value uncoded = violation("V1", "200", "0");
  seed({{"violation", uncoded}});
  auto list = openList();
  // The code is taken out of the list's own copy after the query, so the server still knows the
  // violation and the refusal has to come from the list.
  list->listArray[0].erase("secondaryUnicode");
  list->tableView->reloadData();
  driver.select("罚金：200元");
  EXPECT_TRUE(showsMessage(TrafficListViewController::kNoViolationCode)) << driver.screen();
  EXPECT_TRUE(requestsOf("TrafficInsertOrder").empty());
  EXPECT_EQ(nav->topViewController(), list);
}

TEST_F(TrafficListTest, ARefusedOrderKeepsTheList) {
  seed({{"violation", violation("V1", "200", "0")}});
  auto list = openList();
  // With another owner the order's fields fit no violation on the server. It answers with the same
  // text as for a paid fine, and the list stays open.
  list->argDic["carOwner"] = "李四";
  driver.select("罚金：200元");
  EXPECT_TRUE(showsMessage("违章记录不存在或已缴纳")) << driver.screen();
  EXPECT_EQ(nav->topViewController(), list);
}

}  // namespace
