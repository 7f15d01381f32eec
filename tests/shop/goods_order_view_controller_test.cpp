/*
 * Follows a purchase from the buyer's selection in the shop search through the confirmation and
 * the checkout to a paid order. SetUp leaves the confirmation on top of the search; placeOrder
 * sends the goods order, and an accepted one empties the selection and opens the checkout, which
 * is filled through the shared ModelQKOrder. The payment carries the goods order's number, and the
 * order then moves from status "2" to "3". A refused order changes neither the selection nor the
 * screen.
 */
#include "shop/goods_order_view_controller.h"

#include <gtest/gtest.h>

#include "checkout/freehand_drawing_view.h"
#include "checkout/request_order_view_controller.h"
#include "checkout/swipe_view_controller.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "shop/goods_order_cell.h"
#include "shop/goods_order_list_view_controller.h"
#include "shop/goods_payment_order.h"
#include "tests/shop/shop_test_support.h"

namespace {

using checkout_test::kCardData;
using shop_test::kBuyer;
using shop_test::kSeller;

// The search screen is kept beside the confirmation because the tests read the selection, its
// count and its sum there after the order was sent. The two ids are those the server gave the
// goods.
class GoodsOrderTest : public shop_test::ShopTest {
 protected:
  // The buyer has selected 2 cups at 1000 fen and 1 towel at 550 and
  // opened the confirmation.
  void SetUp() override {
    ShopTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns only from that function, so it has to be
    // asked for here before the server is used.
    if (IsSkipped() || HasFatalFailure()) return;
    cup = addGoods(kSeller, "水杯", "1", "1000");
    towel = addGoods(kSeller, "毛巾", "3", "550");
    search = openSearch(kSeller);
    ASSERT_TRUE(search);
    // Each select adds one piece, so the cup is tapped twice: 2 × 1000 + 550 = 2550 fen.
    driver.select("水杯");
    driver.select("水杯");
    driver.select("毛巾");
    driver.tap("下单");
    confirmation = std::dynamic_pointer_cast<GoodsOrderViewController>(driver.topScreen());
    ASSERT_TRUE(confirmation) << driver.screen();
    // The reader waits for the card; the test swipes it.
    reader->onGetCardData([](FakeReaderAdapter& a) { a.reportState(1, "请刷卡"); });
  }

  // The title "下单" appears twice: on the button in the search, tapped in SetUp, and on the
  // confirmation's bar item, tapped here.
  void placeOrder() { driver.tapBarItem("下单"); }

