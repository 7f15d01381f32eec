/*
 * Covers the buyer's shop search: finding a shop by mobile number, selecting goods by tapping, and
 * moving on to the cart, the confirmation or the order list. A search that reaches the server
 * replaces the shop shown and empties the selection, while a number refused beforehand leaves both
 * alone. The badge and the amount are derived from the selection, so the tests check them together
 * with it. `openSearch` with a number also runs the first search; without one it leaves the screen
 * empty.
 */
#include "shop/goods_list_view_controller.h"

#include <gtest/gtest.h>

#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "shop/goods_car_list_view_controller.h"
#include "shop/goods_edit_cell.h"
#include "shop/goods_order_list_view_controller.h"
#include "shop/goods_order_view_controller.h"
#include "tests/shop/shop_test_support.h"

namespace {

using shop_test::kBuyer;
using shop_test::kSeller;

class GoodsListTest : public shop_test::ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Prices are in fen, so these are 10.00 and 5.50 yuan. The cup's id is kept to recognise it in
    // the selection.
    cup = addGoods(kSeller, "水杯", "1", "1000");
    towel = addGoods(kSeller, "毛巾", "1", "550");
  }

  static std::string badge(GoodsListViewController& s) { return s.goodsCountLabel->text(); }
  static std::string amount(GoodsListViewController& s) { return s.priceLabel->text(); }

  std::string cup, towel;
};

TEST_F(GoodsListTest, AFoundShopShowsItsNameNumberAndGoods) {
  auto search = openSearch();
  ASSERT_TRUE(search);
  EXPECT_EQ(search->title(), "店铺查询");
  EXPECT_TRUE(search->searchBar_->isFirstResponder());
  EXPECT_EQ(search->tableView->numberOfRowsInSection(0), 0);
  // The header view exists only once a shop is found; afterwards the table gets the screen's own
  // `headerView`.
  EXPECT_FALSE(search->tableViewViewForHeaderInSection(*search->tableView, 0))
      << "no header without a shop";
  searchFor(*search, kSeller);
  auto asked = lastFields("QKCommodityQuery");
  EXPECT_EQ(asked["mobileNo"], kSeller);
  EXPECT_EQ(asked["userName"], "");
  EXPECT_EQ(asked["flag"], "2");
  EXPECT_EQ(search->shopNameLabel->text(), "我的小店");
  EXPECT_EQ(search->title(), "我的小店");
  // The title is also looked for in the drawn navigation bar, as it changes while the screen is
  // already showing.
  EXPECT_NE(driver.screen().find("nav \"我的小店\""), std::string::npos) << driver.screen();
  EXPECT_EQ(search->phoneLabel->text(), kSeller);
  EXPECT_EQ(search->sellerPhone, kSeller);
  EXPECT_EQ(search->tableViewViewForHeaderInSection(*search->tableView, 0), search->headerView);
  EXPECT_EQ(rowTexts(*search->tableView),
            (std::vector<std::string>{"水杯|日用品|￥10.00元", "毛巾|日用品|￥5.50元"}));
}

TEST_F(GoodsListTest, EachTapAddsOneMoreAndTheTotalsFollow) {
  auto search = openSearch(kSeller);
  ASSERT_TRUE(search);
  EXPECT_EQ(badge(*search), "0");
  EXPECT_EQ(amount(*search), "订单金额：￥0.00元");
  for (int i = 0; i < 3; ++i) driver.select("水杯");
  // Repeated taps raise the quantity of one entry and add no second one. An entry pairs the goods
  // record with its quantity as text.
  ASSERT_EQ(search->selectDic->size(), 1u);
  EXPECT_EQ(search->selectDic->entries()[0].second, "3");
  EXPECT_EQ(platform::stringOf(search->selectDic->entries()[0].first, "id"), cup);
  EXPECT_EQ(badge(*search), "3");
  EXPECT_EQ(amount(*search), "订单金额：￥30.00元");
  driver.select("毛巾");
  // The badge counts pieces, not kinds of goods: 3 cups and 1 towel make 4, and 30.00 + 5.50 =
  // 35.50.
  EXPECT_EQ(badge(*search), "4");
  EXPECT_EQ(amount(*search), "订单金额：￥35.50元");
}

