// Payments with the simulated ZF200 from the checkout to the payment
// server and back to the terminal's display: the terminal is chosen,
// scanned, connected and detected; it reads the card and takes the PIN on
// its keypad; the server receives its protected record.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "checkout/bank_balance_view_controller.h"
#include "checkout/freehand_drawing_view.h"
#include "checkout/swipe_view_controller.h"
#include "readers/facade/pos_audio_manager.h"
#include "readers/terminal/adapter/bt_zf.h"
#include "tests/checkout/order_entry_test_support.h"
#include "tests/sim/zf200/sim_zf200_peripheral.h"
#include "tests/sim/zf200/terminal_record_decoder.h"
#include "tests/sim/zf200/zf200_test_cards.h"

namespace {

using platform::Value;

constexpr std::uint8_t kTerminalConfirm = 13;
constexpr std::uint8_t kTerminalEscape = 27;

class TerminalPaymentTest : public order_entry_test::OrderEntryTest {
 protected:
  void SetUp() override {
    OrderEntryTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    registerTerminalAdapter();
    // The log keeps the records the terminal sent whole (the tests decode
    // them) and the PIN that arrived.
    server.control({{"keepSecrets", true}});
    peripheral->switchOn();
    // No reader is detected yet: the checkout asks for one.
    POSAudioManager::sharedPOSAudioManager()->setDetected(false);
  }
  void TearDown() override {
    peripheral->disconnect();
    env.runUntilIdle();
    OrderEntryTest::TearDown();
  }

  // "下一步" without a reader: the chooser, the terminal, its scan and
  // the detection.
  void chooseTheTerminal() {
    driver.tapBarItem("下一步");
    pickTheTerminal();
  }
  // On the chooser: the terminal, its scan and the detection.
  void pickTheTerminal() {
    driver.select("ZF200 蓝牙终端");
    env.advance(0.5);
    driver.select(sim::SimZF200Peripheral::kName);
    env.advance(1.0);
    env.advance(2.0);
    ASSERT_EQ(QKPOSManager::getUserPOSType(), 23) << driver.screen();
  }
  // "下一步" again: the terminal waits for the card.
  void startReading() {
    driver.tapBarItem("下一步");
    ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen())) << driver.screen();
    EXPECT_NE(driver.screen().find("请刷卡或插卡"), std::string::npos) << driver.screen();
  }
  void press(std::uint8_t key) {
    terminal()->pressKey(key);
    env.runUntilIdle();
  }
  void keyInPin(const std::string& pin) {
    terminal()->pressKeys(pin);
    press(kTerminalConfirm);
  }
  void sign() {
    auto surface = std::dynamic_pointer_cast<FreehandDrawingView>(driver.find("@drawingView"));
    ASSERT_TRUE(surface) << driver.screen();
    surface->drawStroke({{40, 60}, {120, 90}, {200, 70}});
    driver.tap("Done");
  }
  // The record the server received, decoded as the server would.
  sim::TerminalRecord receivedRecord(const Value& pay, const std::string& kind, int type,
                                     const std::string& orderId) {
    const std::string cardInfo = platform::stringOf(pay["fields"], "cardInfo");
    EXPECT_EQ(cardInfo.substr(0, 4), kind);
    EXPECT_EQ(std::stoul(cardInfo.substr(4, 4), nullptr, 16) * 2, cardInfo.size() - 8);
    sim::TerminalRecordDecoder decoder(platform::stringOf(pay["fields"], "transLogNo"), orderId);
    auto record = decoder.decode(type, cardInfo.substr(8));
    if (!record) {
      ADD_FAILURE() << "the record does not decode: " << decoder.error();
      return {};
    }
    return *record;
  }
  const std::shared_ptr<sim::SimZF200>& terminal() const { return peripheral->terminal(); }

  std::shared_ptr<sim::SimZF200Peripheral> peripheral = sim::SimZF200Peripheral::create();
};

