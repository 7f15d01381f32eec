/*
 * Checks a seller's own shop screen: its rows and labels, renaming, deleting goods and loading
 * their pictures. The screen queries the shop each time it appears, and again after a rename or a
 * deletion, so the tests count QKCommodityQuery requests to see whether it was refreshed. Changes
 * made straight on the server stay unseen until such a query is answered. The picture tests
 * concern a second server, whose address is derived from the news base URL.
 */
#include "shop/qkemb_view_controller.h"

#include <gtest/gtest.h>

#include "app/widgets/image_download_cache.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_agent.h"
#include "shop/goods_cell.h"
#include "shop/goods_record.h"
#include "tests/shop/shop_test_support.h"
#include "tests/support/newsserver_process.h"
#include "travel/common/text_edit_view_controller.h"

namespace {

using shop_test::kSeller;

class QKEMBTest : public shop_test::ShopTest {
 protected:
  // Opens the shop of whoever is signed in, which is the seller after ShopTest::SetUp.
  std::shared_ptr<QKEMBViewController> openShop() {
    return open<QKEMBViewController>("QKEMBViewController");
  }
};

TEST_F(QKEMBTest, AShopWithoutGoodsShowsNoRowsAndTheNumberZero) {
  auto shop = openShop();
  ASSERT_TRUE(shop);
  EXPECT_EQ(shop->title(), "我的店铺");
  EXPECT_EQ(shop->tableView->numberOfRowsInSection(0), 0);
  EXPECT_EQ(shop->addBtn->currentTitle(), "+  共0件商品");
  EXPECT_EQ(shop->phoneLabel->text(), kSeller);
  EXPECT_EQ(shop->shopId, platform::stringOf(shopOf(kSeller), "shopid"));
  auto asked = lastFields("QKCommodityQuery");
  EXPECT_EQ(asked["mobileNo"], kSeller);
  // The name is the realName that signInAs stored for the seller.
  EXPECT_EQ(asked["userName"], "张三");
  EXPECT_EQ(asked["flag"], "1");
}

TEST_F(QKEMBTest, RowsShowTheTypeTextAndThePriceInYuan) {
  // Type "7" has no text of its own and shows as 未知. The prices test the padding too: 5 fen become
  // ￥0.05 and 120000 become ￥1200.00.
  addGoods(kSeller, "水杯", "7", "1999");
  addGoods(kSeller, "衣柜", "2", "120000");
  addGoods(kSeller, "毛巾", "1", "5");
  auto shop = openShop();
  ASSERT_TRUE(shop);
  EXPECT_EQ(rowTexts(*shop->tableView),
            (std::vector<std::string>{"水杯|未知|￥19.99元", "衣柜|大宗物品|￥1200.00元",
                                      "毛巾|日用品|￥0.05元"}));
  EXPECT_EQ(shop->addBtn->currentTitle(), "+  共3件商品");
}

TEST_F(QKEMBTest, EveryAppearanceQueriesAgain) {
  auto shop = openShop();
  ASSERT_TRUE(shop);
  addGoods(kSeller, "水杯", "1", "100");
  auto other = std::make_shared<ui::ViewController>();
  // Covering the shop and uncovering it makes it appear a second time. That gives two queries in
  // all, one from opening and one from the return, and the second finds the new cup.
  nav->pushViewController(other, false);
  nav->popViewController(false);
  env.runUntilIdle();
  EXPECT_EQ(requestsOf("QKCommodityQuery").size(), 2u);
  EXPECT_EQ(shop->tableView->numberOfRowsInSection(0), 1);
}

TEST_F(QKEMBTest, ANameOfSpacesSendsNothingAndTheEntryStillCloses) {
  auto shop = openShop();
  driver.tap("修改");
  ASSERT_TRUE(std::dynamic_pointer_cast<TextEditViewController>(driver.topScreen()))
      << driver.screen();
  // A name counts as missing when nothing but spaces is left, so the entry closes without a
  // request.
  driver.type("@textView", "   ");
  driver.tapBarItem("Done");
  EXPECT_EQ(driver.topScreen(), shop);
  EXPECT_TRUE(requestsOf("QKShopNameUpdate").empty());
}

TEST_F(QKEMBTest, ANameIsSentWithItsSpacesAndTheEntryClosesBeforeTheAnswer) {
  auto shop = openShop();
  driver.tap("修改");
  auto entry = std::dynamic_pointer_cast<TextEditViewController>(driver.topScreen());
  ASSERT_TRUE(entry);
  entry->textView->setText(" a b ");
  // Calling the action directly, without running the loop, lets the next check see the screens
  // before any answer. Spaces around a name that has other characters are kept, on the wire and in
  // the shop.
  entry->rightAction();
  // Closed at once, before anything came back.
  EXPECT_EQ(nav->topViewController(), shop);
  env.runUntilIdle();
  EXPECT_EQ(lastFields("QKShopNameUpdate")["shopname"], " a b ");
  EXPECT_EQ(platform::stringOf(shopOf(kSeller), "shopname"), " a b ");
  EXPECT_EQ(shop->shopNameLabel->text(), " a b ") << "the rename queries the shop again";
}

TEST_F(QKEMBTest, CancellingTheEntryOnlyCloses) {
  auto shop = openShop();
  driver.tap("修改");
  driver.back();
  EXPECT_EQ(driver.topScreen(), shop);
  EXPECT_TRUE(requestsOf("QKShopNameUpdate").empty());
}

TEST_F(QKEMBTest, DeletingTheOnlyGoodsQueriesAgainAndShowsNoRows) {
  const std::string id = addGoods(kSeller, "水杯", "1", "100");
  auto shop = openShop();
  ASSERT_EQ(shop->tableView->numberOfRowsInSection(0), 1);
  const auto row = ui::IndexPath::forRow(0, 0);
  // Deleting takes two steps, the swipe and then the confirmation, and both must be accepted by
  // the row.
  ASSERT_TRUE(shop->tableView->swipeToDelete(row));
  ASSERT_TRUE(shop->tableView->confirmDelete(row));
  env.runUntilIdle();
  EXPECT_EQ(lastFields("QKCommodityDel")["commodityid"], id);
  // One query comes from opening and one from the deletion; the empty list is the answer to the
  // second.
  EXPECT_EQ(requestsOf("QKCommodityQuery").size(), 2u);
  EXPECT_EQ(shop->tableView->numberOfRowsInSection(0), 0);
  EXPECT_EQ(shop->addBtn->currentTitle(), "+  共0件商品");
  EXPECT_TRUE(shopOf(kSeller)["goods"].empty());
}

TEST_F(QKEMBTest, ARefusedQueryEmptiesTheListAndShowsTheReason) {
  addGoods(kSeller, "水杯", "1", "100");
  auto shop = openShop();
  ASSERT_EQ(shop->tableView->numberOfRowsInSection(0), 1);
  letMessagesGo();
  switchOff("QKCommodityDel.Req_1111111111_1111111111");
  const auto row = ui::IndexPath::forRow(0, 0);
  shop->tableView->swipeToDelete(row);
  shop->tableView->confirmDelete(row);
  EXPECT_EQ(alertText(), "友情提示|系统维护中") << "a switched-off action sends nothing";
  driver.alert("确定");
  EXPECT_TRUE(requestsOf("QKCommodityDel").empty());
  // Another user's session is refused by the server for the own shop.
  ModelUserInfo::setUserInfoDic({{"mobileNo", shop_test::kBuyer}, {"token", "stale"}});
  shop->requestShopData();
  env.runUntilIdle();
  // A refusal empties the rows here, whereas the goods order list keeps its rows after one.
  EXPECT_EQ(shop->tableView->numberOfRowsInSection(0), 0);
  EXPECT_EQ(shop->phoneLabel->text(), kSeller) << "the labels keep their texts";
}

// The picture host is the news platform's; the port is always 7004, where
// this test runs a news platform of its own.
TEST_F(QKEMBTest, AGoodsPictureComesFromThePictureServerOnPort7004) {
  NewsServerProcess pictures;
  ASSERT_TRUE(pictures.start({kGoodsPicturePort, ""}))
      << "the picture server must listen on port 7004 of this machine: stop what uses it ("
      << pictures.lastError() << ")";
  // Port 5557 is not the one asked: the picture address takes the host from this URL and puts 7004
  // in place of its port.
  ModelAgent::setNewsBaseUrl("http://127.0.0.1:5557");
  const std::string id = addGoods(kSeller, "水杯", "1", "100");
  auto shop = openShop();
  // Making the cell starts the download. The cell is held so that its image view can be looked at
  // once the picture has arrived.
  auto cell = std::dynamic_pointer_cast<GoodsCell>(
      shop->tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
  ASSERT_TRUE(cell);
  // The first wait lasts until no download is in flight; the second lets the work queued after it
  // finish before the log and the view are read.
  ASSERT_TRUE(env.runUntil([&] { return ImageDownloadCache::shared()->downloadsInFlight() == 0; }));
  env.runUntilIdle();
  auto log = pictures.control({{"get", "log"}})["log"];
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(platform::stringOf(log.back(), "target"), "/PicService/ebpic.do?id=" + id + "&flag=0");
  EXPECT_TRUE(cell->goodsImageView->image());
}

TEST(GoodsPictureURLTest, EscapesTheIdentifier) {
  // Only the scheme and host survive: 8080 gives way to 7004 and /base is dropped. In the id the
  // space becomes %20 and the slash %2F, so it stays a single query value.
  ModelAgent::setNewsBaseUrl("http://news.example:8080/base");
  EXPECT_EQ(goodsPictureURL("a b/7"),
            "http://news.example:7004/PicService/ebpic.do?id=a%20b%2F7&flag=0");
}

}  // namespace
