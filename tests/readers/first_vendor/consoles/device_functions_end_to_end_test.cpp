// The consoles' device functions over the real controllers and the
// simulated readers: the unified console shows the device information of
// the EMV audio reader in the jack, and the PIN pad with old firmware
// prints the two receipts of the PIN pad's console, byte for byte, and
// reports the end of printing. The controllers run their own threads and
// the hub's.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/ble/simulated_radio.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/driver.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "readers/first_vendor/consoles/console_test_data.h"
#include "readers/first_vendor/consoles/dire_ruz_console.h"
#include "readers/first_vendor/consoles/emv_device_view_controller.h"
#include "readers/first_vendor/emv/emv_device_controller.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"
#include "tests/sim/first_vendor/emv_reader/emv_audio_reader.h"
#include "tests/sim/first_vendor/emv_reader/old_pad_peripheral.h"
#include "tests/support/advance_until.h"
#include "tests/support/orin_test.h"

namespace {

// Runs the clocks until `done` holds or `seconds` of virtual time pass.
bool runClocksUntil(platform::TestEnvironment& env, const std::function<bool()>& done, double seconds) {
  return advanceUntil(env, done, seconds, 0.05);
}

class UnifiedConsoleDeviceInfoTest : public OrinTest {
 protected:
  void SetUp() override {
    // The audio session of the environment is new: so must be the audio
    // controller's memory of having set it up.
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
    reader->cards();
    reader->plugIn();
    console = std::make_shared<EmvDevice_ViewController>();
    window->setRootViewController(console);
    window->makeKeyAndVisible();
    env.runUntilIdle();
    // No timer lines in the log.
    console->switchEnableDebugLog->setOn(false);
  }
  void TearDown() override {
    // The audio stopped and every thread idle before the environment goes.
    EmvDeviceController::sharedController()->stopAudio();
    window->setRootViewController(nullptr);
    console.reset();
    env.runUntilIdle();
  }
  std::string status() const { return console->lblGeneralData->text(); }
  std::string log() const { return console->txtDebugMessage->text(); }

  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<EmvDevice_ViewController> console;
  std::shared_ptr<sim::EmvAudioReader> reader = std::make_shared<sim::EmvAudioReader>();
};

TEST_F(UnifiedConsoleDeviceInfoTest, TheAudioReadersDeviceInformationShowsOnTheConsole) {
  console->btnAction_GetDeviceInfo();
  EXPECT_EQ(status(), "Getting device info ...");
  ASSERT_TRUE(runClocksUntil(env, [&] { return status().starts_with("Success loop count: 1\n"); }, 10))
      << status() << "\n" << log();
  EXPECT_EQ(status(),
            "Success loop count: 1\n"
            "BootL.:1.0.0, FW Ver: 3.40\n"
            "Charge: 0, Batt: 3.700V (42%)\n"
            " HW Ver: DR-HW2, Track: T1,T2,T3");

  // The log from the top: each key of the answer, the last one the reader
  // reported first, then the answer's header, then the line of the
  // generic callback that came before it.
  EXPECT_EQ(log(),
            "uid: 0A0B0C0D\n"
            "csn: 1122334455\n"
            "macKsn: FFFF9876543210C00001\n"
            "trackKsn: FFFF9876543210B00001\n"
            "emvKsn: FFFF9876543210E00001\n"
            "pinKsn: FFFF9876543210A00001\n"
            "isSupportedTrack3: 1\n"
            "isSupportedTrack2: 1\n"
            "isSupportedTrack1: 1\n"
            "isUsbConnected: 0\n"
            "isCharging: 0\n"
            "batteryPercentage: 42\n"
            "batteryLevel: 3.700\n"
            "firmwareVersion: 3.40\n"
            "bootLoaderVersion: 1.0.0\n"
            "applicationVersion: 1.0.3\n"
            "formatID: 3C\n"
            "hardwareVersion: DR-HW2\n"
            "\n"
            "*** onEmvDeviceReturnDeviceInfo ***\n"
            "~~~ onReturnDeviceInfo ~~~\n");

  // Once: no loop asks again.
  env.advance(3);
  env.runUntilIdle();
  EXPECT_TRUE(status().starts_with("Success loop count: 1\n")) << status();
}

// The PIN pad's console with the PIN pad of old firmware in range,
// scanned and connected from the console.
class PadConsolePrintingTest : public OrinTest {
 protected:
  void SetUp() override {
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
    pad->appear();
    console = std::make_shared<DireRuz_ViewController>();
    window->setRootViewController(console);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }
  void TearDown() override {
    ble::SimulatedRadio::shared()->removePeripheral(pad);
    env.advance(1);
    env.runUntilIdle();
    EmvDeviceController::sharedController()->stopAudio();
    window->setRootViewController(nullptr);
    console.reset();
    env.runUntilIdle();
  }
  std::string status() const { return console->lblGeneralData->text(); }
  void connectThePad() {
    driver.tap("Scan BTv4");
    ASSERT_TRUE(runClocksUntil(env, [&] { return !console->txtScanDeviceList->text().empty(); }, 5)) << status();
    driver.tap("Connect 1");
    ASSERT_TRUE(runClocksUntil(env, [&] { return status() == "onBTv4Connected"; }, 6)) << status();
  }

  std::shared_ptr<sim::OldPadPeripheral> pad = std::make_shared<sim::OldPadPeripheral>();
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<DireRuz_ViewController> console;
  ui::Driver driver{[this] { env.runUntilIdle(); }};
};

TEST_F(PadConsolePrintingTest, ThePadPrintsBothReceiptsByteForByteAndReportsTheEnd) {
  connectThePad();
  console->btnAction_Print();
  ASSERT_TRUE(runClocksUntil(env, [&] { return status() == "onDireRuzPrinterOperationEnd"; }, 20))
      << status() << "\n" << console->txtDebugMessage->text();

  const auto printed = pad->firmware().printedReceipts();
  ASSERT_EQ(printed.size(), 2u);
  for (int receipt : {1, 2}) {
    SCOPED_TRACE(receipt);
    // ESC @, "Receipt " and the receipt's digit 22 times, a line feed.
    platform::bytes::Bytes expected = {0x1B, 0x40};
    const std::string text = "Receipt " + std::string(22, static_cast<char>('0' + receipt));
    expected.insert(expected.end(), text.begin(), text.end());
    expected.push_back(0x0A);
    const auto& got = printed[static_cast<std::size_t>(receipt - 1)];
    EXPECT_EQ(got.size(), 33u);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got, consoles::receiptData(receipt));
  }
  // Each receipt asked for once, in one piece.
  EXPECT_EQ(pad->firmware().heardData(0x5E).size(), 2u);
}

}  // namespace
