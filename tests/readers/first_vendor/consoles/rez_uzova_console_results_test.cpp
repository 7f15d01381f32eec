// The audio EMV reader console's results against a scripted controller:
// the loop transaction that ends after the tenth approval, the result
// alert, the errors (a refused answer asks again), the display texts and
// the reversal and batch data.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/readers/first_vendor/consoles/rez_uzova_console_fixture.h"

namespace {

using Calls = RezUzovaConsoleTest::Calls;

// Button and callbacks share one loop: the tap resets the totals and makes the first check, then
// each approval adds one to the count and queues the next check until the count reaches ten. The
// test plays the controller's side by calling the result callback itself.
TEST_F(RezUzovaConsoleTest, TheLoopChecksForACardAfterEachApprovalAndEndsAfterTheTenth) {
  open();
  // A leftover total is planted here so that the 0.0 expected below proves the button clears it; a
  // fresh console could pass without any reset.
  console->sumOfTransactionTime = 99;
  // Drops the calls made while opening, so the next comparison sees only what the tap caused.
  newCalls();
  driver.tap("Loop Transaction");
  EXPECT_EQ(newCalls(), (Calls{"checkCard"}));
  EXPECT_TRUE(console->isLoopTransaction);
  EXPECT_EQ(console->sumOfTransactionTime, 0.0);
  EXPECT_EQ(status(), consoles::localizedText("Processing"));
  for (int approval = 1; approval <= 10; ++approval) {
    SCOPED_TRACE(approval);
    // Virtual time moves 2 seconds before each approval, so every cycle measures 2.000s and the
    // sum of 20 seconds over 10 approvals gives the average of 2.000s checked below.
    env.advance(2);
    console->onReturnTransactionResult(0, platform::Value::object());
    EXPECT_TRUE(newCalls().empty()) << "the next check waits for the callback to return";
    env.runUntilIdle();
    EXPECT_EQ(console->totalLoopTransactionCount, approval);
    // Approvals 1 to 9 each lead to one more check and the tenth to none, which with the button's
    // own check makes ten checks for ten approvals.
    EXPECT_EQ(newCalls(), approval < 10 ? Calls{"checkCard"} : Calls{});
  }
  EXPECT_EQ(label("@lblLoopTransactionMsg"), "Success loop: 10");
  // Nine lines, one for each repeated check; the first check comes from the button and is not
  // among them.
  EXPECT_EQ(std::count(consoleLines.begin(), consoleLines.end(), "performSelector_CheckCard"), 9);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test: the
  // newest entry stands on top and older entries may follow.
  EXPECT_EQ(debugLog().rfind("************\nSuccess Loop: 10, Duration: 2.000s, Avg: 2.000s\n", 0), 0u) << debugLog();
  EXPECT_FALSE(shownAlert());
}

// All rows run in a single loop that was started once. Since no row is an approval, the count must
// stay 0 throughout, while the loop flag survives every alert and its answer.
TEST_F(RezUzovaConsoleTest, AnyOtherResultShowsItsAlertAndEndsTheLoopsCycles) {
  struct Case {
    int result;
    std::string message;
  } cases[] = {
      {1, consoles::localizedText("TransactionTerminated")},
      {2, consoles::localizedText("TransactionDeclined")},
      {3, consoles::localizedText("Transaction_SetAmountCancelOrTimeout")},
      {4, consoles::localizedText("TransactionDeclined")},  // the CAPK failure reads as a decline
      {5, consoles::localizedText("Transaction_NotIcc")},
      {6, "TransactionResult_CardBlocked"},
      {7, "TransactionResult_DeviceError"},
      {8, "TransactionResult_CardNotSupported"},
      {9, "TransactionResult_MissingMandatoryData"},
      {10, "TransactionResult_NoEmvApps"},
      {11, "TransactionResult_InvalidIccData"},
      {12, "TransactionResult_ConditionsOfUseNotSatisfied"},
      {13, "TransactionResult_ApplicationBlocked"},
      {14, "Uncatched ENUM"},
  };
  open();
  driver.tap("Loop Transaction");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    // Forgets the calls of the tap or of the previous row, so that the empty list below speaks for
    // this result alone.
    newCalls();
    console->onReturnTransactionResult(c.result, platform::Value::object());
    env.runUntilIdle();
    ASSERT_TRUE(shownAlert());
    EXPECT_EQ(shownAlert()->title(), consoles::localizedText("TransactionResult"));
    EXPECT_EQ(shownAlert()->message(), c.message);
    EXPECT_TRUE(newCalls().empty()) << "no new cycle";
    EXPECT_EQ(console->totalLoopTransactionCount, 0);
    EXPECT_TRUE(console->isLoopTransaction) << "the flag stays until Check Card";
    // Gives the status label a text, so that finding it empty after the answer shows a real reset
    // and not a label that was blank already.
    console->lblGeneralData->setText("before the answer");
    driver.alert(consoles::localizedText("AlertBtnOk_General"));
    EXPECT_FALSE(shownAlert());
    EXPECT_EQ(status(), "") << "the answer resets the screen";
  }
  // A number outside the named results is still logged as it came, and the empty object prints as
  // {}.
  EXPECT_TRUE(logged("onReturnTransactionResult - result:14, data:{}"));
}

