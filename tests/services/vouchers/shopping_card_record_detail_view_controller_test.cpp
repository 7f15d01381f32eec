// The shopping cards of a paid order: opened by the checkout after a
// payment (and going back to the first screen then), the cards listed,
// and a refusal or an unreadable answer of the card service.
#include "services/vouchers/shopping_card_record_detail_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/label.h"
#include "tests/services/services_test_support.h"

namespace {

using platform::Value;

// Shows the shopping cards bought with an order, reached by a real payment through the checkout or
// opened directly with a product. The product's three order fields go into the request for the
// cards, and its sign decides where back leads. After a payment the sign is "pay" and back passes
// over the checkout to the first screen; without one it goes back a single screen. A refusal
// brings up a message, while data that cannot be read just leaves the table empty.
class ShoppingCardsTest : public services_test::ServicesTest {
 protected:
  // Pays a shopping-card order of `fen` from the balance through the checkout.
  std::shared_ptr<ShoppingCardRecordDetailViewController> payShoppingCards(std::int64_t fen) {
    auto checkout = openCheckout({.fen = fen,
                                  .merchantId = "0012000001",
                                  .payTypes = {{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}});
    // Null is passed on both here and from the cast below, so the caller's one ASSERT covers a
    // checkout that did not open and a payment that ended on another screen.
    if (!checkout) return nullptr;
    payFromBalance(*checkout);
    env.runUntilIdle();
    return std::dynamic_pointer_cast<ShoppingCardRecordDetailViewController>(nav->topViewController());
  }

  std::shared_ptr<ShoppingCardRecordDetailViewController> openCards(const Value& product) {
    auto screen = std::make_shared<ShoppingCardRecordDetailViewController>();
    screen->setProduct(product);
    nav->pushViewController(screen, false);
    env.runUntilIdle();
    return screen;
  }
};

TEST_F(ShoppingCardsTest, AnOrderPaidFromTheBalanceShowsItsCardsAndBackLeavesForTheFirstScreen) {
  auto screen = payShoppingCards(15000);
  ASSERT_TRUE(screen) << driver.screen();
  EXPECT_FALSE(shownAlert()) << "the cards in place of the result";
  EXPECT_EQ(platform::stringOf(screen->product, "sign"), "pay");
  // The server's own record gives the expected numbers, passwords and dates, so the rows are
  // compared with what was really issued. The order of 15000 fen gives two cards.
  Value bought = server.control({{"get", "shoppingCards"}, {"mobile", checkout_test::kMember}})["shoppingCards"];
  ASSERT_EQ(bought.size(), 1u) << bought.dump();
  const Value& cards = bought[0]["records"];
  ASSERT_EQ(cards.size(), 2u);
  ASSERT_EQ(screen->tableView->numberOfRowsInSection(0), 2);
  for (int i = 0; i < 2; ++i) {
    auto cell = screen->tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(i, 0));
    ASSERT_TRUE(cell);
    const Value& card = cards[static_cast<std::size_t>(i)];
    // Number and password share the title line, with three blanks between them; the expiry date
    // goes into the detail line.
    EXPECT_EQ(cell->textLabel()->text(), "卡号:" + platform::stringOf(card, "cardno") +
                                             "   密码:" + platform::stringOf(card, "cardpws"));
    EXPECT_EQ(cell->detailTextLabel()->text(), "有效期:" + platform::stringOf(card, "expiretime"));
    EXPECT_EQ(screen->tableView->rectForRowAtIndexPath(ui::IndexPath::forRow(i, 0)).height(), 70);
  }
  driver.back();
  EXPECT_EQ(nav->topViewController(), starter) << "past the checkout";
}

TEST_F(ShoppingCardsTest, WithoutASignBackGoesOneScreen) {
  // A screen between the first one and the cards. Without it, going back one screen and going back
  // to the first would end in the same place.
  auto first = std::make_shared<OrinViewController>();
  nav->pushViewController(first, false);
  // The product has no sign, and its order is unknown to the server. One opening thus checks the
  // request's fields, the refusal and the way back.
  auto screen = openCards({{"bizTrackNo", "YS1"}, {"ysdate", "20240506"}, {"ystime", "101010"}});
  Value sent = lastRequestOf("OFKMOrderDetailInfo");
  EXPECT_EQ(sent["biztrackno"], "YS1");
  EXPECT_EQ(sent["ysdate"], "20240506");
  EXPECT_EQ(sent["ystime"], "101010");
  EXPECT_TRUE(showsMessage("未找到该订单的购物卡")) << "the card service's refusal";
  EXPECT_EQ(screen->tableView->numberOfRowsInSection(0), 0);
  driver.back();
  EXPECT_EQ(nav->topViewController(), first);
}

TEST_F(ShoppingCardsTest, AnAnswerWhoseDataIsNoJsonShowsNothingAndNoRows) {
  // Three kinds of unusable data: text that is no JSON, valid JSON that is a list, and nothing at
  // all. The respCode is the same in each, so only the data differs.
  for (const char* data : {"不是JSON", "[1,2]", ""}) {
    SCOPED_TRACE(data);
    // The answer is prepared before the screen opens, because the request goes out on opening. It
    // serves one request, so each pass sets its own.
    answerOnceWith(std::string("<RLPay application=\"OFKMOrderDetailInfo.Rsp\"><respCode>0000</respCode>"
                               "<respDesc>ok</respDesc><data>") +
                   data + "</data></RLPay>");
    auto screen = openCards({{"bizTrackNo", "YS1"}, {"ysdate", "20240506"}, {"ystime", "101010"}});
    EXPECT_FALSE(showsAnyMessage()) << driver.screen();
    EXPECT_EQ(screen->tableView->numberOfRowsInSection(0), 0);
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

}  // namespace
