// Payments at the checkout with the simulated PIN pad on the Bluetooth LE
// radio (reader type 21), in virtual time, against the stand-in payment
// server: the pad is chosen, found by the scan screen and connected; the
// order's amount shows on the pad with the yuan sign for the cardholder to
// confirm; a swiped card and a chip card are paid with the PIN taken on the
// pad's keypad, and the chip card takes the online result; the pad leaves a
// swiped card's screen once it has handed the card over, and a pad gone
// out of range ends the read.
#include <gtest/gtest.h>

#include <algorithm>

#include "checkout/swipe_view_controller.h"
#include "platform/ble/simulated_radio.h"
#include "platform/foundation/work_in_progress.h"
#include "readers/facade/pos_audio_manager.h"
#include "readers/first_vendor/emv/adapters/bt_kwpos.h"
#include "tests/checkout/order_entry_test_support.h"
#include "tests/sim/first_vendor/emv_reader/emv_ble_pad.h"
#include "tests/support/advance_until.h"
#include "tests/support/kept_card_payment.h"

namespace {

class EmvPadPaymentTest : public order_entry_test::OrderEntryTest {
 protected:
  void SetUp() override {
    OrderEntryTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    registerBTKWPOS();
    pad->switchOn();
    // No reader is detected yet: the checkout asks for one.
    POSAudioManager::sharedPOSAudioManager()->setDetected(false);
  }
  void TearDown() override {
    pad->switchOff();
    env.runUntilIdle();
    OrderEntryTest::TearDown();
  }

  bool waitFor(const std::function<bool()>& done, double seconds) {
    return advanceUntil(env, done, seconds);
  }

  // "下一步" without a reader: the chooser, the pad, its scan and the key.
  void chooseThePad() {
    driver.tapBarItem("下一步");
    driver.select("DireRuz 蓝牙密码键盘");
    ASSERT_TRUE(waitFor([&] { return driver.screen().find(sim::EmvBlePad::kName) != std::string::npos; }, 3))
        << driver.screen();
    driver.select(sim::EmvBlePad::kName);
    ASSERT_TRUE(waitFor([&] { return BTKWPOS::sharedAudioPosInstance()->isConnected(); }, 10)) << driver.screen();
    ASSERT_EQ(QKPOSManager::getUserPOSType(), BTKWPOS::kPosType) << driver.screen();
  }

  // "下一步" again: the amount on the pad, confirmed there, then the wait
  // for the card.
  void confirmTheAmount() {
    driver.tapBarItem("下一步");
    ASSERT_TRUE(waitFor([&] { return !pad->cards().lastAmount().empty(); }, 5)) << driver.screen();
    EXPECT_EQ(pad->cards().display(), (std::vector<std::string>{"金额: ¥20.50", "确认请按OK"}));
    pad->cards().padAmount(true);
    ASSERT_TRUE(waitFor([&] { return driver.screen().find("请刷卡") != std::string::npos; }, 5)) << driver.screen();
    ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen())) << driver.screen();
  }

  platform::Value paidOrder(const std::string& orderId) { return server.control({{"order", orderId}})["order"]; }

  // The pad goes out of range: the checkout stops waiting for it at once.
  void takeThePadAway(const std::shared_ptr<RequestOrderViewController>& checkout) {
    pad->switchOff();
    ASSERT_TRUE(waitFor([&] { return shownAlert() != nullptr; }, 2)) << driver.screen();
    EXPECT_EQ(shownAlert()->message(), "设备已断开");
    EXPECT_EQ(checkout->navigationController()->topViewController(), checkout) << driver.screen();
    EXPECT_FALSE(checkout->navigationController()->presentedViewController()) << driver.screen();
    EXPECT_TRUE(requestsOf("TivoxCardPay").empty());
  }

  std::shared_ptr<sim::EmvBlePad> pad = sim::EmvBlePad::create();
};

TEST_F(EmvPadPaymentTest, AConnectedPadReadsItsKeyTwoSecondsLater) {
  ASSERT_TRUE(openCheckout({.fen = 2050}));
  driver.tapBarItem("下一步");
  driver.select("DireRuz 蓝牙密码键盘");
  ASSERT_TRUE(waitFor([&] { return driver.screen().find(sim::EmvBlePad::kName) != std::string::npos; }, 3))
      << driver.screen();
  const std::string list = driver.screen();
  EXPECT_EQ(list.find(sim::EmvBlePad::kName), list.rfind(sim::EmvBlePad::kName)) << "listed once:\n" << list;
  driver.select(sim::EmvBlePad::kName);
  ASSERT_TRUE(waitFor([&] { return !BTKWPOS::sharedAudioPosInstance()->shownSearch(); }, 5)) << "连接成功";
  const auto deviceInfoRequests = [&] {
    const auto heard = pad->firmware().heardCommands();
    return std::count(heard.begin(), heard.end(), std::string("8000"));
  };
  const auto before = deviceInfoRequests();
  env.advance(1.9);
  env.runUntilIdle();
  EXPECT_EQ(deviceInfoRequests(), before) << "not yet";
  ASSERT_TRUE(waitFor([&] { return BTKWPOS::sharedAudioPosInstance()->isConnected(); }, 1)) << driver.screen();
  EXPECT_EQ(deviceInfoRequests(), before + 1);
}

