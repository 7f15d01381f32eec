// The audio EMV reader console's alerts and picker against a scripted
// controller: what each button of the amount, PIN and final-confirm alerts
// sends, the card panels going before an alert, and the application picker.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/readers/first_vendor/consoles/rez_uzova_console_fixture.h"

namespace {

using Calls = RezUzovaConsoleTest::Calls;

TEST_F(RezUzovaConsoleTest, TheSetAmountButtonAsksOnlyWithAReaderPresent) {
  open();
  // Discards what opening the console has called, so the empty list below speaks of the button
  // alone.
  newCalls();
  driver.tap("Set Amount");
  EXPECT_FALSE(shownAlert());
  EXPECT_EQ(status(), consoles::localizedText("NoDeviceDetected"));
  EXPECT_TRUE(newCalls().empty());

  // The same button now finds a reader. Showing the alert still sends nothing; the amount goes out
  // only with the alert's OK.
  fake->present = true;
  driver.tap("Set Amount");
  ASSERT_TRUE(shownAlert());
  EXPECT_EQ(shownAlert()->title(), consoles::localizedText("AlertTitle_SetAmount"));
  EXPECT_EQ(console->alertType, "SetAmount");
  EXPECT_TRUE(newCalls().empty());
}

TEST_F(RezUzovaConsoleTest, TheAmountAlertSendsTheTrimmedAmountInDollarsAndShowsIt) {
  struct Case {
    // Spaces around the amount are dropped, and an empty field counts as "0", so the reader gets a
    // number even when nothing is typed.
    std::string typed, sent;
  } cases[] = {{" 12.5 ", "12.5"}, {"", "0"}, {"7", "7"}};
  fake->present = true;
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE("typed '" + c.typed + "'");
    newCalls();
    driver.tap("Set Amount");
    answerAlert(c.typed, "AlertBtnOk_SetAmount");
    // For " 12.5 " this is "setAmount 12.5||840|6": the field after the amount is empty, and 840
    // is the ISO 4217 code of the US dollar.
    EXPECT_EQ(newCalls(), (Calls{"setAmount " + c.sent + "||840|6"}));
    EXPECT_EQ(label("@lblAmount"), consoles::localizedText("Amount") + ": ¥ " + c.sent);
    // The amount view starts to matter only now: it must be visible with the same trimmed text
    // that was sent.
    EXPECT_FALSE(console->viewAmount->isHidden());
    EXPECT_FALSE(shownAlert());
  }
}

TEST_F(RezUzovaConsoleTest, ARefusedAmountIsNotAskedForAgainByTheAlert) {
  fake->present = true;
  // The fake still records the call but answers false, as a reader that refuses the amount would.
  fake->setAmountAnswer = false;
  open();
  driver.tap("Set Amount");
  answerAlert("5", "AlertBtnOk_SetAmount");
  // A refusal must not bring the alert back from inside its own answer, and the label keeps the
  // amount that was typed.
  EXPECT_FALSE(shownAlert());
  EXPECT_EQ(label("@lblAmount"), consoles::localizedText("Amount") + ": ¥ 5");
}

TEST_F(RezUzovaConsoleTest, CancellingTheAmountOrThePinCancelsOnTheReader) {
  struct Case {
    const char* name;
    // A pointer to the console's method that brings up the alert, so the amount button's action
    // and the controller's PIN request can share one loop.
    void (RezUzova_ViewController::*request)();
    const char* cancelKey;
    std::string call;
  } cases[] = {
      {"amount", &RezUzova_ViewController::btnAction_SetAmount, "AlertCancel_SetAmount", "cancelSetAmount"},
      {"PIN", &RezUzova_ViewController::onRequestPinEntry, "AlertCancel_PinEntry", "cancelPinEntry"},
  };
  fake->present = true;
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ((*console).*c.request)();
    // Lets the alert come up before it is answered; the calls made until then are dropped next.
    env.runUntilIdle();
    newCalls();
    // Text is typed although the alert is cancelled: the expected call carries no value, so "1234"
    // must not reach the reader.
    answerAlert("1234", c.cancelKey);
    EXPECT_EQ(newCalls(), (Calls{c.call}));
    EXPECT_EQ(status(), consoles::localizedText("Processing"));
    EXPECT_FALSE(shownAlert());
  }
}

// The PIN goes once, as typed ("0" for nothing): a refusal comes back as
// an error, not as a second PIN alert from the answer itself.
TEST_F(RezUzovaConsoleTest, ThePinAlertSendsThePinOnceAndNeverWritesIt) {
  struct Case {
    // An empty field is sent as "0", as with the amount.
    std::string typed, sent;
  } cases[] = {{"2468", "2468"}, {"", "0"}};
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE("typed '" + c.typed + "'");
    console->onRequestPinEntry();
    env.runUntilIdle();
    ASSERT_TRUE(shownAlert());
    EXPECT_EQ(shownAlert()->title(), consoles::localizedText("AlertTitle_PinEntry"));
    EXPECT_EQ(console->alertType, "PinEntry");
    // Taken once the alert is up, so exactly one call may follow the answer; a PIN sent twice
    // would fail the comparison.
    newCalls();
    answerAlert(c.typed, "AlertBtnOk_PinEntry");
    EXPECT_EQ(newCalls(), (Calls{"sendPinEntryResult " + c.sent}));
    EXPECT_FALSE(shownAlert()) << "asked again";
  }
  // Looks through all collected lines for the typed PIN, while the check below expects its line
  // with the four digits starred.
  for (const auto& line : consoleLines) EXPECT_EQ(line.find("2468"), std::string::npos) << line;
  EXPECT_TRUE(logged("numberString  : ****"));
}

