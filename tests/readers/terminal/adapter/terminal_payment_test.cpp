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
// The test cards' PIN at the server, and one that is not theirs.
constexpr const char* kTerminalCardPin = "123456";
constexpr const char* kTerminalWrongPin = "654321";
// The terminal's words after a payment the server accepted.
constexpr const char* kTerminalPaidWords = "交易成功，请按确认键返回";

// How the server tells the terminal's records apart: the tag before the
// record in cardInfo, and the record's type.
struct TerminalRecordKind {
  const char* tag;
  int type;
};
constexpr TerminalRecordKind kTerminalStripeRecord{"FB00", 2};
constexpr TerminalRecordKind kTerminalChipRecord{"FA00", 1};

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

  // The checkout of the order with the terminal chosen and waiting for the
  // card; the order's id in orderId.
  void openCheckoutOnTheTerminal(const checkout_test::OrderSetup& setup = {.fen = 2050}) {
    checkout = openCheckout(setup);
    ASSERT_TRUE(checkout);
    orderId = ModelQKOrder::shareModelOrder()->orderId();
    chooseTheTerminal();
    startReading();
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
  // A card swiped and its number confirmed on the keypad: the terminal
  // asks for the PIN.
  void swipeAndConfirm() {
    terminal()->swipe(sim::zf200StripeCard());
    env.runUntilIdle();
    press(kTerminalConfirm);
  }
  // A chip card in the slot, whose pass takes the PIN on the keypad: the
  // terminal asks for it.
  void insertChipCard() {
    terminal()->setEmvOutcome({0, 0, {}, std::nullopt, {}, true});
    terminal()->insertChipCard(sim::zf200ChipCard(sim::zf200ChipData()));
    env.runUntilIdle();
  }
  void press(std::uint8_t key) {
    terminal()->pressKey(key);
    env.runUntilIdle();
  }
  void keyInPin(const std::string& pin = kTerminalCardPin) {
    terminal()->pressKeys(pin);
    press(kTerminalConfirm);
  }
  void sign() {
    auto surface = std::dynamic_pointer_cast<FreehandDrawingView>(driver.find("@drawingView"));
    ASSERT_TRUE(surface) << driver.screen();
    surface->drawStroke({{40, 60}, {120, 90}, {200, 70}});
    driver.tap("Done");
  }
  // The one card payment the server received, accepted, for orderId, which
  // is paid: its record decoded as the server would. The PIN stays on the
  // terminal: the request's card password is the placeholder.
  sim::TerminalRecord paidRecord(const TerminalRecordKind& kind) {
    EXPECT_EQ(orderStatus(orderId), "paid");
    const auto pays = requestsOf("TivoxCardPay");
    if (pays.size() != 1u) {
      ADD_FAILURE() << pays.size() << " card payments reached the server\n" << driver.screen();
      return {};
    }
    const Value& pay = pays[0];
    EXPECT_EQ(pay["secrets"]["cardPassword"]["pin"], "000000") << "the PIN stayed on the terminal";
    EXPECT_EQ(platform::stringOf(pay, "respCode"), "0000") << pay.dump();
    const std::string cardInfo = platform::stringOf(pay["fields"], "cardInfo");
    EXPECT_EQ(cardInfo.substr(0, 4), kind.tag);
    EXPECT_EQ(std::stoul(cardInfo.substr(4, 4), nullptr, 16) * 2, cardInfo.size() - 8);
    sim::TerminalRecordDecoder decoder(platform::stringOf(pay["fields"], "transLogNo"), orderId);
    auto record = decoder.decode(kind.type, cardInfo.substr(8));
    if (!record) {
      ADD_FAILURE() << "the record does not decode: " << decoder.error();
      return {};
    }
    return *record;
  }
  const std::shared_ptr<sim::SimZF200>& terminal() const { return peripheral->terminal(); }
  // What the terminal's display shows now.
  const std::string& lastShown() const { return terminal()->displayLog().back(); }
  bool terminalShowsPaid() const { return lastShown().find(kTerminalPaidWords) != std::string::npos; }

  std::shared_ptr<sim::SimZF200Peripheral> peripheral = sim::SimZF200Peripheral::create();
  std::shared_ptr<RequestOrderViewController> checkout;
  std::string orderId;
};

TEST_F(TerminalPaymentTest, AStripeCardPaysTheOrderWithThePinOnTheKeypad) {
  ASSERT_NO_FATAL_FAILURE(openCheckoutOnTheTerminal({.fen = 2050, .needHandsign = true}));
  swipeAndConfirm();
  keyInPin();
  sign();

  const sim::TerminalRecord record = paidRecord(kTerminalStripeRecord);
  EXPECT_EQ(record.pan, sim::zf200StripeCard().pan);
  EXPECT_EQ(record.pin, kTerminalCardPin);
  EXPECT_TRUE(record.macValid);
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "交易成功");
  EXPECT_TRUE(terminalShowsPaid()) << lastShown();
}

TEST_F(TerminalPaymentTest, AChipCardPaysWithItsChipRecord) {
  ASSERT_NO_FATAL_FAILURE(openCheckoutOnTheTerminal());
  insertChipCard();
  keyInPin();

  const sim::TerminalRecord record = paidRecord(kTerminalChipRecord);
  EXPECT_EQ(record.pan, sim::zf200ChipData().pan);
  EXPECT_EQ(record.pin, kTerminalCardPin);
  EXPECT_TRUE(terminalShowsPaid()) << lastShown();
}