TEST_F(TerminalPaymentTest, AStripeCardPaysTheOrderWithThePinOnTheKeypad) {
  auto checkout = openCheckout({.fen = 2050, .needHandsign = true});
  ASSERT_TRUE(checkout);
  const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  chooseTheTerminal();
  startReading();

  terminal()->swipe(sim::zf200StripeCard());
  env.runUntilIdle();
  press(kTerminalConfirm);  // the card number is confirmed
  keyInPin("123456");
  sign();

  const auto pays = requestsOf("TivoxCardPay");
  ASSERT_EQ(pays.size(), 1u) << driver.screen();
  EXPECT_EQ(pays[0]["secrets"]["cardPassword"]["pin"], "000000") << "the PIN stayed on the terminal";
  EXPECT_EQ(platform::stringOf(pays[0], "respCode"), "0000") << pays[0].dump();
  const sim::TerminalRecord record = receivedRecord(pays[0], "FB00", 2, orderId);
  EXPECT_EQ(record.pan, sim::zf200StripeCard().pan);
  EXPECT_EQ(record.pin, "123456");
  EXPECT_TRUE(record.macValid);
  EXPECT_EQ(orderStatus(orderId), "paid");
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "交易成功");
  EXPECT_NE(terminal()->displayLog().back().find("交易成功，请按确认键返回"), std::string::npos)
      << terminal()->displayLog().back();
}

TEST_F(TerminalPaymentTest, AChipCardPaysWithItsChipRecord) {
  auto checkout = openCheckout({.fen = 2050});
  ASSERT_TRUE(checkout);
  const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  chooseTheTerminal();
  startReading();
  terminal()->setEmvOutcome({0, 0, {}, std::nullopt, {}, true});
  terminal()->insertChipCard(sim::zf200ChipCard(sim::zf200ChipData()));
  env.runUntilIdle();
  keyInPin("123456");

  const auto pays = requestsOf("TivoxCardPay");
  ASSERT_EQ(pays.size(), 1u) << driver.screen();
  const sim::TerminalRecord record = receivedRecord(pays[0], "FA00", 1, orderId);
  EXPECT_EQ(record.pan, sim::zf200ChipData().pan);
  EXPECT_EQ(record.pin, "123456");
  EXPECT_EQ(orderStatus(orderId), "paid");
  EXPECT_NE(terminal()->displayLog().back().find("交易成功，请按确认键返回"), std::string::npos)
      << terminal()->displayLog().back();
}

TEST_F(TerminalPaymentTest, TheTerminalShowsEachStepOfAChipCardAndEndsTheReadWhenTheCardLeaves) {
  auto checkout = openCheckout({.fen = 2050});
  ASSERT_TRUE(checkout);
  const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  chooseTheTerminal();
  startReading();
  terminal()->setEmvOutcome({0, 0, {}, std::nullopt, {}, true});
  terminal()->insertChipCard(sim::zf200ChipCard(sim::zf200ChipData()));
  env.runUntilIdle();
  // The pass takes the PIN: the terminal asks for it.
  EXPECT_EQ(terminal()->displayLog().back(), "dialog 消费|金额:20.50|输入密码 |");

  // The card leaves the slot during the pass: the read ends at once, with
  // the kernel's words, and nothing is paid.
  const double removedAt = env.now();
  terminal()->removeChipCard();
  env.runUntilIdle();
  EXPECT_EQ(env.now(), removedAt);
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->message(), "GAC指令错误，交易过程中,请勿拔卡，请重新交易-1803");
  EXPECT_EQ(terminal()->displayLog().back(),
            "dialog 消费|-1803:GAC指令错误，交易过程中,请勿拔卡，请重新交易||");
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty());
  driver.alert("知道了");

  // The card again, left in: after the PIN the terminal works on it.
  startReading();
  terminal()->insertChipCard(sim::zf200ChipCard(sim::zf200ChipData()));
  env.runUntilIdle();
  const std::size_t shown = terminal()->displayLog().size();
  EXPECT_EQ(terminal()->displayLog().back(), "dialog 消费|金额:20.50|输入密码 |");
  keyInPin("123456");
  ASSERT_GT(terminal()->displayLog().size(), shown);
  EXPECT_EQ(terminal()->displayLog()[shown], "dialog 消费||正在交易中,请稍后....|");
  EXPECT_EQ(orderStatus(orderId), "paid");
}

