// The unified console's card check: the check-card dictionary, swipe
// only, cancel, the waiting prompt, and the check-card result (a swiped
// card's data on the card labels, an inserted chip card starting the EMV
// flow, every other outcome as a text).
#include "readers/first_vendor/consoles/emv_device_view_controller.h"

#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/ui/label.h"
#include "readers/first_vendor/consoles/console_helpers.h"
#include "readers/first_vendor/consoles/console_platform.h"

namespace {

using consoles::localizedText;

constexpr const char* kSwipeOnlyRandomNumberFormat0 = "0001020304050607";

// Check-card results.
constexpr int kNoCard = 0;
// This result moves the flow on by itself: the callback starts EMV without waiting for another
// tap.
constexpr int kCardInserted = 1;
constexpr int kNotIccCard = 2;
constexpr int kBadSwipe = 3;
constexpr int kSwipedCard = 4;
// A second code for a swiped card, handled by the same case as kSwipedCard.
constexpr int kSwipedCardToo = 7;

}  // namespace

// Reads the switches, the timeout and the format control at the moment of the call, so a change on
// screen counts from the next check. The order ID and random number are added while the order-ID
// switch is on; with a format other than 0 or 1 the order ID goes without a random number.
platform::Value EmvDevice_ViewController::checkCardDictionary(bool swipeOnly) {
  platform::Value dict = platform::Value::object();
  dict["checkCardMode"] = swipeOnly ? 1 : 0;
  dict["checkCardTimeout"] = getTimeoutValue_checkCardTimeout();
  if (isOn(switchIsCheckCardAndStartEmvWithOrderID)) {
    dict["orderID"] = kOrderID;
    const int formatID = selectedIndex(segmentedControlFormatID);
    if (formatID == 1) {
      dict["randomNumber"] = kRandomNumberFormat1;
    } else if (formatID == 0) {
      // Format 0 has a random number of its own for swipe only; format 1 uses the same one in both
      // modes.
      dict["randomNumber"] = swipeOnly ? kSwipeOnlyRandomNumberFormat0 : kRandomNumberFormat0;
    }
  }
  return dict;
}

void EmvDevice_ViewController::btnAction_CheckCardStatus() {
  logAction("btnAction_CheckCardStatus");
  totalLoopTransactionCount = 0;
  isLoopTransaction = false;
  isLoopGetDeviceInfo = false;
  if (lblError) lblError->setText("");
  pickerType.clear();
  clearCardDataLabel();
  hideStartButton();
  hideAmountView();
  hideTrackDataPanel();
  if (txtDebugMessage) txtDebugMessage->setText("");
  setGeneralText(localizedText("Processing"));
  // Both timers start just before the command goes out, so the first callback's timerMark()
  // measures from here.
  startDebugTimer();
  startDebugTimer2();
  checkCardGeneric();
}

void EmvDevice_ViewController::checkCardGeneric() { controller_->checkCard(checkCardDictionary(false)); }

void EmvDevice_ViewController::btnAction_CheckCard_SwipeOnly() {
  logAction("btnAction_CheckCard_SwipeOnly");
  // Built once for the log and the command, so the log shows what was sent.
  const platform::Value dict = checkCardDictionary(true);
  consoleLog(platform::format("[[EmvDeviceController sharedController] checkCard:] %@", dict));
  controller_->checkCard(dict);
}

void EmvDevice_ViewController::btnAction_CancelCheckCard() {
  logAction("btnAction_CancelCheckCard");
  controller_->cancelCheckCard();
}

void EmvDevice_ViewController::onEmvDeviceReturnCancelCheckCardResult(bool isSuccess) {
  timerMark();
  const std::string text = platform::format("onEmvDeviceReturnCancelCheckCardResult - isSuccess: %d", isSuccess);
  consoleLog(text);
  setGeneralText(text);
}

void EmvDevice_ViewController::onEmvDeviceWaitingForCard() {
  consoleLog("onEmvDeviceWaitingForCard");
  // The label's text serves as the record of the last result. It has to be the same localized
  // string that the kBadSwipe case sets: change the key in one place alone and the prompt replaces
  // the message.
  timerMark();
  // A bad swipe stays in sight while the reader waits for the next try.
  if (lblGeneralData && lblGeneralData->text() == localizedText("EmvDeviceCheckCardResult_BadSwipe")) return;
  setGeneralText(localizedText("WaitSwipeOrInsertCard"));
}

void EmvDevice_ViewController::onEmvDeviceReturnCheckCardResult(int checkCardResult,
                                                                const platform::Value& cardDataDict) {
  consoleLog(platform::format("onEmvDeviceReturnCheckCardResult - result: %d", checkCardResult));
  consoleLog(platform::format("onEmvDeviceReturnCheckCardResult - cardDataDict: %@",
                              consoles::cardDataForLog(cardDataDict)));
  timerMark();
  switch (checkCardResult) {
    case kNoCard:
      setGeneralText(localizedText("EmvDeviceCheckCardResult_NoCard"));
      showStartButton();
      break;
    case kCardInserted:
      hidePickerView();
      setGeneralText("Card inserted");
      // Goes straight to startEmv(), past btnAction_startEmv, so the button's timer start and its
      // "Processing" text are left out here.
      startEmv();
      break;
    case kNotIccCard:
      setGeneralText(localizedText("EmvDeviceCheckCardResult_NotIccCard"));
      showStartButton();
      break;
    case kBadSwipe:
      setGeneralText(localizedText("EmvDeviceCheckCardResult_BadSwipe"));
      showStartButton();
      break;
    case kSwipedCard:
    case kSwipedCardToo: {
      // The reset comes before the labels are filled, so it can't wipe the new card's values.
      resetUI();
      // The table holds the addresses of the label members, not copies. A member without a label
      // is skipped in the loop below.
      const std::pair<const char*, const std::shared_ptr<ui::Label>*> fields[] = {
          {"formatID", &lblFormatID},   {"maskedPAN", &lblPan},    {"expiryDate", &lblExpiryDate},
          {"cardholderName", &lblCardHolderName}, {"ksn", &lblKsn}, {"serviceCode", &lblServiceCode},
          {"encTrack1", &lblTrack1},    {"encTrack2", &lblTrack2}, {"encTrack3", &lblTrack3}};
      // The labels get the same prepared form as the log line above, not the raw dictionary.
      const platform::Value shown = consoles::cardDataForLog(cardDataDict);
      for (const auto& [key, label] : fields)
        if (*label) (*label)->setText(platform::stringOf(shown, key));
      setGeneralText(localizedText("EmvDeviceCheckCardResult_SwipedCard"));
      const std::string serviceCode = platform::stringOf(cardDataDict, "serviceCode");
      // The length test guards the substring: "201" yields its third character "1", logged as 1,
      // while a code of two characters logs nothing.
      if (platform::text::utf16Length(serviceCode) >= 3) {
        const std::string thirdDigit = platform::text::utf16Substring(serviceCode, 2, 1);
        consoleLog(platform::format("serviceCodeThirdDigit: %d", platform::text::intValue(thirdDigit)));
      }
      break;
    }
    // Codes without a constant, such as 5 and 6, end here and are shown as a hardware error.
    default:
      setGeneralText(localizedText("EmvDeviceCheckCardResult_HardwareError"));
      showStartButton();
      break;
  }
}
