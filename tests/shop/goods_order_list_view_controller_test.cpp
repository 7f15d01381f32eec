/*
 * Checks the goods order list by putting orders with a chosen status straight into the server,
 * signing a user in, opening the list and reading its rows as joined texts or picture names.
 * Orders have to be seeded before openList, because opening sends the query whose answer fills the
 * rows. A later query, sent by a segment tap or requestOrderList, needs env.runUntilIdle before
 * its rows can be read. One order serves both sides: a purchase for the buyer in the first
 * segment, a sale for the seller in the second.
 */
#include "shop/goods_order_list_view_controller.h"

#include <gtest/gtest.h>

#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "shop/goods_order_cell.h"
#include "shop/goods_order_detail_view_controller.h"
#include "tests/shop/shop_test_support.h"

namespace {

using shop_test::kBuyer;
using shop_test::kSeller;

class GoodsOrderListTest : public shop_test::ShopTest {
 protected:
  // A goods order from the buyer to the seller as the server keeps it.
  std::string seedOrder(const std::string& status, const std::string& fen = "2550",
                        const std::string& date = "20240506", const std::string& time = "070809") {
    // The amount is text in fen, so the default "2550" shows as ￥25.50. The pay moment stays empty
    // whatever the status.
    auto added = server.control({{"goodsOrder",
                                  {{"buyersno", kBuyer},
                                   {"sellerno", kSeller},
                                   {"commoditycount", "3"},
                                   {"commoditypriceamount", fen},
                                   {"orderstatus", status},
                                   {"orderdate", date},
                                   {"ordertime", time},
                                   {"paydate", ""},
                                   {"paytime", ""}}}});
    EXPECT_TRUE(platform::boolOf(added, "ok")) << added.dump();
    return platform::stringOf(added, "orderNo");
  }

  std::shared_ptr<GoodsOrderListViewController> openList(const std::string& user) {
    // The sign-in comes first, since opening the screen already queries in the name of the
    // signed-in user.
    signInAs(user);
    return open<GoodsOrderListViewController>("GoodsOrderListViewController");
  }

  // The picture name of each row's status ("" for none).
  static std::vector<std::string> statusPictures(GoodsOrderListViewController& list) {
    std::vector<std::string> out;
    for (int row = 0; row < list.tableView->numberOfRowsInSection(0); ++row) {
      auto cell = std::dynamic_pointer_cast<GoodsOrderCell>(
          list.tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
      auto image = cell ? cell->stateLabel->image() : nullptr;
      // A row without a picture still adds an entry, so the index in the result is the row number.
      out.push_back(image ? image->name() : "");
    }
    return out;
  }
};

TEST_F(GoodsOrderListTest, PurchasesNameTheSellerTheAmountTheMomentAndTheStatus) {
  seedOrder("2");
  auto list = openList(kBuyer);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->title(), "订单列表");
  EXPECT_EQ(list->navigationItem().titleView(), list->segBtn);
  auto asked = lastFields("QKOrderQuery");
  EXPECT_EQ(asked["mobileNo"], kBuyer);
  EXPECT_EQ(asked["ordertype"], "1");
  EXPECT_EQ(rowTexts(*list->tableView),
            std::vector<std::string>{std::string("卖家：") + kSeller +
                                     "|￥25.50|下单时间：2024-05-06 07:08:09"});
}

TEST_F(GoodsOrderListTest, TheSalesSegmentAsksForSalesAndNamesTheBuyers) {
  seedOrder("3");
  auto list = openList(kSeller);
  ASSERT_TRUE(list);
  ASSERT_TRUE(list->segBtn->tapSegment(1));
  // The tap only starts the query; the rows are those of the sales once its answer has been
  // handled.
  env.runUntilIdle();
  EXPECT_EQ(lastFields("QKOrderQuery")["ordertype"], "2");
  ASSERT_EQ(list->tableView->numberOfRowsInSection(0), 1);
  // substr counts bytes: the prefix is 9 bytes in UTF-8 and the number 11, so the first 20 are
  // compared and the amount and moment are left out.
  EXPECT_EQ(rowTexts(*list->tableView)[0].substr(0, std::string("买家：").size() + 11),
            std::string("买家：") + kBuyer);
}

TEST_F(GoodsOrderListTest, EachStatusHasItsPictureAndAnUnknownOneNone) {
  // The four orders share one date and time, so their place in the list follows from the order of
  // seeding: "5" comes first and "2" last.
  for (const char* status : {"2", "3", "4", "5"}) seedOrder(status);
  auto list = openList(kBuyer);
  ASSERT_TRUE(list);
  // Newest first.
  EXPECT_EQ(statusPictures(*list),
            (std::vector<std::string>{"", "qkOrderCancel@2x.png", "qkOrderPayed@2x.png",
                                      "qkOrderPaying@2x.png"}));
}

TEST_F(GoodsOrderListTest, AMomentNotMatchingItsPatternIsShownAsItCame) {
  // The date has dashes already and the time lacks its six digits, so both come through unchanged,
  // joined by a space.
  seedOrder("2", "100", "2024-05-06", "7:8");
  auto list = openList(kBuyer);
  ASSERT_TRUE(list);
  EXPECT_NE(rowTexts(*list->tableView)[0].find("下单时间：2024-05-06 7:8"), std::string::npos);
}

TEST_F(GoodsOrderListTest, ARowOpensItsDetailAsBuyerOrSeller) {
  const std::string orderNo = seedOrder("2");
  auto list = openList(kSeller);
  ASSERT_TRUE(list);
  // The order is a sale for this user, so its row exists only in the second segment.
  list->segBtn->tapSegment(1);
  env.runUntilIdle();
  driver.select(std::string("买家：") + kBuyer);
  auto detail = std::dynamic_pointer_cast<GoodsOrderDetailViewController>(driver.topScreen());
  ASSERT_TRUE(detail) << driver.screen();
  EXPECT_EQ(detail->orderId, orderNo);
  EXPECT_TRUE(detail->isSeller);
}

TEST_F(GoodsOrderListTest, ARefusalKeepsThePreviousList) {
  seedOrder("2");
  auto list = openList(kBuyer);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->tableView->numberOfRowsInSection(0), 1);
  // A session the server no longer knows is refused.
  ModelUserInfo::setUserInfoDic({{"mobileNo", kBuyer}, {"token", "stale"}});
  list->requestOrderList();
  env.runUntilIdle();
  EXPECT_EQ(list->tableView->numberOfRowsInSection(0), 1);
}

}  // namespace
