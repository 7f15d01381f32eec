/*
 * Checks the detail of a goods order as buyer and as seller, and the two operations a buyer has on
 * a waiting order: paying and cancelling. Orders are put straight into the server's books with a
 * chosen status, then opened by number; the screen queries the server and fills its labels from
 * the answer. Paying hands the order to the checkout through the shared `ModelQKOrder`, which the
 * tests read once the checkout is open. Cancelling updates the server and returns to the list. In
 * these tests status "2" is waiting, "3" shows a payment time and "4" is cancelled.
 */
#include "shop/goods_order_detail_view_controller.h"

#include <gtest/gtest.h>

#include "checkout/request_order_view_controller.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "shop/goods_order_cell.h"
#include "shop/goods_order_list_view_controller.h"
#include "shop/goods_payment_order.h"
#include "tests/shop/shop_test_support.h"

namespace {

using shop_test::kBuyer;
using shop_test::kSeller;

class GoodsOrderDetailTest : public shop_test::ShopTest {
 protected:
  // The order's amount and count are set apart from its lines: one line of 2 cups at 10.00 makes
  // 20.00, while the order says 25.50 for 3 pieces. A test expecting 25.50 therefore proves that
  // the order's own amount is used and not a sum of the lines. The payment date is seeded for
  // every status.
  std::string seedOrder(const std::string& status, const std::string& fen = "2550") {
    auto added =
        server.control({{"goodsOrder",
                         {{"buyersno", kBuyer},
                          {"sellerno", kSeller},
                          {"commoditycount", "3"},
                          {"commoditypriceamount", fen},
                          {"orderstatus", status},
                          {"orderdate", "20240506"},
                          {"ordertime", "070809"},
                          {"paydate", "20240507"},
                          {"paytime", "101112"},
                          {"lines", platform::Value::array({{{"commodityid", "7"},
                                                             {"commodityname", "水杯"},
                                                             {"commodityprice", "1000"},
                                                             {"commoditytype", "1"},
                                                             {"commoditycount", "2"}}})}}}});
    EXPECT_TRUE(platform::boolOf(added, "ok")) << added.dump();
    return platform::stringOf(added, "orderNo");
  }

  // The detail as the list opens it.
  std::shared_ptr<GoodsOrderDetailViewController> openDetail(const std::string& orderNo,
                                                             bool asSeller) {
    // The session has to belong to the side being tested, and the order number and side are set
    // before the push, because the query goes out once the screen appears.
    signInAs(asSeller ? kSeller : kBuyer);
    auto detail = std::make_shared<GoodsOrderDetailViewController>();
    detail->orderId = orderNo;
    detail->isSeller = asSeller;
    nav->pushViewController(detail, false);
    env.runUntilIdle();
    return detail;
  }

  // False both when there is no right button and when it has another title.
  static bool offersOperation(GoodsOrderDetailViewController& detail) {
    auto item = detail.navigationItem().rightBarButtonItem();
    return item && item->title() == "操作";
  }

