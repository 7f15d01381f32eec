// Game top-up: the groups, then a group's products, then the form; the
// game service's own success code; the counts a product offers; the
// checks; and the order of the unit price times the count in exact fen.
#include "services/top_ups/game_charge_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "app/shell/apps_view_controller.h"
#include "app/widgets/custom_text_field.h"
#include "app/widgets/number_text_field.h"
#include "services/top_ups/game_detail_view_controller.h"
#include "tests/services/services_test_support.h"

namespace {

using platform::Value;
using services_test::kMember;

// Follows a game top-up from the group list through a group's products to the form and the order.
// The lists are filled by server answers, and the tapped row's data is handed on to the next
// controller. Tests of the form alone skip the lists: openForm pushes a form with a product built
// by gameProduct, fill types into it, and the outcome is either a message or the checkout with the
// shared order filled in. Rounds that submit the form in a loop pop to the root before the next
// one.
class GameTopUpTest : public services_test::ServicesTest {
 protected:
  // Only the price and the offered counts vary. The counts are text in one of two shapes: single
  // counts as in "10,50,100", or a range as in "1-100".
  static Value gameProduct(const std::string& price, const std::string& amounts) {
    return {{"cardid", "100199"}, {"cardname", "测试点卡"}, {"othername", "测试区"},
            {"pervalue", price},  {"accountdesc", "游戏账号"}, {"amounts", amounts}};
  }

  // The product is set before the push, so the form already has it when its view loads. Running
  // until idle lets the push settle before a test types.
  std::shared_ptr<GameDetailViewController> openForm(const Value& product) {
    auto form = std::make_shared<GameDetailViewController>();
    form->gameDetailDic = product;
    nav->pushViewController(form, false);
    env.runUntilIdle();
    return form;
  }

  // Types the two accounts and the count, then lets the count field go.
  void fill(const std::string& account, const std::string& again, const std::string& count) {
    driver.type("@desAccountTextField", account);
    driver.type("@desAccountTextField2", again);
    // An empty count leaves the field at its starting value. Any other count needs the clear
    // first, or its digits would join those already there.
    if (!count.empty()) {
      driver.clear("@chargeNumTextField");
      driver.type("@chargeNumTextField", count);
    }
    // Leaving the field ends its editing, and that is when a count below the range is cleared.
    // Without this tap the button would be pressed with the field still being edited.
    driver.tap("充值账号");  // the background
  }

  bool onCheckout() const {
    return std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController()) != nullptr;
  }
};

TEST_F(GameTopUpTest, TheMenuListsTheGroupsAGroupItsProductsAndAProductOpensItsForm) {
  openMenuItem(*starter, {{"title", "游戏充值"}, {"class", "GameChargeViewController"}});
  env.runUntilIdle();
  auto groups = std::dynamic_pointer_cast<GameChargeViewController>(nav->topViewController());
  ASSERT_TRUE(groups) << driver.screen();
  EXPECT_EQ(groups->title(), "游戏列表");
  EXPECT_FALSE(groups->isGameList);
  EXPECT_EQ(groups->helpKey, "gameCharge");
  EXPECT_EQ(requestsOf("gamerecharge").size(), 1u);
  EXPECT_NE(driver.screen().find("row \"网易一卡通\" \"全国通用\""), std::string::npos) << driver.screen();

  driver.select("网易一卡通");
  auto products = std::dynamic_pointer_cast<GameChargeViewController>(nav->topViewController());
  // Groups and products are shown by the same class, so the cast would succeed even if the tap had
  // opened nothing. The pointer comparison proves that a second controller was pushed.
  ASSERT_TRUE(products && products != groups) << driver.screen();
  EXPECT_TRUE(products->isGameList);
  EXPECT_EQ(products->cardId, "1001");
  // The id of the tapped group must reach the server as well as the new controller, or the
  // products of another group would be listed.
  EXPECT_EQ(lastRequestOf("gamerechargesmallquery")["cardid"], "1001");
  EXPECT_NE(driver.screen().find("row \"网易一卡通15元\" \"梦幻西游点卡\""), std::string::npos) << driver.screen();

  driver.select("网易一卡通15元");
  auto form = std::dynamic_pointer_cast<GameDetailViewController>(nav->topViewController());
  ASSERT_TRUE(form) << driver.screen();
  EXPECT_EQ(form->title(), "网易一卡通15元");
  EXPECT_EQ(form->priceLabel->text(), "单价：15元");
  EXPECT_EQ(form->desAccountTextField->placeholder(), "请输入网易通行证");
  EXPECT_EQ(form->desAccountTextField2->placeholder(), "请再次输入网易通行证");
  EXPECT_EQ(form->chargeNumTextField->placeholder(), "请输入充值数量");
}

