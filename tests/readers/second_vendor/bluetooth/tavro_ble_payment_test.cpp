// Payments with the simulated Tavro Bluetooth reader, as a person makes
// them: the reader chosen, found on the scan screen and connected; the
// order's card command on the reader; the card swiped or inserted, the PIN
// taken on the reader, the signature; the stand-in payment server receives
// the reader's record as built from it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "checkout/freehand_drawing_view.h"
#include "checkout/swipe_view_controller.h"
#include "readers/facade/pos_audio_manager.h"
#include "readers/second_vendor/bluetooth/bt_dfb.h"
#include "tests/checkout/order_entry_test_support.h"
#include "tests/readers/second_vendor/bluetooth/tavro_ble_test_support.h"
#include "tests/sim/second_vendor/tavro_ble_module.h"
#include "tests/support/device_time_zone.h"

namespace {

using platform::Value;
using sim::TavroBleModule;
using tavro_ble_test::hx;

constexpr const char* kTavroBleName = "Tavro 蓝牙刷卡器";

class TavroBlePaymentTest : public order_entry_test::OrderEntryTest {
  DeviceTimeZone zone_{"Asia/Shanghai"};  // the phone's zone, which its dates are in

 protected:
  void SetUp() override {
    OrderEntryTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    registerTavroBluetoothAdapter();
    module->switchOn();
    // No reader is detected yet: the checkout asks for one.
    POSAudioManager::sharedPOSAudioManager()->setDetected(false);
  }

  // "下一步" without a reader: the chooser, the reader, the scan screen,
  // the connection and the key serial number.
  void chooseTheReader() {
    driver.tapBarItem("下一步");
    driver.select(kTavroBleName);
    env.advance(0.5);
    ASSERT_NE(driver.screen().find(module->name().value_or("?")), std::string::npos)
        << "the scan screen lists the module\n"
        << driver.screen();
    driver.select(module->name().value_or("?"));
    env.advance(1.0);  // the open's pause
    env.advance(2.0);  // the key serial number is read 2.0 s after the connection
    ASSERT_EQ(QKPOSManager::getUserPOSType(), 24) << driver.screen();
  }
  // "下一步" again: the reader waits for the card.
  void startReading() {
    driver.tapBarItem("下一步");
    ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen())) << driver.screen();
    EXPECT_NE(driver.screen().find("请刷卡"), std::string::npos) << driver.screen();
  }
  void sign() {
    auto surface = std::dynamic_pointer_cast<FreehandDrawingView>(driver.find("@drawingView"));
    ASSERT_TRUE(surface) << driver.screen();
    surface->drawStroke({{40, 60}, {120, 90}, {200, 70}});
    driver.tap("Done");
    env.runUntilIdle();
  }

  std::shared_ptr<TavroBleModule> module = TavroBleModule::create();
};

TEST_F(TavroBlePaymentTest, AStripeCardPaysWithThePinTakenOnTheReader) {
  server.control({{"keepSecrets", true}});
  auto checkout = openCheckout({.fen = 2500, .needHandsign = true});
  ASSERT_TRUE(checkout);
  chooseTheReader();
  const auto commandsBefore = module->reader().commands().size();
  startReading();

  // What the reader was asked: EMV mode 1, the control word, the date and
  // time, key indexes 1, the log number's 3 bytes, the amount in fen, the
  // transaction data and the order number.
  auto order = ModelQKOrder::shareModelOrder();
  ASSERT_EQ(module->reader().commands().size(), commandsBefore + 1);
  EXPECT_EQ(module->reader().commands().back().timeout, 30u);
  const auto request = module->reader().lastCardRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->mode, 1);
  EXPECT_EQ(request->control, hx("42 3A 77 00"));
  ASSERT_EQ(request->dateTime.size(), 7u);
  EXPECT_EQ(tavro::Bytes(request->dateTime.begin(), request->dateTime.begin() + 4), hx("20 24 05 06"));
  EXPECT_EQ((std::vector<int>{request->pinKeyIndex, request->desKeyIndex, request->macKeyIndex}),
            (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(tavro::bytesToHex(request->random), order->transLogo());
  EXPECT_EQ(request->amount, "2500");
  EXPECT_EQ(request->transaction.at("9A"), hx("24 05 06"));
  EXPECT_EQ(request->transaction.at("9C"), hx("00"));
  EXPECT_EQ(request->transaction.at("5F2A"), hx("01 56"));
  EXPECT_EQ(std::string(request->order.begin(), request->order.end()), order->orderId());

  module->swipe("6222021234567890", "2512");
  env.runUntilIdle();
  EXPECT_FALSE(driver.exists("@psdTextField")) << "no PIN screen\n" << driver.screen();
  sign();

  const auto pays = requestsOf("TivoxCardPay");
  ASSERT_EQ(pays.size(), 1u) << driver.screen();
  const auto record = module->reader().lastCardRecord();
  ASSERT_TRUE(record);
  EXPECT_EQ(platform::stringOf(pays[0]["fields"], "cardInfo"), tavro_ble_test::expectedCardData(*record));
  EXPECT_TRUE(platform::stringOf(pays[0]["fields"], "cardInfo").starts_with("FB00"));
  EXPECT_EQ(pays[0]["secrets"]["cardPassword"]["pin"], "000000") << "the PIN stayed on the reader";
  EXPECT_EQ(platform::stringOf(pays[0], "respCode"), "0000") << pays[0].dump();
  EXPECT_EQ(orderStatus(order->orderId()), "paid");
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "交易成功");
}

