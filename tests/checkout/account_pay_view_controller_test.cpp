// Account-balance payment: the password and code screen, the request the
// checkout sends and the balance at the stand-in payment server.
#include "checkout/account_pay_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/format.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/label.h"
#include "server/models/model_trade_control.h"
#include "tests/checkout/checkout_test_support.h"

namespace {

using checkout_test::kBalance;
using checkout_test::OrderSetup;
using checkout_test::ShoppingCardListStandIn;
using checkout_test::WaitingPlugin;
using platform::Value;

// Reaches the account screen through a real checkout. A card reader is attached although no card
// is read, so the tests can also show that it hears nothing of a balance payment.
class AccountPaymentTest : public checkout_test::CheckoutTest {
 protected:
  void SetUp() override {
    CheckoutTest::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function, so this one has
    // to stop by itself.
    if (IsSkipped() || HasFatalFailure()) return;
    app->setCdvPlugin(plugin);
    // The reader that would hear an accepted card payment.
    useReader(6);
  }

  // The checkout of the order and "下一步" to the account screen.
  std::shared_ptr<AccountPayViewController> openAccountScreen(OrderSetup setup) {
    // Replaces any pay types the caller put in the setup, so a test sets only amounts and
    // merchants here.
    setup.payTypes = checkout_test::kAccountPayOnly;
    // Kept in the fixture because the tests come back to it after the account screen has gone, to
    // see that it is on top again and no longer paying.
    checkout = openCheckout(setup);
    if (!checkout) return nullptr;
    driver.tapBarItem("下一步");
    auto screen = std::dynamic_pointer_cast<AccountPayViewController>(nav->topViewController());
    // An ASSERT cannot be used in a function that returns a value. The null goes back to the
    // caller, whose own ASSERT_TRUE ends the test.
    EXPECT_TRUE(screen) << driver.screen();
    return screen;
  }

  std::shared_ptr<RequestOrderViewController> checkout;
  std::shared_ptr<WaitingPlugin> plugin = std::make_shared<WaitingPlugin>();
};

TEST_F(AccountPaymentTest, ScreenShowsTheOrderAndTheBalance) {
  auto screen = openAccountScreen({.fen = 2500});
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "账户支付");
  EXPECT_EQ(screen->orderIdLabel->text(), ModelQKOrder::shareModelOrder()->orderId());
  // The order is set in fen, 100 to the yuan, so 2500 is shown as 25.00.
  EXPECT_EQ(screen->amountLabel->text(), "25.00元");
  EXPECT_EQ(screen->blanceAmountLabel->text(), "500.00元");
  EXPECT_TRUE(screen->psdInputTextField->isSecureTextEntry());
  EXPECT_TRUE(driver.exists("获取短信验证码")) << driver.screen();
  EXPECT_EQ(screen->nextBtn->layer().cornerRadius, 2);
}

// Each case leaves one of the two fields empty and fills the other, so the text found on the
// screen belongs to the empty one.
TEST_F(AccountPaymentTest, AnEmptyFieldShowsItsPlaceholderAndNothingIsSent) {
  struct Case {
    const char* password;
    const char* code;
    const char* shown;
  } cases[] = {
      {"", "123456", "请输入登录密码"},
      {"abc123", "", "请输入短信验证码"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    auto screen = openAccountScreen({});
    ASSERT_TRUE(screen);
    confirm(c.password, c.code);
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_NE(driver.screen().find(c.shown), std::string::npos) << driver.screen();
    EXPECT_TRUE(requestsOf("TivoxAcctPay").empty());
    // The next case opens its own checkout from the root. The three seconds give what this case
    // put on the screen time to go.
    nav->popToRootViewController(false);
    env.advance(3);
  }
}

TEST_F(AccountPaymentTest, PaysFromTheBalanceWithTheEncryptedPassword) {
  server.control({{"keepSecrets", true}});  // the log shows the code that arrived
  auto screen = openAccountScreen({.fen = 1234});
  ASSERT_TRUE(screen);
  std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  std::string code = requestCode();
  confirm(checkout_test::kPassword, code);

  auto requests = requestsOf("TivoxAcctPay");
  ASSERT_EQ(requests.size(), 1u);
  const Value& sent = requests[0]["fields"];
  std::string password = platform::stringOf(sent, "password");
  // The length shows that the password does not travel as typed, but not that the block holds the
  // right one. The server's verdict on the next line covers that.
  EXPECT_EQ(password.size(), 256u) << "only the encrypted block travels";
  EXPECT_EQ(requests[0]["secrets"]["password"]["ok"], true) << requests[0].dump();
  EXPECT_EQ(platform::stringOf(sent, "mobileMac"), code);
  EXPECT_EQ(platform::stringOf(sent, "acctType"), "00");
  EXPECT_EQ(platform::stringOf(sent, "orderAmt"), "1234");
  // This is the field in which a bank-card enquiry sends its PIN, so it has no place in a balance
  // payment.
  EXPECT_FALSE(platform::has(sent, "cardPassword"));
  EXPECT_FALSE(platform::has(sent, "blesstype"));
  // No number of its own: the connection's fresh one, not a card read's.
  EXPECT_TRUE(ModelQKOrder::shareModelOrder()->transLogo().empty());
  // The counter is read after the payment, when it still holds the number given to this request.
  // It is padded to six digits: 42 would be sent as 000042.
  EXPECT_EQ(platform::stringOf(sent, "transLogNo"),
            platform::format("%06ld", static_cast<long>(
                                          platform::UserDefaults::standard()->integerForKey("Trans_Logo"))));

  EXPECT_EQ(serverBalance(), kBalance - 1234);
  EXPECT_EQ(orderStatus(orderId), "paid");
  EXPECT_EQ(nav->topViewController(), checkout);
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "交易成功");
  EXPECT_EQ(plugin->scripts, std::vector<std::string>{"successOrder();"});
  // The whole list is compared, so a result reported twice would fail here just as a missing one
  // would.
  EXPECT_EQ(starter->outcomes, std::vector<bool>{true});
  EXPECT_EQ(reader->count("posPaySucceed(1)"), 0) << "the reader hears nothing of a balance payment";

  driver.alert("确定");
  // Closing the alert ends the whole flow: it leaves the checkout as well and clears the shared
  // order.
  EXPECT_EQ(nav->topViewController(), starter);
  EXPECT_TRUE(ModelQKOrder::shareModelOrder()->hasClear());
}

