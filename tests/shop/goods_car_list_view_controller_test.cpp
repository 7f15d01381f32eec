/*
 * Checks the cart opened from a shop search, where changing a quantity or deleting a row must
 * carry through to the total and back to the search. Both screens work on one selection, so the
 * tests change it in the cart and read it from `search`. The table has the total in section 0 and
 * the goods in section 1.
 */
#include "shop/goods_car_list_view_controller.h"

#include <gtest/gtest.h>

#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "shop/goods_edit_cell.h"
#include "tests/shop/shop_test_support.h"

namespace {

using shop_test::kSeller;

class CartTest : public shop_test::ShopTest {
 protected:
  // The buyer has selected 2 cups and 1 towel, then opened the cart.
  void SetUp() override {
    ShopTest::SetUp();
    // A failure or skip in the base SetUp only returns from that function, so it is checked before
    // its server and screens are used.
    if (IsSkipped() || HasFatalFailure()) return;
    addGoods(kSeller, "水杯", "1", "1000");
    addGoods(kSeller, "毛巾", "1", "550");
    search = openSearch(kSeller);
    ASSERT_TRUE(search);
    driver.select("水杯");
    driver.select("水杯");
    driver.select("毛巾");
    driver.tap("购物车");
    cart = std::dynamic_pointer_cast<GoodsCarListViewController>(driver.topScreen());
    ASSERT_TRUE(cart) << driver.screen();
  }

  // Null if the row has no goods cell. It is looked up anew for each use, since a change of
  // quantity can remove rows.
  std::shared_ptr<ui::Stepper> stepperOf(int row) {
    auto cell = std::dynamic_pointer_cast<GoodsEditCell>(
        cart->tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 1)));
    return cell ? cell->stepperBtn : nullptr;
  }

  std::string total() { return rowTexts(*cart->tableView, 0).at(0); }

  std::shared_ptr<GoodsListViewController> search;
  std::shared_ptr<GoodsCarListViewController> cart;
};

TEST_F(CartTest, ShowsTheSelectionWithItsTotal) {
  EXPECT_EQ(cart->title(), "购物车");
  // 2 * 10.00 + 1 * 5.50 = 25.50.
  EXPECT_EQ(total(), "总金额：￥25.50元");
  EXPECT_EQ(rowTexts(*cart->tableView, 1),
            (std::vector<std::string>{"水杯|￥10.00元|2件", "毛巾|￥5.50元|1件"}));
  ASSERT_TRUE(stepperOf(0));
  EXPECT_EQ(stepperOf(0)->value(), 2);
  EXPECT_EQ(stepperOf(1)->tag(), 1);
}

TEST_F(CartTest, SteppingUpStoresTheQuantityAsTextAndRaisesTheTotal) {
  ASSERT_TRUE(stepperOf(0)->increment());
  env.runUntilIdle();
  EXPECT_EQ(search->selectDic->entries()[0].second, "3");
  EXPECT_EQ(total(), "总金额：￥35.50元");
}

// A quantity of 0 is not kept as an entry: the towel's row goes, and 25.50 - 5.50 leaves 20.00.
TEST_F(CartTest, SteppingToZeroRemovesTheGoodsAndTheirShare) {
  ASSERT_TRUE(stepperOf(1)->decrement());
  env.runUntilIdle();
  EXPECT_EQ(rowTexts(*cart->tableView, 1), std::vector<std::string>{"水杯|￥10.00元|2件"});
  EXPECT_EQ(total(), "总金额：￥20.00元");
  // Back in the search the figures are the cart's.
  driver.back();
  EXPECT_EQ(search->goodsCountLabel->text(), "2");
  EXPECT_EQ(search->priceLabel->text(), "订单金额：￥20.00元");
}

TEST_F(CartTest, SwipingAwayEveryRowLeavesTheTotalAtZeroWhichCannotBeDeleted) {
  EXPECT_FALSE(cart->tableView->swipeToDelete(ui::IndexPath::forRow(0, 0)))
      << "the total row offers no delete";
  for (int i = 0; i < 2; ++i) {
    // Row 0 both times, because the second goods move up once the first are deleted.
    const auto row = ui::IndexPath::forRow(0, 1);
    ASSERT_TRUE(cart->tableView->swipeToDelete(row));
    ASSERT_TRUE(cart->tableView->confirmDelete(row));
    env.runUntilIdle();
  }
  EXPECT_EQ(cart->tableView->numberOfRowsInSection(1), 0);
  EXPECT_EQ(total(), "总金额：￥0.00元");
  EXPECT_TRUE(search->selectDic->empty());
}

}  // namespace
