// The PIN pad console's end of a transaction against a scripted
// controller: results and their counters, the pad back in amount entry,
// loop mode, errors, display texts, reversal and batch data.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/readers/first_vendor/consoles/dire_ruz_console_fixture.h"

namespace {

// Feeds transaction results, errors, display texts and data into the console and checks counters,
// logs and the call that follows. What follows a result depends on the loop flag: outside the loop
// some results put the pad back into amount entry, inside it a new card check is queued and goes
// out once the callback has returned. Hence tests look at the calls before or after runUntilIdle()
// on purpose. Counters add up over the rows of a test, so the order of the rows matters.
class DireRuzConsoleResultsTest : public DireRuzConsoleTest {
 protected:
  void SetUp() override {
    open();
    newCalls();
  }
  void result(int value) { console->onDireRuzReturnTransactionResult(value, platform::Value::object()); }
  // Gives the offset in the debug log, npos if the text is absent. New entries go in front, so a
  // smaller offset means a later entry.
  std::size_t at(const std::string& part) { return debugLog().find(part); }
};

// Results 0, 1 and 2 each bring one amount entry call; 3 and 9 bring none but still count as
// completed.
TEST_F(DireRuzConsoleResultsTest, OutsideTheLoopAResultPutsThePadBackIntoAmountEntry) {
  struct Case {
    int result;
    Calls calls;
    // The running total after the row, not the row's own share: 3 and 9 keep the 1 that result 0
    // added.
    int approved;
  } cases[] = {
      {2, {kAmountEntry}, 0},  // declined
      {1, {kAmountEntry}, 0},  // terminated
      {0, {kAmountEntry}, 1},  // approved
      {3, {}, 1},
      {9, {}, 1},
  };
  int count = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    consoleLines.clear();
    result(c.result);
    env.runUntilIdle();
    ++count;
    // The whole list is compared, so a card check sent beside the amount entry would fail the row
    // as well.
    EXPECT_EQ(newCalls(), c.calls) << "and no new card check";
    EXPECT_EQ(status(), "Transaction Result - " + std::to_string(c.result) + "\nCompleted Transaction Count: " +
                            std::to_string(count) + "\nApproved count: " + std::to_string(c.approved));
    EXPECT_EQ(label("@lblTransactionCount"), std::to_string(count));
    if (!c.calls.empty()) {
      EXPECT_TRUE(logged("[[DireRuzController sharedController] enableInputAmount ...]"));
      EXPECT_TRUE(logged("currencyCode: 840"));
    }
  }
  // The console lines were cleared before the last result, so these totals belong to that one. 3
  // and 9 both count as other: 1 + 1 + 1 + 2 makes the five results.
  for (const char* line : {"loopCounter_TransactionApproved  : 1", "loopCounter_TransactionDeclined  : 1",
                           "loopCounter_TransactionTerminated: 1", "loopCounter_TransactionOther     : 2"})
    EXPECT_TRUE(logged(line)) << line;
}

TEST_F(DireRuzConsoleResultsTest, AResultClosesTheAlertAndThePicker) {
  // With the switches off and no loop running, the requests wait for the tester: one opens the
  // alert, the other the picker.
  automatic(false, false, false);
  console->onDireRuzRequestFinalConfirm();
  // The list must not be empty, or the picker would stay hidden and its closing would prove
  // nothing.
  console->onDireRuzRequestSelectApplication(platform::Value{"A", "B"});
  env.runUntilIdle();
  ASSERT_TRUE(shownAlert());
  result(2);
  env.runUntilIdle();
  EXPECT_FALSE(shownAlert());
  EXPECT_TRUE(console->pickerSelectValue->isHidden());
  EXPECT_EQ(newCalls(), (Calls{kAmountEntry})) << "closing the alert answers nothing";
}

