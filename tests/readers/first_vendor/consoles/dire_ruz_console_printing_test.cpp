// The PIN pad console's printing, amount entry on the pad and terminal
// settings against a scripted controller: the receipts the pad asks for,
// the currency the keypad takes, the texts passed on unchecked, and the
// answers.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/readers/first_vendor/consoles/dire_ruz_console_fixture.h"

namespace {

// Taps the printing, login and setting buttons and plays the pad's answers into the console,
// comparing recorded calls, status and console lines. Printing takes two steps: the button sends
// one start call, and a receipt's bytes go out when the pad asks for that receipt by number. The
// expected bytes are built here by receiptHex(), apart from the console's own code. SetUp drains
// the calls made while opening the console.
class DireRuzConsolePrintingTest : public DireRuzConsoleTest {
 protected:
  void SetUp() override {
    open();
    newCalls();
  }
  // A receipt's bytes as upper-case hex: ESC @, "Receipt " and the digit
  // 22 times (plain ASCII, one byte each in GB 18030), a line feed.
  static std::string receiptHex(char digit) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex = "1B40";
    // Read as unsigned, since a plain char may be signed and a byte above 0x7F would then give a
    // negative index into kDigits.
    for (unsigned char c : "Receipt " + std::string(22, digit)) {
      // High half first: 'R' is 0x52, so this adds '5' and the next line '2'.
      hex += kDigits[c >> 4];
      hex += kDigits[c & 0x0F];
    }
    return hex + "0A";
  }
};

TEST_F(DireRuzConsolePrintingTest, PrintAsksThePadForTwoReceiptsAndShowsNothingYet) {
  // A marker text: it must survive the tap, as the status changes with the pad's later request.
  console->lblGeneralData->setText("before");
  driver.tap("Print");
  EXPECT_EQ(newCalls(), (Calls{"startPrinting 2 10 60"}));
  EXPECT_EQ(status(), "before");
  EXPECT_TRUE(logged("btnAction_Print:"));
}

// Receipts are numbered from 1, so 0 and 3 send nothing. The status still names the number asked
// for, and both receipts are logged on each request, whichever is sent.
TEST_F(DireRuzConsolePrintingTest, EachRequestSendsTheReceiptOfItsNumberAndNothingForAnother) {
  const std::string receipt1 = receiptHex('1'), receipt2 = receiptHex('2');
  // The helper is checked before its output serves as the expected value: 2 bytes of ESC @, 8 of
  // "Receipt ", 22 digits and a line feed make 33 bytes, or 66 hex digits.
  ASSERT_EQ(receipt1.size(), 66u) << "33 bytes";
  // Skips the 4 digits of ESC @ and takes the next 16, which are 8 bytes.
  ASSERT_EQ(receipt1.substr(4, 16), "5265636569707420") << "Receipt and a blank";
  struct Case {
    int index;
    bool isReprint;
    Calls calls;
  } cases[] = {
      {1, false, {"sendPrinterData " + receipt1}},
      {2, false, {"sendPrinterData " + receipt2}},
      {1, true, {"sendPrinterData " + receipt1}},  // a reprint: the same bytes
      {3, false, {}},
      {0, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    consoleLines.clear();
    console->onDireRuzRequestPrinterData(c.index, c.isReprint);
    env.runUntilIdle();
    EXPECT_EQ(newCalls(), c.calls);
    EXPECT_EQ(status(), "onDireRuzRequestPrinterData\nindex : " + std::to_string(c.index));
    EXPECT_TRUE(logged("receiptData1: " + receipt1));
    EXPECT_TRUE(logged("receiptData2: " + receipt2));
  }
}

TEST_F(DireRuzConsolePrintingTest, ThePrinterAnswersAreShownAndEndPrintingSendsNothing) {
  struct Case {
    const char* name;
    std::function<void()> act;
    const char* shown;
  } cases[] = {
      {"result", [&] { console->onDireRuzReturnPrinterResult(2); }, "onDireRuzReturnPrinterResult - result: 2"},
      {"end", [&] { console->onDireRuzPrinterOperationEnd(); }, "onDireRuzPrinterOperationEnd"},
      {"button", [&] { driver.tap("End Printing"); }, "No more endPrinterOperation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    EXPECT_EQ(status(), c.shown);
  }
  // No row drains the calls, so this covers all three at once.
  EXPECT_TRUE(newCalls().empty());
}

TEST_F(DireRuzConsolePrintingTest, LoginLetsTheKeypadTakeAmountsInTheConsolesCurrencyAndLogoutStopsIt) {
  driver.tap("Login");
  EXPECT_EQ(newCalls(), (Calls{kAmountEntry}));
  EXPECT_TRUE(logged("currencyCode: 840"));
  driver.tap("Logout");
  EXPECT_EQ(newCalls(), (Calls{"disableInputAmount"}));

  // The two answers get opposite values, so that both forms of the flag are seen: true as 1, false
  // as 0.
  console->onDireRuzReturnEnableInputAmountResult(true);
  EXPECT_EQ(status(), "onDireRuzReturnEnableInputAmountResult - isSuccess: 1");
  console->onDireRuzReturnDisableInputAmountResult(false);
  EXPECT_EQ(status(), "onDireRuzReturnDisableInputAmountResult - isSuccess: 0");
}

// The console checks nothing: the controller refuses what it cannot send.
TEST_F(DireRuzConsolePrintingTest, TheTerminalSettingButtonsPassTheirFieldsOnAsTyped) {
  // One digit more than the 240 (120 bytes) the real controller accepts; the console has to pass
  // it on all the same.
  const std::string tooLong = std::string(241, 'A');
  struct Case {
    const char* button;
    std::shared_ptr<ui::TextField> field;
    std::string text;
    std::string call;
  } cases[] = {
      {"Read Setting", console->txtReadTerminalSetting, "9F1A5F2A", "readTerminalSetting 9F1A5F2A"},
      {"Read Setting", console->txtReadTerminalSetting, "", "readTerminalSetting"},
      {"Update Setting", console->txtTerminalSettingTLV, "9F1A020156", "updateTerminalSetting 9F1A020156"},
      {"Update Setting", console->txtTerminalSettingTLV, tooLong, "updateTerminalSetting " + tooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button + (" " + c.text));
    c.field->setText(c.text);
    consoleLines.clear();
    driver.tap(c.button);
    // For an empty field the call is still made, and recorded as the bare name with no argument.
    EXPECT_EQ(newCalls(), (Calls{c.call}));
    EXPECT_TRUE(logged("input: " + c.text));
  }
}

// An empty tag value leaves the label with nothing after it; the status number is shown as it
// came.
TEST_F(DireRuzConsolePrintingTest, TheTerminalSettingAnswersAreShown) {
  console->onDireRuzReturnReadTerminalSettingResult(0, "");
  EXPECT_EQ(status(), "status: 0, tagValue: ");
  console->onDireRuzReturnReadTerminalSettingResult(0, "9F1A020156");
  EXPECT_EQ(status(), "status: 0, tagValue: 9F1A020156");
  console->onDireRuzReturnUpdateTerminalSettingResult(1);
  EXPECT_EQ(status(), "UpdateTerminalSetting status: 1");
}

}  // namespace