TEST_F(RezUzovaConsoleTest, AnApprovalOutsideTheLoopIsOnlyTimed) {
  open();
  // The picker is opened first so that finding it hidden afterwards is a change made by the
  // approval.
  console->pickerDataSourceArray = {"A"};
  console->showPickerView();
  newCalls();
  console->onReturnTransactionResult(0, platform::Value::object());
  env.runUntilIdle();
  EXPECT_TRUE(newCalls().empty());
  EXPECT_FALSE(shownAlert());
  EXPECT_TRUE(console->pickerSelectValue->isHidden());
  EXPECT_EQ(status(), consoles::localizedText("onReturnTransactionResult"));
  EXPECT_EQ(console->totalLoopTransactionCount, 0);
  // The timing entry is written even though no loop runs; the count in it stays 0 because only
  // approvals within the loop are counted.
  EXPECT_EQ(debugLog().rfind("************\nSuccess Loop: 0,", 0), 0u) << debugLog();
}

TEST_F(RezUzovaConsoleTest, ErrorsAreShownAndARefusedAnswerIsAskedForAgain) {
  // Only type 11 puts this text in the error label. The status and the debug log still receive the
  // controller's own message.
  const std::string busy =
      "Can only perform one single task each time,\nplease wait previous task completed or timeout.";
  // A row pairs an error type with the alert that was last open, because the outcome depends on
  // both: type 0 with SetAmount opens the amount alert again, while type 5 with SetAmount only
  // shows the message.
  struct Case {
    int type;
    std::string alertType;
    std::string alertTitleKey;  // the alert shown again, "" for none
    std::string status;         // "" for unchanged
    std::string error;
    bool reset;
  } cases[] = {
      {0, "SetAmount", "AlertTitle_SetAmount", "", "the message", false},
      {4, "PinEntry", "AlertTitle_PinEntry", "", "the message", false},
      {3, "", "", "", "the message", false},
      {5, "SetAmount", "", "the message", "the message", false},
      {6, "SetAmount", "", "the message", "the message", true},
      {7, "", "", "the message", "the message", true},
      {12, "", "", "the message", "the message", true},
      {13, "", "", "the message", "the message", true},
      {14, "", "", "the message", "the message", true},
      {11, "", "", "the message", busy, false},
      {8, "", "", "the message", "the message", false},
  };
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // Stands in for an alert opened earlier; the error handler reads this field to decide which
    // question to ask again.
    console->alertType = c.alertType;
    console->lblAmount->setText("Amount: ¥ 0");
    console->lblGeneralData->setText("before");
    console->txtDebugMessage->setText("older");
    // The panel is shown before each error, so its hidden state below tells whether this row hid
    // it.
    console->showTrackDataPanelView();
    newCalls();
    console->onError(c.type, "the message");
    env.runUntilIdle();
    EXPECT_TRUE(newCalls().empty());
    // The message goes on top of the older text with a line break between them, in every row,
    // including the one whose error label shows other words.
    EXPECT_EQ(debugLog(), "the message\nolder");
    EXPECT_EQ(console->lblError->text(), c.error);
    EXPECT_EQ(console->lblGeneralData->text(), c.status.empty() ? "before" : c.status);
    if (c.alertTitleKey.empty()) {
      EXPECT_FALSE(shownAlert());
    } else {
      ASSERT_TRUE(shownAlert());
      EXPECT_EQ(shownAlert()->title(), consoles::localizedText(c.alertTitleKey));
      // Closes the repeated alert before the next row, which may expect none on screen.
      console->hideAlertView();
      env.runUntilIdle();
    }
    // Two paths hide the panel: a full reset, and opening an alert again. Type 5 takes neither, so
    // its panel stays visible.
    EXPECT_EQ(console->viewTrackDataPanel->isHidden(), c.reset || !c.alertTitleKey.empty());
    // The amount is cleared by a reset or when the amount is asked for again. Asking for the PIN
    // again keeps it, so the type 4 row still shows the old amount.
    EXPECT_EQ(console->lblAmount->text() == "", c.reset || c.alertTitleKey == "AlertTitle_SetAmount");
  }
  EXPECT_TRUE(logged("onError - ErrorType: 0, errorMessage: the message"));
  EXPECT_TRUE(logged("onError - self.alertType: PinEntry"));
}

