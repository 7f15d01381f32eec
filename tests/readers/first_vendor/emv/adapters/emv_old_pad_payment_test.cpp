// Payments at the checkout with the simulated PIN pad of old firmware (the
// one-byte protocol) on the Bluetooth LE radio, reader type 21, in virtual
// time, against the stand-in payment server: the scan screen finds the pad
// and connects it, Init shows its old firmware and its own core takes
// over; the key comes from the pad's device information; the order's
// amount is set on the pad and confirmed there; a swiped card and a chip
// card are paid with the PIN taken on the pad, and the chip card takes the
// online result; a pad gone out of range ends the read.
#include <gtest/gtest.h>

#include <algorithm>

#include "checkout/swipe_view_controller.h"
#include "platform/ble/simulated_radio.h"
#include "readers/facade/pos_audio_manager.h"
#include "readers/facade/pos_bt_manager.h"
#include "readers/first_vendor/emv/adapters/bt_kwpos.h"
#include "readers/first_vendor/emv/emv_device_controller.h"
#include "tests/checkout/order_entry_test_support.h"
#include "tests/sim/first_vendor/emv_reader/old_pad_peripheral.h"
#include "tests/support/advance_until.h"
#include "tests/support/kept_card_payment.h"

namespace {

using OldFirmware = sim::OldPadFirmware;

class EmvOldPadPaymentTest : public order_entry_test::OrderEntryTest {
 protected:
  void SetUp() override {
    OrderEntryTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    registerBTKWPOS();
    // The pad asks the cardholder for a card: the checkout shows the wait.
    pad->firmware().setAsksForCard(true);
    // No reader is detected yet: the checkout asks for one.
    POSAudioManager::sharedPOSAudioManager()->setDetected(false);
  }
  void TearDown() override {
    ble::SimulatedRadio::shared()->removePeripheral(pad);
    env.advance(1);
    env.runUntilIdle();
    OrderEntryTest::TearDown();
  }

  bool settleUntil(const std::function<bool()>& done, double seconds) {
    return advanceUntil(env, done, seconds);
  }

  std::size_t heardCount(std::uint8_t cmd) const {
    const auto heard = pad->firmware().heardCommands();
    return static_cast<std::size_t>(std::count(heard.begin(), heard.end(), cmd));
  }

  // "下一步" without a reader: the chooser, the pad, its scan, the hand-over
  // to the old pad's core and the key read from the device information.
  void chooseTheOldPad() {
    pad->appear();
    driver.tapBarItem("下一步");
    driver.select("DireRuz 蓝牙密码键盘");
    ASSERT_TRUE(settleUntil([&] { return driver.screen().find(kPadName) != std::string::npos; }, 3))
        << driver.screen();
    driver.select(kPadName);
    ASSERT_TRUE(settleUntil([&] { return BTKWPOS::sharedAudioPosInstance()->isConnected(); }, 10)) << driver.screen();
    ASSERT_EQ(QKPOSManager::getUserPOSType(), BTKWPOS::kPosType) << driver.screen();
    EXPECT_EQ(EmvDeviceController::sharedController()->getApiCoreFormat(), EmvDeviceController::kApiCoreDireRuz0);
    // Connected once: one key read follows, however long the pad stays.
    env.advance(5);
    env.runUntilIdle();
    EXPECT_EQ(heardCount(0x08), 1u) << "device information asked once";
  }

  // "下一步" again: the amount set on the pad, confirmed there, then the
  // wait for the card.
  void confirmTheAmount() {
    driver.tapBarItem("下一步");
    ASSERT_TRUE(settleUntil([&] { return heardCount(0x7A) > 0; }, 5)) << driver.screen();
    ASSERT_FALSE(pad->firmware().heardData(0x04).empty()) << "the amount shown for confirmation";
    const std::string shown = platform::bytes::hexEncode(pad->firmware().heardData(0x04).front(), true);
    EXPECT_NE(shown.find("000000002050"), std::string::npos) << shown;
    ASSERT_TRUE(settleUntil([&] { return driver.screen().find("请刷卡") != std::string::npos; }, 5)) << driver.screen();
    ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen())) << driver.screen();
  }

  platform::Value paidOrder(const std::string& orderId) { return server.control({{"order", orderId}})["order"]; }

  static constexpr const char* kPadName = "DireRuz-P27";
  std::shared_ptr<sim::OldPadPeripheral> pad = std::make_shared<sim::OldPadPeripheral>();
};

TEST_F(EmvOldPadPaymentTest, ASwipedCardIsPaidWithThePinTakenOnThePad) {
  ASSERT_TRUE(openCheckout({.fen = 2050}));
  const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  chooseTheOldPad();
  confirmTheAmount();
  const OldFirmware::Card card;
  pad->firmware().swipe(card);
  ASSERT_TRUE(settleUntil([&] { return shownAlert() != nullptr; }, 10)) << driver.screen();
  EXPECT_EQ(shownAlert()->title(), "交易成功");
  // The final message of the card packet, tag CB (the card, its expiry
  // and the key serial number), read whole; the old pad sends no PIN the
  // server can check.
  EXPECT_EQ(kept_card_payment::kept(paidOrder(orderId), requestsOf("TivoxCardPay").back()),
            kept_card_payment::testCard("FB", card.pan, "reader", "none"));
  EXPECT_TRUE(pad->firmware().heardData(0x12).empty()) << "no online result after a stripe card";
  EXPECT_TRUE(settleUntil([&] { return heardCount(0x7E) == 1; }, 3)) << "the pad's card read ended";
  EXPECT_EQ(shownAlert()->title(), "交易成功") << "nobody cancelled";
}

