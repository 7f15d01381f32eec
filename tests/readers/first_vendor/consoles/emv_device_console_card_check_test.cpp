// The unified console's card check: the check-card dictionaries, the
// waiting prompt after a bad swipe, every check-card result, and the card
// number kept out of the console log.
#include <gtest/gtest.h>

#include <string>

#include "readers/first_vendor/consoles/console_platform.h"
#include "tests/readers/first_vendor/consoles/emv_device_console_fixture.h"

namespace {

using consoles::localizedText;

// Adds to the shared console fixture one way to deliver a check-card result and one way to read
// the start button, the two things the tests below repeat.
class EmvDeviceConsoleCardCheckTest : public EmvDeviceConsoleTest {
 protected:
  // Takes the result as a plain number, so a test can walk through codes in a table. Results that
  // carry no card use the empty default object. Both arguments are captured by reference, so the
  // lambda must not outlive this call.
  void result(int checkCardResult, const platform::Value& cardData = platform::Value::object()) {
    play(Callback::onEmvDeviceReturnCheckCardResult,
         [&](EmvDeviceControllerDelegate& d) { d.onEmvDeviceReturnCheckCardResult(checkCardResult, cardData); });
  }
  // The button is looked up by its tag at each call and read at once, so page 1 must hold a view
  // with that tag.
  bool startButtonShown() const {
    return !console->viewBtnPage1->viewWithTag(EmvDevice_ViewController::kTagStartButton)->isHidden();
  }
};

// With the switch off, the dictionary holds mode and timeout alone. With it on, orderID is added
// and the format picks randomNumber: 1 gives 000782 for both buttons, 2 leaves the key out, and 0
// depends on the button, 0102030405060708 for Check Card but 0001020304050607 for Swipe Only.
TEST_F(EmvDeviceConsoleCardCheckTest, TheCheckCardDictionariesFollowTheOrderIDSwitchAndFormat) {
  struct Case {
    bool orderID;
    int formatID;
    const char* button;
    const char* dict;
  } cases[] = {
      {false, 0, "Check Card", R"({"checkCardMode":0,"checkCardTimeout":60})"},
      {true, 1, "Check Card",
       R"({"checkCardMode":0,"checkCardTimeout":60,"orderID":"30303030303030303030303030303030","randomNumber":"000782"})"},
      {true, 0, "Check Card",
       R"({"checkCardMode":0,"checkCardTimeout":60,"orderID":"30303030303030303030303030303030","randomNumber":"0102030405060708"})"},
      {true, 2, "Check Card", R"({"checkCardMode":0,"checkCardTimeout":60,"orderID":"30303030303030303030303030303030"})"},
      {false, 0, "Swipe Only", R"({"checkCardMode":1,"checkCardTimeout":60})"},
      {true, 0, "Swipe Only",
       R"({"checkCardMode":1,"checkCardTimeout":60,"orderID":"30303030303030303030303030303030","randomNumber":"0001020304050607"})"},
      {true, 1, "Swipe Only",
       R"({"checkCardMode":1,"checkCardTimeout":60,"orderID":"30303030303030303030303030303030","randomNumber":"000782"})"},
  };
  for (const auto& c : cases) {
    // Both controls are set in each pass because the rows share one console, which would otherwise
    // keep the settings of the row before.
    console->switchIsCheckCardAndStartEmvWithOrderID->setOn(c.orderID);
    console->segmentedControlFormatID->setSelectedSegmentIndex(c.formatID);
    // Drops what was recorded so far, so the comparison after the tap sees that tap's calls alone.
    newCalls();
    driver.tap(c.button);
    EXPECT_EQ(newCalls(), (Calls{std::string("checkCard ") + c.dict})) << c.button << c.formatID;
  }
  // Index 6 is the last row, Swipe Only with format 1. A row put in before it moves the index.
  EXPECT_TRUE(logged(std::string("[[EmvDeviceController sharedController] checkCard:] ") + cases[6].dict));
}

// Each field and view is first given a value that differs from its reset state; without that, the
// checks after the tap would pass even if nothing were cleared.
TEST_F(EmvDeviceConsoleCardCheckTest, CheckCardEndsLoopModeAndClearsTheScreen) {
  console->isLoopTransaction = true;
  console->totalLoopTransactionCount = 5;
  console->isLoopGetDeviceInfo = true;
  console->lblError->setText("error");
  console->lblPan->setText("622202******0123");
  console->txtDebugMessage->setText("old log");
  console->lblAmount->setText("Amount: ¥ 1");
  console->showAmountView();
  console->showTrackDataPanelView();
  // The start button leads to the check-card action, as the log line expected next shows, and that
  // action does the whole reset before the reader answers.
  driver.tap("Start");
  EXPECT_TRUE(logged("btnAction_CheckCardStatus"));
  EXPECT_FALSE(console->isLoopTransaction);
  EXPECT_EQ(console->totalLoopTransactionCount, 0);
  EXPECT_FALSE(console->isLoopGetDeviceInfo);
  EXPECT_EQ(console->lblError->text(), "");
  EXPECT_EQ(console->lblPan->text(), "");
  EXPECT_TRUE(console->viewAmount->isHidden());
  EXPECT_TRUE(console->viewTrackDataPanel->isHidden());
  EXPECT_EQ(status(), localizedText("Processing"));
  // The log emptied, then the start of the timer on it.
  EXPECT_TRUE(log().starts_with("****** Start date: ")) << log();
  // The start of the log alone would not prove it was emptied, since old text could still stand
  // below the timer's line.
  EXPECT_EQ(log().find("old log"), std::string::npos);
}

// Result 1 is the odd one out: it alone goes on to startEmvWithData, and so leaves the start
// button hidden and closes the picker. The other rows show a text, bring the button back and call
// nothing; 5, 8 and 9 share one text. The swiped results 4 and 7 have their own test.
TEST_F(EmvDeviceConsoleCardCheckTest, EachCheckCardResultShowsItsOutcome) {
  struct Case {
    int result;
    std::string text;
    bool startButton;
    Calls calls;
  } cases[] = {
      {0, localizedText("EmvDeviceCheckCardResult_NoCard"), true, {}},
      {1, "Card inserted", false, {R"(startEmvWithData {"checkCardMode":0,"checkCardTimeout":60,"setAmountTimeout":30,"selectApplicationTimeout":30,"onlineProcessTimeout":30,"pinEntryTimeout":30,"finalConfirmTimeout":30,"emvOption":0})"}},
      {2, localizedText("EmvDeviceCheckCardResult_NotIccCard"), true, {}},
      {3, localizedText("EmvDeviceCheckCardResult_BadSwipe"), true, {}},
      {5, localizedText("EmvDeviceCheckCardResult_HardwareError"), true, {}},
      {8, localizedText("EmvDeviceCheckCardResult_HardwareError"), true, {}},
      {9, localizedText("EmvDeviceCheckCardResult_HardwareError"), true, {}},
  };
  for (const auto& c : cases) {
    // Hidden by hand in each pass, so a visible button can only come from this result and not from
    // the row before.
    console->viewBtnPage1->viewWithTag(EmvDevice_ViewController::kTagStartButton)->setHidden(true);
    // The picker has to be open beforehand, or its being hidden after result 1 would say nothing.
    console->pickerDataSourceArray = {"VISA"};
    console->showPickerView();
    newCalls();
    result(c.result);
    EXPECT_EQ(status(), c.text) << c.result;
    EXPECT_EQ(startButtonShown(), c.startButton) << c.result;
    EXPECT_EQ(newCalls(), c.calls) << c.result;
    EXPECT_TRUE(logged("onEmvDeviceReturnCheckCardResult - result: " + std::to_string(c.result)));
    // Checks both directions: hidden for 1, still open for each other row.
    EXPECT_EQ(console->view()->viewWithTag(EmvDevice_ViewController::kTagPickerPanel)->isHidden(), c.result == 1)
        << "an inserted card hides the picker: " << c.result;
  }
}

// The same callback is played twice. The first time it puts up the prompt, which proves that it
// normally writes the status; after result 3 it must leave the bad swipe text, or the user would
// never see why the card has to be swiped again.
TEST_F(EmvDeviceConsoleCardCheckTest, ABadSwipeStaysWhileTheReaderWaitsAgain) {
  const auto waiting = [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceWaitingForCard(); };
  play(Callback::onEmvDeviceWaitingForCard, waiting);
  EXPECT_EQ(status(), localizedText("WaitSwipeOrInsertCard"));
  result(3);
  play(Callback::onEmvDeviceWaitingForCard, waiting);
  EXPECT_EQ(status(), localizedText("EmvDeviceCheckCardResult_BadSwipe"));
  EXPECT_TRUE(logged("onEmvDeviceWaitingForCard"));
}

// The reader's own maskedPAN is shown as it came, while PAN and the tracks are masked by the
// console: the first six and last four characters stay. The 19 digits of PAN keep 622202 and 0123
// around nine stars, the 20 characters of track 2 keep ten stars in the middle, and the four of
// track 3 become stars altogether.
TEST_F(EmvDeviceConsoleCardCheckTest, ASwipedCardFillsTheNineLabelsAndLogsItsNumberMasked) {
  const platform::Value card{{"formatID", "61"},
                             {"maskedPAN", "622202XXXXXXXXX0123"},
                             {"PAN", "6222021234567890123"},
                             {"expiryDate", "2612"},
                             {"cardholderName", "ZHANG/SAN"},
                             {"serviceCode", "220"},
                             {"ksn", "FFFF9876543210E00001"},
                             {"encTrack1", ""},
                             {"encTrack2", "A1B2C3D4E5F60718293A"},
                             {"encTrack3", "D4E5"}};
  for (int swiped : {4, 7}) {
    // Emptied so that the text left by result 4 cannot satisfy the check for result 7.
    console->setGeneralText("");
    console->lblAmount->setText("Amount: ¥ 1");
    console->showAmountView();
    result(swiped, card);
    EXPECT_EQ(status(), localizedText("EmvDeviceCheckCardResult_SwipedCard")) << swiped;
    EXPECT_TRUE(console->viewAmount->isHidden()) << "reset first";
    const std::pair<std::shared_ptr<ui::Label>, const char*> labels[] = {
        {console->lblFormatID, "61"},          {console->lblPan, "622202XXXXXXXXX0123"},
        {console->lblExpiryDate, "2612"},      {console->lblCardHolderName, "ZHANG/SAN"},
        {console->lblKsn, "FFFF9876543210E00001"}, {console->lblServiceCode, "220"},
        // The tracks masked as a card number is: some formats carry them
        // in clear.
        {console->lblTrack1, ""},              {console->lblTrack2, "A1B2C3**********293A"},
        {console->lblTrack3, "****"}};
    for (const auto& [label, text] : labels) EXPECT_EQ(label->text(), text) << swiped;
  }
  // The third digit of service code 220 is 0.
  EXPECT_TRUE(logged("serviceCodeThirdDigit: 0"));
  // Guards the loop below: without the flag, the check on the masked number would pass when no
  // dictionary line was logged at all.
  bool dictLogged = false;
  for (const auto& line : consoleLines) {
    // The full number is searched for in each console line, not just in the dictionary's, so a
    // leak through another message fails too.
    EXPECT_EQ(line.find("6222021234567890123"), std::string::npos) << line;
    if (line.starts_with("onEmvDeviceReturnCheckCardResult - cardDataDict: ")) {
      dictLogged = true;
      EXPECT_NE(line.find(R"("PAN":"622202*********0123")"), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(dictLogged);
}

// The service code 20 has no third digit, so its line has to be left out. The eight digits of PAN
// are too few to keep any in clear.
TEST_F(EmvDeviceConsoleCardCheckTest, MissingKeysLeaveLabelsEmptyAndAShortServiceCodeIsNotLogged) {
  // An old text shows that a missing key empties the label and does not merely leave it alone.
  console->lblKsn->setText("old");
  result(4, platform::Value{{"maskedPAN", "4111XXXXXXXX1111"}, {"serviceCode", "20"}, {"PAN", "41111111"}});
  EXPECT_EQ(console->lblPan->text(), "4111XXXXXXXX1111");
  EXPECT_EQ(console->lblKsn->text(), "");
  for (const auto& line : consoleLines) {
    EXPECT_FALSE(line.starts_with("serviceCodeThirdDigit")) << line;
    // The masked number on the label, 4111XXXXXXXX1111, does not contain 41111111, so logging it
    // cannot trip this search.
    EXPECT_EQ(line.find("41111111"), std::string::npos) << "a short number is all stars: " << line;
  }
}

// The tap only sends the request; the status text comes with the reader's answer, played
// separately. The flag true is printed as 1.
TEST_F(EmvDeviceConsoleCardCheckTest, CancelCheckCardAndItsAnswer) {
  newCalls();
  driver.tap("Cancel Check Card");
  EXPECT_EQ(newCalls(), (Calls{"cancelCheckCard"}));
  play(Callback::onEmvDeviceReturnCancelCheckCardResult,
       [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceReturnCancelCheckCardResult(true); });
  EXPECT_EQ(status(), "onEmvDeviceReturnCancelCheckCardResult - isSuccess: 1");
  EXPECT_TRUE(logged("onEmvDeviceReturnCancelCheckCardResult - isSuccess: 1"));
}

}  // namespace