TEST_F(EmvPadPaymentTest, ASwipedCardIsPaidWithThePinTakenOnThePad) {
  ASSERT_TRUE(openCheckout({.fen = 2050}));
  const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  chooseThePad();
  confirmTheAmount();
  EXPECT_EQ(pad->cards().lastCurrencySymbol(), "¥");
  pad->cards().swipe(sim::emvStripeCard());
  ASSERT_TRUE(waitFor([&] { return shownAlert() != nullptr; }, 10)) << driver.screen();
  EXPECT_EQ(shownAlert()->title(), "交易成功");
  const platform::Value paid = paidOrder(orderId);
  // The pad sends no PIN block with a swiped card: nothing to check.
  EXPECT_EQ(kept_card_payment::kept(paid, requestsOf("TivoxCardPay").back()),
            kept_card_payment::testCard("FB", sim::emvStripeCard().pan, "reader", "none"));
  EXPECT_FALSE(pad->cards().lastOnlineResult()) << "no online result after a stripe card";
  // The pad is done with the card: it leaves its "处理中..." screen.
  EXPECT_TRUE(waitFor([&] { return pad->cards().display() == std::vector<std::string>{"DireRuz", "欢迎使用"}; }, 3))
      << ::testing::PrintToString(pad->cards().display());
  EXPECT_EQ(ui::AlertView::visibleAlerts().size(), 1u) << "nobody cancelled";
}

// The pad goes out of range in the middle of a payment: the read ends at
// once with "设备已断开" and the checkout is back as it was.
TEST_F(EmvPadPaymentTest, ThePadTakenAwayWhileTheCheckoutWaitsForTheCardEndsTheRead) {
  auto checkout = openCheckout({.fen = 2050});
  ASSERT_TRUE(checkout);
  chooseThePad();
  confirmTheAmount();
  takeThePadAway(checkout);
}

// Switched off while it takes the PIN, the pad ends the read; switched on
// again it is idle: the payment the phone dropped is not on its display,
// and nobody is waited for.
TEST_F(EmvPadPaymentTest, ThePadSwitchedOffWhileItTakesThePinEndsTheReadAndComesBackIdle) {
  auto checkout = openCheckout({.fen = 2050});
  ASSERT_TRUE(checkout);
  chooseThePad();
  confirmTheAmount();
  EXPECT_EQ(platform::WorkInProgress::forPerson(), std::vector<std::string>{"the PIN pad waits for a card"});
  pad->cards().insert(sim::emvChipCard());
  ASSERT_TRUE(waitFor([&] { return pad->cards().display() == std::vector<std::string>{"金额: ¥20.50", "请输入密码"}; }, 5));
  EXPECT_EQ(platform::WorkInProgress::forPerson(), std::vector<std::string>{"the PIN pad waits for its PIN"});
  takeThePadAway(checkout);
  env.runUntilIdle();
  EXPECT_EQ(platform::WorkInProgress::forPerson(), std::vector<std::string>{});

  pad->switchOn();
  env.runUntilIdle();
  EXPECT_EQ(pad->cards().display(), (std::vector<std::string>{"DireRuz", "欢迎使用"}));
  EXPECT_FALSE(pad->cards().takesPin());
  EXPECT_FALSE(pad->cards().inTransaction());
  EXPECT_EQ(platform::WorkInProgress::forPerson(), std::vector<std::string>{});
}