TEST_F(AccountPaymentTest, WrongPasswordIsAFailedPaymentAndTheBalanceStays) {
  auto screen = openAccountScreen({.fen = 1234});
  ASSERT_TRUE(screen);
  confirm("wrong1", requestCode());
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "交易失败");
  EXPECT_EQ(alert->message(), "登录密码错误");
  // A refusal by the server is a known result, so the starting screen hears of it, unlike the lost
  // answer tested further down.
  EXPECT_EQ(starter->outcomes, std::vector<bool>{false});
  EXPECT_EQ(serverBalance(), kBalance);
}

// Two merchants get no blesstype, one gets the text alone, and the last gets a mobile number and a
// comma in front of it.
TEST_F(AccountPaymentTest, BlessTypeGoesOnlyWithItsMerchants) {
  struct Case {
    const char* merchantId;
    const char* blesstype;  // nullptr: not sent
  } cases[] = {
      {"0002000007", nullptr},
      {"0010000002", nullptr},
      {"0014000004", "生日快乐"},
      {"0003000015", "13800138000,生日快乐"},
  };
  std::string code;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.merchantId);
    auto screen = openAccountScreen({.fen = 100, .merchantId = c.merchantId});
    ASSERT_TRUE(screen);
    // Set for each merchant, so a missing field comes from the choice by merchant and not from an
    // empty text. It is also set after the screen opened, so the request has to read the order
    // when the payment is confirmed.
    ModelQKOrder::shareModelOrder()->setBlesstype("生日快乐");
    ModelQKOrder::shareModelOrder()->setSendWord("祝福");
    // Only the first case asks for a code; the others type the same one again.
    if (code.empty()) code = requestCode();
    confirm(checkout_test::kPassword, code);
    // Requests of the earlier cases stay in the log, so the last one is this case's. The fields
    // are copied because the returned list is gone after this statement.
    Value sent = requestsOf("TivoxAcctPay").back()["fields"];
    if (c.blesstype) {
      EXPECT_EQ(platform::stringOf(sent, "blesstype"), c.blesstype);
    } else {
      EXPECT_FALSE(platform::has(sent, "blesstype")) << sent.dump();
    }
    EXPECT_FALSE(platform::has(sent, "sendword"));
    driver.alert("确定");
  }
}

// For this merchant a paid order leads on to the card list, in place of the success alert and the
// report to the starting screen.
TEST_F(AccountPaymentTest, ShoppingCardOrderOpensTheCardList) {
  auto screen = openAccountScreen({.fen = 100, .merchantId = "0012000001"});
  ASSERT_TRUE(screen);
  ModelQKOrder::shareModelOrder()->setBlesstype("卡");
  std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  confirm(checkout_test::kPassword, requestCode());
  Value sent = requestsOf("TivoxAcctPay").back()["fields"];
  EXPECT_EQ(platform::stringOf(sent, "blesstype"), "卡");
  auto list = std::dynamic_pointer_cast<ShoppingCardListStandIn>(nav->topViewController());
  ASSERT_TRUE(list) << driver.screen();
  EXPECT_EQ(platform::stringOf(list->product, "bizTrackNo"), "YS" + orderId);
  // Date and time are compared with the request and not with the clock: the list must get the very
  // values the payment was sent with.
  EXPECT_EQ(platform::stringOf(list->product, "ysdate"), platform::stringOf(sent, "transDate"));
  EXPECT_EQ(platform::stringOf(list->product, "ystime"), platform::stringOf(sent, "transTime"));
  EXPECT_EQ(platform::stringOf(list->product, "sign"), "pay");
  EXPECT_FALSE(shownAlert());
  EXPECT_TRUE(starter->outcomes.empty());
}

