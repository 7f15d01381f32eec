// Card payment at the checkout, end to end: the scripted reader, the swipe
// prompt, the signature pad and the stand-in payment server.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "checkout/freehand_drawing_view.h"
#include "checkout/request_order_view_controller.h"
#include "checkout/swipe_view_controller.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/image.h"
#include "platform/ui/progress_hud.h"
#include "server/models/model_trade_control.h"
#include "server/models/payments_in_doubt.h"
#include "tests/checkout/checkout_test_support.h"
#include "tests/tools/payserver/reader_card_records.h"

namespace {

using checkout_test::kCardData;
using checkout_test::OrderSetup;
using checkout_test::RefusingAddress;
using checkout_test::ShoppingCardListStandIn;
using checkout_test::WaitingPlugin;
using platform::Value;

class CardPaymentTest : public checkout_test::CheckoutTest {
 protected:
  void SetUp() override {
    CheckoutTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app->setCdvPlugin(plugin);
    waitForTheCard();
  }

  // The reader waits for the card; the test swipes it.
  void waitForTheCard() {
    reader->onGetCardData([this](FakeReaderAdapter& a) {
      readLogNumbers.push_back(ModelQKOrder::shareModelOrder()->transLogo());
      a.reportState(1, "请刷卡");
    });
  }

  // "下一步" up to the waiting swipe prompt.
  void startReading() {
    driver.tapBarItem("下一步");
    ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen())) << driver.screen();
  }

  // The card is swiped with the PIN.
  void swipe(const std::string& pin = "123456") {
    reader->reportCardData(kCardData, pin);
    env.runUntilIdle();
  }

  std::string lastField(const std::string& action, const std::string& field) {
    auto requests = requestsOf(action);
    return requests.empty() ? "<none>" : platform::stringOf(requests.back()["fields"], field);
  }

  // The pay indicator is on the screen.
  bool payIndicatorShown() {
    return driver.screen().find("正在支付，请稍候...") != std::string::npos;
  }

  // Switches the action off for the current order, as the server's trade
  // control does.
  void switchOff(const std::string& action) {
    auto order = ModelQKOrder::shareModelOrder();
    ModelTradeControl::setModelTradeControlData(
        {{ModelTradeControl::keyFor(action, order->productId(), order->merchantId()),
          {{"status", "1"}, {"reason", "系统维护中"}}}});
  }

  // Draws on the signature pad and confirms.
  void sign() {
    auto surface = std::dynamic_pointer_cast<FreehandDrawingView>(driver.find("@drawingView"));
    ASSERT_TRUE(surface) << driver.screen();
    surface->drawStroke({{40, 60}, {120, 90}, {200, 70}});
    driver.tap("Done");
  }

  std::shared_ptr<WaitingPlugin> plugin = std::make_shared<WaitingPlugin>();
  std::vector<std::string> readLogNumbers;
};

TEST_F(CardPaymentTest, AcceptedPaymentWithoutSignatureReportsEverywhere) {
  server.control({{"keepSecrets", true}});  // the log shows the PIN that arrived
  auto checkout = openCheckout({.fen = 2500});
  ASSERT_TRUE(checkout);
  std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  startReading();
  swipe();

  EXPECT_TRUE(requestsOf("UserSignatureUpload").empty()) << "no signature wanted, none sent";
  ASSERT_EQ(requestsOf("TivoxCardPay").size(), 1u);
  Value pay = requestsOf("TivoxCardPay")[0];
  ASSERT_EQ(readLogNumbers.size(), 1u);
  EXPECT_EQ(platform::stringOf(pay["fields"], "transLogNo"), readLogNumbers[0]);
  EXPECT_EQ(platform::stringOf(pay["fields"], "cardInfo"), kCardData);
  EXPECT_EQ(platform::stringOf(pay["fields"], "orderAmt"), "2500");
  EXPECT_EQ(pay["secrets"]["cardPassword"]["pin"], "123456") << pay.dump();
  EXPECT_EQ(pay["secrets"]["cardPassword"]["mode"], "bankpassword");
  EXPECT_EQ(orderStatus(orderId), "paid");

  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "交易成功");
  EXPECT_EQ(alert->message(), "交易成功");
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
  EXPECT_EQ(plugin->scripts, std::vector<std::string>{"successOrder();"});
  EXPECT_EQ(starter->outcomes, std::vector<bool>{true});
  EXPECT_NE(checkout->printInfo.find("交易流水号 " + readLogNumbers[0]), std::string::npos);
  EXPECT_FALSE(checkout->payIndicator()) << "the pay indicator is gone";

  driver.alert("确定");
  EXPECT_EQ(nav->topViewController(), starter);
  EXPECT_TRUE(ModelQKOrder::shareModelOrder()->hasClear());
  EXPECT_FALSE(ModelQKOrder::shareModelOrder()->viewController());
}