TEST_F(EmvPadPaymentTest, AChipCardIsPaidWithThePinOnTheKeypadAndTakesTheOnlineResult) {
  ASSERT_TRUE(openCheckout({.fen = 2050}));
  const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  chooseThePad();
  confirmTheAmount();
  pad->cards().insert(sim::emvChipCard());
  ASSERT_TRUE(waitFor([&] { return pad->cards().display().size() == 2 && pad->cards().display()[1] == "请输入密码"; }, 5));
  pad->cards().padKeys("123456");
  ASSERT_TRUE(waitFor([&] { return shownAlert() != nullptr; }, 10)) << driver.screen();
  EXPECT_EQ(shownAlert()->title(), "交易成功");
  const platform::Value paid = paidOrder(orderId);
  EXPECT_EQ(kept_card_payment::kept(paid, requestsOf("TivoxCardPay").back()),
            kept_card_payment::testCard("FA", sim::emvChipCard().pan, "reader", "right"));
  ASSERT_TRUE(waitFor([&] { return pad->cards().lastTransactionResult() != -1; }, 5));
  EXPECT_EQ(pad->cards().lastOnlineResult(), "8A023030");
  EXPECT_EQ(pad->cards().lastTransactionResult(), 0);
  EXPECT_EQ(pad->cards().display(), (std::vector<std::string>{"交易成功"}));
}

// The bank refuses the chip card (the PIN keyed in is not the card's):
// the pad hears the refusal, leaves its screen with the failure and takes
// the next payment.
TEST_F(EmvPadPaymentTest, ARefusedChipPaymentEndsThePadsTransactionWithTheFailure) {
  ASSERT_TRUE(openCheckout({.fen = 2050}));
  chooseThePad();
  confirmTheAmount();
  pad->cards().insert(sim::emvChipCard());
  ASSERT_TRUE(waitFor([&] { return pad->cards().display() == std::vector<std::string>{"金额: ¥20.50", "请输入密码"}; }, 5));
  pad->cards().padKeys("654321");
  ASSERT_TRUE(waitFor([&] { return shownAlert() != nullptr; }, 10)) << driver.screen();
  EXPECT_EQ(shownAlert()->title(), "交易失败");
  EXPECT_EQ(shownAlert()->message(), "密码错误");
  ASSERT_TRUE(waitFor([&] { return pad->cards().lastTransactionResult() != -1; }, 5))
      << ::testing::PrintToString(pad->cards().display());
  EXPECT_NE(pad->cards().lastOnlineResult(), std::optional<std::string>("8A023030"));
  EXPECT_EQ(pad->cards().display(), (std::vector<std::string>{"交易失败"}));
  driver.alert("确定");
  pad->cards().remove();

  // The next order is paid on the same pad.
  ASSERT_TRUE(openCheckout({.fen = 2050}));
  driver.tapBarItem("下一步");
  ASSERT_TRUE(waitFor([&] { return pad->cards().display() == std::vector<std::string>{"金额: ¥20.50", "确认请按OK"}; }, 5))
      << ::testing::PrintToString(pad->cards().display());
  pad->cards().padAmount(true);
  ASSERT_TRUE(waitFor([&] { return pad->cards().waitsForCard(); }, 5)) << driver.screen();
  pad->cards().insert(sim::emvChipCard());
  ASSERT_TRUE(waitFor([&] { return pad->cards().display() == std::vector<std::string>{"金额: ¥20.50", "请输入密码"}; }, 5));
  pad->cards().padKeys("123456");
  ASSERT_TRUE(waitFor([&] { return shownAlert() != nullptr; }, 10)) << driver.screen();
  EXPECT_EQ(shownAlert()->title(), "交易成功");
}

TEST_F(EmvPadPaymentTest, CancellingWhileThePadShowsTheAmountCancelsTheAmountOnly) {
  ASSERT_TRUE(openCheckout({.fen = 2050}));
  chooseThePad();
  driver.tapBarItem("下一步");
  ASSERT_TRUE(waitFor([&] { return !pad->cards().lastAmount().empty(); }, 5)) << driver.screen();
  BTKWPOS::sharedAudioPosInstance()->stopSwipe();
  ASSERT_TRUE(waitFor([&] { return pad->firmware().heardCommands().back() == "8010"; }, 3));
  env.advance(1);
  const auto heard = pad->firmware().heardCommands();
  EXPECT_EQ(std::count(heard.begin(), heard.end(), std::string("8010")), 1) << "one cancel";
  EXPECT_EQ(platform::bytes::hexEncode(pad->firmware().heard().back().data, true).substr(10, 10), "DF59028206");
}

TEST_F(EmvPadPaymentTest, AnAmountDeclinedOnThePadEndsTheRead) {
  ASSERT_TRUE(openCheckout({.fen = 2050}));
  chooseThePad();
  driver.tapBarItem("下一步");
  ASSERT_TRUE(waitFor([&] { return !pad->cards().lastAmount().empty(); }, 5)) << driver.screen();
  pad->cards().padAmount(false);
  ASSERT_TRUE(waitFor([&] { return shownAlert() != nullptr; }, 5)) << driver.screen();
  EXPECT_EQ(shownAlert()->message(), "已取消");
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty());
}

}  // namespace
