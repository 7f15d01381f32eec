// The facade's adapter for the Tavro Bluetooth reader, with the simulated
// module in range and a manager that keeps the adapter's reports.
#include "readers/second_vendor/bluetooth/bt_dfb.h"

#include <gtest/gtest.h>

#include "platform/ble/simulated_radio.h"
#include "readers/second_vendor/bluetooth/tavro_bt_device.h"
#include "readers/second_vendor/bluetooth/tavro_communication_manager_base.h"
#include "server/models/model_qk_order.h"
#include "tests/checkout/reader_screens_test_support.h"
#include "tests/readers/second_vendor/bluetooth/tavro_ble_test_support.h"
#include "tests/sim/second_vendor/tavro_ble_module.h"
#include "tests/support/recording_reader_listener.h"

namespace {

using sim::TavroBleModule;
using Reports = std::vector<std::string>;

// Fixture that runs the real adapter against a simulated Bluetooth module. The adapter reports to
// manager, which keeps each report as a line of text, and take() hands them out and empties the
// list, so every check sees just what came since the last one. The module's reader keeps the
// commands it heard, for checks on the sending side.
class BTDFBTest : public ReaderScreensTest {
 protected:
  void SetUp() override {
    ReaderScreensTest::SetUp();
    // The adapter has to be registered before it can be looked up by its type. Going through the
    // lookup tests the same object that the rest of the program would get.
    registerTavroBluetoothAdapter();
    adapter = std::dynamic_pointer_cast<BTDFB>(readerAdapter(BTDFB::kPosType));
    ASSERT_TRUE(adapter);
    adapter->setListener(manager);
    module->switchOn();
    auto order = ModelQKOrder::shareModelOrder();
    order->setOrderId("2024050600000001");
    // The card request is built from this shared order: "123456" reaches the reader as the random
    // bytes 12 34 56, and the amount 2500 as the text "2500".
    order->setTransLogo("123456");
    order->setRealAmount(2500);
    env.runUntilIdle();
  }

  // Found by the adapter's search and connected; the key serial number
  // read 2.0 s later.
  void connect() {
    adapter->scanNewDevices();
    env.advance(0.5);
    const auto found = manager->devices();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->name(), "BT-0001");
    EXPECT_EQ(manager->take(), Reports{"devices 24 1"});
    adapter->connectBT_Peripheral(found[0]);
    // The connection is made after a pause of 1 s, so time must pass before running to idle can
    // finish it.
    env.advance(1.0);
    env.runUntilIdle();
    ASSERT_TRUE(adapter->isConnected());
    EXPECT_EQ(manager->take(), Reports{"bt 24 3 连接成功"});
    // Silence for 1.9 s and a report after another 0.1 s fix the delay from both sides.
    env.advance(1.9);
    EXPECT_TRUE(manager->take().empty());
    env.advance(0.1);
    EXPECT_EQ(manager->take(), Reports{"ksn 24 123456789abcdef0"});
  }

  std::vector<unsigned> heardSubs() const {
    std::vector<unsigned> out;
    // Class and sub are packed into one number for comparing: class 02 with sub 80 becomes 0x0280.
    for (const auto& c : module->reader().commands()) out.push_back(c.commandClass << 8 | c.sub);
    return out;
  }

  std::shared_ptr<RecordingReaderListener> manager = std::make_shared<RecordingReaderListener>();
  std::shared_ptr<BTDFB> adapter;
  std::shared_ptr<TavroBleModule> module = TavroBleModule::create();
};

TEST_F(BTDFBTest, AReadWithoutALinkOpensTheScanScreenAndSendsNothing) {
  // The three reads share one path when there is no link, so they run through the same checks.
  // They are called on the raw pointer because shared_ptr has no ->* operator.
  for (auto read : {&BTDFB::getKsn, &BTDFB::getCardNo, &BTDFB::getCardData}) {
    (adapter.get()->*read)();
    EXPECT_EQ(manager->take(), Reports{"bt 24 2 设备未连接"});
    env.advance(0.5);
    ASSERT_TRUE(adapter->shownSearch());
    EXPECT_NE(driver.screen().find("BT-0001"), std::string::npos) << "the scan screen lists the module\n"
                                                                   << driver.screen();
    adapter->posConnectCancel();
    env.runUntilIdle();
    EXPECT_FALSE(adapter->shownSearch());
    // The manager is made the listener again before the next read, whose report it has to catch.
    adapter->setListener(manager);
  }
  EXPECT_TRUE(module->reader().commands().empty());
}

