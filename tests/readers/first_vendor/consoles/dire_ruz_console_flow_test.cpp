// The PIN pad console's transaction flow against a scripted controller:
// the amount, the EMV start and the answers to the pad's requests, by
// the console's switches, loop mode and its layout's choices.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/readers/first_vendor/consoles/dire_ruz_console_fixture.h"

namespace {

// Fires the pad's requests and taps the console's buttons, then compares the calls the scripted
// controller recorded with what the console shows and logs. SetUp opens the console and drains the
// calls made while opening, so a test's first newCalls() holds that test's calls alone. The table
// tests run their rows on one console: a row sets the switches, loop flag or segments, delivers
// the request, lets queued work run and checks the outcome. State is carried from row to row, so
// whatever a check depends on has to be set or cleared again inside the loop.
class DireRuzConsoleFlowTest : public DireRuzConsoleTest {
 protected:
  void SetUp() override {
    open();
    newCalls();
  }
};

TEST_F(DireRuzConsoleFlowTest, TheSetAmountButtonSendsTheSampleAmountAndStartsTiming) {
  // The start line is looked for in the debug log, so the switch is set here instead of leaning on
  // its state after opening.
  console->switchEnableDebugLog->setOn(true);
  driver.tap("Set Amount");
  EXPECT_EQ(newCalls(), (Calls{kSampleAmountCall}));
  EXPECT_TRUE(logged("currencyCode: 840"));
  // rfind with position 0 is a prefix test: the start line must be the first one in the log. The
  // exact time can be compared because the clock is virtual.
  EXPECT_EQ(debugLog().rfind("****** Start date: 2024-05-06 10:00:00.000 ******\n", 0), 0u) << debugLog();
}

// The switch decides before the loop: with both on, one amount is sent and the status is the
// switch's text. The loop alone sends the same amount under the request's text. With neither,
// nothing is sent and the alert asks the tester.
TEST_F(DireRuzConsoleFlowTest, TheAmountRequestIsAnsweredByTheSwitchTheLoopOrTheAlert) {
  struct Case {
    bool automaticAmount;
    bool loop;
    Calls calls;
    std::string status;
    bool alert;
  } cases[] = {
      {true, false, {kSampleAmountCall}, "Auto set amount", false},
      {true, true, {kSampleAmountCall}, "Auto set amount", false},
      {false, true, {kSampleAmountCall}, text("onRequestSetAmount"), false},
      {false, false, {}, text("onRequestSetAmount"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.automaticAmount ? "auto" : "by hand") + (c.loop ? " in loop" : ""));
    automatic(c.automaticAmount, true, true);
    console->isLoopTransaction = c.loop;
    // Cleared so that the type checked below can only come from this request.
    console->alertType.clear();
    console->onDireRuzRequestSetAmount();
    env.runUntilIdle();
    EXPECT_EQ(newCalls(), c.calls);
    EXPECT_EQ(status(), c.status);
    // An assertion, not an expectation: it ends the test before the title is read through an alert
    // that is not there.
    ASSERT_EQ(static_cast<bool>(shownAlert()), c.alert);
    if (c.alert) {
      EXPECT_EQ(shownAlert()->title(), text("AlertTitle_SetAmount"));
      EXPECT_EQ(console->alertType, "SetAmount");
      console->hideAlertView();
    }
  }
}

TEST_F(DireRuzConsoleFlowTest, AnAmountTypedOnThePadStartsCardDetection) {
  // An older entry shows where the new one goes: in front of it, not after it.
  console->txtDebugMessage->setText("older\n");
  console->onDireRuzReturnAmount("12.00", "840");
  env.runUntilIdle();
  const std::string shown = "onDireRuzReturnAmount - amount: 12.00, currencyCode: 840";
  EXPECT_EQ(status(), shown);
  EXPECT_TRUE(logged(shown));
  EXPECT_EQ(debugLog(), shown + "\nolder\n");
  // The callback itself starts the check, with no tap by the tester. The text equals the fixture's
  // kCheckCardModeZero, so a change to one has to be made in the other.
  EXPECT_EQ(newCalls(), (Calls{R"(checkCard {"checkCardMode":0})"}));
  EXPECT_TRUE(logged("[[DireRuzController sharedController] checkCard:data];"));
}

// The chosen segment's index is the option sent: 0 gives "startEmv 0", 1 gives "startEmv 1". With
// no segment (-1) nothing is sent or logged as a start, yet the old log and error are still wiped
// and the status still turns to Processing.
TEST_F(DireRuzConsoleFlowTest, TheStartEmvButtonStartsByTheStartOption) {
  struct Case {
    int option;
    Calls calls;
    const char* line;
  } cases[] = {
      {0, {"startEmv 0"}, "startEmv - DireRuzEmvOption_Start"},
      {1, {"startEmv 1"}, "startEmv - DireRuzEmvOption_StartWithForceOnline"},
      {-1, {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    // Without this the last row would find the "startEmv - " lines of the first two and fail.
    consoleLines.clear();
    choose(DireRuz_ViewController::kTagStartEmvOption, c.option);
    // Leftovers of an earlier transaction, planted so that the tap can be seen to remove them.
    console->txtDebugMessage->setText("previous transaction\n");
    console->lblError->setText("old error");
    driver.tap("Start EMV");
    EXPECT_EQ(newCalls(), c.calls);
    if (c.line) {
      EXPECT_TRUE(logged(c.line));
    } else {
      EXPECT_FALSE(loggedPart("startEmv - "));
    }
    EXPECT_EQ(debugLog().find("previous transaction"), std::string::npos) << debugLog();
    EXPECT_EQ(label("@lblError"), "");
    EXPECT_EQ(status(), text("Processing"));
  }
}

// The switch and the loop both take index 0, the first of the list, and differ in the status
// shown. By hand the names become the picker's rows and no call is made; an empty list leaves the
// picker hidden and the request unanswered.
TEST_F(DireRuzConsoleFlowTest, TheApplicationRequestIsAnsweredByTheSwitchTheLoopOrThePicker) {
  const platform::Value two{"UNIONPAY DEBIT", "VISA"};
  struct Case {
    const char* name;
    bool automaticApplication;
    bool loop;
    platform::Value applications;
    Calls calls;
    std::string status;
    std::vector<std::string> rows;  // shown in the picker; none: the picker stays hidden
  } cases[] = {
      {"auto", true, false, two, {"selectApplication 0"}, "Auto select first application", {}},
      {"loop", false, true, two, {"selectApplication 0"}, text("onRequestSelectApplication"), {}},
      {"empty list", false, false, platform::Value::array(), {}, text("onRequestSelectApplication"), {}},
      {"by hand", false, false, two, {}, text("onRequestSelectApplication"), {"UNIONPAY DEBIT", "VISA"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    automatic(true, c.automaticApplication, true);
    console->isLoopTransaction = c.loop;
    // Rows and type are compared even while the picker is hidden, so a case placed after the
    // by-hand one would also need them emptied here.
    console->hidePickerView();
    console->onDireRuzRequestSelectApplication(c.applications);
    env.runUntilIdle();
    EXPECT_EQ(newCalls(), c.calls);
    EXPECT_EQ(status(), c.status);
    EXPECT_EQ(console->pickerSelectValue->isHidden(), c.rows.empty());
    EXPECT_EQ(console->pickerDataSourceArray, c.rows);
    EXPECT_EQ(console->pickerType, c.rows.empty() ? "" : "SelectApplication");
  }
}

// The request changes the status and sends nothing; PIN entry starts with the tap on the button.
TEST_F(DireRuzConsoleFlowTest, ThePinIsTypedOnThePad) {
  console->onDireRuzRequestPinEntry();
  env.runUntilIdle();
  EXPECT_EQ(status(), text("onRequestPinEntry"));
  EXPECT_TRUE(newCalls().empty());
  EXPECT_FALSE(shownAlert()) << "no PIN alert on this console";
  driver.tap("Start PIN");
  EXPECT_EQ(newCalls(), (Calls{"startPinEntry"}));
  EXPECT_EQ(status(), "startPinEntry");
}

// The status carries the result's number and the debug log its name. For 8, which has no name, the
// log entry begins with an empty line while the status still says 8.
TEST_F(DireRuzConsoleFlowTest, ThePinResultShowsItsNameAndBlockAndLeavesAnAlertOpen) {
  struct Case {
    int result;
    const char* name;
  } cases[] = {{0, "DireRuzPinEntryResult_PinEntered"},
               {4, "DireRuzPinEntryResult_ByPass"},
               {7, "DireRuzPinEntryResult_IncorrectPin"},
               {8, ""}};
  console->switchEnableDebugLog->setOn(true);
  // The last switch is off and no loop runs, so the confirmation request below opens the alert
  // that has to outlast all the results.
  automatic(true, true, false);
  console->onDireRuzRequestFinalConfirm();
  env.runUntilIdle();
  ASSERT_TRUE(shownAlert());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    console->txtDebugMessage->setText("");
    console->onDireRuzReturnPinEntryResult(c.result, "EPB01", "KSN02");
    env.runUntilIdle();
    EXPECT_EQ(status(), "onReturnPinEntryResult result:" + std::to_string(c.result) + "\nEPB: EPB01\nKSN: KSN02");
    EXPECT_EQ(debugLog(), std::string(c.name) + "\nEPB: EPB01\nKSN: KSN02\n");
    EXPECT_TRUE(logged("onDireRuzReturnPinEntryResult - result: " + std::to_string(c.result) +
                       ", epb: EPB01, ksn: KSN02"));
  }
  EXPECT_TRUE(shownAlert()) << "the result closes no alert";
}

TEST_F(DireRuzConsoleFlowTest, ConnectivityAndOnlineResultFollowTheirControls) {
  // The scripted answer to decodeTlv. Its 9F02 entry does not occur in the request's text, so the
  // logged line must come from the controller's answer.
  fake->decodedTlv = {{"8A", "3030"}, {"9F02", "000000012345"}};
  struct Case {
    int connectivity;
    int onlineResult;
    Calls calls;
    const char* connectivityLine;
  } cases[] = {
      {0, 0, {"sendServerConnectivity YES", "sendOnlineProcessResult 8A023030"}, "sendServerConnectivity:YES"},
      {1, 1, {"sendServerConnectivity NO", "sendOnlineProcessResult"}, "sendServerConnectivity:NO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.connectivityLine);
    consoleLines.clear();
    choose(DireRuz_ViewController::kTagServerConnectivity, c.connectivity);
    choose(DireRuz_ViewController::kTagOnlineResult, c.onlineResult);
    console->onDireRuzRequestCheckServerConnectivity();
    // Read before the second request, which overwrites the status.
    EXPECT_EQ(status(), text("onRequestCheckServerConnectivity"));
    console->onDireRuzRequestOnlineProcess("8A023030");
    EXPECT_EQ(status(), text("onRequestOnlineProcess"));
    env.runUntilIdle();
    // Both answers are compared as one list, so their order counts too: connectivity first, then
    // the online result, which carries no data for segment 1.
    EXPECT_EQ(newCalls(), c.calls);
    EXPECT_TRUE(logged(c.connectivityLine));
    EXPECT_TRUE(logged(R"(decodeTlv: {"8A":"3030","9F02":"000000012345"})"));
  }
}

TEST_F(DireRuzConsoleFlowTest, TheFinalConfirmationIsAnsweredByTheSwitchTheLoopOrTheAlert) {
  struct Case {
    bool automaticConfirm;
    bool loop;
    bool alert;
    std::string status;
  } cases[] = {
      {true, false, false, "Auto final confirm"},
      {false, true, false, text("onRequestFinalConfirm")},
      {false, false, true, text("onRequestFinalConfirm")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.automaticConfirm ? "auto" : "by hand") + (c.loop ? " in loop" : ""));
    consoleLines.clear();
    automatic(true, true, c.automaticConfirm);
    console->isLoopTransaction = c.loop;
    console->onDireRuzRequestFinalConfirm();
    env.runUntilIdle();
    EXPECT_EQ(status(), c.status);
    EXPECT_EQ(static_cast<bool>(shownAlert()), c.alert);
    // While the alert is open the confirmation is still unanswered, so that row expects an empty
    // list.
    EXPECT_EQ(newCalls(), c.alert ? Calls{} : Calls{"sendFinalConfirmResult YES"});
    EXPECT_EQ(logged("[[DireRuzController sharedController] sendFinalConfirmResult:YES];"), !c.alert);
    console->hideAlertView();
  }
}

TEST_F(DireRuzConsoleFlowTest, OtherRequestsAndButtons) {
  struct Case {
    const char* name;
    std::function<void()> act;
    Calls calls;
    std::vector<std::string> lines;
  } cases[] = {
      {"verify ID",
       [&] { console->onDireRuzRequestVerifyID("9F0206"); },
       {"sendVerifyIDResult YES"},
       {"onDireRuzRequestVerifyID - tlv: 9F0206", "[[DireRuzController sharedController] sendVerifyIDResult:YES];"}},
      {"amount confirmed",
       [&] { console->onDireRuzReturnAmountConfirmResult(true); },
       {},
       {"onDireRuzReturnAmountConfirmResult - isConfirmed: 1"}},
      {"send server TLV", [&] { driver.tap("Send Server TLV"); }, {"sendOnlineProcessResult AABBCC"}, {}},
      {"send terminal time", [&] { driver.tap("Send Time"); }, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    env.runUntilIdle();
    EXPECT_EQ(newCalls(), c.calls);
    for (const auto& line : c.lines) EXPECT_TRUE(logged(line)) << line;
  }
  // The status of the second row is still there after both button rows, so neither tap changes it.
  EXPECT_EQ(status(), "onReturnAmountConfirmResult");
}

}  // namespace