TEST_F(GameTopUpTest, OnlyTheGameServicesOwnSuccessFillsTheList) {
  // This service reports success as "00", so the usual "0000" counts as a failure and its
  // description is shown. The other two rows do succeed but bring no usable list; the list then
  // stays empty and nothing is said, which a null message stands for.
  const struct {
    const char* what;
    const char* body;
    const char* message;
  } cases[] = {
      {"the usual success code", "<respCode>0000</respCode><respDesc>系统繁忙</respDesc>", "系统繁忙"},
      {"a list not served", "<respCode>00</respCode><respDesc>ok</respDesc><dataType>json</dataType>"
                            "<data>{\"retcode\":\"0\",\"retmsg\":\"无\"}</data>", nullptr},
      {"data that is no JSON", "<respCode>00</respCode><respDesc>ok</respDesc><data>[</data>", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The replaced answer serves one request only, so it is set right before the screen opens and
    // asks for its list.
    answerOnceWith(std::string("<RLPay application=\"gamerecharge.Rsp\">") + c.body + "</RLPay>");
    auto groups = open<GameChargeViewController>("GameChargeViewController");
    ASSERT_TRUE(groups);
    EXPECT_TRUE(groups->listArray.empty());
    if (c.message) {
      EXPECT_TRUE(showsMessage(c.message)) << driver.screen();
    } else {
      EXPECT_FALSE(showsAnyMessage()) << driver.screen();
    }
    nav->popToRootViewController(false);
    letMessagesGo();
  }
}

TEST_F(GameTopUpTest, TheCountsOfferSingleCountsOrARange) {
  // With single counts the first one is preset and the number field is locked, so a count can only
  // come from the picker.
  auto fixed = openForm(gameProduct("1", "10,50,100"));
  EXPECT_EQ(fixed->chargeSegmentsTextField->text(), "10");
  EXPECT_EQ(fixed->chargeNumTextField->text(), "10");
  EXPECT_FALSE(fixed->chargeNumTextField->isEnabled());
  EXPECT_FALSE(fixed->chargeSegmentsTextField->simulateTap()) << "no keyboard for the field";
  env.runUntilIdle();
  ASSERT_TRUE(fixed->pickerShadowView) << "the field opens the picker";
  auto wheel = fixed->pickerShadowView->customPickerView();
  EXPECT_EQ(wheel->keysArray().front(), (std::vector<std::string>{"10", "50", "100"}));
  ASSERT_TRUE(wheel->dataPickerView()->spinTo(1, 0));
  driver.tap("Done");
  EXPECT_EQ(fixed->chargeSegmentsTextField->text(), "50");
  EXPECT_EQ(fixed->chargeNumTextField->text(), "50");
  // A picked count narrows the range to itself, so both ends are 50.
  EXPECT_EQ(fixed->minValue, 50);
  EXPECT_EQ(fixed->maxValue, 50);

  // The ends may come in either order: "100-1" is read as 1 to 100 too, and the count starts at
  // the lower end.
  for (const char* range : {"1-100", "100-1"}) {
    SCOPED_TRACE(range);
    auto form = openForm(gameProduct("1", range));
    EXPECT_TRUE(form->chargeNumTextField->isEnabled());
    EXPECT_EQ(form->chargeNumTextField->text(), "1");
    EXPECT_EQ(form->minValue, 1);
    EXPECT_EQ(form->maxValue, 100);
    EXPECT_EQ(form->chargeNumTextField->minNumber(), "1");
    EXPECT_EQ(form->chargeNumTextField->maxNumber(), "100");
    driver.clear("@chargeNumTextField");
    // The digits are judged one by one: 1, 10 and 100 fit, 1009 is above 100, so the 9 is refused
    // and "100" stays.
    driver.type("@chargeNumTextField", "1009");
    EXPECT_EQ(form->chargeNumTextField->text(), "100") << "no count above the range can be typed";
  }
}

TEST_F(GameTopUpTest, TheChecksStopAtTheFirstFailure) {
  // The first two messages contain the product's accountdesc, 游戏账号. A count of 5 is the lowest
  // that the range 5-50 allows, so the first three rows can fail on the accounts alone. The
  // accounts are compared with regard to case, as Player1 and player1 show.
  const struct {
    const char* account;
    const char* again;
    const char* count;
    const char* message;
  } cases[] = {
      {"", "abc", "5", "请输入游戏账号"},
      {"abc", "", "5", "请再次输入游戏账号"},
      {"Player1", "player1", "5", "两次输入的帐号不一致"},
      {"abc", "abc", "0", "请选择充值数量"},
      {"abc", "abc", "3", "请选择充值数量"},  // below the range: cleared when editing ends
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    openForm(gameProduct("1", "5-50"));
    fill(c.account, c.again, c.count);
    driver.tap("立即充值");
    EXPECT_TRUE(showsMessage(c.message)) << driver.screen();
    EXPECT_FALSE(onCheckout());
    nav->popToRootViewController(false);
    letMessagesGo();
  }
  // The requests of all rounds are looked at together: no refused form may have registered an
  // order.
  EXPECT_TRUE(requestsOf("RequestOrder").empty());
}

TEST_F(GameTopUpTest, TheOrderIsTheUnitPriceTimesTheCountInExactFen) {
  // These prices have no exact binary form except 4.5. In doubles 0.7 * 3 lands just below 2.1, so
  // cutting off after multiplying by 100 would give 209 fen; the order must hold 210.
  const struct {
    const char* price;
    const char* count;
    std::int64_t fen;
  } cases[] = {{"9.9", "1", 990}, {"0.7", "3", 210}, {"4.5", "2", 900}, {"0.1", "1000", 10000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.price) + " x " + c.count);
    // The range 1-1000 admits every count in the table, so nothing but the price calculation
    // decides the result.
    auto form = openForm(gameProduct(c.price, "1-1000"));
    fill("player", "player", c.count);
    driver.tap("立即充值");
    ASSERT_TRUE(onCheckout()) << driver.screen();
    auto order = ModelQKOrder::shareModelOrder();
    EXPECT_EQ(order->orderAmount(), c.fen);
    EXPECT_EQ(order->orderType(), 1u);
    EXPECT_EQ(order->merchantId(), "0003000002");
    EXPECT_EQ(order->merchantName(), "游戏充值");
    EXPECT_EQ(order->productId(), "0000000000");
    EXPECT_EQ(order->mobileNo(), kMember);
    EXPECT_EQ(order->orderDesc(), "player");
    EXPECT_EQ(order->orderRemark(), "测试点卡");
    EXPECT_EQ(order->cardnum(), c.count);
    EXPECT_EQ(order->cardid(), "100199");
    EXPECT_FALSE(order->needHandsign());
    EXPECT_EQ(order->payTypeDics(), (Value{{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}));
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
  // The price is a word, not a number, and must be refused with a message instead of becoming an
  // order of some amount. The counts "1,2" preset 1 in a locked field, so fill gets an empty count
  // and types none.
  openForm(gameProduct("免费", "1,2"));
  fill("player", "player", "");
  driver.tap("立即充值");
  EXPECT_TRUE(showsMessage(GameDetailViewController::kBadPrice)) << driver.screen();
  EXPECT_FALSE(onCheckout());
}

}  // namespace