TEST_F(BTDFBTest, ConnectingReadsTheKeySerialNumberTwoSecondsLater) {
  connect();
  EXPECT_EQ(heardSubs(), std::vector<unsigned>{0x0280});
  EXPECT_EQ(adapter->currentPosType(), 24);
  // The online result goes nowhere: this reader gets none.
  adapter->posPaySucceed(true);
  adapter->posPaySucceed(false);
  env.runUntilIdle();
  EXPECT_EQ(heardSubs(), std::vector<unsigned>{0x0280});
}

TEST_F(BTDFBTest, CardNumbersOfMoreThanEightDigits) {
  connect();
  // The limit lies above eight digits: 16 pass, while exactly 8 are refused. The refusal carries
  // type 0 in place of 24, which is how a failure is told from a result.
  for (auto [pan, report] : {std::pair<std::string, std::string>{"6222021234567890", "cardNo 24 6222021234567890"},
                             std::pair<std::string, std::string>{"62220212", "cardNo 0 卡号获取失败"}}) {
    adapter->getCardNo();
    env.runUntilIdle();
    module->swipe(pan, "2512");
    env.runUntilIdle();
    EXPECT_EQ(manager->take(), Reports{report});
  }
  EXPECT_EQ(module->reader().commands().back().timeout, 60u);
}

TEST_F(BTDFBTest, AMagneticStripeCardGivesFB00WithThePinMarker) {
  connect();
  adapter->getCardData();
  env.runUntilIdle();
  EXPECT_EQ(manager->take(), Reports{"state 24 1 请刷卡"});
  const auto request = module->reader().lastCardRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->mode, 1);
  EXPECT_EQ(request->control, tavro_ble_test::hx("42 3A 77 00"));
  EXPECT_EQ(request->random, tavro_ble_test::hx("12 34 56"));
  EXPECT_EQ(request->amount, "2500");
  EXPECT_EQ(module->reader().commands().back().timeout, 30u);

  module->swipe("6222021234567890", "2512");
  env.runUntilIdle();
  const auto record = module->reader().lastCardRecord();
  ASSERT_TRUE(record);
  ASSERT_EQ(record->tracks.size(), 32u);
  const std::string data = tavro_ble_test::expectedCardData(*record);
  // Offset 8 skips the first four bytes, written as two hex digits each. The third byte from there
  // is a count, 32 - 28 = 4.
  EXPECT_EQ(data.substr(8, 6), "001804") << "32 track bytes less 28";
  EXPECT_EQ(manager->take(), Reports{"cardData 24 " + data + " pin=000000"});
}

TEST_F(BTDFBTest, AChipCardGivesFA00WithItsSequenceNumber) {
  connect();
  adapter->getCardData();
  env.runUntilIdle();
  manager->take();
  module->insertChip();
  env.runUntilIdle();
  const auto record = module->reader().lastCardRecord();
  ASSERT_TRUE(record);
  ASSERT_EQ(record->cardSerial, tavro_ble_test::hx("01"));
  const std::string data = tavro_ble_test::expectedCardData(*record);
  // The serial byte 01 becomes the text "001", and its character codes 30 30 31 follow the
  // encrypted card number.
  EXPECT_NE(data.find(tavro_ble_test::upperHex(record->encryptedCardNumber) + "303031"), std::string::npos)
      << "the sequence number 01 after a 0, in character codes";
  EXPECT_EQ(manager->take(), Reports{"cardData 24 " + data + " pin=000000"});
}