TEST_F(TerminalPaymentTest, ACardSwipedBetweenTwoAttemptsIsReadByNeither) {
  auto checkout = openCheckout({.fen = 2050});
  ASSERT_TRUE(checkout);
  const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  chooseTheTerminal();
  startReading();
  // The first attempt fails: the cardholder cancels with ESC at the PIN.
  terminal()->swipe(sim::zf200StripeCard());
  env.runUntilIdle();
  press(kTerminalConfirm);
  press(kTerminalEscape);
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->message(), "用户取消刷卡-100");
  EXPECT_EQ(terminal()->displayLog().back(), "dialog 消费||-100:用户取消刷卡|");
  // Another card is swiped, and keys pressed, while no attempt reads.
  auto other = sim::zf200StripeCard();
  other.pan = "6217001234567890";
  other.track2 = "6217001234567890D28121011234567890123";
  terminal()->swipe(other);
  terminal()->pressKeys("1");
  press(kTerminalConfirm);
  driver.alert("知道了");

  // The next attempt waits for a card of its own.
  const std::size_t shown = terminal()->displayLog().size();
  startReading();
  env.advance(10);
  std::vector<std::string> expected = {"backlight 1", "dialog 消费|金额:20.50|请刷磁条卡或者插IC卡|"};
  EXPECT_EQ(std::vector<std::string>(terminal()->displayLog().begin() + static_cast<std::ptrdiff_t>(shown),
                                     terminal()->displayLog().end()),
            expected);
  terminal()->swipe(sim::zf200StripeCard());
  env.runUntilIdle();
  press(kTerminalConfirm);
  keyInPin("123456");
  const auto pays = requestsOf("TivoxCardPay");
  ASSERT_EQ(pays.size(), 1u) << driver.screen();
  EXPECT_EQ(receivedRecord(pays[0], "FB00", 2, orderId).pan, sim::zf200StripeCard().pan);
  EXPECT_EQ(orderStatus(orderId), "paid");
}

// The cardholder cancels on the phone while the terminal reads the card:
// the terminal stops at once, and the next "下一步" reads the next card.
TEST_F(TerminalPaymentTest, ACancelOnThePhoneEndsTheTerminalsReadAndTheNextAttemptPays) {
  struct Case {
    const char* name;
    std::function<void()> read;  // the card, up to what the terminal shows
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"the card number to confirm", [this] { terminal()->swipe(sim::zf200StripeCard()); },
       "dialog 消费|请确认卡号,卡号：\n" + sim::zf200StripeCard().pan + "||"},
      {"the PIN",
       [this] {
         terminal()->swipe(sim::zf200StripeCard());
         env.runUntilIdle();
         press(kTerminalConfirm);
       },
       "dialog 消费|金额:20.50|输入密码 |"},
      {"a chip card's PIN",
       [this] {
         terminal()->setEmvOutcome({0, 0, {}, std::nullopt, {}, true});
         terminal()->insertChipCard(sim::zf200ChipCard(sim::zf200ChipData()));
       },
       "dialog 消费|金额:20.50|输入密码 |"},
  };
  auto checkout = openCheckout({.fen = 2050});
  ASSERT_TRUE(checkout);
  const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  chooseTheTerminal();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startReading();
    c.read();
    env.runUntilIdle();
    EXPECT_EQ(terminal()->displayLog().back(), c.shown);
    const double cancelledAt = env.now();
    driver.back();
    env.runUntilIdle();
    EXPECT_EQ(env.now(), cancelledAt);
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->message(), "已取消");
    EXPECT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(terminal()->displayLog().back(), "dialog 消费||用户停止刷卡|");
    driver.alert("知道了");
    EXPECT_EQ(driver.topScreen(), checkout) << driver.screen();
    terminal()->removeChipCard();
  }
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty());

  startReading();
  terminal()->swipe(sim::zf200StripeCard());
  env.runUntilIdle();
  press(kTerminalConfirm);
  keyInPin("123456");
  const auto pays = requestsOf("TivoxCardPay");
  ASSERT_EQ(pays.size(), 1u) << driver.screen();
  EXPECT_EQ(receivedRecord(pays[0], "FB00", 2, orderId).pin, "123456");
  EXPECT_EQ(orderStatus(orderId), "paid");
}