TEST_F(TerminalPaymentTest, TheTerminalShowsEachStepOfAChipCardAndEndsTheReadWhenTheCardLeaves) {
  ASSERT_NO_FATAL_FAILURE(openCheckoutOnTheTerminal());
  insertChipCard();
  // The pass takes the PIN: the terminal asks for it.
  EXPECT_EQ(lastShown(), "dialog 消费|金额:20.50|输入密码 |");

  // The card leaves the slot during the pass: the read ends at once, with
  // the kernel's words, and nothing is paid.
  const double removedAt = env.now();
  terminal()->removeChipCard();
  env.runUntilIdle();
  EXPECT_EQ(env.now(), removedAt);
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->message(), "GAC指令错误，交易过程中,请勿拔卡，请重新交易-1803");
  EXPECT_EQ(lastShown(), "dialog 消费|-1803:GAC指令错误，交易过程中,请勿拔卡，请重新交易||");
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty());
  driver.alert("知道了");

  // The card again, left in: after the PIN the terminal works on it.
  startReading();
  insertChipCard();
  const std::size_t shown = terminal()->displayLog().size();
  EXPECT_EQ(lastShown(), "dialog 消费|金额:20.50|输入密码 |");
  keyInPin();
  ASSERT_GT(terminal()->displayLog().size(), shown);
  EXPECT_EQ(terminal()->displayLog()[shown], "dialog 消费||正在交易中,请稍后....|");
  EXPECT_EQ(orderStatus(orderId), "paid");
}

TEST_F(TerminalPaymentTest, ACardSwipedBetweenTwoAttemptsIsReadByNeither) {
  ASSERT_NO_FATAL_FAILURE(openCheckoutOnTheTerminal());
  // The first attempt fails: the cardholder cancels with ESC at the PIN.
  swipeAndConfirm();
  press(kTerminalEscape);
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->message(), "用户取消刷卡-100");
  EXPECT_EQ(lastShown(), "dialog 消费||-100:用户取消刷卡|");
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
  swipeAndConfirm();
  keyInPin();
  EXPECT_EQ(paidRecord(kTerminalStripeRecord).pan, sim::zf200StripeCard().pan);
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
      {"the PIN", [this] { swipeAndConfirm(); }, "dialog 消费|金额:20.50|输入密码 |"},
      {"a chip card's PIN", [this] { insertChipCard(); }, "dialog 消费|金额:20.50|输入密码 |"},
  };
  ASSERT_NO_FATAL_FAILURE(openCheckoutOnTheTerminal());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.read();
    env.runUntilIdle();
    EXPECT_EQ(lastShown(), c.shown);
    const double cancelledAt = env.now();
    driver.back();
    env.runUntilIdle();
    EXPECT_EQ(env.now(), cancelledAt);
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->message(), "已取消");
    EXPECT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(lastShown(), "dialog 消费||用户停止刷卡|");
    driver.alert("知道了");
    EXPECT_EQ(driver.topScreen(), checkout) << driver.screen();
    terminal()->removeChipCard();
    startReading();
  }
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty());

  swipeAndConfirm();
  keyInPin();
  EXPECT_EQ(paidRecord(kTerminalStripeRecord).pin, kTerminalCardPin);
}

// A chip card whose PIN is never keyed in: the terminal gives up at its
// time-out and the payment with it; nothing is paid without the PIN.
TEST_F(TerminalPaymentTest, APinNeverKeyedInEndsThePaymentAtTheTerminalsTimeOut) {
  ASSERT_NO_FATAL_FAILURE(openCheckoutOnTheTerminal());
  insertChipCard();
  EXPECT_EQ(lastShown(), "dialog 消费|金额:20.50|输入密码 |");
  env.advance(60);
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->message(), "加密密码错误-3002");
  EXPECT_EQ(lastShown(), "dialog 消费||-3002:加密密码错误|");
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty());
  driver.alert("知道了");

  // The terminal is ready: the card inserted again, its PIN keyed in this
  // time, pays.
  terminal()->removeChipCard();
  startReading();
  insertChipCard();
  keyInPin();
  EXPECT_EQ(paidRecord(kTerminalChipRecord).pin, kTerminalCardPin);
}

// The bank refuses the card (the PIN keyed in is not the card's): the
// terminal shows the failure, and the next try pays.
TEST_F(TerminalPaymentTest, ARefusedPaymentFailsOnTheTerminalAndTheNextTryPays) {
  ASSERT_NO_FATAL_FAILURE(openCheckoutOnTheTerminal());
  swipeAndConfirm();
  keyInPin(kTerminalWrongPin);
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "交易失败");
  EXPECT_EQ(lastShown(), "dialog 消费||交易失败|");
  driver.alert("确定");

  // The terminal stays chosen: the next checkout reads with it at once.
  auto again = openCheckout({.fen = 2050});
  ASSERT_TRUE(again);
  const std::string nextOrderId = ModelQKOrder::shareModelOrder()->orderId();
  startReading();
  swipeAndConfirm();
  keyInPin();
  EXPECT_EQ(orderStatus(nextOrderId), "paid");
  EXPECT_TRUE(terminalShowsPaid()) << lastShown();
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
  EXPECT_NE(lastShown().find("查询余额"), std::string::npos) << lastShown();
  swipeAndConfirm();
  keyInPin();
  EXPECT_EQ(screen->balanceLbl->text(), "￥20.50") << driver.screen();
  EXPECT_TRUE(terminalShowsPaid()) << lastShown();

  server.control({{"cardBalance", {{"refusal", "该卡暂不支持余额查询"}}}, {"mobile", checkout_test::kMember}});
  driver.tap("查询余额");
  swipeAndConfirm();
  keyInPin();
  EXPECT_NE(lastShown().find("交易失败"), std::string::npos) << lastShown();
}

}  // namespace