TEST_F(RezUzovaConsoleTest, DisplayTextsAreWrittenAsThisConsoleNamesThem) {
  // Values 0 and 7 share one text, and values without a text, here 28 and -1, still write a log
  // line that ends after the colon and space.
  struct Case {
    int value;
    std::string text;
  } cases[] = {{0, "Please input amount"},
               {7, "Please input amount"},
               {4, "DisplayText_CANCEL_OR_ENTER"},
               {15, "Please remove card."},
               {26, "Last PIN try."},
               {27, "CAPK loading failed."},
               {28, ""},
               {-1, ""}};
  open();
  console->lblGeneralData->setText("kept");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    console->onRequestDisplayText(c.value);
    EXPECT_EQ(consoleLines.back(), "onRequestDisplayText: " + c.text);
    EXPECT_EQ(status(), "kept");
  }
  // Unlike the rows above, value 10 also changes the status, and there it uses the localized text
  // while the log keeps the fixed English one.
  console->onRequestDisplayText(10);
  EXPECT_EQ(consoleLines.back(), "onRequestDisplayText: Please insert card");
  EXPECT_EQ(status(), consoles::localizedText("EmvMsg_InsertCard"));
  console->onRequestClearDisplay();
  EXPECT_EQ(consoleLines.back(), "onRequestClearDisplay");
}

TEST_F(RezUzovaConsoleTest, ReversalAndBatchDataAreShownNotParsed) {
  // Pointers to the two member functions let both callbacks go through the same checks; each name
  // serves as log prefix and as key of the localized status.
  struct Case {
    std::string name;
    void (RezUzova_ViewController::*callback)(const std::string&);
  } cases[] = {{"onReturnReversalData", &RezUzova_ViewController::onReturnReversalData},
               {"onReturnBatchData", &RezUzova_ViewController::onReturnBatchData}};
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    console->txtDebugMessage->setText("older");
    // Old contents are planted in the TLV label and the log: the callback must empty the first and
    // leave the second alone, and the data itself appears only in the console log.
    console->lblTLVData->setText("old TLV");
    ((*console).*c.callback)("9F2608A1");
    EXPECT_TRUE(logged(c.name + ": 9F2608A1"));
    EXPECT_EQ(status(), consoles::localizedText(c.name));
    EXPECT_EQ(console->lblTLVData->text(), "");
    EXPECT_EQ(debugLog(), "older");
  }
}

}  // namespace