  // Empty when no picture is set, so an unfilled header can be compared like the others.
  static std::string statusPicture(GoodsOrderDetailViewController& detail) {
    auto image = detail.stateLabel->image();
    return image ? image->name() : "";
  }
};

// The positive case for the button. The payment label stays empty although the record has a
// payment date, because the order is still waiting.
TEST_F(GoodsOrderDetailTest, TheBuyerOfAWaitingOrderGetsTheOperations) {
  auto detail = openDetail(seedOrder("2"), false);
  EXPECT_EQ(detail->title(), "订单详情");
  EXPECT_EQ(lastFields("QKOrderQueryDetail")["orderId"], detail->orderId);
  EXPECT_TRUE(offersOperation(*detail));
  EXPECT_EQ(detail->sellerPhoneLabel->text(), std::string("卖家：") + kSeller);
  EXPECT_EQ(detail->orderMoneyLabel->text(), "￥25.50");
  EXPECT_EQ(detail->orderDateLabel->text(), "下单时间：2024-05-06 07:08:09");
  EXPECT_EQ(detail->payDateLabel->text(), "");
  EXPECT_EQ(statusPicture(*detail), "qkOrderPaying@2x.png");
  EXPECT_EQ(rowTexts(*detail->tableView), std::vector<std::string>{"水杯|2件|日用品|￥10.00元"});
}

// Each case differs from the waiting buyer's order in status or in side, and none gets the button.
// Only status "3" shows the payment time, though all three records contain one. The person named
// is the other party: the seller sees the buyer's number, the buyer the seller's.
TEST_F(GoodsOrderDetailTest, OnlyTheBuyerOfAWaitingOrderGetsTheButton) {
  struct Case {
    const char* status;
    bool seller;
    bool button;
    const char* payDate;
  } cases[] = {
      {"3", false, false, "支付时间：2024-05-07 10:11:12"},
      {"4", false, false, ""},
      {"2", true, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.status) + (c.seller ? " seller" : " buyer"));
    auto detail = openDetail(seedOrder(c.status), c.seller);
    EXPECT_EQ(offersOperation(*detail), c.button);
    EXPECT_EQ(detail->payDateLabel->text(), c.payDate);
    EXPECT_EQ(detail->sellerPhoneLabel->text(),
              c.seller ? std::string("买家：") + kBuyer : std::string("卖家：") + kSeller);
    // Returns to the starting screen so that the next case's detail is not stacked on this one.
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(GoodsOrderDetailTest, PayNowOpensTheCheckoutForTheOrdersOwnAmountAndNumber) {
  const std::string orderNo = seedOrder("2");
  openDetail(orderNo, false);
  driver.tapBarItem("操作");
  // The sheet's button order is part of the check: pay, cancel the order, then close.
  auto sheet = ui::ActionSheet::visibleSheets();
  ASSERT_EQ(sheet.size(), 1u);
  EXPECT_EQ(sheet[0]->title(), "");
  EXPECT_EQ(sheet[0]->buttonTitleAtIndex(0), "现在支付");
  EXPECT_EQ(sheet[0]->buttonTitleAtIndex(1), "取消订单");
  EXPECT_EQ(sheet[0]->buttonTitleAtIndex(2), "取消");
  driver.alert("现在支付");
  auto checkout = std::dynamic_pointer_cast<RequestOrderViewController>(driver.topScreen());
  ASSERT_TRUE(checkout) << driver.screen();
  // The goods order's number travels as `c2corderid`, which ties the payment to it, and the
  // seller's number as the description. With a single payment type offered, the checkout shows it
  // as already chosen.
  auto order = ModelQKOrder::shareModelOrder();
  EXPECT_EQ(order->orderAmount(), 2550);
  EXPECT_EQ(order->realAmount(), 2550);
  EXPECT_EQ(order->c2corderid(), orderNo);
  EXPECT_EQ(order->cardPayType(), "01");
  EXPECT_EQ(order->orderDesc(), kSeller);
  EXPECT_EQ(order->merchantId(), kGoodsMerchantId);
  EXPECT_EQ(order->payTypeDics(), (platform::Value{{"0000000", "刷卡支付"}}));
  EXPECT_EQ(row(*checkout, "支付方式"), "刷卡支付");
  EXPECT_TRUE(order->needHandsign());
}

// 3000000000 fen is above 2147483647, the largest signed 32-bit value, and would turn into
// -1294967296 if narrowed anywhere on the way. It is checked in the shared order and again as text
// in the one request that registers the payment.
TEST_F(GoodsOrderDetailTest, AnAmountBeyond32BitsReachesTheCheckoutWhole) {
  openDetail(seedOrder("2", "3000000000"), false);
  driver.tapBarItem("操作");
  driver.alert("现在支付");
  auto checkout = std::dynamic_pointer_cast<RequestOrderViewController>(driver.topScreen());
  ASSERT_TRUE(checkout) << driver.screen();
  EXPECT_EQ(ModelQKOrder::shareModelOrder()->orderAmount(), 3000000000);
  EXPECT_EQ(ModelQKOrder::shareModelOrder()->realAmount(), 3000000000);
  auto registered = requestsOf("RequestOrder");
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0]["fields"]["orderAmt"], "3000000000");
}

// Closing the sheet must neither change the order nor register a payment.
TEST_F(GoodsOrderDetailTest, TheCancelChoiceDoesNothing) {
  openDetail(seedOrder("2"), false);
  driver.tapBarItem("操作");
  driver.alert("取消");
  EXPECT_TRUE(requestsOf("QKUpdateOrder").empty());
  EXPECT_TRUE(requestsOf("RequestOrder").empty());
}

TEST_F(GoodsOrderDetailTest, CancellingReturnsToTheListWhichShowsTheNewStatus) {
  const std::string orderNo = seedOrder("2");
  signInAs(kBuyer);
  // Opened through the list and not with `openDetail`, since the return to the list and its
  // refreshed row are what is tested.
  auto list = open<GoodsOrderListViewController>("GoodsOrderListViewController");
  ASSERT_TRUE(list);
  driver.select(std::string("卖家：") + kSeller);
  ASSERT_TRUE(std::dynamic_pointer_cast<GoodsOrderDetailViewController>(driver.topScreen()))
      << driver.screen();
  driver.tapBarItem("操作");
  driver.alert("取消订单");
  EXPECT_EQ(lastFields("QKUpdateOrder")["orderId"], orderNo);
  EXPECT_TRUE(showsMessage("取消成功"));
  EXPECT_EQ(driver.topScreen(), list);
  // The cell is read without any reload by the test, so the list has to pick up the new status by
  // itself. The server's record is then checked too, to show that more than the picture changed.
  auto cell = std::dynamic_pointer_cast<GoodsOrderCell>(
      list->tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
  ASSERT_TRUE(cell && cell->stateLabel->image());
  EXPECT_EQ(cell->stateLabel->image()->name(), "qkOrderCancel@2x.png");
  EXPECT_EQ(goodsOrders()[0]["orderstatus"], "4");
}

TEST_F(GoodsOrderDetailTest, AnAnswerWithoutOrderInfoShowsAnEmptyHeaderAndNoButton) {
  const std::string orderNo = seedOrder("2");
  // One answer is replaced by a successful one whose data is an empty array. The order in the
  // books is still a waiting one of this buyer, so the missing button shows that the screen goes
  // by the answer. The fault has to be set before the detail is opened, as its query follows at
  // once.
  server.control(
      {{"fault", "raw"},
       {"count", 1},
       {"body",
        "<RLPay application=\"QKOrderQueryDetail.Rsp\"><respCode>0000</respCode><respDesc>查询成功"
        "</respDesc><dataType>json</dataType><data>{\"code\":\"0000\",\"data\":[]}</data></"
        "RLPay>"}});
  auto detail = openDetail(orderNo, false);
  EXPECT_FALSE(offersOperation(*detail));
  EXPECT_EQ(detail->orderMoneyLabel->text(), "");
  EXPECT_EQ(statusPicture(*detail), "");
}

}  // namespace