TEST_F(DireRuzConsoleResultsTest, TheLoopCountsEveryResultAndChecksAgainAfterTheCallback) {
  console->switchEnableDebugLog->setOn(false);
  driver.tap("Loop");
  EXPECT_EQ(newCalls(), (Calls{kCheckCardModeZero}));
  EXPECT_TRUE(console->isLoopTransaction);
  EXPECT_EQ(status(), text("Processing"));
  // One value for each counter: 2 declined, 1 terminated, 0 approved, 5 other.
  for (int value : {2, 1, 0, 5}) {
    SCOPED_TRACE(value);
    result(value);
    // Also drains the list, so the check found after runUntilIdle() is the one this result queued.
    EXPECT_TRUE(newCalls().empty()) << "the next check waits until the callback has returned";
    env.runUntilIdle();
    EXPECT_EQ(newCalls(), (Calls{kCheckCardModeZero})) << "no amount entry: the pad would refuse the check";
  }
  EXPECT_EQ(console->totalLoopTransactionCount, 4);
  EXPECT_EQ(console->loopCounter_TransactionDeclined, 1);
  EXPECT_EQ(console->loopCounter_TransactionTerminated, 1);
  EXPECT_EQ(console->loopCounter_TransactionApproved, 1);
  EXPECT_EQ(console->loopCounter_TransactionOther, 1);
  EXPECT_EQ(label("@lblTransactionCount"), "4");

  // A new loop starts the counters again.
  driver.tap("Loop");
  EXPECT_EQ(console->loopCounter_TransactionDeclined, 0);
  EXPECT_EQ(console->totalLoopTransactionCount, 0);
}

TEST_F(DireRuzConsoleResultsTest, AnApprovalInTheLoopWritesItsCountsOnTopOfTheLog) {
  driver.tap("Loop");
  console->txtDebugMessage->setText("older\n");
  // The tap came at 10:00:00.000 and the approval comes two virtual seconds later. The duration is
  // therefore 2.000s, counted from the tap, while the start line on top bears the time of the
  // approval.
  env.advance(2);
  result(0);
  // Listed from the top of the log down, which is the reverse of the order in which they were
  // written.
  const std::size_t positions[] = {at("****** Start date: 2024-05-06 10:00:02.000 ******\n"),
                                   at("****** Duration: 2.000s ******\n"),
                                   at("****** Transaction count: 1 ******\n"),
                                   at("****** Approved count: 1 ******\n"), at("older\n")};
  EXPECT_EQ(positions[0], 0u) << debugLog();
  for (std::size_t i = 1; i < std::size(positions); ++i) {
    // Checked apart from the order, because npos is the largest size_t and would pass below as a
    // place further down.
    EXPECT_NE(positions[i], std::string::npos) << i << "\n" << debugLog();
    EXPECT_LT(positions[i - 1], positions[i]) << i << "\n" << debugLog();
  }
}

// The limit counts UTF-16 units, not bytes or characters: 2000 Han characters are 6000 bytes and
// stay, while 1001 letters of two units each are 2002 units and are cut.
TEST_F(DireRuzConsoleResultsTest, TheLoopCutsTheLogOnlyAboveTwoThousandUtf16Units) {
  // With the switch off a result adds nothing to a log that is not cut, so such a log can be
  // compared whole with the text put in.
  console->switchEnableDebugLog->setOn(false);
  std::string ascii2000(2000, 'a'), ascii2001(2001, 'a'), han2000, letters1000, letters1001;
  for (int i = 0; i < 2000; ++i) han2000 += "中";  // one unit, three bytes each
  for (int i = 0; i < 1000; ++i) letters1000 += "🅱";  // two units each
  letters1001 = letters1000 + "🅱";
  struct Case {
    const char* name;
    std::string log;
    bool cut;
  } cases[] = {{"2000 units", ascii2000, false},
               {"2001 units", ascii2001, true},
               {"2000 units in 6000 bytes", han2000, false},
               {"2000 units in pairs", letters1000, false},
               {"2002 units in pairs", letters1001, true}};
  driver.tap("Loop");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    console->txtDebugMessage->setText(c.log);
    result(1);
    env.runUntilIdle();
    // A cut leaves the count line alone in the log. The number is read from the console because it
    // rises with each row.
    const std::string cutTo = "****** Transaction count: " + std::to_string(console->totalLoopTransactionCount) +
                              " ******\n";
    EXPECT_EQ(debugLog(), c.cut ? cutTo : c.log);
  }
}