TEST_F(RezUzovaConsoleTest, TheFinalConfirmAlertWritesTheCallBeforeSendingIt) {
  struct Case {
    const char* buttonKey;
    // The call as the fake records it, and the line the console writes for it; both are needed to
    // compare their order.
    std::string call, line;
  } cases[] = {
      {"AlertBtnOk_FinalConfirm", "sendFinalConfirmResult YES",
       "[[RezUzovaController sharedController] sendFinalConfirmResult:YES];"},
      {"AlertCancel_FinalConfirm", "sendFinalConfirmResult NO",
       "[[RezUzovaController sharedController] sendFinalConfirmResult:NO];"},
  };
  open();
  // Each line with the number of controller calls made before it.
  std::vector<std::pair<std::string, std::size_t>> timeline;
  // The number of calls made so far is also the index of the next one, so each line remembers
  // which call will follow it.
  console->consoleLogObserver = [&](const std::string& line) { timeline.emplace_back(line, fake->calls.size()); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buttonKey);
    console->popUpAlertView_FinalConfirm();
    env.runUntilIdle();
    ASSERT_TRUE(shownAlert());
    EXPECT_EQ(shownAlert()->message(), consoles::localizedText("AlertMsg_FinalConfirm"));
    newCalls();
    // Drops the lines written while the alert was coming up, so the search below finds only those
    // of the answer.
    timeline.clear();
    answerAlert("", c.buttonKey);
    EXPECT_EQ(newCalls(), (Calls{c.call}));
    const auto line = std::find_if(timeline.begin(), timeline.end(), [&](const auto& l) { return l.first == c.line; });
    ASSERT_NE(line, timeline.end());
    // Guards the index below: if the line came after the call, its number would equal the size of
    // the list.
    ASSERT_LT(line->second, fake->calls.size());
    EXPECT_EQ(fake->calls[line->second], c.call) << "the line comes right before the call";
    EXPECT_EQ(status(), consoles::localizedText("Processing"));
  }
}

TEST_F(RezUzovaConsoleTest, AnAlertTakesTheCardPanelsAwayAndClosingItSendsNothing) {
  open();
  console->showTrackDataPanelView();
  // The panel has to be visible first, or its being hidden after the alert would prove nothing.
  ASSERT_FALSE(console->viewTrackDataPanel->isHidden());
  console->onRequestPinEntry();
  env.runUntilIdle();
  EXPECT_TRUE(console->viewTrackDataPanel->isHidden());
  EXPECT_TRUE(console->viewTLVData->isHidden());
  newCalls();
  // Closes the alert without pressing a button, so neither the PIN nor its cancellation may be
  // sent.
  console->hideAlertView();
  env.runUntilIdle();
  EXPECT_FALSE(shownAlert());
  EXPECT_TRUE(newCalls().empty());
}

TEST_F(RezUzovaConsoleTest, ThePickerAnswersTheApplicationRequestWhenSelectionIsByHand) {
  open();
  // Choosing by hand is switched on here, so the console has to ask with the picker instead of
  // answering the request itself.
  console->isAutoSelectApp = false;
  const platform::Value applications = {"UNIONPAY DEBIT", "UNIONPAY CREDIT", "VISA"};
  console->onRequestSelectApplication(applications);
  env.runUntilIdle();
  ASSERT_FALSE(console->pickerSelectValue->isHidden());
  EXPECT_EQ(console->pickerType, "SelectApplication");
  EXPECT_EQ(console->pickerSelectValue->titleForRow(2, 0), "VISA");
  // Rows count from 0, so row 2 is the third entry, "VISA", and the same index goes to the
  // controller.
  console->pickerSelectValue->spinTo(2, 0);
  newCalls();
  // Confirms the picker's choice; the button tapped further down, 1001, cancels it.
  driver.tap("#1000");
  EXPECT_EQ(newCalls(), (Calls{"selectApplication 2"}));
  EXPECT_TRUE(console->pickerSelectValue->isHidden());
  EXPECT_EQ(status(), consoles::localizedText("Processing"));

  console->onRequestSelectApplication(applications);
  env.runUntilIdle();
  driver.tap("#1001");
  // Cancelling sends its own call and no index, and the picker goes away just as after a choice.
  EXPECT_EQ(newCalls(), (Calls{"cancelSelectApplication"}));
  EXPECT_TRUE(console->pickerSelectValue->isHidden());

  // An empty list: no picker, nothing sent.
  console->onRequestSelectApplication(platform::Value::array());
  env.runUntilIdle();
  EXPECT_TRUE(console->pickerSelectValue->isHidden());
  EXPECT_TRUE(newCalls().empty());
}

}  // namespace