TEST_F(CardPaymentTest, SignatureIsUploadedAsUpperCaseHexOfThePngBeforeThePayment) {
  auto checkout = openCheckout({.needHandsign = true});
  ASSERT_TRUE(checkout);
  startReading();
  swipe();
  EXPECT_EQ(nav->topViewController(), checkout) << "the prompt is gone";
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty()) << "the pad waits for the signature";

  // Done on the empty pad asks for the signature.
  driver.tap("Done");
  auto ask = shownAlert();
  ASSERT_TRUE(ask) << driver.screen();
  EXPECT_EQ(ask->message(), "请签名");
  driver.alert("知道了");

  auto surface = std::dynamic_pointer_cast<FreehandDrawingView>(driver.find("@drawingView"));
  ASSERT_TRUE(surface);
  surface->drawStroke({{40, 60}, {120, 90}, {200, 70}});
  driver.tap("Done");
  EXPECT_FALSE(driver.exists("@drawingView")) << "the pad closed";

  auto uploads = requestsOf("UserSignatureUpload");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0]["respCode"], "0000") << uploads[0].dump();
  std::string ascii = platform::stringOf(uploads[0]["fields"], "signPicAscii");
  std::string picSign = platform::stringOf(uploads[0]["fields"], "picSign");
  EXPECT_TRUE(ascii.starts_with("89504E47")) << ascii.substr(0, 16);
  EXPECT_EQ(ascii.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  auto png = platform::bytes::hexDecode(ascii);
  ASSERT_TRUE(png);
  EXPECT_EQ(ascii.size(), 2 * png->size());
  EXPECT_EQ(picSign, platform::bytes::hexEncode(platform::bytes::md5(*png), true));
  EXPECT_EQ(picSign.find_first_not_of("0123456789ABCDEF"), std::string::npos) << picSign;
  auto image = ui::Image::withData(*png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixels(), surface->image()->pixels()) << "the PNG holds the drawing";

  // The payment uses the number taken when the card was read, not the
  // newer one the upload took.
  ASSERT_EQ(readLogNumbers.size(), 1u);
  EXPECT_EQ(lastField("TivoxCardPay", "transLogNo"), readLogNumbers[0]);
  EXPECT_NE(platform::stringOf(uploads[0]["fields"], "transLogNo"), readLogNumbers[0]);
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "交易成功");
}

TEST_F(CardPaymentTest, CancellingThePadEndsTheFlowWithoutRequests) {
  auto checkout = openCheckout({.needHandsign = true});
  ASSERT_TRUE(checkout);
  startReading();
  swipe();
  auto surface = std::dynamic_pointer_cast<FreehandDrawingView>(driver.find("@drawingView"));
  ASSERT_TRUE(surface);
  surface->drawStroke({{40, 60}, {120, 90}});
  driver.tap("Cancel");
  EXPECT_FALSE(driver.exists("@drawingView"));
  EXPECT_TRUE(requestsOf("UserSignatureUpload").empty());
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty());
  EXPECT_FALSE(shownAlert());
  EXPECT_EQ(nav->topViewController(), checkout);
}

