// The unified console's printing (the two receipts byte for byte, built
// for each request), the amount input on the reader and the terminal
// settings, against the scripted controller.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/label.h"
#include "tests/readers/first_vendor/consoles/emv_device_console_fixture.h"

namespace {

// Two helpers serve the printing tests: receipt() builds the bytes expected for one receipt, and
// requestPrinterData() plays the controller's request so that the console answers through the
// fake. Each test then compares what the fake recorded with the console's status and log lines.
class EmvDeviceConsolePrintingTest : public EmvDeviceConsoleTest {
 protected:
  // ESC @, "Receipt " and the digit 22 times (ASCII, so GB 18030 alike),
  // a line feed.
  static std::vector<std::uint8_t> receipt(char digit) {
    // The two command bytes come before the text, since a byte-for-byte comparison also covers the
    // order.
    std::vector<std::uint8_t> bytes{0x1B, 0x40};
    const std::string text = "Receipt " + std::string(22, digit);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0x0A);
    return bytes;
  }
  // The reprint flag is only passed on: the cases expect the same receipt for index 1 with and
  // without it.
  void requestPrinterData(int index, bool isReprint) {
    play(Callback::onEmvDeviceRequestPrinterData,
         [&](EmvDeviceControllerDelegate& d) { d.onEmvDeviceRequestPrinterData(index, isReprint); });
  }
};

TEST_F(EmvDeviceConsolePrintingTest, PrintAsksForTwoReceiptsWithTheirTimeouts) {
  // newCalls() gives the calls since it was last asked, so this one discards whatever opening the
  // console has already recorded.
  newCalls();
  driver.tap("Print");
  // By the fake's signature these are the number of receipts, the timeout for the next data and
  // the timeout for missing paper.
  EXPECT_EQ(newCalls(), Calls{"startPrinting 2 10 60"});
}

TEST_F(EmvDeviceConsolePrintingTest, EachRequestSendsItsReceiptAndAnotherIndexNothing) {
  struct Case {
    int index;
    bool reprint;
    // The receipts expected at the fake, in order. Indexes count from 1, so 0 and 3 lie just
    // outside the two receipts and expect an empty list.
    std::vector<std::vector<std::uint8_t>> sent;
  } cases[] = {{1, false, {receipt('1')}}, {2, false, {receipt('2')}}, {1, true, {receipt('1')}},
               {3, false, {}},             {0, false, {}}};
  for (const auto& c : cases) {
    // The fake appends and the log lines pile up, so both are emptied for each case. Otherwise the
    // lines of an earlier request would satisfy the checks of a later one.
    fake->printerData.clear();
    consoleLines.clear();
    requestPrinterData(c.index, c.reprint);
    EXPECT_EQ(fake->printerData, c.sent) << c.index;
    EXPECT_EQ(status(), "onEmvDeviceRequestPrinterData\nindex : " + std::to_string(c.index));
    // Both receipts are expected in the log for every request, including index 3, for which none
    // is sent.
    EXPECT_TRUE(logged("receiptData1: 1B405265636569707420313131313131313131313131313131313131313131310A"));
    EXPECT_TRUE(logged("receiptData2: 1B405265636569707420323232323232323232323232323232323232323232320A"));
  }
  // 2 command bytes, 8 for "Receipt " with its space, 22 digits and 1 line feed make 33. This
  // checks the helper itself, on which the comparisons above rest.
  EXPECT_EQ(receipt('1').size(), 33u);
}

TEST_F(EmvDeviceConsolePrintingTest, TheAmountButtonsHandTheCurrencyToTheReader) {
  // The reader takes the currency in two forms, and the recorded text tells them apart: "Login"
  // passes code and characters as two arguments, "Enable Amount" passes one dictionary.
  const std::pair<const char*, const char*> cases[] = {
      {"Login", "enableInputAmount 368 [8,16,3]"},
      {"Logout", "disableInputAmount"},
      {"Enable Amount", R"(enableInputAmount {"currencyCode":"368","currencyCharacters":[8,16,3],"amountInputType":1})"},
      {"Disable Amount", "disableInputAmount"},
  };
  for (const auto& [button, call] : cases) {
    // A marker text: if a button wrote a status of its own, "before" would be gone after the tap.
    console->setGeneralText("before");
    newCalls();
    driver.tap(button);
    EXPECT_EQ(newCalls(), Calls{call}) << button;
    EXPECT_EQ(status(), "before") << button;
  }
}

// The console checks nothing: an empty or long text goes to the controller,
// which refuses it.
TEST_F(EmvDeviceConsolePrintingTest, TheTerminalSettingButtonsPassTheirFieldsOn) {
  // An odd number of hex digits, so not even whole bytes; it must still arrive unshortened.
  const std::string longTlv(241, 'A');
  console->txtReadTerminalSetting->setText("");
  console->txtTerminalSettingTLV->setText(longTlv);
  newCalls();
  driver.tap("Read Setting");
  driver.tap("Update Setting");
  // The empty field leaves a space at the end of the recorded line. The outer parentheses are
  // needed because the macro would otherwise split the braces at their comma.
  EXPECT_EQ(newCalls(), (Calls{"readTerminalSetting ", "updateTerminalSetting " + longTlv}));
  EXPECT_TRUE(logged("input: "));
  EXPECT_TRUE(logged("input: " + longTlv));
}

TEST_F(EmvDeviceConsolePrintingTest, TheAnswersAreShown) {
  struct Case {
    // Must name the callback that the row's lambda calls, because a callback is played only if the
    // delegate says it implements that one.
    Callback callback;
    std::function<void(EmvDeviceControllerDelegate&)> call;
    const char* shown;
  } cases[] = {
      {Callback::onEmvDeviceReturnPrinterResult, [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceReturnPrinterResult(0); },
       "onEmvDeviceReturnPrinterResult - result: 0"},
      {Callback::onEmvDevicePrinterOperationEnd, [](EmvDeviceControllerDelegate& d) { d.onEmvDevicePrinterOperationEnd(); },
       "onEmvDevicePrinterOperationEnd"},
      {Callback::onEmvDeviceReturnEnableInputAmountResult,
       [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceReturnEnableInputAmountResult(true); },
       "onEmvDeviceReturnEnableInputAmountResult - isSuccess: 1"},
      {Callback::onEmvDeviceReturnDisableInputAmountResult,
       [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceReturnDisableInputAmountResult(false); },
       "onEmvDeviceReturnDisableInputAmountResult - isSuccess: 0"},
      {Callback::onEmvDeviceReturnUpdateTerminalSettingResult,
       [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceReturnUpdateTerminalSettingResult(2); },
       "UpdateTerminalSetting status: 2"},
      {Callback::onEmvDeviceReturnReadTerminalSettingResult,
       [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceReturnReadTerminalSettingResult(0, ""); },
       "status: 0, tagValue: "},
      {Callback::onEmvDeviceReturnReadTerminalSettingResult,
       [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceReturnReadTerminalSettingResult(1, "9F1A020156"); },
       "status: 1, tagValue: 9F1A020156"},
  };
  // The rows run on one console, and each expected text differs from the one before it, so a
  // callback that changed nothing would fail here. Booleans appear as 1 and 0.
  for (const auto& c : cases) {
    play(c.callback, c.call);
    EXPECT_EQ(status(), c.shown);
  }
}

}  // namespace