  std::string cup, towel;
  std::shared_ptr<GoodsListViewController> search;
  std::shared_ptr<GoodsOrderViewController> confirmation;
};

TEST_F(GoodsOrderTest, ListsTheSelectionWithQuantitiesAndTheTotal) {
  EXPECT_EQ(confirmation->title(), "订单商品");
  EXPECT_EQ(rowTexts(*confirmation->tableView, 0), std::vector<std::string>{"总金额：￥25.50元"});
  // Rows show the price of one piece, not of the line: the cup's row says ￥10.00 for two pieces,
  // while the total counts ￥20.00 for them.
  EXPECT_EQ(rowTexts(*confirmation->tableView, 1),
            (std::vector<std::string>{"水杯|2件|日用品|￥10.00元", "毛巾|1件|其他|￥5.50元"}));
}

TEST_F(GoodsOrderTest, TheOrderCarriesTheSumsAndOneLinePerGoods) {
  placeOrder();
  auto sent = lastFields("QKCommodityOrderAdd");
  EXPECT_EQ(sent["buyersno"], kBuyer);
  EXPECT_EQ(sent["sellerno"], kSeller);
  // This counts pieces, 2 + 1, and not the two lines of the list.
  EXPECT_EQ(sent["commoditycount"], "3");
  EXPECT_EQ(sent["commoditypriceamount"], "2550");
  const std::string list = platform::stringOf(sent, "commoditylist");
  // The list travels as JSON text inside a single field, so it is checked once as text for its
  // two-space indentation and then parsed for its members.
  EXPECT_NE(list.find("\n  {\n    \""), std::string::npos) << "pretty-printed: " << list;
  auto lines = platform::parseJson(list);
  ASSERT_TRUE(lines && lines->is_array());
  ASSERT_EQ(lines->size(), 2u);
  const platform::Value first = {{"commodityid", cup},       {"commodityname", "水杯"},
                                 {"commoditytype", "1"},     {"commoditydescri", "水杯的描述"},
                                 {"commodityprice", "1000"}, {"count", "2"}};
  // Comparing whole objects also rules out surplus members. The goods' "id" goes out as
  // "commodityid", and the count is text like the other values.
  EXPECT_EQ((*lines)[0], first);
  EXPECT_EQ((*lines)[1]["commodityid"], towel);
  EXPECT_EQ((*lines)[1]["count"], "1");
  ASSERT_EQ(goodsOrders().size(), 1u);
  EXPECT_EQ(goodsOrders()[0]["orderstatus"], "2");
}

TEST_F(GoodsOrderTest, AnAcceptedOrderIsPaidByCardThroughTheCheckout) {
  placeOrder();
  // Read before paying, to be compared later with the number that the payment carries.
  const std::string orderNo = platform::stringOf(goodsOrders()[0], "orderno");
  auto checkout = std::dynamic_pointer_cast<RequestOrderViewController>(driver.topScreen());
  ASSERT_TRUE(checkout) << driver.screen();
  // The selection is empty at once, whatever the checkout does.
  EXPECT_EQ(search->goodsCountLabel->text(), "0");
  auto order = ModelQKOrder::shareModelOrder();
  // Card payment is the only payment type offered for a goods order.
  EXPECT_EQ(order->payTypeDics(), (platform::Value{{"0000000", "刷卡支付"}}));
  EXPECT_EQ(row(*checkout, "支付方式"), "刷卡支付");
  EXPECT_TRUE(order->needHandsign());
  EXPECT_EQ(order->merchantId(), kGoodsMerchantId);
  EXPECT_EQ(order->productId(), kGoodsProductId);
  EXPECT_EQ(order->merchantName(), "商品支付");
  EXPECT_EQ(order->orderRemark(), "商品支付");
  EXPECT_EQ(order->orderDesc(), kSeller);
  // The amount is a number of fen in the model, while the requests carry it as the text "2550".
  EXPECT_EQ(order->orderAmount(), 2550);
  EXPECT_EQ(order->mobileNo(), kBuyer);

  driver.tapBarItem("下一步");
  ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen()))
      << driver.screen();
  // With needHandsign set, the card data alone does not send the payment; it goes out after the
  // stroke and "Done".
  reader->reportCardData(kCardData, "123456");
  env.runUntilIdle();
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty()) << "the buyer signs first";
  auto surface = std::dynamic_pointer_cast<FreehandDrawingView>(driver.find("@drawingView"));
  ASSERT_TRUE(surface) << driver.screen();
  surface->drawStroke({{40, 60}, {120, 90}, {200, 70}});
  driver.tap("Done");

  auto pays = requestsOf("TivoxCardPay");
  ASSERT_EQ(pays.size(), 1u);
  EXPECT_EQ(pays[0]["respCode"], "0000") << pays[0].dump();
  EXPECT_EQ(pays[0]["fields"]["cardPayType"], "01");
  // This field ties the payment to the goods order, whose status is "3" afterwards.
  EXPECT_EQ(pays[0]["fields"]["c2corderid"], orderNo);
  EXPECT_EQ(pays[0]["fields"]["orderAmt"], "2550");
  auto paid = goodsOrders()[0];
  EXPECT_EQ(paid["orderstatus"], "3");
  // The moment depends on the clock, so only the lengths are checked: 8 digits as in 20240506 and
  // 6 as in 070809.
  EXPECT_EQ(platform::stringOf(paid, "paydate").size(), 8u);
  EXPECT_EQ(platform::stringOf(paid, "paytime").size(), 6u);

  // Both see the order, paid, in their order lists.
  ASSERT_TRUE(shownAlert()) << driver.screen();
  driver.alert("确定");
  for (const char* user : {kBuyer, kSeller}) {
    SCOPED_TRACE(user);
    signInAs(user);
    auto list = open<GoodsOrderListViewController>("GoodsOrderListViewController");
    ASSERT_TRUE(list);
    // The list opens on purchases, and the seller has none here; the order appears among the
    // sales.
    if (std::string(user) == kSeller) {
      list->segBtn->tapSegment(1);
      env.runUntilIdle();
    }
    ASSERT_EQ(list->tableView->numberOfRowsInSection(0), 1);
    auto cell = std::dynamic_pointer_cast<GoodsOrderCell>(
        list->tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(cell && cell->stateLabel->image());
    EXPECT_EQ(cell->stateLabel->image()->name(), "qkOrderPayed@2x.png");
    EXPECT_EQ(cell->sellerLabel->text(),
              user == kSeller ? std::string("买家：") + kBuyer : std::string("卖家：") + kSeller);
  }
}