// The reader that takes the online result hears the outcome of its card,
// a refusal as well as an acceptance, and ends its transaction with it;
// only an accepted payment is printed.
TEST_F(CardPaymentTest, TheReaderHearsTheOutcomeOfACardPaymentAndPrintsAnAcceptedOne) {
  struct Case {
    int type;        // 3 prints receipts, 6 takes the online result
    const char* pin;  // a PIN of five digits is refused
    std::vector<std::string> onlineResults;
    bool receipt;
  } cases[] = {
      {6, "123456", {"posPaySucceed(1)"}, false},
      {6, "000000", {"posPaySucceed(1)"}, false},  // the PIN went to the reader's keypad
      {3, "123456", {}, true},
      {6, "12345", {"posPaySucceed(0)"}, false},
      {3, "12345", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.pin);
    useReader(c.type);
    waitForTheCard();
    auto checkout = openCheckout();
    ASSERT_TRUE(checkout);
    startReading();
    swipe(c.pin);
    ASSERT_TRUE(shownAlert()) << driver.screen();
    std::vector<std::string> onlineResults;
    for (const auto& call : reader->calls())
      if (call.rfind("posPaySucceed", 0) == 0) onlineResults.push_back(call);
    EXPECT_EQ(onlineResults, c.onlineResults);
    auto jobs = reader->printJobs();
    if (c.receipt) {
      ASSERT_EQ(jobs.size(), 1u);
      EXPECT_EQ(jobs[0].lines, platform::text::split(checkout->printInfo, ","));
      EXPECT_GE(jobs[0].lines.size(), 6u);
    } else {
      EXPECT_TRUE(jobs.empty());
    }
    driver.alert("确定");
  }
}

// The user leaves the checkout while the bank's answer is on its way: the
// reader still hears the outcome of its card, a refusal as an acceptance.
TEST_F(CardPaymentTest, TheReaderHearsTheOutcomeOfAPaymentWhoseCheckoutWasLeft) {
  struct Case {
    const char* pin;
    const char* onlineResult;
  } cases[] = {{"123456", "posPaySucceed(1)"}, {"12345", "posPaySucceed(0)"}};
  useReader(6);
  waitForTheCard();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pin);
    auto checkout = openCheckout();
    ASSERT_TRUE(checkout);
    reader->clearCalls();
    server.control({{"fault", "hang"}, {"count", 1}});
    {
      checkout_test::HeldAnswerSteps held(env);
      startReading();
      reader->reportCardData(kCardData, c.pin);
      ASSERT_EQ(runUntilInFlight(1), 1);
      driver.back();
      ASSERT_EQ(nav->topViewController(), starter) << driver.screen();
      server.control({{"release", true}});
    }
    env.runUntilIdle();
    std::vector<std::string> onlineResults;
    for (const auto& call : reader->calls())
      if (call.rfind("posPaySucceed", 0) == 0) onlineResults.push_back(call);
    EXPECT_EQ(onlineResults, std::vector<std::string>{c.onlineResult});
    while (auto alert = shownAlert()) driver.alert(alert->buttonTitleAtIndex(0));
  }
}

TEST_F(CardPaymentTest, RefusedPaymentTellsOfTheFailure) {
  auto checkout = openCheckout();
  ASSERT_TRUE(checkout);
  startReading();
  swipe("12345");  // the bank refuses a PIN that is not six digits

  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "交易失败");
  EXPECT_EQ(alert->message(), "密码错误");
  EXPECT_EQ(plugin->scripts, std::vector<std::string>{"cancelOrder();"});
  EXPECT_EQ(starter->outcomes, std::vector<bool>{false});

  driver.alert("确定");
  EXPECT_EQ(nav->topViewController(), starter);
  EXPECT_TRUE(ModelQKOrder::shareModelOrder()->hasClear());
}