TEST_F(BTDFBTest, ReaderStatusesEndTheRead) {
  connect();
  struct Case {
    void (TavroBleModule::*press)();
    const char* report;
  };
  // Both keys end the read with state 2 and differ in the text alone. The link stays up, so the
  // next read starts without connecting again.
  for (const Case& c : {Case{&TavroBleModule::cancel, "state 24 2 已取消"}, Case{&TavroBleModule::quit, "state 24 2 用户退出"}}) {
    adapter->getCardData();
    env.runUntilIdle();
    manager->take();
    (module.get()->*c.press)();
    env.runUntilIdle();
    EXPECT_EQ(manager->take(), Reports{c.report});
  }
  // The reader's own time-out.
  adapter->getCardData();
  env.runUntilIdle();
  manager->take();
  // The card request carries a time-out of 30 s, and the reader itself reports the end of it.
  env.advance(30);
  EXPECT_EQ(manager->take(), Reports{"state 24 2 超时，请重试"});
}

// Results are handed to the adapter directly, since the simulated reader would not build such
// records. A track block of 8 bytes is shorter than the 28 that are taken off it, and the chip
// record leaves its field 55 empty.
TEST_F(BTDFBTest, ACardRecordTooShortForItsLengthsIsAFormatError) {
  TavroResult r{};
  r.command[0] = 0x02;
  r.command[1] = 0xA0;
  r.cardTypeLen = 1;  // magnetic stripe, with a track block of 8 bytes
  r.trackEncryptionLen = 8;
  adapter->dataArrive(&r, 0);
  r.cardType[0] = 0x01;  // chip, without field 55
  adapter->dataArrive(&r, 0);
  EXPECT_EQ(manager->take(), (Reports{"cardData 0 数据格式错误", "cardData 0 数据格式错误"}));
}

TEST_F(BTDFBTest, ALostLinkEndsTheReadAndTheConnection) {
  connect();
  // Both reasons must look the same to the manager: the key serial number is withdrawn with type 0
  // and the running read ends with state 2.
  for (auto reason : {ble::Error::kPeripheralDisconnected, ble::Error::kConnectionTimeout}) {
    SCOPED_TRACE(reason);
    adapter->getCardData();
    env.runUntilIdle();
    manager->take();
    module->dropLink(reason);
    env.runUntilIdle();
    EXPECT_EQ(manager->take(), (Reports{"ksn 0 设备已断开", "state 24 2 设备已断开"}));
    EXPECT_FALSE(adapter->isConnected());
    // The next read shows the scan screen; the module connects again.
    adapter->getCardData();
    env.runUntilIdle();
    EXPECT_EQ(manager->take(), Reports{"bt 24 2 设备未连接"});
    adapter->posConnectCancel();
    env.runUntilIdle();
    adapter->setListener(manager);
    // connect() expects exactly one device in the list, so the one from the earlier search is
    // removed first.
    manager->forgetDevices();
    connect();
  }
  // Bluetooth switched off.
  ble::SimulatedRadio::shared()->setPowerState(ble::ManagerState::PoweredOff);
  env.runUntilIdle();
  EXPECT_EQ(manager->take(), (Reports{"ksn 0 设备已断开", "state 24 2 设备已断开"}));
  EXPECT_FALSE(adapter->isConnected());
}

TEST_F(BTDFBTest, ASilentReaderLeadsBackToTheScanScreen) {
  connect();
  TavroBleModule::Faults faults;
  faults.silent = true;
  // The faults are set after connecting, because connect() needs the reader's answer to the key
  // serial number command.
  module->setFaults(faults);
  adapter->getCardNo();
  // The command gives the reader 60 s and the adapter waits 5 s more, so the report is due at 65 s
  // and not at 64.9 s.
  env.advance(64.9);
  EXPECT_TRUE(manager->take().empty());
  env.advance(0.1);
  EXPECT_EQ(manager->take(), Reports{"bt 24 2 设备未连接"});
  EXPECT_TRUE(adapter->shownSearch());
}

TEST_F(BTDFBTest, TheCharacterHexOfAText) {
  EXPECT_EQ(BTDFB::stringToHexString(std::string("001")), "303031");
  // A missing text stays missing and does not turn into an empty string.
  EXPECT_EQ(BTDFB::stringToHexString(std::nullopt), std::nullopt);
  EXPECT_EQ(BTDFB::HexValue(tavro_ble_test::hx("0A FF"), 2), "0aff");
}

}  // namespace