// A chip card whose PIN is never keyed in: the terminal gives up at its
// time-out and the payment with it; nothing is paid without the PIN.
TEST_F(TerminalPaymentTest, APinNeverKeyedInEndsThePaymentAtTheTerminalsTimeOut) {
  auto checkout = openCheckout({.fen = 2050});
  ASSERT_TRUE(checkout);
  const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  chooseTheTerminal();
  startReading();
  terminal()->setEmvOutcome({0, 0, {}, std::nullopt, {}, true});
  terminal()->insertChipCard(sim::zf200ChipCard(sim::zf200ChipData()));
  env.runUntilIdle();
  EXPECT_EQ(terminal()->displayLog().back(), "dialog 消费|金额:20.50|输入密码 |");
  env.advance(60);
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->message(), "加密密码错误-3002");
  EXPECT_EQ(terminal()->displayLog().back(), "dialog 消费||-3002:加密密码错误|");
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty());
  driver.alert("知道了");

  // The terminal is ready: the card inserted again, its PIN keyed in this
  // time, pays.
  terminal()->removeChipCard();
  startReading();
  terminal()->insertChipCard(sim::zf200ChipCard(sim::zf200ChipData()));
  env.runUntilIdle();
  keyInPin("123456");
  const auto pays = requestsOf("TivoxCardPay");
  ASSERT_EQ(pays.size(), 1u) << driver.screen();
  EXPECT_EQ(receivedRecord(pays[0], "FA00", 1, orderId).pin, "123456");
  EXPECT_EQ(orderStatus(orderId), "paid");
}

// The bank refuses the card (the PIN keyed in is not the card's): the
// terminal shows the failure, and the next try pays.
TEST_F(TerminalPaymentTest, ARefusedPaymentFailsOnTheTerminalAndTheNextTryPays) {
  auto checkout = openCheckout({.fen = 2050});
  ASSERT_TRUE(checkout);
  chooseTheTerminal();
  startReading();
  terminal()->swipe(sim::zf200StripeCard());
  env.runUntilIdle();
  press(kTerminalConfirm);
  keyInPin("654321");
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "交易失败");
  EXPECT_EQ(terminal()->displayLog().back(), "dialog 消费||交易失败|");
  driver.alert("确定");

  auto again = openCheckout({.fen = 2050});
  ASSERT_TRUE(again);
  const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  startReading();
  terminal()->swipe(sim::zf200StripeCard());
  env.runUntilIdle();
  press(kTerminalConfirm);
  keyInPin("123456");
  EXPECT_EQ(orderStatus(orderId), "paid");
  EXPECT_NE(terminal()->displayLog().back().find("交易成功，请按确认键返回"), std::string::npos)
      << terminal()->displayLog().back();
}

TEST_F(TerminalPaymentTest, ABalanceEnquiryShowsTheServersBalanceAndARefusalFailsOnTheTerminal) {
  server.control({{"cardBalance", {{"balance", 2050}}}, {"mobile", checkout_test::kMember}});
  auto screen = open<BankBalanceViewController>("BankBalanceViewController");
  ASSERT_TRUE(screen);
  env.advance(BankBalanceViewController::kAutomaticReadDelay);
  // No reader yet: the chooser, then the terminal.
  pickTheTerminal();
  if (HasFatalFailure()) return;
  driver.tap("查询余额");
  ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen())) << driver.screen();
  // A balance enquiry on the terminal.
  EXPECT_NE(terminal()->displayLog().back().find("查询余额"), std::string::npos) << terminal()->displayLog().back();
  terminal()->swipe(sim::zf200StripeCard());
  env.runUntilIdle();
  press(kTerminalConfirm);
  keyInPin("123456");
  EXPECT_EQ(screen->balanceLbl->text(), "￥20.50") << driver.screen();
  EXPECT_NE(terminal()->displayLog().back().find("交易成功，请按确认键返回"), std::string::npos);

  server.control({{"cardBalance", {{"refusal", "该卡暂不支持余额查询"}}}, {"mobile", checkout_test::kMember}});
  driver.tap("查询余额");
  terminal()->swipe(sim::zf200StripeCard());
  env.runUntilIdle();
  press(kTerminalConfirm);
  keyInPin("123456");
  EXPECT_NE(terminal()->displayLog().back().find("交易失败"), std::string::npos) << terminal()->displayLog().back();
}

}  // namespace