TEST_F(DireRuzConsoleResultsTest, AnErrorIsShownAndTheLoopRunsOn) {
  driver.tap("Loop");
  newCalls();
  console->txtDebugMessage->setText("older\n");
  console->onDireRuzError(12, "ErrorType_DeviceBusy");
  env.runUntilIdle();
  EXPECT_EQ(label("@lblError"), "ErrorType_DeviceBusy");
  EXPECT_TRUE(logged("onDireRuzError - ErrorType: 12, errorMessage: ErrorType_DeviceBusy"));
  EXPECT_NE(at("ErrorType_DeviceBusy\nolder\n"), std::string::npos) << debugLog();
  EXPECT_EQ(at("🅱"), std::string::npos) << "no busy marks on this console";
  EXPECT_TRUE(console->isLoopTransaction);
  // The list was last drained before the error, so the single check found below belongs to this
  // result: the error itself sends nothing.
  result(2);
  env.runUntilIdle();
  EXPECT_EQ(newCalls(), (Calls{kCheckCardModeZero}));
}

// The values 27 and -1 lie outside the table and are logged with an empty text. Of the values
// tried, 8 alone also changes the status.
TEST_F(DireRuzConsoleResultsTest, DisplayTextsAreLoggedByThePadsTable) {
  struct Case {
    int value;
    const char* shown;
  } cases[] = {{0, "Confirm amount?"},
               {3, "DireRuzDisplayText_CANCEL_OR_ENTER"},
               {8, "Please insert card"},
               {13, "Please remove card."},
               {24, "Last PIN try"},
               {25, "CAPK loading failed"},
               {26, "Select account"},
               {27, ""},
               {-1, ""}};
  // A marker that shows whether a display text touched the status; it is put back after each value
  // because 8 replaces it.
  console->setGeneralText("before");
  console->txtDebugMessage->setText("");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    console->onDireRuzRequestDisplayText(c.value);
    EXPECT_TRUE(logged(std::string("onDireRuzRequestDisplayText: ") + c.shown));
    EXPECT_EQ(status(), c.value == 8 ? text("EmvMsg_InsertCard") : "before");
    console->setGeneralText("before");
  }
  console->onDireRuzRequestClearDisplay();
  EXPECT_TRUE(logged("onDireRuzRequestClearDisplay"));
  EXPECT_EQ(debugLog(), "") << "display texts reach the console log only";
  EXPECT_TRUE(newCalls().empty());
}

// Both kinds of data go whole into the console log and set the status. The TLV label is emptied,
// not filled, and the debug log gets no entry.
TEST_F(DireRuzConsoleResultsTest, ReversalAndBatchDataAreLoggedNotParsed) {
  struct Case {
    std::function<void(const std::string&)> deliver;
    const char* key;
  } cases[] = {{[&](const std::string& tlv) { console->onDireRuzReturnReversalData(tlv); }, "onReturnReversalData"},
               {[&](const std::string& tlv) { console->onDireRuzReturnBatchData(tlv); }, "onReturnBatchData"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Old text, so that an empty label afterwards shows it was cleared and not just left unused.
    console->lblTLVData->setText("old TLV");
    console->txtDebugMessage->setText("");
    c.deliver("9F02060000000123455F2A020840");
    EXPECT_TRUE(logged(std::string(c.key) + ": 9F02060000000123455F2A020840"));
    EXPECT_EQ(status(), text(c.key));
    EXPECT_EQ(console->lblTLVData->text(), "");
    EXPECT_EQ(debugLog(), "");
  }
}

}  // namespace