// A card the bank has locked after wrong PINs: its refusal, a code the
// application has no meaning for, is a plain refusal with the bank's text
// (no payment in doubt, no sign-in).
TEST_F(CardPaymentTest, ALockedCardsRefusalTellsOfTheFailureInTheBanksWords) {
  const std::string lockedCard = reader_card_records::kEmvChip;  // test card 6217001234567890, PIN 123456
  for (const char* logNo : {"000901", "000902", "000903"}) {
    const Value wrong = send({{"application", "BankCardBalance"}, {"mobileNo", checkout_test::kMember},
                              {"cardInfo", lockedCard},            {"cardPassword", "654321"},
                              {"transLogNo", logNo},                {"orderId", "0000000000000000"},
                              {"encodetype", "bankpassword"}});
    ASSERT_NE(platform::stringOf(wrong, "respCode"), "0000") << wrong.dump();
  }
  auto checkout = openCheckout();
  ASSERT_TRUE(checkout);
  std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  startReading();
  reader->reportCardData(lockedCard, "123456");
  env.runUntilIdle();

  ASSERT_EQ(paymentsOf("TivoxCardPay", orderId).size(), 1u);
  EXPECT_EQ(platform::stringOf(paymentsOf("TivoxCardPay", orderId)[0], "respCode"), "0038");
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "交易失败");
  EXPECT_EQ(alert->message(), "密码错误次数超限，该卡已暂停使用，请24小时后再试");
  EXPECT_EQ(plugin->scripts, std::vector<std::string>{"cancelOrder();"});
  EXPECT_EQ(starter->outcomes, std::vector<bool>{false});
  EXPECT_EQ(orderStatus(orderId), "created");
  EXPECT_FALSE(PaymentsInDoubt::shared()->ofOrder(orderId)) << "settled as refused";
  driver.alert("确定");
  env.advance(1);
  env.runUntilIdle();
  EXPECT_FALSE(shownAlert()) << "no sign-in, nothing more said: " << driver.screen();
  EXPECT_EQ(nav->topViewController(), starter);
}

TEST_F(CardPaymentTest, ClosingTheResultReturnsToTheStartingScreenOrTheRoot) {
  for (bool withStarter : {true, false}) {
    SCOPED_TRACE(withStarter ? "starting screen" : "none");
    auto middle = std::make_shared<ui::ViewController>();
    nav->pushViewController(middle, false);
    env.runUntilIdle();
    auto checkout = openCheckout();
    ASSERT_TRUE(checkout);
    ModelQKOrder::shareModelOrder()->setViewController(withStarter ? middle : nullptr);
    startReading();
    swipe();
    ASSERT_TRUE(shownAlert()) << driver.screen();
    driver.alert("确定");
    EXPECT_EQ(nav->topViewController(), withStarter ? middle : starter);
    EXPECT_TRUE(ModelQKOrder::shareModelOrder()->hasClear());
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(CardPaymentTest, ShoppingCardOrderOpensTheCardListInsteadOfTheResult) {
  auto checkout = openCheckout({.merchantId = "0012000001"});
  ASSERT_TRUE(checkout);
  std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  startReading();
  swipe();

  auto list = std::dynamic_pointer_cast<ShoppingCardListStandIn>(nav->topViewController());
  ASSERT_TRUE(list) << driver.screen();
  Value fields = requestsOf("TivoxCardPay").back()["fields"];
  EXPECT_EQ(list->product, (Value{{"bizTrackNo", "YS" + orderId},
                                  {"ysdate", platform::stringOf(fields, "transDate")},
                                  {"ystime", platform::stringOf(fields, "transTime")},
                                  {"sign", "pay"}}));
  EXPECT_FALSE(shownAlert());
  EXPECT_TRUE(plugin->scripts.empty());
  EXPECT_TRUE(starter->outcomes.empty());
  EXPECT_EQ(reader->count("posPaySucceed(1)"), 0);
  EXPECT_FALSE(ModelQKOrder::shareModelOrder()->hasClear());
}

TEST_F(CardPaymentTest, MalformedShoppingCardTextShowsThePaymentWithoutTheList) {
  for (const char* text : {"YS1#20240506", "", "#20240506#101010"}) {
    SCOPED_TRACE(std::string("printInfo \"") + text + "\"");
    plugin->scripts.clear();
    starter->outcomes.clear();
    auto checkout = openCheckout({.merchantId = "0012000001"});
    ASSERT_TRUE(checkout);
    startReading();
    server.control({{"fault", "raw"}, {"count", 1},
                    {"body", platform::format("<RLPay application=\"TivoxCardPay.Rsp\"><respCode>0000</respCode>"
                                              "<respDesc>交易成功</respDesc><printInfo>%@</printInfo></RLPay>",
                                              text)}});
    swipe();
    EXPECT_EQ(nav->topViewController(), checkout) << "no card list";
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->title(), "交易成功");
    EXPECT_EQ(alert->message(), "支付成功，但未能获取购物卡信息");
    EXPECT_EQ(starter->outcomes, std::vector<bool>{true});
    EXPECT_EQ(reader->count("posPaySucceed(1)"), 0);
    driver.alert("确定");
    EXPECT_EQ(nav->topViewController(), starter);
    EXPECT_TRUE(ModelQKOrder::shareModelOrder()->hasClear());
  }
}

TEST_F(CardPaymentTest, CancelOnThePromptClosesItAndTheNextTryTakesANewNumber) {
  auto checkout = openCheckout();
  ASSERT_TRUE(checkout);
  startReading();
  driver.tapBarItem("Cancel");
  EXPECT_EQ(nav->topViewController(), checkout) << driver.screen();
  auto alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "提示");
  EXPECT_EQ(alert->message(), "已取消");
  driver.alert("知道了");
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty());

  startReading();
  swipe();
  ASSERT_EQ(readLogNumbers.size(), 2u);
  EXPECT_LT(readLogNumbers[0], readLogNumbers[1]);
  EXPECT_EQ(lastField("TivoxCardPay", "transLogNo"), readLogNumbers[1]);
}

