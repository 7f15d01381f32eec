// The consoles' device functions over the real controllers and the
// simulated readers: the unified console shows the device information of
// the EMV audio reader in the jack, and the PIN pad with old firmware
// prints the two receipts of the PIN pad's console, byte for byte, and
// reports the end of printing. The controllers run their own threads and
// the hub's.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/controls.h"
#include "readers/first_vendor/consoles/console_test_data.h"
#include "readers/first_vendor/consoles/dire_ruz_console.h"
#include "readers/first_vendor/consoles/emv_device_view_controller.h"
#include "tests/readers/first_vendor/consoles/console_end_to_end_fixture.h"

namespace {

// The unified console with the EMV audio reader in the jack, no timer
// lines in its log.
class UnifiedConsoleDeviceInfoTest : public ConsoleEndToEndTest<EmvDevice_ViewController> {
 protected:
  void SetUp() override {
    ConsoleEndToEndTest::SetUp();
    openWithTheAudioReader();
    console->switchEnableDebugLog->setOn(false);
  }
};

TEST_F(UnifiedConsoleDeviceInfoTest, TheAudioReadersDeviceInformationShowsOnTheConsole) {
  console->btnAction_GetDeviceInfo();
  EXPECT_EQ(status(), "Getting device info ...");
  ASSERT_TRUE(waitFor([&] { return status().starts_with("Success loop count: 1\n"); }, 10))
      << status() << "\n"
      << log();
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
class PadConsolePrintingTest : public ConsoleEndToEndTest<DireRuz_ViewController> {
 protected:
  void SetUp() override {
    ConsoleEndToEndTest::SetUp();
    openWithTheOldPadInRange();
  }
};

TEST_F(PadConsolePrintingTest, ThePadPrintsBothReceiptsByteForByteAndReportsTheEnd) {
  connectTheFirstListed();
  console->btnAction_Print();
  ASSERT_TRUE(waitFor([&] { return status() == "onDireRuzPrinterOperationEnd"; }, 20))
      << status() << "\n"
      << log();

  const auto printed = oldPad->firmware().printedReceipts();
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
  EXPECT_EQ(oldPad->firmware().heardData(0x5E).size(), 2u);
}

}  // namespace
