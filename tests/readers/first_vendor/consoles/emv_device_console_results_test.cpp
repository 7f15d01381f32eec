// The unified console's results: counts and the next cycle in loop mode,
// the loop's cut of a long log, the device-busy error, display texts, and
// the reversal and batch data with the parsed TLV.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/text.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "tests/readers/first_vendor/consoles/emv_device_console_fixture.h"

namespace {

using consoles::localizedText;

// Compared as text with the dumped dictionary, so the order of the keys and the absence of spaces
// count too.
constexpr const char* kCheckCard = R"(checkCard {"checkCardMode":0,"checkCardTimeout":60})";
// The line feed belongs to the constant, so the text expected below the marks can be appended to
// it directly.
const std::string kBusyMarks = "🅱🅱🅱🅱🅱🅱🅱🅱🅱🅱🅱🅱🅱🅱\n";

// The helpers play the controller's side of a transaction: startLoop() puts the console in loop
// mode, deliverResult() ends a cycle and error() reports a failure.
class EmvDeviceConsoleResultsTest : public EmvDeviceConsoleTest {
 protected:
  // The result as the controller delivers it; the run loop is not turned.
  void deliverResult(int result) {
    // Goes straight to the fake, so a test can look at the console before any work queued by the
    // callback has run. The empty object is what the log later shows as "data:{}".
    fake->play(Callback::onEmvDeviceReturnTransactionResult, [&](EmvDeviceControllerDelegate& d) {
      d.onEmvDeviceReturnTransactionResult(result, platform::Value::object());
    });
  }
  void error(int type, const std::string& message) {
    play(Callback::onEmvDeviceError, [&](EmvDeviceControllerDelegate& d) { d.onEmvDeviceError(type, message); });
  }
  void startLoop() {
    // Drops earlier calls first, so that the assertion sees exactly the one check the tap starts.
    // A failed ASSERT leaves only this helper, not the calling test.
    newCalls();
    driver.tap("Loop Transaction");
    ASSERT_EQ(newCalls(), (Calls{kCheckCard}));
  }
};

TEST_F(EmvDeviceConsoleResultsTest, LoopModeCountsEachResultAndChecksAgainOnceTheCallbackReturned) {
  // A leftover from an earlier loop; without it, a console that forgot to reset the count would
  // pass.
  console->loopCounter_TransactionApproved = 9;
  startLoop();
  EXPECT_TRUE(console->isLoopTransaction);
  EXPECT_EQ(console->loopCounter_TransactionApproved, 0) << "the loop starts its counts afresh";
  EXPECT_TRUE(logged("[[EmvDeviceController sharedController] checkCard:data];"));
  struct Case {
    int result;
    // Running totals after the row, not what the row adds. Result 2 raises declined, 0 approved
    // and 1 terminated, while 16 and 40 both go to other, which therefore ends at 2.
    int approved, declined, terminated, other;
  } cases[] = {{2, 0, 1, 0, 0}, {0, 1, 1, 0, 0}, {1, 1, 1, 1, 0}, {16, 1, 1, 1, 1}, {40, 1, 1, 1, 2}};
  int count = 0;
  for (const auto& c : cases) {
    ++count;
    deliverResult(c.result);
    // Compares the count of recorded calls directly, because newCalls() on the next line already
    // expects the new check. The console must not start a check while the controller is still
    // inside its callback.
    EXPECT_EQ(fake->calls.size(), seenCalls) << "nothing during the callback: " << c.result;
    EXPECT_EQ(newCalls(), (Calls{kCheckCard})) << c.result;
    EXPECT_EQ(console->totalLoopTransactionCount, count);
    EXPECT_EQ(console->loopCounter_TransactionApproved, c.approved) << c.result;
    EXPECT_EQ(console->loopCounter_TransactionDeclined, c.declined) << c.result;
    EXPECT_EQ(console->loopCounter_TransactionTerminated, c.terminated) << c.result;
    EXPECT_EQ(console->loopCounter_TransactionOther, c.other) << c.result;
    EXPECT_EQ(console->lblTransactionCount->text(), std::to_string(count));
    // The status names only the approved count beside the total; the other three counts are
    // checked in the fields above and in the log lines below.
    EXPECT_EQ(status(), "Transaction Result - " + std::to_string(c.result) + "\nCompleted Transaction Count: " +
                            std::to_string(count) + "\nApproved count: " + std::to_string(c.approved));
  }
  EXPECT_TRUE(logged("loopCounter_TransactionDeclined  : 1"));
  EXPECT_TRUE(logged("loopCounter_TransactionOther     : 2"));
  // This is the fifth result, yet the line says 4: it is written before the total is raised.
  EXPECT_TRUE(logged("onEmvDeviceReturnTransactionResult - result:40, isLoopTransaction:1, totalLoopTransactionCount:4, data:{}"));
}

TEST_F(EmvDeviceConsoleResultsTest, OutsideLoopModeAResultIsShownAndNothingFollows) {
  // No timer lines: the result's line is on top.
  console->switchEnableDebugLog->setOn(false);
  // Result 16 has a name of its own here although the loop counts it under other; 17 falls to the
  // plain "Other".
  const std::pair<int, const char*> cases[] = {{0, "EmvDeviceTransactionResult_Approved"},
                                               {3, "EmvDeviceTransactionResult_SetAmountCancelOrTimeout"},
                                               {16, "EmvDeviceTransactionResult_IccCardRemoved"},
                                               {17, "Other"}};
  for (const auto& [result, name] : cases) {
    // An alert and a picker are put up anew for each case, so that the checks at the end show that
    // the result took both away.
    console->popUpAlertView_FinalConfirm();
    console->pickerDataSourceArray = {"VISA"};
    console->showPickerView();
    newCalls();
    deliverResult(result);
    // Outside the loop no new card check may follow, whatever the result.
    EXPECT_EQ(newCalls(), Calls{}) << result;
    // New entries go on top, so the beginning is enough; text from earlier cases may stand below.
    EXPECT_TRUE(log().starts_with(std::string("======== ") + name + " ========\n")) << log();
    EXPECT_EQ(topAlert(), nullptr) << result;
    EXPECT_TRUE(console->view()->viewWithTag(EmvDevice_ViewController::kTagPickerPanel)->isHidden());
  }
}

TEST_F(EmvDeviceConsoleResultsTest, WithTheDebugLogAnApprovedLoopResultStandsUnderTheCounts) {
  startLoop();
  // Starting the loop has already written timer lines. With the log emptied, everything found
  // below comes from this one result.
  console->txtDebugMessage->setText("");
  deliverResult(0);
  const std::string shown = log();
  const auto transactions = shown.find("****** Transaction count: 1 ******\n");
  const auto approved = shown.find("****** Approved count: 1 ******\n");
  const auto head = shown.find("======== EmvDeviceTransactionResult_Approved ========\n");
  ASSERT_NE(transactions, std::string::npos) << shown;
  // Entries are put on top, so a smaller position means written later: first the result's head,
  // then the approved count, then the transaction count.
  EXPECT_LT(transactions, approved) << shown;
  EXPECT_LT(approved, head) << shown;
  EXPECT_TRUE(shown.starts_with("****** Start date: ")) << "the next cycle's timer on top: " << shown;
}

// Characters are UTF-16 units: "¥" is one, though two bytes.
TEST_F(EmvDeviceConsoleResultsTest, TheLoopCutsALogLongerThan2000Characters) {
  // The head the console puts above the existing log for result 2. It counts towards the length
  // that decides on the cut.
  const std::string head = "======== EmvDeviceTransactionResult_Declined ========\n";
  // 2000 units are still kept and 2001 are cut, so the limit itself is allowed.
  const std::pair<std::size_t, bool> cases[] = {{2000, false}, {2001, true}};
  for (const auto& [length, cut] : cases) {
    startLoop();
    // Without the debug lines the result adds nothing but its head, which makes the length exact.
    console->switchEnableDebugLog->setOn(false);
    std::string filler;
    // Starts at the length of the head, 54 units, so 1946 characters are added to reach 2000. That
    // log has 3946 bytes in UTF-8, and a console counting bytes would cut it.
    for (std::size_t i = platform::text::utf16Length(head); i < length; ++i) filler += "¥";
    console->txtDebugMessage->setText(filler);
    // Taken from the console rather than assumed, since the test starts the loop twice.
    const int count = console->totalLoopTransactionCount + 1;
    deliverResult(2);
    // A cut drops the whole old log, the new head included, and leaves only the transaction count,
    // even with the debug log off.
    EXPECT_EQ(log(), cut ? "****** Transaction count: " + std::to_string(count) + " ******\n" : head + filler)
        << length;
    // The loop goes on whether or not the log was cut.
    EXPECT_EQ(newCalls(), (Calls{kCheckCard}));
  }
}

TEST_F(EmvDeviceConsoleResultsTest, DeviceBusyEndsTheLoopAndPutsTheMarksOnTop) {
  struct Case {
    bool loop;
    bool debug;
    // What must stand directly below the marks: the timer's line with the debug log on, the old
    // text with it off.
    std::string log;
  } cases[] = {{true, true, "****** Duration"}, {false, false, "older"}};
  for (const auto& c : cases) {
    // Set directly rather than by the button, so no card check is running when the error comes.
    console->isLoopTransaction = c.loop;
    console->switchEnableDebugLog->setOn(c.debug);
    console->txtDebugMessage->setText("older");
    error(12, "ErrorType_DeviceBusy");
    EXPECT_FALSE(console->isLoopTransaction);
    // The marks above the timer's lines, which stand above the message.
    EXPECT_TRUE(log().starts_with(kBusyMarks + c.log)) << log();
    // The message is expected in the log exactly when the debug switch is on, so the comparison
    // covers both directions. The error label shows it in either case.
    EXPECT_EQ(log().ends_with("ErrorType_DeviceBusy\nolder"), c.debug) << log();
    EXPECT_EQ(console->lblError->text(), "ErrorType_DeviceBusy");
    EXPECT_TRUE(logged("onEmvDeviceError - ErrorType: 12, errorMessage: ErrorType_DeviceBusy"));
  }
}

TEST_F(EmvDeviceConsoleResultsTest, OtherErrorsAreShownAndTheLoopGoesOn) {
  // The counterpart to device busy: an error of another type must leave the loop flag standing.
  console->isLoopTransaction = true;
  console->switchEnableDebugLog->setOn(false);
  console->txtDebugMessage->setText("older");
  error(6, "ErrorType_IllegalStateException");
  EXPECT_TRUE(console->isLoopTransaction);
  EXPECT_EQ(console->lblError->text(), "ErrorType_IllegalStateException");
  // With the debug switch off the message goes to the error label only, and no marks are added.
  EXPECT_EQ(log(), "older");
}

TEST_F(EmvDeviceConsoleResultsTest, DisplayTextsAreNamedInTheLogWhateverTheDebugSwitch) {
  console->switchEnableDebugLog->setOn(false);
  console->setGeneralText("unchanged");
  // Codes 0, 7 and 28 have no name, yet they are still logged, with nothing after the colon.
  const std::pair<int, const char*> cases[] = {{0, ""},  {1, "AMOUNT_OK_OR_NOT"},     {7, ""},
                                               {10, "INSERT_CARD"}, {27, "CAPK_LOADING_FAILED"}, {28, ""}};
  for (const auto& [value, name] : cases) {
    console->txtDebugMessage->setText("older");
    // A plain copy for the lambda to capture, since capturing a structured binding is not allowed
    // before C++20.
    const int shown = value;
    play(Callback::onEmvDeviceRequestDisplayText,
         [shown](EmvDeviceControllerDelegate& d) { d.onEmvDeviceRequestDisplayText(shown); });
    // Each entry brings its own empty line below it, which separates it from the older text.
    EXPECT_EQ(log(), std::string("\nonRequestDisplayText: ") + name + "\n\nolder") << value;
    EXPECT_TRUE(logged(std::string("onEmvDeviceRequestDisplayText: ") + name)) << value;
  }
  EXPECT_EQ(status(), "unchanged");
  play(Callback::onEmvDeviceRequestClearDisplay, [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceRequestClearDisplay(); });
  EXPECT_TRUE(logged("onEmvDeviceRequestClearDisplay"));
  // Still the entry of the last case, code 28: the clear-display callback is logged but does not
  // empty the debug log.
  EXPECT_EQ(log(), "\nonRequestDisplayText: \n\nolder");
}

TEST_F(EmvDeviceConsoleResultsTest, BatchDataIsParsedIntoTheLogEvenWithTheDebugSwitchOff) {
  console->switchEnableDebugLog->setOn(false);
  console->txtDebugMessage->setText("older");
  // Old text in the label, to show that the callback clears it.
  console->lblTLVData->setText("stale");
  // The fake gives this answer whatever TLV it is handed, so the test covers how the console
  // orders, masks and shows the tags, not the decoding.
  fake->decodedTlv = {{"5A", "6217001234567890"}, {"9F02", "000000012345"}, {"C4", "621700FFFFFF7890"},
                      {"maskedPAN", "621700FFFFFF7890"}, {"70", "5A086217001234567890"}};
  play(Callback::onEmvDeviceReturnBatchData,
       [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceReturnBatchData("5A0862170012345678909F0206000000012345"); });
  // Each line is put on top, so the block reads from bottom to top: the map's sorted order from 5A
  // to maskedPAN appears reversed. The number 6217001234567890 keeps its first six and last four
  // digits, also where it is nested inside tag 70.
  EXPECT_EQ(log(),
            "------------------------ End of Parse TLV ------------------------\n"
            " Tag maskedPAN: 621700******7890\n"
            " Tag C4: 621700******7890\n"
            " Tag 9F02: 000000012345\n"
            " Tag 70: 5A08621700******7890\n"
            " Tag 5A: 621700******7890\n"
            "------------------------ Parse TLV ------------------------\n"
            "older\n\n");
  EXPECT_EQ(status(), localizedText("onReturnBatchData"));
  EXPECT_EQ(console->lblTLVData->text(), "");
  // The card number masked on screen and in the log.
  EXPECT_TRUE(logged("onReturnBatchData: 5A08621700******78909F0206000000012345"));
  // Here the tags stand in the map's own order, with the same values masked.
  EXPECT_TRUE(logged(
      R"(decodedTlvDict: {"5A":"621700******7890","70":"5A08621700******7890","9F02":"000000012345","C4":"621700******7890","maskedPAN":"621700******7890"})"));
}

TEST_F(EmvDeviceConsoleResultsTest, ReversalDataReachesOnlyTheLogLine) {
  console->txtDebugMessage->setText("older");
  // Batch and reversal data both clear this label, so old text is needed to see it happen.
  console->lblTLVData->setText("stale");
  play(Callback::onEmvDeviceReturnReversalData,
       [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceReturnReversalData("C60412345678"); });
  EXPECT_TRUE(logged("onReturnReversalData: C60412345678"));
  EXPECT_EQ(status(), localizedText("onReturnReversalData"));
  EXPECT_EQ(console->lblTLVData->text(), "");
  // Unlike batch data, reversal data is not parsed into the log on the screen.
  EXPECT_EQ(log(), "older");
}

}  // namespace