// A read the user cancelled, that failed, or whose reader went away never
// pays, whatever the reader still reports for it.
TEST_F(CardPaymentTest, AReadThatEndedNeverPaysWhateverTheReaderStillSends) {
  struct Case {
    const char* name;
    std::function<void()> end;
    const char* shown;  // the one message the user sees
    std::function<void()> late;
  };
  const Case cases[] = {
      {"cancel, then a late card", [&] { driver.tapBarItem("Cancel"); }, "已取消",
       [&] { reader->reportCardData(kCardData, "123456"); }},
      {"cancel, then a late failure", [&] { driver.tapBarItem("Cancel"); }, "已取消",
       [&] { reader->reportCardDataFailed("读卡失败，请重试"); }},
      {"time-out, then a late card", [&] { reader->reportState(2, "超时，请重试"); }, "超时，请重试",
       [&] { reader->reportCardData(kCardData, "000000"); }},
      // Last: the reader is gone afterwards.
      {"unplugged, then a late card", [&] { audio::AudioSession::sharedInstance()->unplug(); },
       "已取消", [&] { reader->reportCardData(kCardData, "123456"); }},
  };
  auto checkout = openCheckout();
  ASSERT_TRUE(checkout);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startReading();
    c.end();
    env.runUntilIdle();
    EXPECT_EQ(nav->topViewController(), checkout) << driver.screen();
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u) << driver.screen();
    EXPECT_EQ(shownAlert()->message(), c.shown);

    c.late();
    env.runUntilIdle();
    EXPECT_EQ(ui::AlertView::visibleAlerts().size(), 1u) << "nothing more is shown\n" << driver.screen();
    EXPECT_EQ(nav->topViewController(), checkout);
    EXPECT_FALSE(driver.exists("@drawingView"));
    EXPECT_FALSE(app->window()->rootViewController()->presentedViewController()) << "no PIN screen";
    EXPECT_TRUE(requestsOf("TivoxCardPay").empty());
    EXPECT_FALSE(payIndicatorShown());
    EXPECT_TRUE(starter->outcomes.empty());
    driver.alert("知道了");
  }
  EXPECT_FALSE(ModelQKOrder::shareModelOrder()->hasClear());
}