TEST_F(AccountPaymentTest, ASwitchedOffBalancePaymentSendsNothing) {
  auto screen = openAccountScreen({.fen = 100});
  ASSERT_TRUE(screen);
  auto order = ModelQKOrder::shareModelOrder();
  // Switched off only after the screen is open, so the check has to happen when the payment is
  // confirmed. The key is made from the request name and this order's own product and merchant.
  ModelTradeControl::setModelTradeControlData(
      {{ModelTradeControl::keyFor("TivoxAcctPay", order->productId(), order->merchantId()),
        {{"status", "1"}, {"reason", "余额支付暂停"}}}});
  confirm(checkout_test::kPassword, "123456");
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "友情提示");
  EXPECT_EQ(alert->message(), "余额支付暂停");
  EXPECT_TRUE(requestsOf("TivoxAcctPay").empty());
  // The stopped payment must not leave the checkout marked as busy.
  EXPECT_FALSE(checkout->isPaying());
  EXPECT_TRUE(starter->outcomes.empty());
  EXPECT_EQ(serverBalance(), kBalance);
}

// The answer of a balance payment is lost (the server fails, or holds the
// answer past the client's time-out while it charges): the loading view
// goes and nobody hears of a result, for none is known. "下一步" sends the
// same payment again; the server answers it with its outcome, which the
// page and the starting screen then hear once. The balance goes down once.
TEST_F(AccountPaymentTest, ALostBalanceAnswerIsReportedOnceTheRetryBringsItAndChargesOnce) {
  // With the first fault the request fails at once; with the second its answer is held until the
  // test releases it.
  for (const char* fault : {"http500", "hang"}) {
    SCOPED_TRACE(fault);
    const std::string name = fault;
    // Both passes share one fixture. Without this the success recorded in the first pass would
    // break the "no result" checks of the second.
    plugin->scripts.clear();
    starter->outcomes.clear();
    app->setCdvPlugin(plugin);
    // Read anew in each pass, since the first one has already taken 1234 fen from the account.
    const std::int64_t before = serverBalance();
    auto screen = openAccountScreen({.fen = 1234});
    ASSERT_TRUE(screen);
    std::string code = requestCode();
    env.advance(120);  // the code button's countdown ends (no timer ticks while the answer hangs)
    server.control({{"fault", fault}, {"count", 1}});
    if (name == "hang") {
      checkout_test::HeldAnswerSteps held(env);
      confirm(checkout_test::kPassword, code);
      // Waits until the server really holds the payment; otherwise the tap below could come before
      // anything is under way.
      ASSERT_EQ(runUntilInFlight(1), 1);
      driver.tapBarItem("下一步");
      EXPECT_EQ(nav->topViewController(), checkout) << "no second payment while one is under way";
      env.advance(60);  // the client gives up
      env.runUntilIdle();
    } else {
      confirm(checkout_test::kPassword, code);
    }
    EXPECT_FALSE(checkout->isPaying());
    EXPECT_FALSE(checkout->loaddingView) << driver.screen();
    EXPECT_TRUE(starter->outcomes.empty()) << "no result before it is known";
    EXPECT_TRUE(plugin->scripts.empty());
    EXPECT_FALSE(shownAlert());
    if (name == "hang") {
      server.control({{"release", true}});
      // Once nothing is in flight the held payment has been dealt with, so the balance read next
      // is settled. It shows the charge before the retry is sent.
      ASSERT_EQ(platform::intOf(server.control({{"waitInFlight", 0}}), "inFlight"), 0);
      EXPECT_EQ(serverBalance(), before - 1234) << "the server charged";
    }
    env.advance(3);

    driver.tapBarItem("下一步");
    // The retry needs no second visit to the account screen, so neither password nor code is typed
    // again.
    EXPECT_EQ(nav->topViewController(), checkout) << "sent again from the checkout";
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->title(), "交易成功");
    EXPECT_EQ(starter->outcomes, std::vector<bool>{true});
    EXPECT_EQ(plugin->scripts, std::vector<std::string>{"successOrder();"});
    EXPECT_EQ(reader->count("posPaySucceed(1)"), 0) << "no reader took part";
    // In the "hang" pass this is the balance already seen before the retry. A second charge would
    // make it before - 2468.
    EXPECT_EQ(serverBalance(), before - 1234);
    driver.alert("确定");
    EXPECT_EQ(nav->topViewController(), starter);
  }
}

TEST_F(AccountPaymentTest, GoingBackSendsNothing) {
  auto screen = openAccountScreen({});
  ASSERT_TRUE(screen);
  driver.back();
  EXPECT_EQ(nav->topViewController(), checkout);
  // Opening the screen alone must not send a payment; only confirming does.
  EXPECT_TRUE(requestsOf("TivoxAcctPay").empty());
}

}  // namespace