TEST_F(TavroBlePaymentTest, AChipCardPaysWithItsChipRecord) {
  server.control({{"keepSecrets", true}});  // the log shows the record that arrived
  auto checkout = openCheckout({.fen = 2500});
  ASSERT_TRUE(checkout);
  chooseTheReader();
  startReading();
  module->insertChip();
  env.runUntilIdle();

  const auto pays = requestsOf("TivoxCardPay");
  ASSERT_EQ(pays.size(), 1u) << driver.screen();
  const auto record = module->reader().lastCardRecord();
  ASSERT_TRUE(record);
  const std::string cardInfo = platform::stringOf(pays[0]["fields"], "cardInfo");
  EXPECT_EQ(cardInfo, tavro_ble_test::expectedCardData(*record));
  EXPECT_TRUE(cardInfo.starts_with("FA00"));
  EXPECT_EQ(orderStatus(ModelQKOrder::shareModelOrder()->orderId()), "paid");
}

TEST_F(TavroBlePaymentTest, AReaderThatTakesTheCardCommandAndFallsSilentEndsTheReadAfterItsTimeOut) {
  auto checkout = openCheckout({.fen = 2500});
  ASSERT_TRUE(checkout);
  chooseTheReader();
  TavroBleModule::Faults faults;
  faults.silentAfterAcknowledge = true;
  module->setFaults(faults);
  startReading();
  // The command's 30 s and 5 s for the reader's own time-out answer, which
  // does not come.
  env.advance(34.5);
  EXPECT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen())) << driver.screen();
  EXPECT_FALSE(shownAlert());
  env.advance(1.0);
  EXPECT_EQ(nav->topViewController(), checkout) << driver.screen();
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->message(), "超时，请重试");
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty());
  EXPECT_TRUE(BTDFB::sharedAudioPosInstance()->isConnected()) << "the link stands";
}

TEST_F(TavroBlePaymentTest, ADisconnectWhileWaitingEndsTheReadAndTheNextReadScansAgain) {
  auto checkout = openCheckout({.fen = 2500});
  ASSERT_TRUE(checkout);
  chooseTheReader();
  startReading();
  module->dropLink(ble::Error::kPeripheralDisconnected);
  env.runUntilIdle();
  EXPECT_NE(driver.screen().find("设备已断开"), std::string::npos) << driver.screen();
  EXPECT_EQ(nav->topViewController(), checkout) << driver.screen();
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty());

  // The reader is no longer detected: the next "下一步" asks for it, and
  // as it is not connected the scan screen opens.
  auto alert = shownAlert();
  if (alert) driver.alert(alert->buttonTitleAtIndex(0));
  driver.tapBarItem("下一步");
  driver.select(kTavroBleName);
  env.advance(0.5);
  EXPECT_TRUE(BTDFB::sharedAudioPosInstance()->shownSearch()) << driver.screen();
  EXPECT_NE(driver.screen().find(module->name().value_or("?")), std::string::npos) << driver.screen();
}

}  // namespace