// The reader reports on a read at the moment the person taps "下一步" again
// (before the loop turns, so that the report reaches the checkout after
// the second read began): the report of the first read, its time-out or
// its card, is dropped by the checkout itself, and the second read goes
// on to pay with its own card and number.
TEST_F(CardPaymentTest, AReportOfAnEarlierReadDoesNotTouchTheNextOne) {
  // Another card the server reads and does not know (6225880987654321).
  const std::string kSecondCard = "FF62258809876543212812";
  struct Case {
    const char* name;
    std::function<void()> report;
  };
  const Case cases[] = {
      {"its time-out", [&] { reader->reportState(2, "超时，请重试"); }},
      {"its card", [&] { reader->reportCardData(kCardData, "123456"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    readLogNumbers.clear();
    // The reader takes the requests without a prompt yet: the checkout
    // stays on top and takes the second tap.
    reader->onGetCardData([this](FakeReaderAdapter&) {
      readLogNumbers.push_back(ModelQKOrder::shareModelOrder()->transLogo());
    });
    auto checkout = openCheckout();
    ASSERT_TRUE(checkout);
    std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
    driver.tapBarItem("下一步");
    ui::Driver unsettled([] {});
    c.report();
    unsettled.tapBarItem("下一步");
    env.runUntilIdle();
    ASSERT_EQ(readLogNumbers.size(), 2u);
    EXPECT_FALSE(shownAlert()) << driver.screen();
    EXPECT_EQ(nav->topViewController(), checkout);
    EXPECT_TRUE(paymentsOf("TivoxCardPay", orderId).empty());

    reader->reportCardData(kSecondCard, "123456");
    env.runUntilIdle();
    auto payments = paymentsOf("TivoxCardPay", orderId);
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_EQ(platform::stringOf(payments[0]["card"], "number"), "************4321") << "the second card";
    EXPECT_EQ(platform::stringOf(payments[0]["fields"], "transLogNo"), readLogNumbers[1]);
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->title(), "交易成功");
    driver.alert("确定");
  }
}

// The pay answer is lost (the server fails, the answer is held past the
// client's time-out while the server charges, the connection is refused,
// the answer is not the pay answer): the indicator goes, the failure is
// shown, and nobody hears of a result, for none is known. "下一步" sends the
// same payment again; the server answers it with its outcome, which the
// page, the starting screen and the reader then hear once. The server
// charges the card once.
TEST_F(CardPaymentTest, ALostPayAnswerIsReportedOnceTheRetryBringsItAndChargesOnce) {
  struct Case {
    const char* name;
    const char* shown;
    int reader;  // 6 takes the online result, 3 prints the receipt
  } cases[] = {
      {"http500", "网络错误，请稍后重试", 6},
      {"hang", "网络连接失败", 6},
      {"hang", "网络连接失败", 3},
      {"refused", "网络连接失败", 3},
      {"another action's answer", "网络错误，请稍后重试", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on reader " + std::to_string(c.reader));
    const std::string name = c.name;
    useReader(c.reader);
    waitForTheCard();
    plugin->scripts.clear();
    starter->outcomes.clear();
    readLogNumbers.clear();
    app->setCdvPlugin(plugin);
    auto checkout = openCheckout();
    ASSERT_TRUE(checkout);
    std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
    startReading();

    RefusingAddress refusing;
    if (name == "refused") {
      PyConn::setBaseUrl(refusing.url());
    } else if (name == "another action's answer") {
      server.control({{"fault", "raw"}, {"count", 1},
                      {"body", "<RLPay application=\"TivoxAcctEnquiry.Rsp\"><respCode>0000</respCode>"
                               "<respDesc>查询成功</respDesc></RLPay>"}});
    } else {
      server.control({{"fault", name}, {"count", 1}});
    }
    if (name == "hang") {
      checkout_test::HeldAnswerSteps held(env);
      swipe();
      ASSERT_EQ(runUntilInFlight(1), 1);
      EXPECT_TRUE(payIndicatorShown()) << driver.screen();
      // Tapping again while the payment is under way sends nothing.
      driver.tapBarItem("下一步");
      EXPECT_EQ(reader->count("getCardData"), 1);
      env.advance(60);  // the client gives up
      env.runUntilIdle();
    } else {
      swipe();
    }
    EXPECT_NE(driver.screen().find(c.shown), std::string::npos) << driver.screen();
    EXPECT_FALSE(checkout->payIndicator());
    EXPECT_FALSE(payIndicatorShown()) << driver.screen();
    EXPECT_FALSE(checkout->isPaying());
    EXPECT_TRUE(starter->outcomes.empty()) << "no result before it is known";
    EXPECT_TRUE(plugin->scripts.empty());
    EXPECT_FALSE(shownAlert()) << "no result yet";
    EXPECT_EQ(reader->count("posPaySucceed(1)"), 0);
    EXPECT_TRUE(reader->printJobs().empty());
    if (name == "hang") {
      // The server goes on with the payment after the client gave up.
      server.control({{"release", true}});
      ASSERT_EQ(platform::intOf(server.control({{"waitInFlight", 0}}), "inFlight"), 0);
      EXPECT_EQ(orderStatus(orderId), "paid");
    }
    if (name == "refused") PyConn::setBaseUrl(server.baseUrl());
    env.advance(3);  // the message goes

    driver.tapBarItem("下一步");
    EXPECT_EQ(reader->count("getCardData"), 1) << "the same payment again, no second read";
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->title(), "交易成功");
    EXPECT_FALSE(payIndicatorShown()) << driver.screen();
    EXPECT_EQ(starter->outcomes, std::vector<bool>{true});
    EXPECT_EQ(plugin->scripts, std::vector<std::string>{"successOrder();"});
    EXPECT_EQ(reader->count("posPaySucceed(1)"), c.reader == 6 ? 1 : 0);
    EXPECT_EQ(reader->printJobs().size(), c.reader == 3 ? 1u : 0u);
    EXPECT_NE(checkout->printInfo.find("交易流水号 " + readLogNumbers.at(0)), std::string::npos)
        << checkout->printInfo;
    EXPECT_EQ(charges("TivoxCardPay", orderId), 1);
    EXPECT_EQ(orderStatus(orderId), "paid");
    for (const auto& request : paymentsOf("TivoxCardPay", orderId)) {
      EXPECT_EQ(platform::stringOf(request["fields"], "transLogNo"), readLogNumbers.at(0));
    }
    driver.alert("确定");
    EXPECT_EQ(nav->topViewController(), starter);
    EXPECT_TRUE(ModelQKOrder::shareModelOrder()->hasClear());
  }
}

// Until the outcome of a payment whose answer was lost is known, the pay
// type stays: a balance payment of an order the card may have paid would
// be refused as paid, or pay it twice.
TEST_F(CardPaymentTest, AfterALostAnswerThePayTypeStaysUntilTheOutcomeIsKnown) {
  auto checkout = openCheckout({.payTypes = {{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}});
  ASSERT_TRUE(checkout);
  checkout->payTypeCode = "0000000";
  const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  startReading();
  server.control({{"fault", "http500"}, {"count", 1}});
  swipe();
  ASSERT_FALSE(shownAlert()) << "no result yet";
  env.advance(3);  // the message goes

  driver.select("支付方式");
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->message(), "上一笔支付结果未知，请点击“下一步”获取结果");
  EXPECT_FALSE(checkout->pickerShadowView) << "no pay type to choose";
  driver.alert("知道了");

  driver.tapBarItem("下一步");
  alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "交易成功");
  EXPECT_EQ(reader->count("getCardData"), 1) << "the same payment again";
  EXPECT_TRUE(requestsOf("TivoxAcctPay").empty());
  EXPECT_EQ(charges("TivoxCardPay", orderId), 1);
}

TEST_F(CardPaymentTest, PayRequestCarriesTheFieldsOfItsMerchant) {
  struct Case {
    const char* merchantId;
    const char* blesstype;  // nullptr: not sent
    const char* sendword;
    const char* cardPayType;  // set in the order; empty: none
    const char* c2corderid;
  } cases[] = {
      {"0002000007", "生日快乐", "祝福", "", ""},
      {"0014000004", "生日快乐", nullptr, "", ""},
      {"0010000002", "生日快乐", nullptr, "01", ""},
      {"0012000001", "生日快乐", nullptr, "", ""},
      {"0003000015", "13800138000,生日快乐", nullptr, "", "C2C0001"},
      {"0001000001", nullptr, nullptr, "02", "C2C0002"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.merchantId);
    auto checkout = openCheckout({.merchantId = c.merchantId});
    ASSERT_TRUE(checkout);
    auto order = ModelQKOrder::shareModelOrder();
    order->setBlesstype("生日快乐");
    order->setSendWord("祝福");
    order->setCardPayType(c.cardPayType);
    order->setC2corderid(c.c2corderid);
    startReading();
    swipe();
    auto requests = requestsOf("TivoxCardPay");
    ASSERT_FALSE(requests.empty());
    Value sent = requests.back()["fields"];
    auto expect = [&sent](const char* field, const char* value) {
      if (value && *value) {
        EXPECT_EQ(platform::stringOf(sent, field), value) << field;
      } else {
        EXPECT_FALSE(platform::has(sent, field)) << field << " in " << sent.dump();
      }
    };
    expect("blesstype", c.blesstype);
    expect("sendword", c.sendword);
    expect("cardPayType", c.cardPayType);
    expect("c2corderid", c.c2corderid);
    if (shownAlert()) driver.alert("确定");
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

// What the server says no to before the payment: a switched-off action
// (the trade control's alert) or a refused signature. Nothing is paid, and
// the order stays for another try.
TEST_F(CardPaymentTest, ASwitchedOffActionOrARefusedSignatureSendsNoPayment) {
  struct Case {
    const char* name;
    bool signature;
    std::function<void()> before;
    const char* title;
    const char* message;
    const char* button;
    int uploads;
  };
  const Case cases[] = {
      {"payment switched off", false, [&] { switchOff("TivoxCardPay"); }, "友情提示", "系统维护中",
       "确定", 0},
      {"upload switched off", true, [&] { switchOff("UserSignatureUpload"); }, "友情提示",
       "系统维护中", "确定", 0},
      {"upload refused", true,
       [&] {
         server.control({{"fault", "raw"}, {"count", 1},
                         {"body", "<RLPay application=\"UserSignatureUpload.Rsp\"><respCode>0061</respCode>"
                                  "<respDesc>签名图片校验失败</respDesc></RLPay>"}});
       },
       "提示", "签名图片校验失败", "确定", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto checkout = openCheckout({.needHandsign = c.signature});
    ASSERT_TRUE(checkout);
    c.before();
    startReading();
    swipe();
    if (c.signature) sign();
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->title(), c.title);
    EXPECT_EQ(alert->message(), c.message);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), c.button);
    EXPECT_EQ(static_cast<int>(requestsOf("UserSignatureUpload").size()), c.uploads);
    EXPECT_TRUE(requestsOf("TivoxCardPay").empty());
    EXPECT_FALSE(payIndicatorShown()) << driver.screen();
    EXPECT_TRUE(starter->outcomes.empty());
    EXPECT_EQ(nav->topViewController(), checkout);
    driver.alert(c.button);
    EXPECT_FALSE(ModelQKOrder::shareModelOrder()->hasClear());
    ModelTradeControl::setModelTradeControlData(Value::object());
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(CardPaymentTest, ReaderFailuresShowTheMessageAndSendNothing) {
  struct Case {
    const char* name;
    bool promptFirst;
    bool viaState;  // state 2, else a failed result
    const char* message;
  } cases[] = {
      {"failed read after the prompt", true, false, "读卡失败，请重试"},
      {"time-out after the prompt", true, true, "超时，请重试"},
      {"time-out without the prompt", false, true, "超时，请重试"},
  };
  auto checkout = openCheckout();
  ASSERT_TRUE(checkout);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reader->onGetCardData([&c](FakeReaderAdapter& a) {
      if (c.promptFirst) a.reportState(1, "请刷卡");
    });
    driver.tapBarItem("下一步");
    EXPECT_EQ(nav->topViewController() != checkout, c.promptFirst);
    if (c.viaState) {
      reader->reportState(2, c.message);
    } else {
      reader->reportCardDataFailed(c.message);
    }
    env.runUntilIdle();
    EXPECT_EQ(nav->topViewController(), checkout);
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), c.message);
    driver.alert("知道了");
  }
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty());
  EXPECT_FALSE(ModelQKOrder::shareModelOrder()->hasClear());
}

}  // namespace