TEST_F(EmvOldPadPaymentTest, AChipCardIsPaidAndThePadReceivesTheOnlineResult) {
  ASSERT_TRUE(openCheckout({.fen = 2050}));
  const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  chooseTheOldPad();
  confirmTheAmount();
  pad->firmware().insertCard();
  ASSERT_TRUE(settleUntil([&] { return shownAlert() != nullptr; }, 10)) << driver.screen();
  EXPECT_EQ(shownAlert()->title(), "交易成功");
  const platform::Value paid = paidOrder(orderId);
  EXPECT_EQ(kept_card_payment::kept(paid, requestsOf("TivoxCardPay").back()),
            kept_card_payment::testCard("FA", OldFirmware::kChipPan, "reader", "none"));
  ASSERT_TRUE(settleUntil([&] { return !pad->firmware().heardData(0x12).empty(); }, 5));
  EXPECT_EQ(platform::bytes::hexEncode(pad->firmware().heardData(0x12).front(), true), "8A023030");
}

// The pad goes out of range while the checkout waits for the card: the
// read ends at once with "设备已断开" and the checkout is back as it was.
TEST_F(EmvOldPadPaymentTest, ThePadTakenAwayEndsTheRead) {
  auto checkout = openCheckout({.fen = 2050});
  ASSERT_TRUE(checkout);
  chooseTheOldPad();
  confirmTheAmount();
  ble::SimulatedRadio::shared()->removePeripheral(pad);
  ASSERT_TRUE(settleUntil([&] { return shownAlert() != nullptr; }, 2)) << driver.screen();
  EXPECT_EQ(shownAlert()->message(), "设备已断开");
  EXPECT_EQ(checkout->navigationController()->topViewController(), checkout) << driver.screen();
  EXPECT_FALSE(checkout->navigationController()->presentedViewController()) << driver.screen();
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty());
}

TEST_F(EmvOldPadPaymentTest, AnAmountDeclinedOnThePadEndsTheReadWithoutACardCheck) {
  pad->firmware().setAmountConfirmed(false);
  ASSERT_TRUE(openCheckout({.fen = 2050}));
  chooseTheOldPad();
  driver.tapBarItem("下一步");
  ASSERT_TRUE(settleUntil([&] { return shownAlert() != nullptr; }, 5)) << driver.screen();
  EXPECT_EQ(shownAlert()->message(), "已取消");
  EXPECT_EQ(heardCount(0x7A), 0u);
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty());
}

TEST_F(EmvOldPadPaymentTest, APadAnsweringInitWithItsFirmwareAloneIsConnectedAndReadsItsKey) {
  pad->firmware().setInitAnswer(OldFirmware::InitAnswer::FirmwareOnly);
  ASSERT_TRUE(openCheckout({.fen = 2050}));
  chooseTheOldPad();
}

// The pad picked on the scan screen cannot be connected: its firmware
// answer never comes across whole, or it refuses the link. The connect
// ends in bounded time and the chooser says so, with nothing left waiting
// for the pad.
class EmvOldPadConnectFailureTest : public EmvOldPadPaymentTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EmvOldPadConnectFailureTest, APadThatCannotBeConnectedEndsTheConnectWithAMessage) {
  const bool damagedAnswer = GetParam();
  if (damagedAnswer) {
    pad->firmware().replyTo(0x50, {sim::OldPadPeripheral::firmwareAnswer(true)});
  }
  ASSERT_TRUE(openCheckout({.fen = 2050}));
  pad->appear();
  driver.tapBarItem("下一步");
  driver.select("DireRuz 蓝牙密码键盘");
  ASSERT_TRUE(settleUntil([&] { return driver.screen().find(kPadName) != std::string::npos; }, 3)) << driver.screen();
  if (!damagedAnswer) pad->refuseConnections(true);
  driver.select(kPadName);
  ASSERT_TRUE(settleUntil([&] { return POSBTManager::sharedPOSBLManager()->isConnectingPickedReader(); }, 1));
  ASSERT_TRUE(settleUntil([&] { return shownAlert() != nullptr; }, 60)) << driver.screen();
  EXPECT_EQ(shownAlert()->message(), "设备连接失败，请选择您所使用的设备类型后重试");
  EXPECT_FALSE(POSBTManager::sharedPOSBLManager()->isConnectingPickedReader()) << "nothing waits for the pad";
  EXPECT_FALSE(BTKWPOS::sharedAudioPosInstance()->isConnected());
  EXPECT_FALSE(pad->isConnected());
  EXPECT_EQ(heardCount(0x08), 0u) << "no key read from a pad never connected";
}

INSTANTIATE_TEST_SUITE_P(DamagedAnswerOrRefusedLink, EmvOldPadConnectFailureTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "DamagedFirmwareAnswer" : "RefusedLink");
                         });

}  // namespace
