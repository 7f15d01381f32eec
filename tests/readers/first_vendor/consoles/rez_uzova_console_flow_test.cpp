// The audio EMV reader console's transaction flow against a scripted
// controller: its answers to the reader's requests (at once, or after a
// zero delay once the callback has returned), the EMV start with its fixed
// terminal time, and the amount buttons.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "tests/readers/first_vendor/consoles/rez_uzova_console_fixture.h"

namespace {

using Calls = RezUzovaConsoleTest::Calls;

// Does not open the console by itself: each test calls open(), and the request table does so once
// per case.
class RezUzovaFlowTest : public RezUzovaConsoleTest {
 protected:
  // Finds a control by its view tag: 501 holds the connectivity choice and 502 the online result.
  // The ASSERT leaves only this helper, so after a wrong tag the failure is recorded and the
  // calling test runs on.
  void selectSegment(int tag, int index) {
    auto control = std::dynamic_pointer_cast<ui::SegmentedControl>(console->view()->viewWithTag(tag));
    ASSERT_TRUE(control) << "no control with tag " << tag;
    control->setSelectedSegmentIndex(index);
  }
};

// Each case separates answers sent inside the callback from those put off until it has returned.
// The split can depend on the setting: an online approval is put off, while a decline goes at
// once.
TEST_F(RezUzovaFlowTest, EachRequestIsAnsweredAsTheConsoleIsSet) {
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<void()> request;
    Calls atOnce;      // sent while the callback runs
    Calls afterwards;  // sent once it has returned
    std::string statusKey;
  } cases[] = {
      {"amount", [] {}, [&] { console->onRequestSetAmount(); }, {"setAmount 123||414|6"}, {}, "onRequestSetAmount"},
      {"application", [] {}, [&] { console->onRequestSelectApplication(platform::Value::array({"A", "B"})); }, {},
       {"selectApplication 0"}, "onRequestSelectApplication"},
      {"PIN in loop mode", [&] { console->isLoopTransaction = true; }, [&] { console->onRequestPinEntry(); },
       {"sendPinEntryResult 3619"}, {}, "onRequestPinEntry"},
      {"connectivity, connected", [&] { selectSegment(501, 0); },
       [&] { console->onRequestCheckServerConnectivity(); }, {}, {"sendServerConnectivity YES"},
       "onRequestCheckServerConnectivity"},
      {"connectivity, not connected", [&] { selectSegment(501, 1); },
       [&] { console->onRequestCheckServerConnectivity(); }, {}, {"sendServerConnectivity NO"},
       "onRequestCheckServerConnectivity"},
      {"online, approve", [&] { selectSegment(502, 0); }, [&] { console->onRequestOnlineProcess("5A0862"); }, {},
       {"sendOnlineProcessResult 8A023030"}, "onRequestOnlineProcess"},
      {"online, decline", [&] { selectSegment(502, 1); }, [&] { console->onRequestOnlineProcess("5A0862"); },
       {"sendOnlineProcessResult 8A023035"}, {}, "onRequestOnlineProcess"},
      {"terminal time", [] {}, [&] { console->onRequestTerminalTime(); }, {}, {"sendTerminalTime 140728152010"},
       "onRequestTerminalTime"},
      {"final confirmation", [] {}, [&] { console->onRequestFinalConfirm(); }, {"sendFinalConfirmResult YES"}, {},
       "onRequestFinalConfirm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open();
    // Runs after open() because it changes the console. The lambdas look the console up when they
    // are called, so the table can be built before one is open.
    c.set();
    newCalls();
    c.request();
    // Must be read before the pending work runs. Otherwise both kinds of answer would fall into
    // one list and a change of timing would go unnoticed.
    EXPECT_EQ(newCalls(), c.atOnce);
    env.runUntilIdle();
    EXPECT_EQ(newCalls(), c.afterwards);
    EXPECT_EQ(status(), consoles::localizedText(c.statusKey));
    // With the automatic answers on, no alert may ask the tester for anything.
    EXPECT_FALSE(shownAlert());
  }
}

// Both ways of sending the time are checked, the reader's request and the button. They give the
// same text, so the two recorded calls need not be told apart.
TEST_F(RezUzovaFlowTest, TheTerminalTimeIsFixedWhateverTheClockSays) {
  open();
  env.advance(240 * 86400.0);  // into the next year
  newCalls();
  console->onRequestTerminalTime();
  driver.tap("Send Terminal Time");
  // The answer to the request is put off, so it has to be run before the calls are compared.
  env.runUntilIdle();
  EXPECT_EQ(newCalls(), (Calls{"sendTerminalTime 140728152010", "sendTerminalTime 140728152010"}));
  EXPECT_TRUE(logged("sendTerminalTime: 140728152010"));
}

TEST_F(RezUzovaFlowTest, TheOnlineRequestWritesTheRequestAndItsChipDataDecoded) {
  open();
  // The scripted controller answers by TLV: the request decodes to this table, its chip data are
  // looked up next, and those are decoded in turn. Tag 5A comes back in full here but must be
  // logged as 621700******7890; C4 arrives masked and stays as it is.
  fake->decoded["DF3B0A5A08"] = {{"5A", "6217001234567890"}, {"C4", "621700******7890"}};
  fake->chipData["DF3B0A5A08"] = "9F2608A1";
  fake->decoded["9F2608A1"] = {{"9F26", "A1"}};
  console->onRequestOnlineProcess("DF3B0A5A08");
  for (const char* line : {"onRequestOnlineProcess - tlv: DF3B0A5A08",
                           R"(decodeTlv: {"5A":"621700******7890","C4":"621700******7890"})",
                           "DCDataTlv: 9F2608A1", R"(decodeTlv of DCDataTlv: {"9F26":"A1"})",
                           "kDelay_sendOnlineProcessResult: 0.00"})
    EXPECT_TRUE(logged(line)) << line;
  env.runUntilIdle();
  EXPECT_TRUE(logged("sendOnlineProcessResultAfterDelay"));
  // Tag 8A carries two bytes, 30 30, the characters "00" for an approval; the decline in the table
  // above sends 30 35, "05".
  EXPECT_TRUE(logged("sendOnlineProcessResult - TLV: 8A023030"));
}

// Nothing on this console turns the flags off; with them off the requests
// are answered by hand, as the other consoles' switches do.
TEST_F(RezUzovaFlowTest, WithTheAutomaticFlagsOffTheTesterAnswers) {
  open();
  console->isAutoSetAmount = false;
  console->isAutoSelectApp = false;
  console->isAutoFinalConfirm = false;
  newCalls();
  console->onRequestSetAmount();
  env.runUntilIdle();
  ASSERT_TRUE(shownAlert());
  EXPECT_EQ(shownAlert()->title(), consoles::localizedText("AlertTitle_SetAmount"));
  // Names the request the alert belongs to, since several requests share the alert handling.
  EXPECT_EQ(console->alertType, "SetAmount");
  // Arrives while the amount alert is still unanswered, so shownAlert() must now give the newer
  // one.
  console->onRequestFinalConfirm();
  env.runUntilIdle();
  ASSERT_TRUE(shownAlert());
  EXPECT_EQ(shownAlert()->title(), consoles::localizedText("AlertTitle_FinalConfirm"));
  console->onRequestSelectApplication(platform::Value::array({"A"}));
  env.runUntilIdle();
  EXPECT_FALSE(console->pickerSelectValue->isHidden());
  // Covers all three requests: with the flags off none may be answered before the tester acts.
  EXPECT_TRUE(newCalls().empty());
}

// The start data are fixed apart from emvOption, which takes the index of the control: 0 or 1 is
// written as a number, and with nothing selected (-1) the key is left out altogether.
TEST_F(RezUzovaFlowTest, TheEmvStartCarriesTheFixedTimeAndTimeoutsAndTheOptionOfItsControl) {
  const std::string fixed =
      R"({"terminalTime":"140728152010","checkCardTimeout":18,"setAmountTimeout":7,"selectApplicationTimeout":9,)"
      R"("onlineProcessTimeout":11,"finalConfirmTimeout":13)";
  struct Case {
    int option;
    std::string dict;
  } cases[] = {{0, fixed + R"(,"emvOption":0})"}, {1, fixed + R"(,"emvOption":1})"}, {-1, fixed + "}"}};
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    console->segmentStartEmvOption->setSelectedSegmentIndex(c.option);
    console->lblError->setText("an old error");
    // The picker is filled and shown, and an old error set, so that the checks below prove that
    // Start clears both.
    console->pickerDataSourceArray = {"A"};
    console->showPickerView();
    newCalls();
    // Without this, logged() could find the line of an earlier round and pass although this press
    // wrote none.
    consoleLines.clear();
    driver.tap("Start");
    EXPECT_EQ(newCalls(), (Calls{"startEmvWithData " + c.dict}));
    EXPECT_EQ(console->lblError->text(), "");
    EXPECT_TRUE(console->pickerSelectValue->isHidden());
    EXPECT_TRUE(logged("kStartEmvWithData: 2"));
    EXPECT_TRUE(logged("[[RezUzovaController sharedController] startEmvWithData:" + c.dict + "];"));
  }
}

