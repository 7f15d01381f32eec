// The audio EMV reader console's card check against a scripted controller:
// its buttons, the waiting prompt, what each check-card result shows and
// starts, and the card data in the console log with the card number
// masked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/readers/first_vendor/consoles/rez_uzova_console_fixture.h"

namespace {

using Calls = RezUzovaConsoleTest::Calls;

// The call expected after an inserted card, as one text joined from two literals. The keys are not
// sorted, so they must appear in the order the console fills them in, and the time can be a
// constant only with a fixed clock.
const std::string kStartEmv =
    R"(startEmvWithData {"terminalTime":"140728152010","checkCardTimeout":18,"setAmountTimeout":7,)"
    R"("selectApplicationTimeout":9,"onlineProcessTimeout":11,"finalConfirmTimeout":13,"emvOption":0})";

bool hidden(const std::shared_ptr<ui::View>& view) { return view->isHidden(); }

TEST_F(RezUzovaConsoleTest, CheckCardLeavesTheLoopClearsTheScreenAndChecksFor18Seconds) {
  open();
  // Everything from here to the debug text is left over from earlier use, so that each check after
  // the tap has something to clear.
  console->isLoopTransaction = true;
  console->totalLoopTransactionCount = 4;
  console->lblError->setText("old error");
  console->lblPan->setText("6222****0123");
  console->showTrackDataPanelView();
  console->showAmountView();
  console->txtDebugMessage->setText("old log");
  newCalls();
  driver.tap("Check Card");
  // The timeout is the only entry; this reader's dictionary has no check-card mode.
  EXPECT_EQ(newCalls(), (Calls{R"(checkCard {"checkCardTimeout":18})"}));
  EXPECT_FALSE(console->isLoopTransaction);
  EXPECT_EQ(console->totalLoopTransactionCount, 0);
  EXPECT_EQ(console->lblError->text(), "");
  EXPECT_EQ(console->lblPan->text(), "");
  EXPECT_TRUE(hidden(console->viewTrackDataPanel) && hidden(console->viewAmount));
  // The view with tag 900 is the start button, hidden while a check is running.
  EXPECT_TRUE(console->viewBtnPage1->viewWithTag(900)->isHidden());
  EXPECT_EQ(status(), consoles::localizedText("Processing"));
  EXPECT_EQ(debugLog(), "") << "emptied after the timer started";
}

TEST_F(RezUzovaConsoleTest, CheckCardWithDataAndCancel) {
  open();
  newCalls();
  driver.tap("Check Card With Data");
  EXPECT_TRUE(logged(R"([[RezUzovaController sharedController] checkCard:] {"checkCardTimeout":18})"));
  driver.tap("Cancel Check Card");
  // The list is read once after both taps, so it also proves the order: the check first, then its
  // cancellation.
  EXPECT_EQ(newCalls(), (Calls{R"(checkCard {"checkCardTimeout":18})", "cancelCheckCard"}));
  EXPECT_EQ(status(), "Cancel CheckCard");
  // The tap has already set its own status; the controller's answer then replaces it, with true
  // shown as 1.
  console->onReturnCancelCheckCardResult(true);
  EXPECT_EQ(status(), "onReturnCancelCheckCardResult - isSuccess: 1");
}

TEST_F(RezUzovaConsoleTest, ABadSwipeStaysShownWhileTheReaderWaitsAgain) {
  open();
  console->onWaitingForCard();
  EXPECT_EQ(status(), consoles::localizedText("WaitSwipeOrInsertCard"));
  // Result 3 is a bad swipe, after which the reader waits for a card again.
  console->onReturnCheckCardResult(3, platform::Value::object());
  // The second waiting callback would normally show the prompt. After a bad swipe it must leave
  // the message alone, or the user would not learn why to swipe again.
  console->onWaitingForCard();
  EXPECT_EQ(status(), consoles::localizedText("CheckCardResult_BadSwipe"));
}

TEST_F(RezUzovaConsoleTest, EachCheckCardResultShowsAndStartsItsOwnThing) {
  const platform::Value swiped = {{"formatID", "38"},      {"maskedPAN", "622202*********0123"},
                                  {"PAN", "6222021234567890123"}, {"expiryDate", "2812"},
                                  {"cardholderName", "LI/LEI"},   {"ksn", "FFFF9876543210E00001"},
                                  {"serviceCode", "201"},         {"encTrack1", "T1"},
                                  {"encTrack2", "T2"},            {"encTrack3", "T3"}};
  // A copy whose masked number is present but empty, while the next value lacks the key
  // altogether. In both cases the console has to fall back to `PAN`.
  platform::Value noMaskedPan = swiped;
  noMaskedPan["maskedPAN"] = "";
  const platform::Value panOnly = {{"PAN", "6222021234567890123"}};
  struct Case {
    int result;
    platform::Value card;
    std::string status;
    // Only two results call the controller: 1 starts the EMV transaction and 3 checks for a card
    // again.
    Calls calls;
    bool cardShown;
    // The number as the label shows it. Of the 19 digits in 6222021234567890123 the first six and
    // last four stay, with nine stars between them.
    std::string pan;
  } cases[] = {
      {0, {}, "", {}, false, ""},  // the no-card text goes with the reset that follows it
      {1, {}, consoles::localizedText("Processing"), {kStartEmv}, false, ""},
      {2, {}, consoles::localizedText("CheckCardResult_NotIccCard"), {}, false, ""},
      {3, {}, consoles::localizedText("CheckCardResult_BadSwipe"), {"checkCard"}, false, ""},
      {5, {}, "CheckCardResult_MagHeadFail", {}, false, ""},
      {6, {}, "CheckCardResult_NoResponse", {}, false, ""},
      {9, {}, "CheckCardResult_UseIccCard", {}, false, ""},
      {12, {}, "Uncatched type", {}, false, ""},
      // Swiped cards, the card number from `maskedPAN`, else from `PAN`.
      {4, swiped, consoles::localizedText("CheckCardResult_SwipedCard"), {}, true, "622202*********0123"},
      {7, panOnly, consoles::localizedText("CheckCardResult_SwipedCard"), {}, true, "622202*********0123"},
      {8, noMaskedPan, consoles::localizedText("CheckCardResult_SwipedCard"), {}, true, "622202*********0123"},
  };
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    // Hides the start button and the card panel and opens the picker before each result, so one
    // case cannot pass on what the case before it left on the screen.
    console->hideStartButton();
    console->hideTrackDataPanel();
    console->pickerDataSourceArray = {"A"};
    console->showPickerView();
    newCalls();
    console->onReturnCheckCardResult(c.result, c.card);
    EXPECT_EQ(newCalls(), c.calls);
    EXPECT_EQ(status(), c.status);
    // The card panel may open only for the swiped-card results 4, 7 and 8.
    EXPECT_EQ(!console->viewTrackDataPanel->isHidden(), c.cardShown);
    EXPECT_EQ(console->lblPan->text(), c.pan);
    // With result 1 the transaction goes on, so the start button is not expected back; what counts
    // is that the open picker has gone.
    if (c.result == 1) {
      EXPECT_TRUE(console->pickerSelectValue->isHidden());
      continue;
    }
    EXPECT_FALSE(console->viewBtnPage1->viewWithTag(900)->isHidden()) << "the start button comes back";
  }
}