TEST_F(GoodsOrderTest, LeavingTheCheckoutClosesTheConfirmationWithNothingSelected) {
  placeOrder();
  ASSERT_TRUE(std::dynamic_pointer_cast<RequestOrderViewController>(driver.topScreen()))
      << driver.screen();
  driver.back();
  // Going back from the checkout skips the confirmation and lands on the search.
  EXPECT_EQ(driver.topScreen(), search);
  EXPECT_EQ(search->goodsCountLabel->text(), "0");
  EXPECT_EQ(search->priceLabel->text(), "订单金额：￥0.00元");
  EXPECT_EQ(goodsOrders()[0]["orderstatus"], "2") << "the goods order waits unpaid";
}

TEST_F(GoodsOrderTest, ARefusedOrderKeepsTheSelectionAndTheScreen) {
  // The seller took the towel out of the shop meanwhile.
  signInAs(kSeller);
  // The deletion is sent in the seller's session. The buyer has to be signed in again before
  // placeOrder, or the order would go out in the seller's name.
  ASSERT_EQ(send({{"application", "QKCommodityDel"}, {"commodityid", towel}})["respCode"], "0000");
  signInAs(kBuyer);
  placeOrder();
  EXPECT_TRUE(showsMessage("商品不存在"));
  EXPECT_EQ(driver.topScreen(), confirmation);
  // All three pieces stay selected, the deleted towel included, and no order is made for the cup
  // alone.
  EXPECT_EQ(search->selectDic->itemCount(), 3);
  EXPECT_EQ(search->goodsCountLabel->text(), "3");
  EXPECT_TRUE(goodsOrders().empty());
  EXPECT_TRUE(requestsOf("RequestOrder").empty());
}

TEST_F(GoodsOrderTest, ALineLeavesOutAMemberItsGoodsLack) {
  auto selection = std::make_shared<GoodsSelection>();
  // The record has no type and no description, and its line has no such members either, not even
  // empty ones. The sum is 2 × 300 = 600.
  selection->setQuantity({{"id", "9"}, {"commodityname", "伞"}, {"commodityprice", "300"}}, "2");
  auto screen = std::make_shared<GoodsOrderViewController>();
  screen->setSelectDic(selection);
  EXPECT_EQ(screen->orderLines(), platform::Value::array({{{"commodityid", "9"},
                                                           {"commodityname", "伞"},
                                                           {"commodityprice", "300"},
                                                           {"count", "2"}}}));
  EXPECT_EQ(screen->commoditycount(), 2);
  EXPECT_EQ(screen->commoditypriceamount(), 600);
  // The byte 0xff cannot occur in UTF-8, and the result for such a value is an empty text.
  EXPECT_EQ(GoodsOrderViewController::JSONString(platform::Value::array({"\xff"})), "")
      << "not UTF-8";
}

}  // namespace