TEST_F(RezUzovaFlowTest, SetAmountAndCheckCardSendsTheSampleAmountThenChecks) {
  open();
  newCalls();
  driver.tap("Set Amount & Check Card");
  // The amount must reach the controller before the card check. The minor unit is logged below but
  // is not part of the setAmount call.
  EXPECT_EQ(newCalls(), (Calls{"setAmount 12345|0|840|6", R"(checkCard {"checkCardTimeout":18})"}));
  for (const char* line : {"amount            : 12345", "cashback          : 0", "currencyCode      : 840",
                           "numberOfMinorUnit : 2", "transactionType   : 6"})
    EXPECT_TRUE(logged(line)) << line;
  EXPECT_EQ(status(), consoles::localizedText("Processing"));
}

TEST_F(RezUzovaFlowTest, TheIdentityIsAlwaysVerifiedAndTheServerTlvButtonSendsNothing) {
  open();
  newCalls();
  console->onRequestVerifyID("9F1F00");
  // Answered inside the callback with YES, without asking the tester or waiting for pending work.
  EXPECT_EQ(newCalls(), (Calls{"sendVerifyIDResult YES"}));
  EXPECT_TRUE(logged("onRequestVerifyID - tlv: 9F1F00"));
  EXPECT_TRUE(logged("[[RezUzovaController sharedController] sendVerifyIDResult:YES];"));
  driver.tap("Send Server TLV");
  env.runUntilIdle();
  EXPECT_TRUE(newCalls().empty());
}

// The answer to an application request waits for the callback to return. A press before that
// removes it, so even a second later nothing is sent; left alone, it would be "selectApplication
// 0" as in the request table.
TEST_F(RezUzovaFlowTest, TheFirstTestButtonCancelsAnAnswerNotYetSent) {
  open();
  newCalls();
  console->onRequestSelectApplication(platform::Value::array({"A"}));
  driver.tap("Test 1");
  env.advance(1);
  EXPECT_TRUE(newCalls().empty());
}

}  // namespace