TEST_F(RezUzovaConsoleTest, ASwipedCardFillsEveryLabelAndLeavesMissingOnesEmpty) {
  open();
  // The card below brings no third track, so its label must be emptied rather than keep the
  // previous card's text.
  console->lblTrack3->setText("from the card before");
  console->onReturnCheckCardResult(4, {{"formatID", "38"},
                                       {"maskedPAN", "622202*********0123"},
                                       {"expiryDate", "2812"},
                                       {"cardholderName", "LI/LEI"},
                                       {"ksn", "FFFF9876543210E00001"},
                                       {"serviceCode", "201"},
                                       {"encTrack1", "T1"},
                                       {"encTrack2", "62220212345678901232812201"}});
  EXPECT_EQ(label("@lblFormatID"), "38");
  EXPECT_EQ(label("@lblExpiryDate"), "2812");
  EXPECT_EQ(label("@lblCardHolderName"), "LI/LEI");
  EXPECT_EQ(label("@lblKsn"), "FFFF9876543210E00001");
  EXPECT_EQ(label("@lblServiceCode"), "201");
  // The tracks masked as a card number is: some formats carry them in
  // clear.
  EXPECT_EQ(label("@lblTrack1"), "**");
  // The 26 characters keep the first six and last four, with 16 stars between them.
  EXPECT_EQ(label("@lblTrack2"), "622202****************2201");
  EXPECT_EQ(console->lblTrack3->text(), "");
  EXPECT_FALSE(logged("serviceCodeThirdDigit: 1")) << "this console writes no service code";
}

// The console log may be kept in a file and the screen is seen: the card
// number goes to both masked.
TEST_F(RezUzovaConsoleTest, TheCardDataIsLoggedWithTheCardNumberMasked) {
  open();
  // The masked number is empty, so the label must come from the full `PAN`, the case in which the
  // whole number could slip through.
  console->onReturnCheckCardResult(8, {{"maskedPAN", ""}, {"PAN", "6222021234567890123"}, {"expiryDate", "2812"}});
  EXPECT_TRUE(logged("onReturnCheckCardResult - result: 8"));
  EXPECT_TRUE(logged(R"(onReturnCheckCardResult - cardDataDict: )"
                     R"({"maskedPAN":"","PAN":"622202*********0123","expiryDate":"2812"})"));
  // Searches every collected line, not only the one with the card data, for the full number.
  for (const auto& line : consoleLines) EXPECT_EQ(line.find("6222021234567890123"), std::string::npos) << line;
  // The label gets the same masked form as the log, made from the full number.
  EXPECT_EQ(console->lblPan->text(), "622202*********0123");
}

}  // namespace
