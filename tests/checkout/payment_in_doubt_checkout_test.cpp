// A card payment the server charged while its answer was lost stays in
// doubt until an answer about it comes: a change of session, leaving the
// checkout or another order of the same service never reports it as failed
// nor pays its order again, and its outcome reaches its page, its starting
// screen and the user once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/user_defaults.h"
#include "app/web/shop_view_controller.h"
#include "app/web/web_screens.h"
#include "server/string_encryption.h"
#include "tests/app/web/page_stand_in.h"
#include "server/models/payment_journal.h"

#include "checkout/account_pay_view_controller.h"
#include "checkout/request_order_view_controller.h"
#include "checkout/swipe_view_controller.h"
#include "server/models/order_hand_off.h"
#include "server/models/payments_in_doubt.h"
#include "server/trans_log_number.h"
#include "tests/checkout/checkout_test_support.h"
#include "tests/checkout/payment_in_doubt_test_support.h"
#include "tests/support/shown_alerts.h"

namespace {

using checkout_test::kCardData;
using checkout_test::kMember;
using checkout_test::WaitingPlugin;
using payment_in_doubt_test::kCardOrBalance;
using payment_in_doubt_test::PaymentInDoubtCheckoutTest;
using platform::Value;

// A card payment whose answer is lost: the server charged it (a PIN of six
// digits), or refused it (a shorter one).
struct LostPaymentCase {
  const char* name;
  const char* pin;
  bool charged;
};
constexpr LostPaymentCase kChargedOrRefused[] = {
    {"charged", "123456", true},
    {"refused", "12345", false},
};

// The answer was lost; before the user asks again, (a) the member signs in
// on another phone, so the question is answered "登录已失效", or (b) the
// member signs out and another user signs in, under whose session the
// question is not asked at all. Neither says anything about the payment:
// no "交易失败", nothing to the page, the starting screen or the reader, and
// the user is told to sign in as the payer. Once the payer has signed in
// again, the outcome "交易成功" is told once; the card was charged once.
TEST_F(PaymentInDoubtCheckoutTest, ASignInAnswerLeavesThePaymentInDoubtUntilThePayerSignsInAgain) {
  struct Case {
    const char* name;
    bool anotherUser;
  } cases[] = {
      {"the member signs in on another phone", false},
      {"another user signs in", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plugin->scripts.clear();
    starter->outcomes.clear();
    app->setCdvPlugin(plugin);
    auto checkout = lostCardPayment();
    ASSERT_TRUE(checkout);
    reader->clearCalls();
    const auto asked = paymentsOf("TivoxCardPay", orderId).size();

    if (c.anotherUser) {
      ModelUserInfo::ClearUserInfoDic();
      server.control({{"user", {{"mobileNo", "13900139000"}, {"password", "abc123"}}}});
      signInAs("13900139000");
      EXPECT_EQ(takeAlerts(), std::vector<std::string>{
                                  "提示: 支付￥25.00（手机充值，订单号" + orderId +
                                  "）的结果尚未获知，请以付款账户138****8000登录，登录后将告知结果"});
    } else {
      server.control({{"signIn", kMember}});
    }
    driver.tapBarItem("下一步");
    env.advance(1);  // the sign-in the connection offers comes up
    EXPECT_EQ(paymentsOf("TivoxCardPay", orderId).size(), asked + (c.anotherUser ? 0 : 1))
        << "asked again only under the payer's session";
    EXPECT_EQ(takeAlerts(), std::vector<std::string>{
                                "提示: 支付￥25.00（手机充值，订单号" + orderId +
                                "）的结果尚未获知，请以付款账户138****8000重新登录，登录后将告知结果"});
    EXPECT_TRUE(starter->outcomes.empty()) << "nothing false reported";
    EXPECT_TRUE(plugin->scripts.empty());
    EXPECT_EQ(reader->count("posPaySucceed(1)"), 0);
    EXPECT_EQ(reader->count("posPaySucceed(0)"), 0) << "a sign-in answer is no refusal";
    EXPECT_TRUE(PaymentsInDoubt::shared()->ofOrder(orderId));

    signInAs(kMember);
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->title(), "交易成功");
    EXPECT_EQ(starter->outcomes, std::vector<bool>{true});
    EXPECT_EQ(plugin->scripts, std::vector<std::string>{"successOrder();"});
    EXPECT_EQ(reader->count("posPaySucceed(1)"), 1);
    EXPECT_EQ(charges("TivoxCardPay", orderId), 1);
    EXPECT_FALSE(PaymentsInDoubt::shared()->ofOrder(orderId));
    driver.alert("确定");
    EXPECT_EQ(nav->topViewController(), starter);
    // Nothing more is told.
    signInAs(kMember);
    EXPECT_FALSE(shownAlert()) << driver.screen();
    EXPECT_EQ(starter->outcomes, std::vector<bool>{true});
  }
}

// The card payment the server charged lost its answer; 下一步 sends it
// again and the answer carries no code ("系统繁忙，请稍后再试"). That says
// nothing of the payment: never "交易失败". It is asked by its numbering
// at once and its first answer tells it; where that answer says nothing
// either, the user reads what numbers it and the hotline, its order waits,
// and the next 下一步 asks again and tells it. One charge.
TEST_F(PaymentInDoubtCheckoutTest, AnAnswerWithoutACodeNeverTellsACardPaymentFailed) {
  const std::string noCode =
      "<RLPay application=\"TivoxCardPay.Rsp\"><respDesc>系统繁忙，请稍后再试</respDesc></RLPay>";
  for (const int answersWithoutACode : {1, 2}) {
    SCOPED_TRACE(std::to_string(answersWithoutACode) + " answers without a code");
    starter->outcomes.clear();
    plugin->scripts.clear();
    app->setCdvPlugin(plugin);
    auto checkout = lostCardPayment();
    ASSERT_TRUE(checkout);
    reader->clearCalls();
    ASSERT_TRUE(platform::boolOf(
        server.control({{"fault", "raw"},
                        {"bodies", std::vector<std::string>(static_cast<std::size_t>(answersWithoutACode), noCode)},
                        {"action", "TivoxCardPay"}}),
        "ok"));
    driver.tapBarItem("下一步");
    env.runUntilIdle();
    const auto asked = paymentsOf("TivoxCardPay", orderId);
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(platform::stringOf(asked.back()["fields"], "enquiry"), "1") << "then by its numbering";
    if (answersWithoutACode == 2) {
      EXPECT_EQ(takeAlerts(),
                std::vector<std::string>{"提示: 一笔支付（订单号" + orderId + "，交易流水号" +
                                         ModelQKOrder::shareModelOrder()->transLogo() +
                                         "）的结果无法查询获知：银行的答复未说明该笔支付的结果。请致电客服400-820-"
                                         "5566，凭以上信息查询该笔支付是否成功；在此之前您可以继续其他支付"});
      EXPECT_TRUE(starter->outcomes.empty()) << "nothing false reported";
      EXPECT_TRUE(plugin->scripts.empty());
      EXPECT_EQ(reader->count("posPaySucceed(0)"), 0);
      EXPECT_TRUE(PaymentsInDoubt::shared()->ofOrder(orderId)) << "its order waits";
      driver.tapBarItem("下一步");
      env.runUntilIdle();
    }
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->title(), "交易成功") << alert->message();
    EXPECT_EQ(starter->outcomes, std::vector<bool>{true});
    EXPECT_EQ(reader->count("posPaySucceed(1)"), 1);
    EXPECT_EQ(reader->count("posPaySucceed(0)"), 0);
    EXPECT_EQ(charges("TivoxCardPay", orderId), 1);
    driver.alert("确定");
    EXPECT_FALSE(PaymentsInDoubt::shared()->ofOrder(orderId));
    EXPECT_TRUE(journal().empty());
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

// The answer was lost and the user leaves the checkout: the outcome is
// asked for and follows. Meanwhile (a) the same top-up is started again
// and is to be paid from the balance, or (b) the page registers a new
// order of the same service over the checkout: that payment waits, and
// says so, until the first one is settled, whose success the first
// order's page, its starting screen and the user hear once. Then the
// second order is paid. One charge for each order.
TEST_F(PaymentInDoubtCheckoutTest, ANewOrderOfTheSameServiceWaitsForTheOneInDoubt) {
  struct Case {
    const char* name;
    bool leaves;
  } cases[] = {
      {"back, and the same top-up again", true},
      {"the page registers a new order over the checkout", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plugin->scripts.clear();
    starter->outcomes.clear();
    starter->reported.clear();
    app->setCdvPlugin(plugin);
    auto checkout1 = lostCardPayment();
    ASSERT_TRUE(checkout1);
    reader->clearCalls();
    const std::string order1 = orderId;
    const std::int64_t balance = serverBalance();

    std::shared_ptr<RequestOrderViewController> checkout2;
    if (!c.leaves) {
      // The page, under the checkout, registers its new order.
      handOffOrder({.orderType = 1,
                    .merchantId = "0001000001",
                    .merchantName = "手机充值",
                    .productId = "0000000000",
                    .mobileNo = kMember,
                    .orderAmount = 2500,
                    .orderDesc = kMember,
                    .payTypeDics = kCardOrBalance});
      ModelQKOrder::shareModelOrder()->setViewController(starter);
      checkout1->goOrderView();
      env.runUntilIdle();
      checkout2 = std::dynamic_pointer_cast<RequestOrderViewController>(driver.topScreen());
      ASSERT_NE(checkout2, checkout1) << driver.screen();
    }
    {
      checkout_test::HeldAnswerSteps held(env);
      // The next request, which asks for order 1's outcome, is held.
      server.control({{"fault", "hang"}, {"count", 1}});
      if (c.leaves) {
        driver.back();
        EXPECT_NE(driver.screen().find("支付￥25.00（手机充值，订单号" + order1 + "）的结果尚未获知，获知后将告知您"),
                  std::string::npos)
            << driver.screen();
        ASSERT_EQ(runUntilInFlight(1), 1) << "the outcome is asked for at once";
        env.advance(3);  // the notice goes
        checkout2 = openCheckout({.fen = 2500, .payTypes = kCardOrBalance});
      }
      ASSERT_TRUE(checkout2) << driver.screen();
      ASSERT_NE(ModelQKOrder::shareModelOrder()->orderId(), order1);
      checkout2->payTypeCode = RequestOrderViewController::kAccountPay;
      driver.tapBarItem("下一步");
      EXPECT_EQ(nav->topViewController(), checkout2) << "no balance payment screen yet";
      auto messages = takeAlerts();
      EXPECT_EQ(messages, std::vector<std::string>{"提示: 上一笔支付￥25.00（手机充值，订单号" + order1 +
                                                   "）的结果尚未获知，正在获取，获知结果后才能再次支付"});
      EXPECT_TRUE(starter->outcomes.empty());
      if (!c.leaves) {
        EXPECT_EQ(runUntilInFlight(1), 1) << "the outcome is asked for";
      }
      server.control({{"release", true}});
    }
    env.runUntilIdle();

    // Order 1's success: its page, its starting screen, the reader and the
    // user hear it once; the user stays where they are.
    EXPECT_EQ(takeAlerts(),
              std::vector<std::string>{"交易成功: 支付￥25.00（手机充值，订单号" + order1 + "）：交易成功"});
    EXPECT_EQ(starter->reported, std::vector<std::string>{order1 + " paid"}) << "order 1's, not the current one's";
    EXPECT_EQ(plugin->scripts, std::vector<std::string>{"successOrder();"});
    EXPECT_EQ(reader->count("posPaySucceed(1)"), 1) << "its card was the reader's latest";
    EXPECT_EQ(nav->topViewController(), checkout2);
    EXPECT_EQ(charges("TivoxCardPay", order1), 1);

    // Order 2 is paid now, once, from the balance.
    const std::string order2 = ModelQKOrder::shareModelOrder()->orderId();
    driver.tapBarItem("下一步");
    ASSERT_TRUE(std::dynamic_pointer_cast<AccountPayViewController>(nav->topViewController()))
        << driver.screen();
    confirm(checkout_test::kPassword, requestCode());
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->title(), "交易成功");
    EXPECT_EQ(charges("TivoxAcctPay", order2), 1);
    EXPECT_EQ(serverBalance(), balance - 2500);
    EXPECT_EQ(charges("TivoxCardPay", order1), 1);
    EXPECT_EQ(starter->reported, (std::vector<std::string>{order1 + " paid", order2 + " paid"}));
    driver.alert("确定");
    nav->popToRootViewController(false);
    env.runUntilIdle();
    env.advance(120);  // the code button's countdown ends
  }
}

// Order 1's card payment is in doubt (the server charged it, or refused
// it); the user leaves its checkout and starts order 2 of another service
// from the same screen. Order 1's outcome comes while order 2 is on screen
// and current: the screen hears it for order 1 and only for order 1,
// nothing is said of order 2, and nobody is taken anywhere. Then order 2
// is paid, once, and heard of for order 2.
TEST_F(PaymentInDoubtCheckoutTest, AnOutcomeReachesItsOwnOrderWhileAnotherIsOnScreen) {
  for (const auto& c : kChargedOrRefused) {
    SCOPED_TRACE(c.name);
    starter->reported.clear();
    plugin->scripts.clear();
    app->setCdvPlugin(plugin);
    auto checkout1 = lostCardPayment("0001000001", c.pin);
    ASSERT_TRUE(checkout1);
    const std::string order1 = orderId;
    auto checkout2 = leaveAndOrderAgain(
        [&] { return openCheckout({.fen = 3000, .merchantId = "0005000009", .payTypes = kCardOrBalance}); });
    ASSERT_TRUE(checkout2);
    const std::string order2 = ModelQKOrder::shareModelOrder()->orderId();
    ASSERT_NE(order2, order1);
    EXPECT_EQ(takeAlerts(), std::vector<std::string>{c.charged ? "交易成功: 支付￥25.00（手机充值，订单号" + order1 +
                                                                     "）：交易成功"
                                                               : "交易失败: 支付￥25.00（手机充值，订单号" + order1 +
                                                                     "）：交易失败，密码错误"});
    EXPECT_EQ(starter->reported, std::vector<std::string>{order1 + (c.charged ? " paid" : " not paid")});
    EXPECT_EQ(plugin->scripts, std::vector<std::string>{c.charged ? "successOrder();" : "cancelOrder();"});
    EXPECT_EQ(nav->topViewController(), checkout2) << "nobody is taken anywhere";
    EXPECT_EQ(ModelQKOrder::shareModelOrder()->orderId(), order2) << "order 2 stays current";

    payByCard(*checkout2);
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->title(), "交易成功");
    EXPECT_EQ(starter->reported,
              (std::vector<std::string>{order1 + (c.charged ? " paid" : " not paid"), order2 + " paid"}));
    EXPECT_EQ(charges("TivoxCardPay", order1), c.charged ? 1 : 0);
    EXPECT_EQ(charges("TivoxCardPay", order2), 1);
    driver.alert("确定");
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

// The mall's own page over the starting screen, which signs the orders it
// hands over and what it is told, with the checkout's card payments.
class MallPageInDoubtTest : public PaymentInDoubtCheckoutTest {
 protected:
  static constexpr const char* kMallKey = ShopViewController::kMallSigningKey;

  void SetUp() override {
    PaymentInDoubtCheckoutTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ModelUserInfo::setValueOfUserInfo(user, "userIdentify");
    registerWebScreens();
    mall = std::dynamic_pointer_cast<ShopViewController>(ui::createScreen("ShopViewController"));
    ASSERT_TRUE(mall);
    mall->rootUrl = "https://mall.example/home";
    nav->pushViewController(mall, false);
    env.runUntilIdle();
  }

  // The page hands over its signed order; the checkout that opens.
  std::shared_ptr<RequestOrderViewController> pageOrders(const std::string& amt,
                                                         const std::string& pageOrder) {
    const Value order = {{"userIdentify", user},
                         {"amt", amt},
                         {"orderId", pageOrder},
                         {"key", md5(amt + user + pageOrder + kMallKey)}};
    EXPECT_FALSE(mall->webViewRoot->simulateNavigation(
        page_stand_in::bridgeFrameURL(Value{{"function", "makeOrder:"}, {"argument", order}}.dump()),
        ui::NavigationType::Other, false));
    env.runUntilIdle();
    auto checkout = std::dynamic_pointer_cast<RequestOrderViewController>(driver.topScreen());
    EXPECT_TRUE(checkout) << driver.screen();
    return checkout;
  }

  std::size_t scriptsSoFar() const { return mall->webViewRoot->evaluatedScripts().size(); }

  // What the page was told since `from`: its answers' values.
  std::vector<Value> toldPage(std::size_t from) const {
    std::vector<std::string> scripts;
    const auto& evaluated = mall->webViewRoot->evaluatedScripts();
    for (std::size_t i = from; i < evaluated.size(); ++i) {
      if (evaluated[i].rfind("makeOrderBack(", 0) == 0) scripts.push_back(evaluated[i]);
    }
    std::vector<Value> values;
    if (scripts.empty()) return values;
    for (const auto& answer : page_stand_in::run(scripts).answers) values.push_back(answer["value"]);
    return values;
  }

  // The page's signed answer for the server's order of the amount.
  Value signedAnswer(const char* status, const std::string& order, const char* yuan) const {
    return Value{{"status", status}, {"orderId", order}, {"key", md5(yuan + user + order + kMallKey)}};
  }

  const std::string user = "U20240506mall";
  std::shared_ptr<ShopViewController> mall;
};

// The same with the mall's own page, which signs what it is told: order 1
// of the page in doubt (charged, or refused), left; order 2 made on the
// same page and on screen when order 1's outcome comes. The page's signed
// answer names order 1 with order 1's amount, and nothing names order 2
// until order 2 is paid, once.
TEST_F(MallPageInDoubtTest, TheMallPageIsToldOfTheOrderPaidAndOfNoOther) {
  for (const auto& c : kChargedOrRefused) {
    SCOPED_TRACE(c.name);
    const std::size_t from = scriptsSoFar();
    auto checkout1 = pageOrders("25", std::string("M1-") + c.name);
    ASSERT_TRUE(checkout1);
    const std::string order1 = ModelQKOrder::shareModelOrder()->orderId();
    orderId = order1;
    loseCardPayment(*checkout1, c.pin);
    auto checkout2 = leaveAndOrderAgain([&] { return pageOrders("30", std::string("M2-") + c.name); });
    ASSERT_TRUE(checkout2);
    const std::string order2 = ModelQKOrder::shareModelOrder()->orderId();
    ASSERT_NE(order2, order1);
    EXPECT_EQ(toldPage(from), std::vector<Value>{signedAnswer(c.charged ? "0000" : "-1", order1, "25.00")})
        << "order 1's signed answer, and nothing of order 2";
    takeAlerts();

    payByCard(*checkout2);
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->title(), "交易成功");
    driver.alert("确定");
    EXPECT_EQ(toldPage(from), (std::vector<Value>{signedAnswer(c.charged ? "0000" : "-1", order1, "25.00"),
                                                  signedAnswer("0000", order2, "30.00")}));
    EXPECT_EQ(charges("TivoxCardPay", order1), c.charged ? 1 : 0);
    EXPECT_EQ(charges("TivoxCardPay", order2), 1);
    nav->popToViewController(mall, false);
    env.runUntilIdle();
  }
}

// The mall page's order in doubt (charged, or refused) and left; the page
// orders the same number for the same amount again, and order 1's outcome
// comes while the new checkout is on screen. Charged: the page is told of
// order 1, the new checkout pays nothing however often "下一步" is tapped,
// saying that the order is paid, and the page hears nothing more. Refused:
// the new order is paid. Either way the same number for another amount is
// paid, and every order is charged at most once.
TEST_F(MallPageInDoubtTest, TheMallPagesOrderOrderedAgainIsPaidOnce) {
  for (const auto& c : kChargedOrRefused) {
    SCOPED_TRACE(c.name);
    const std::string number = std::string("M1-") + c.name;
    const std::size_t from = scriptsSoFar();
    auto checkout1 = pageOrders("25", number);
    ASSERT_TRUE(checkout1);
    const std::string order1 = ModelQKOrder::shareModelOrder()->orderId();
    orderId = order1;
    loseCardPayment(*checkout1, c.pin);
    auto checkout2 = leaveAndOrderAgain([&] { return pageOrders("25", number); });
    ASSERT_TRUE(checkout2);
    const std::string order2 = ModelQKOrder::shareModelOrder()->orderId();
    ASSERT_NE(order2, order1);
    const Value told1 = signedAnswer(c.charged ? "0000" : "-1", order1, "25.00");
    EXPECT_EQ(toldPage(from), std::vector<Value>{told1});
    const std::string paid1 = "支付￥25.00（商品支付，订单号" + order1 + "）：";
    EXPECT_EQ(takeAlerts(),
              std::vector<std::string>{c.charged ? "交易成功: " + paid1 + "交易成功"
                                                 : "交易失败: " + paid1 + "交易失败，密码错误"});

    std::vector<Value> told = {told1};
    if (c.charged) {
      checkout2->payTypeCode = RequestOrderViewController::kCardPay;
      for (int tap = 0; tap < 2; ++tap) {
        driver.tapBarItem("下一步");
        EXPECT_EQ(takeAlerts(), std::vector<std::string>{"提示: 订单" + number +
                                                         "（￥25.00）已支付成功，无需再次支付"});
      }
      EXPECT_EQ(nav->topViewController(), checkout2) << "no card is asked for";
      EXPECT_TRUE(paymentsOf("TivoxCardPay", order2).empty()) << "nothing is sent";
    } else {
      payByCard(*checkout2);
      EXPECT_EQ(takeAlerts(), std::vector<std::string>{"交易成功: 交易成功"});
      EXPECT_EQ(charges("TivoxCardPay", order2), 1);
      told.push_back(signedAnswer("0000", order2, "25.00"));
    }
    EXPECT_EQ(charges("TivoxCardPay", order1), c.charged ? 1 : 0);
    EXPECT_EQ(toldPage(from), told);

    nav->popToViewController(mall, false);
    env.runUntilIdle();
    auto checkout3 = pageOrders("30", number);
    ASSERT_TRUE(checkout3);
    const std::string order3 = ModelQKOrder::shareModelOrder()->orderId();
    payByCard(*checkout3);
    EXPECT_EQ(takeAlerts(), std::vector<std::string>{"交易成功: 交易成功"});
    EXPECT_EQ(charges("TivoxCardPay", order3), 1);
    told.push_back(signedAnswer("0000", order3, "30.00"));
    EXPECT_EQ(toldPage(from), told);
    nav->popToViewController(mall, false);
    env.runUntilIdle();
  }
}

namespace {

// The entry's content with its body changed and its digest made right
// again, as another version of the app would write it.
std::string rewrittenEntry(const std::string& content, const std::function<void(Value&)>& change,
                           int version = PaymentJournal::kVersion) {
  Value body = *platform::parseJson(content.substr(content.find('\n') + 1));
  change(body);
  const std::string text = body.dump();
  return std::string(PaymentJournal::kHeaderTag) + " " + std::to_string(version) + " " +
         platform::bytes::hexEncode(platform::bytes::sha256(text)) + "\n" + text;
}

}  // namespace

// A card payment the server charged while its answer was lost (or that
// never reached it), then the next launch, with the stored data as the
// last run left it or changed between the runs. Whatever happened to it:
// the user is told at the launch where the record cannot be read whole;
// the same service's next payment waits while the outcome is not known;
// the outcome is told, and never told false; nothing is left held in the
// journal; the order was charged once, and the next order pays once.
TEST_F(PaymentInDoubtCheckoutTest, AStoredPaymentIsNeverToldFalseForgottenOrHeldForGoodAtTheNextLaunch) {
  enum class Stored {
    AsWritten,
    UnknownMerchant,
    LaterVersion,
    ByteDamaged,
    CutShort,
    WithoutPayer,
    EarlierVersionWithoutRequest,
    EarlierVersionWithoutRequestsLogNumber,
    NeverReachedTheBank,
  };
  struct Case {
    const char* name;
    Stored stored;
    std::string merchantId;
    bool toldUnreadable;
    std::string told;  // the outcome, after "订单号<order>）："
  } cases[] = {
      {"as written", Stored::AsWritten, "0001000001", false, "交易成功"},
      {"an unknown merchant", Stored::UnknownMerchant, "0099000099", false, "交易成功"},
      {"a later version", Stored::LaterVersion, "0001000001", true, "交易成功"},
      {"one byte damaged", Stored::ByteDamaged, "0001000001", true, "交易成功"},
      {"cut short", Stored::CutShort, "0001000001", true, "交易成功"},
      {"without the payer", Stored::WithoutPayer, "0001000001", true, "交易成功"},
      {"an earlier version's, without the request", Stored::EarlierVersionWithoutRequest, "0001000001", false,
       "交易成功"},
      {"an earlier version's, without the request's log number", Stored::EarlierVersionWithoutRequestsLogNumber,
       "0001000001", false, "交易成功"},
      {"never reached the bank", Stored::NeverReachedTheBank, "0001000001", false,
       "交易失败，未扣款，您可以重新支付"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool charged = c.stored != Stored::NeverReachedTheBank;
    if (charged) {
      ASSERT_TRUE(lostCardPayment(c.merchantId));
    } else {
      // The connection is refused: the payment never leaves the phone as
      // far as the bank is concerned, but the app cannot know that.
      checkout_test::RefusingAddress refusing;
      auto checkout = openCheckout({.fen = 2500, .merchantId = c.merchantId, .payTypes = kCardOrBalance});
      ASSERT_TRUE(checkout);
      orderId = ModelQKOrder::shareModelOrder()->orderId();
      PyConn::setBaseUrl(refusing.url());
      payByCard(*checkout);
      PyConn::setBaseUrl(server.baseUrl());
      EXPECT_FALSE(shownAlert()) << driver.screen();
      env.advance(3);
    }
    const std::string order1 = orderId;
    auto files = journal();
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files.begin()->first;
    const std::string content = files.begin()->second;
    const std::string path = platform::pathJoin(PaymentJournal::defaultFolder(), name);
    auto entry = PaymentJournal::read(name, content);
    ASSERT_TRUE(entry.payment.unreadable.empty());
    // An earlier version kept it in the user defaults, with its request.
    Value earlier = {{"action", "TivoxCardPay"},
                     {"payer", kMember},
                     {"orderId", order1},
                     {"merchantId", c.merchantId},
                     {"merchantName", "手机充值"},
                     {"productId", "0000000000"},
                     {"amount", 2500},
                     {"payType", "0000000"},
                     {"transLogNo", entry.payment.transLogNo},
                     {"page", "缴费"},
                     {"request",
                      {{"application", "TivoxCardPay"},
                       {"mobileNo", kMember},
                       {"orderId", order1},
                       {"merchantId", c.merchantId},
                       {"orderAmt", "2500"},
                       {"transLogNo", entry.payment.transLogNo}}},
                     {"timeout", 0}};
    switch (c.stored) {
      case Stored::AsWritten:
      case Stored::NeverReachedTheBank:
        break;
      case Stored::UnknownMerchant:
        // No name the app could show for it.
        platform::writeFileAtomically(path, rewrittenEntry(content, [](Value& v) { v["merchantName"] = ""; }));
        break;
      case Stored::LaterVersion:
        platform::writeFileAtomically(path, rewrittenEntry(content, [](Value& v) { v["extra"] = {1, 2}; },
                                                          PaymentJournal::kVersion + 1));
        break;
      case Stored::ByteDamaged: {
        std::string damaged = content;
        damaged[damaged.find("2500")] = '7';
        platform::writeFileAtomically(path, damaged);
        break;
      }
      case Stored::CutShort:
        platform::writeFileAtomically(path, content.substr(0, content.size() / 2));
        break;
      case Stored::WithoutPayer:
        platform::writeFileAtomically(path, rewrittenEntry(content, [](Value& v) { v.erase("payer"); }));
        break;
      case Stored::EarlierVersionWithoutRequest:
      case Stored::EarlierVersionWithoutRequestsLogNumber:
        if (c.stored == Stored::EarlierVersionWithoutRequest) {
          earlier.erase("request");
        } else {
          earlier["request"].erase("transLogNo");
        }
        platform::removeItem(path);
        platform::UserDefaults::standard()->setObject(PaymentsInDoubt::kLegacyStoredKey, Value::array({earlier}));
        break;
    }

    std::shared_ptr<RequestOrderViewController> checkout2;
    std::vector<std::string> atLaunch;
    std::vector<std::string> waiting;
    {
      checkout_test::HeldAnswerSteps held(env);
      server.control({{"fault", "hang"}, {"count", 1}});
      relaunch();
      ASSERT_EQ(runUntilInFlight(1), 1) << "asked about at the launch";
      atLaunch = takeAlerts();
      // The same service's next order.
      checkout2 = openCheckout({.fen = 1800, .merchantId = c.merchantId, .payTypes = kCardOrBalance});
      ASSERT_TRUE(checkout2);
      checkout2->payTypeCode = RequestOrderViewController::kCardPay;
      driver.tapBarItem("下一步");
      waiting = takeAlerts();
      server.control({{"release", true}});
    }
    env.runUntilIdle();
    const auto told = takeAlerts();

    EXPECT_EQ(anyHas(atLaunch, "的记录无法完整读取") && anyHas(atLaunch, "订单号" + order1), c.toldUnreadable)
        << testing::PrintToString(atLaunch);
    EXPECT_TRUE(anyHas(waiting, "订单号" + order1 + "）的结果尚未获知，正在获取，获知结果后才能再次支付"))
        << "the same service waits\n"
        << testing::PrintToString(waiting);
    ASSERT_EQ(told.size(), 1u) << testing::PrintToString(told);
    EXPECT_NE(told[0].find("订单号" + order1 + "）：" + c.told), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("￥25.00"), std::string::npos) << "the amount, from the record or the bank: " << told[0];
    if (charged) {
      EXPECT_EQ(told[0].find("交易失败"), std::string::npos) << "never told false";
    }
    EXPECT_TRUE(journal().empty()) << "nothing held";
    EXPECT_FALSE(platform::UserDefaults::standard()->hasKey(PaymentsInDoubt::kLegacyStoredKey));
    EXPECT_EQ(charges("TivoxCardPay", order1), charged ? 1 : 0);

    // The next order pays, once.
    ASSERT_EQ(nav->topViewController(), checkout2) << driver.screen();
    const std::string order2 = ModelQKOrder::shareModelOrder()->orderId();
    payByCard(*checkout2);
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->title(), "交易成功") << alert->message();
    EXPECT_EQ(charges("TivoxCardPay", order2), 1);
    driver.alert("确定");
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

// The outcome of a payment reaches the user where they are: on the
// checkout in its result alert, elsewhere in an alert naming the amount;
// either is seen once it is closed. When the app ends before that alert
// is closed, the next launch tells the outcome, once.
TEST_F(PaymentInDoubtCheckoutTest, AnOutcomeNotSeenWhenTheAppEndsIsToldAtTheNextLaunch) {
  struct Case {
    const char* name;
    bool onTheCheckout;
    std::vector<std::string> toldAtTheLaunch;
  } cases[] = {
      {"shown on the checkout, its result alert not closed", true,
       {"交易成功: 支付￥25.00（手机充值，订单号{order}）：交易成功"}},
      {"told elsewhere, its alert not closed", false, {"交易成功: 支付￥25.00（手机充值，订单号{order}）：交易成功"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(lostCardPayment());
    const std::string order1 = orderId;
    if (c.onTheCheckout) {
      driver.tapBarItem("下一步");  // asks again: the server's first answer
    } else {
      driver.back();  // asks on leaving
    }
    env.runUntilIdle();
    const auto shown = ui::AlertView::visibleAlerts();
    ASSERT_EQ(shown.size(), 1u) << driver.screen();
    EXPECT_EQ(shown[0]->title(), "交易成功");

    // The app ends with the alert up.
    PaymentsInDoubt::dropShared();
    shown[0]->dismissWithClickedButtonIndex(0, false);
    env.runUntilIdle();
    relaunch();
    std::vector<std::string> told;
    for (std::string text : c.toldAtTheLaunch) told.push_back(text.replace(text.find("{order}"), 7, order1));
    EXPECT_EQ(takeAlerts(), told);
    EXPECT_TRUE(journal().empty());
    relaunch();
    EXPECT_TRUE(takeAlerts().empty()) << "seen, never told again";
    EXPECT_EQ(charges("TivoxCardPay", order1), 1);
    env.advance(3);
  }
}

// A card payment of ￥25.00 the bank charged while its answer was lost,
// whose entry in the journal asks for another amount and names another
// merchant (written whole, as an earlier version or a damage that leaves
// it readable would). At the next launch the bank refuses the repeat as
// unlike the payment it had, the app asks again by the payment's numbering
// alone, and the user reads the outcome with the amount the bank charged,
// within that launch. The same service's next payment then goes at once.
TEST_F(PaymentInDoubtCheckoutTest, AnEntryUnlikeItsPaymentIsToldWithTheBanksAmountWithinTheLaunch) {
  ASSERT_TRUE(lostCardPayment());
  const std::string order1 = orderId;
  const auto files = journal();
  ASSERT_EQ(files.size(), 1u);
  const auto& [name, content] = *files.begin();
  PaymentInDoubt kept = PaymentJournal::read(name, content).payment;
  ASSERT_TRUE(kept.unreadable.empty()) << kept.unreadable;
  kept.amount = 1650;
  kept.merchantName = "某服务";
  PaymentsInDoubt::dropShared();  // the app ends
  ASSERT_TRUE(platform::writeFileAtomically(platform::pathJoin(PaymentJournal::defaultFolder(), name),
                                            PaymentJournal::contentOf(kept, std::nullopt)));
  const std::size_t sentBefore = paymentsOf("TivoxCardPay", order1).size();

  relaunch();
  EXPECT_EQ(takeAlerts(), std::vector<std::string>{"交易成功: 支付￥25.00（某服务，订单号" + order1 + "）：交易成功"})
      << "the amount the bank charged";
  const auto sent = paymentsOf("TivoxCardPay", order1);
  ASSERT_EQ(sent.size(), sentBefore + 2) << "the repeat, then the enquiry by its numbering";
  EXPECT_EQ(platform::stringOf(sent[sentBefore], "respCode"), "0091") << sent[sentBefore].dump();
  EXPECT_EQ(platform::stringOf(sent[sentBefore]["fields"], "orderAmt"), "1650");
  const Value& byNumbering = sent.back()["fields"];
  EXPECT_EQ(platform::stringOf(byNumbering, "enquiry"), "1");
  EXPECT_EQ(platform::stringOf(byNumbering, "transLogNo"), kept.transLogNo);
  for (const char* compared : {"orderAmt", "merchantId"})
    EXPECT_FALSE(platform::has(byNumbering, compared)) << compared << ": asked by its numbering alone";
  EXPECT_TRUE(journal().empty());
  EXPECT_EQ(charges("TivoxCardPay", order1), 1);

  auto checkout2 = openCheckout({.fen = 1800, .payTypes = kCardOrBalance});
  ASSERT_TRUE(checkout2);
  const std::string order2 = ModelQKOrder::shareModelOrder()->orderId();
  payByCard(*checkout2);
  const auto told = takeAlerts();
  ASSERT_EQ(told.size(), 1u) << testing::PrintToString(told) << "\nno payment waits";
  EXPECT_TRUE(told[0].starts_with("交易成功: ")) << told[0];
  EXPECT_EQ(charges("TivoxCardPay", order2), 1);
  EXPECT_EQ(charges("TivoxCardPay", order1), 1);
  nav->popToRootViewController(false);
  env.runUntilIdle();
}

// A card payment the bank charged while its answer was lost; at the next
// launch the journal's folder cannot be read (a file is in its place). The
// user is told at the launch; a new order of the same service is not paid
// while the journal cannot be read, and the user reads why. Once the
// folder is back, "下一步" asks about the payment it holds first and the new
// order waits, and says so, until its outcome is told; then the new order
// is paid. Each order is charged once.
TEST_F(PaymentInDoubtCheckoutTest, WhenTheJournalComesBackANewOrderWaitsForThePaymentItHolds) {
  ASSERT_TRUE(lostCardPayment());
  const std::string order1 = orderId;
  PaymentsInDoubt::dropShared();  // the app ends
  const std::string folder = PaymentJournal::defaultFolder();
  const std::string aside = folder + ".aside";
  std::filesystem::rename(folder, aside);
  ASSERT_TRUE(platform::writeFileAtomically(folder, "not a folder"));

  relaunch();
  EXPECT_EQ(takeAlerts(), std::vector<std::string>{
                              "提示: 支付记录无法读取，其中可能有结果尚未获知的支付。在记录恢复可读之前不能支付；"
                              "恢复后将向银行查询并告知结果。请检查手机存储空间，如有疑问请联系客服"});
  auto checkout2 = openCheckout({.fen = 1800, .payTypes = kCardOrBalance});
  ASSERT_TRUE(checkout2);
  const std::string order2 = ModelQKOrder::shareModelOrder()->orderId();
  checkout2->payTypeCode = RequestOrderViewController::kCardPay;
  reader->clearCalls();
  driver.tapBarItem("下一步");
  EXPECT_EQ(takeAlerts(), std::vector<std::string>{
                              "提示: 支付记录无法读取，交易请求未发出，未扣款。请检查手机存储空间，或联系客服"});
  EXPECT_EQ(nav->topViewController(), checkout2) << "no card is asked for";
  EXPECT_EQ(reader->count("getCardData"), 0);

  ASSERT_TRUE(platform::removeItem(folder));
  std::filesystem::rename(aside, folder);
  {
    checkout_test::HeldAnswerSteps held(env);
    server.control({{"fault", "hang"}, {"count", 1}});
    driver.tapBarItem("下一步");
    ASSERT_EQ(runUntilInFlight(1), 1) << "the payment in doubt is asked about";
    EXPECT_EQ(takeAlerts(), std::vector<std::string>{"提示: 上一笔支付￥25.00（手机充值，订单号" + order1 +
                                                     "）的结果尚未获知，正在获取，获知结果后才能再次支付"});
    EXPECT_EQ(nav->topViewController(), checkout2) << "no card is asked for";
    EXPECT_EQ(reader->count("getCardData"), 0);
    server.control({{"release", true}});
  }
  env.runUntilIdle();
  EXPECT_EQ(takeAlerts(),
            std::vector<std::string>{"交易成功: 支付￥25.00（手机充值，订单号" + order1 + "）：交易成功"});
  EXPECT_TRUE(paymentsOf("TivoxCardPay", order2).empty()) << "the new order was not paid meanwhile";
  EXPECT_TRUE(journal().empty());

  payByCard(*checkout2);
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "交易成功");
  EXPECT_EQ(charges("TivoxCardPay", order1), 1);
  EXPECT_EQ(charges("TivoxCardPay", order2), 1);
  driver.alert("确定");
}

// The log number after 999999 is 000001: two card payments from 999998
// both pay, with six-digit numbers.
TEST_F(PaymentInDoubtCheckoutTest, LogNumbersStaySixDigitsAfter999999) {
  std::vector<std::string> numbers;
  for (int i = 0; i < 2; ++i) {
    auto checkout = openCheckout({.fen = 1000 + i});
    ASSERT_TRUE(checkout);
    const std::string order = ModelQKOrder::shareModelOrder()->orderId();
    // (Every request without a number of its own takes one too.)
    if (i == 0) setTransLogNumber(999998);
    driver.tapBarItem("下一步");
    reader->reportCardData(kCardData, "123456");
    env.runUntilIdle();
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->title(), "交易成功") << alert->message();
    auto payments = paymentsOf("TivoxCardPay", order);
    ASSERT_EQ(payments.size(), 1u);
    numbers.push_back(platform::stringOf(payments[0]["fields"], "transLogNo"));
    driver.alert("确定");
  }
  ASSERT_EQ(numbers.size(), 2u);
  EXPECT_EQ(numbers[0], "999999");
  EXPECT_EQ(numbers[1].size(), 6u);
  EXPECT_LT(numbers[1], "000010") << "counted from 000001 again";
}

}  // namespace
