// The PIN pad console's card check against a scripted controller: the
// check-card buttons, the waiting prompts, the results, the swiped card's
// data and the PIN entry its service code asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/readers/first_vendor/consoles/dire_ruz_console_fixture.h"

namespace {

// Feeds card check results to the PIN pad's console and watches what it shows, logs and asks of
// its controller. The card built here goes in through onDireRuzReturnCheckCardResult, which fills
// the labels and, depending on the service code, goes on to PIN entry. Tests read the screen
// through status() and label(), the console's log through logged() and loggedPart(), and the
// controller through newCalls(), which empties as it is read. Loops that look for a log line clear
// consoleLines first, so that an earlier round can't answer for a later one.
platform::Value swipedCard(const std::string& serviceCode) {
  platform::Value card{{"formatID", "38"},
                       {"maskedPAN", "622202XXXXXXXXX0123"},
                       {"PAN", "6222021234567890123"},
                       {"expiryDate", "2812"},
                       {"cardholderName", "ZHANG/SAN"},
                       {"ksn", "FFFF9876543210E00001"},
                       {"encTrack1", "A1"},
                       {"encTrack2", "B2"},
                       {"encTrack3", "C3"}};
  // An empty code leaves the key out altogether, so the console meets a card without a service
  // code rather than one with an empty text.
  if (!serviceCode.empty()) card["serviceCode"] = serviceCode;
  return card;
}

class DireRuzConsoleCardCheckTest : public DireRuzConsoleTest {
 protected:
  void SetUp() override {
    open();
    newCalls();
  }
  bool startButtonShown() { return !console->viewBtnPage1->viewWithTag(900)->isHidden(); }
};

TEST_F(DireRuzConsoleCardCheckTest, CheckCardLeavesTheLoopClearsTheScreenAndDetectsWithModeZero) {
  // Everything the press has to reset is first given a value, so that the checks below can't pass
  // on a console that was merely fresh.
  console->isLoopTransaction = true;
  console->totalLoopTransactionCount = 4;
  console->isLoopGetDeviceInfo = true;
  console->lblError->setText("old error");
  console->lblPan->setText("6222");
  console->pickerType = "SelectApplication";
  console->txtDebugMessage->setText("old log");
  console->switchEnableDebugLog->setOn(false);
  driver.tap("Check Card");
  EXPECT_EQ(newCalls(), (Calls{kCheckCardModeZero}));
  EXPECT_TRUE(logged("btnAction_CheckCardStatus"));
  EXPECT_TRUE(logged("[[DireRuzController sharedController] checkCard:data];"));
  EXPECT_FALSE(console->isLoopTransaction);
  EXPECT_EQ(console->totalLoopTransactionCount, 0);
  EXPECT_FALSE(console->isLoopGetDeviceInfo);
  EXPECT_EQ(label("@lblError"), "");
  EXPECT_EQ(console->lblPan->text(), "");
  EXPECT_EQ(console->pickerType, "");
  // The on-screen log is empty although logged() found two lines above: the two are separate
  // records.
  EXPECT_EQ(debugLog(), "");
  EXPECT_EQ(status(), text("Processing"));
}

TEST_F(DireRuzConsoleCardCheckTest, SwipeOnlyAndCancel) {
  driver.tap("Start Swipe");
  driver.tap("Cancel Check");
  // Both presses are read together, so their order is checked as well.
  EXPECT_EQ(newCalls(), (Calls{"startSwipe", "cancelCheckCard"}));
  console->onDireRuzReturnCancelCheckCardResult(true);
  EXPECT_EQ(status(), "onDireRuzReturnCancelCheckCardResult - isSuccess: 1");
  EXPECT_TRUE(logged("onDireRuzReturnCancelCheckCardResult - isSuccess: 1"));
}

TEST_F(DireRuzConsoleCardCheckTest, ResultsOtherThanASwipedCard) {
  // Picks option 1, which comes back as the argument of startEmv 1 once a card is inserted. Result
  // 1 is the one case here that sends anything to the controller.
  choose(DireRuz_ViewController::kTagStartEmvOption, 1);
  struct Case {
    int result;
    std::string status;
    Calls calls;
  } cases[] = {
      {0, text("DireRuzCheckCardResult_NoCard"), {}},
      {1, "Card inserted", {"startEmv 1"}},
      {2, text("DireRuzCheckCardResult_NotIccCard"), {}},
      {3, text("DireRuzCheckCardResult_BadSwipe"), {}},
      {5, text("DireRuzCheckCardResult_HardwareError"), {}},
      {6, text("DireRuzCheckCardResult_HardwareError"), {}},
      {8, text("DireRuzCheckCardResult_HardwareError"), {}},
      {-1, text("DireRuzCheckCardResult_HardwareError"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    // Opens the picker in each round, so that finding it hidden after result 1 means the result
    // closed it.
    console->showPickerView();
    console->onDireRuzReturnCheckCardResult(c.result, platform::Value::object());
    env.runUntilIdle();
    EXPECT_EQ(status(), c.status);
    EXPECT_EQ(newCalls(), c.calls) << "a bad swipe starts no new detection";
    EXPECT_TRUE(startButtonShown());
    EXPECT_TRUE(logged("onDireRuzReturnCheckCardResult - result: " + std::to_string(c.result)));
    if (c.result == 1) {
      EXPECT_TRUE(console->pickerSelectValue->isHidden());
    }
  }
}

TEST_F(DireRuzConsoleCardCheckTest, TheWaitingPromptKeepsABadSwipeOnScreen) {
  console->onDireRuzWaitingForCard();
  EXPECT_EQ(status(), text("WaitSwipeOrInsertCard"));
  // After a bad swipe the next waiting prompt leaves the status alone, so the tester can still
  // read what went wrong. A request to insert the card does replace it.
  console->onDireRuzReturnCheckCardResult(3, platform::Value::object());
  console->onDireRuzWaitingForCard();
  EXPECT_EQ(status(), text("DireRuzCheckCardResult_BadSwipe"));
  console->onDireRuzRequestInsertCard();
  EXPECT_EQ(status(), "onRequestInsertCard");
  EXPECT_TRUE(logged("onDireRuzWaitingForCard"));
  EXPECT_TRUE(logged("onDireRuzRequestInsertCard"));
}

TEST_F(DireRuzConsoleCardCheckTest, ASwipedCardFillsTheLabelsAndShowsThePanel) {
  // Results 4 and 7 are both treated as a swiped card.
  for (int result : {4, 7}) {
    SCOPED_TRACE(result);
    // Without this the second round would find the labels and the panel as the first one left
    // them, and would pass whatever result 7 did.
    console->clearCardDataLabel();
    console->hideTrackDataPanel();
    // The third digit of 201 is 1, which asks for no PIN. With a code such as 220 the status would
    // read "startPinEntry ..." and the last check of the round would fail.
    console->onDireRuzReturnCheckCardResult(result, swipedCard("201"));
    env.runUntilIdle();
    const std::pair<std::string, std::string> shown[] = {
        {"@lblFormatID", "38"},    {"@lblPan", "622202XXXXXXXXX0123"}, {"@lblExpiryDate", "2812"},
        {"@lblCardHolderName", "ZHANG/SAN"}, {"@lblKsn", "FFFF9876543210E00001"}, {"@lblServiceCode", "201"},
        // The tracks masked as a card number is: some formats carry them
        // in clear.
        {"@lblTrack1", "**"},      {"@lblTrack2", "**"},                 {"@lblTrack3", "**"},
    };
    for (const auto& [outlet, value] : shown) EXPECT_EQ(label(outlet), value) << outlet;
    EXPECT_FALSE(console->viewTrackDataPanel->isHidden());
    EXPECT_EQ(status(), text("DireRuzCheckCardResult_SwipedCard"));
  }
  // A key the card lacks leaves its label empty.
  console->onDireRuzReturnCheckCardResult(4, platform::Value{{"maskedPAN", "411111XXXXXX1111"}});
  env.runUntilIdle();
  EXPECT_EQ(console->lblPan->text(), "411111XXXXXX1111");
  // The rounds above left 2812 in this label, so an empty text shows that the missing key cleared
  // it.
  EXPECT_EQ(console->lblExpiryDate->text(), "");
}

TEST_F(DireRuzConsoleCardCheckTest, TheServiceCodeDecidesThePinEntryOnThePad) {
  struct Case {
    const char* serviceCode;
    const char* digitLine;  // none: no digit to read
    bool pin;
  } cases[] = {
      {"220", "serviceCodeThirdDigit: 0", true},  {"201", "serviceCodeThirdDigit: 1", false},
      {"", nullptr, false},                       {"22", nullptr, false},
      {"223", "serviceCodeThirdDigit: 3", true},  {"225", "serviceCodeThirdDigit: 5", true},
      {"226", "serviceCodeThirdDigit: 6", true},  {"227", "serviceCodeThirdDigit: 7", true},
      {"222", "serviceCodeThirdDigit: 2", false}, {"224", "serviceCodeThirdDigit: 4", false},
      // A third character that is no digit reads 0, which asks for a PIN.
      {"22A", "serviceCodeThirdDigit: 0", true},  {"2 -", "serviceCodeThirdDigit: 0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("service code \"") + c.serviceCode + "\"");
    consoleLines.clear();
    // The third character decides: 0, 3, 5, 6 and 7 start the PIN entry, while 1, 2 and 4 do not.
    // So 220 sends startPinEntry and 201 sends nothing. With fewer than three characters there is
    // no digit to read, nothing is logged about it and no PIN is asked for.
    console->onDireRuzReturnCheckCardResult(4, swipedCard(c.serviceCode));
    env.runUntilIdle();
    EXPECT_EQ(newCalls(), c.pin ? Calls{"startPinEntry"} : Calls{});
    EXPECT_EQ(status(), c.pin ? "startPinEntry ..." : text("DireRuzCheckCardResult_SwipedCard"));
    EXPECT_EQ(logged("[[DireRuzController sharedController] startPinEntry]"), c.pin);
    if (c.digitLine) {
      EXPECT_TRUE(logged(c.digitLine));
    } else {
      EXPECT_FALSE(loggedPart("serviceCodeThirdDigit"));
    }
  }
}

// The first six and last four digits stay and each digit between becomes a star: 19 digits give 9
// stars, 11 give one. Ten digits would leave nothing between, so they are all starred.
TEST_F(DireRuzConsoleCardCheckTest, TheCardNumberIsMaskedInTheConsoleLog) {
  struct Case {
    const char* pan;
    const char* logged;
  } cases[] = {
      {"6222021234567890123", "622202*********0123"},
      {"4111111111111111", "411111******1111"},
      {"12345678901", "123456*8901"},
      {"1234567890", "**********"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pan);
    consoleLines.clear();
    platform::Value card = swipedCard("201");
    card["PAN"] = c.pan;
    console->onDireRuzReturnCheckCardResult(4, card);
    env.runUntilIdle();
    // The quote before PAN matters: it keeps the maskedPAN entry, whose name ends in the same
    // letters, from matching.
    EXPECT_TRUE(loggedPart(std::string(R"("PAN":")") + c.logged + "\""));
    // Looks for the full number in all the lines of this round, not only in the card's own.
    EXPECT_FALSE(loggedPart(c.pan));
    EXPECT_TRUE(loggedPart("onDireRuzReturnCheckCardResult - cardDataDict: {\"formatID\":\"38\""));
  }
  // The label comes from maskedPAN, which the rounds above left unchanged while they varied PAN.
  EXPECT_EQ(console->lblPan->text(), "622202XXXXXXXXX0123") << "the screen shows the reader's masked number";
}

}  // namespace