TEST_F(GoodsListTest, ANumberThatIsNoMobileNumberSendsNothingAndKeepsTheSelection) {
  auto search = openSearch(kSeller);
  driver.select("水杯");
  letMessagesGo();
  // Ten digits, one short of a mobile number. The single request counted below is the one
  // `openSearch` made.
  searchFor(*search, "1380013800");
  EXPECT_TRUE(showsMessage("请输入正确的手机号"));
  EXPECT_EQ(requestsOf("QKCommodityQuery").size(), 1u);
  EXPECT_EQ(badge(*search), "1");
  EXPECT_EQ(search->tableView->numberOfRowsInSection(0), 2);
}

TEST_F(GoodsListTest, EverySearchEmptiesTheSelectionAlsoForTheSameNumber) {
  auto search = openSearch(kSeller);
  driver.select("水杯");
  driver.select("毛巾");
  // The same two goods come back, so the empty selection is due to the search and not to a changed
  // list.
  searchFor(*search, kSeller);
  EXPECT_TRUE(search->selectDic->empty());
  EXPECT_EQ(badge(*search), "0");
  EXPECT_EQ(amount(*search), "订单金额：￥0.00元");
  EXPECT_EQ(search->tableView->numberOfRowsInSection(0), 2);
}

TEST_F(GoodsListTest, AShopWithoutGoodsSaysSoUnderItsName) {
  // The buyer's shop exists but has no goods, so the header stays, unlike for a number without a
  // shop.
  auto search = openSearch(kBuyer);
  EXPECT_TRUE(showsMessage("暂无商品"));
  EXPECT_EQ(search->shopNameLabel->text(), "我的小店");
  EXPECT_TRUE(search->tableViewViewForHeaderInSection(*search->tableView, 0));
  EXPECT_EQ(search->tableView->numberOfRowsInSection(0), 0);
}

TEST_F(GoodsListTest, ANumberOfNobodyShowsTheServersTextAndNoShop) {
  auto search = openSearch(kSeller);
  driver.select("水杯");
  // Name, title, rows and badge of the shop found before must all go, or the buyer could order
  // from a shop no longer shown.
  searchFor(*search, "13700000000");
  EXPECT_TRUE(showsMessage("店铺不存在"));
  EXPECT_EQ(search->shopNameLabel->text(), "");
  EXPECT_EQ(search->title(), "");
  EXPECT_EQ(search->tableView->numberOfRowsInSection(0), 0);
  EXPECT_EQ(badge(*search), "0");
}

TEST_F(GoodsListTest, AnUnreadableAnswerLeavesNoGoodsOfThePreviousShop) {
  auto search = openSearch(kSeller);
  letMessagesGo();
  // The fault is set after the first search, so there are two rows on screen that the unreadable
  // answer has to clear.
  server.control({{"fault", "malformedXml"}});
  searchFor(*search, kSeller);
  EXPECT_TRUE(showsMessage("网络错误，请稍后重试"));
  EXPECT_EQ(search->tableView->numberOfRowsInSection(0), 0);
}

TEST_F(GoodsListTest, TheOrderButtonWithNothingSelectedOpensNothing) {
  auto search = openSearch(kSeller);
  driver.tap("下单");
  EXPECT_TRUE(showsMessage("请选择商品"));
  EXPECT_EQ(driver.topScreen(), search);
}

TEST_F(GoodsListTest, TheOrdersButtonOpensTheOrderList) {
  openSearch();
  driver.tapBarItem("订单");
  EXPECT_TRUE(std::dynamic_pointer_cast<GoodsOrderListViewController>(driver.topScreen()))
      << driver.screen();
}

TEST_F(GoodsListTest, TheCartAndTheConfirmationShareTheSelection) {
  auto search = openSearch(kSeller);
  driver.select("水杯");
  driver.tap("下单");
  auto confirmation = std::dynamic_pointer_cast<GoodsOrderViewController>(driver.topScreen());
  ASSERT_TRUE(confirmation) << driver.screen();
  // Compares pointers: both screens must hold the very same selection object, not an equal copy,
  // or changes made in the cart would not reach the search.
  EXPECT_EQ(confirmation->selectDic, search->selectDic);
  EXPECT_EQ(confirmation->sellerPhone, kSeller);
  driver.back();
  driver.tap("购物车");
  auto cart = std::dynamic_pointer_cast<GoodsCarListViewController>(driver.topScreen());
  ASSERT_TRUE(cart) << driver.screen();
  EXPECT_EQ(cart->selectDic, search->selectDic);
}

}  // namespace
