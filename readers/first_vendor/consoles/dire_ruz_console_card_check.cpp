// The PIN pad console's card check: detection by swipe or insert (mode 0,
// the controller's own time-out), swipe only, its cancel, the pad's
// waiting prompts and the check-card result. An inserted chip card starts
// the EMV flow; a swiped card's data goes on the card labels, and a
// service code whose third digit asks for a PIN starts PIN entry on the
// pad.
#include "readers/first_vendor/consoles/dire_ruz_console.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "readers/first_vendor/consoles/console_helpers.h"
#include "readers/first_vendor/consoles/console_platform.h"

namespace {

// The third digit of a service code, read as a number: a third character
// that is no digit reads 0, as on the unified console; none when the code
// has fewer than three characters.
std::optional<int> serviceCodeThirdDigit(const std::string& serviceCode) {
  const std::vector<std::string> characters = platform::text::codePoints(serviceCode);
  if (characters.size() < 3) return std::nullopt;
  const std::string& third = characters[2];
  if (third.size() != 1 || third[0] < '0' || third[0] > '9') return 0;
  return third[0] - '0';
}

// Third digits of the service codes that ask for a PIN.
bool asksForPin(int thirdDigit) {
  switch (thirdDigit) {
    case 0:
    case 3:
    case 5:
    case 6:
    case 7:
      return true;
    default:
      return false;
  }
}

}  // namespace

void DireRuz_ViewController::checkCardWithModeZero() {
  consoleLog("[[DireRuzController sharedController] checkCard:data];");
  controller_->checkCard(platform::Value{{"checkCardMode", 0}});
}

void DireRuz_ViewController::checkCardGeneric() { checkCardWithModeZero(); }

void DireRuz_ViewController::btnAction_CheckCardStatus() {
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
  setGeneralText(consoles::localizedText("Processing"));
  startDebugTimer();
  startDebugTimer2();
  checkCardGeneric();
}

void DireRuz_ViewController::btnAction_StartSwipe() {
  logAction("btnAction_StartSwipe");
  controller_->startSwipe();
}

void DireRuz_ViewController::btnAction_CancelCheckCard() {
  logAction("btnAction_CancelCheckCard");
  controller_->cancelCheckCard();
}

void DireRuz_ViewController::onDireRuzReturnCancelCheckCardResult(bool isSuccess) {
  timerMark();
  const std::string text = platform::format("onDireRuzReturnCancelCheckCardResult - isSuccess: %d", isSuccess);
  consoleLog(text);
  setGeneralText(text);
}

// A bad swipe stays on screen while the pad waits for the next card.
void DireRuz_ViewController::onDireRuzWaitingForCard() {
  consoleLog("onDireRuzWaitingForCard");
  timerMark();
  if (generalText() == consoles::localizedText("DireRuzCheckCardResult_BadSwipe")) return;
  setGeneralText(consoles::localizedText("WaitSwipeOrInsertCard"));
}

void DireRuz_ViewController::onDireRuzRequestInsertCard() {
  consoleLog("onDireRuzRequestInsertCard");
  timerMark();
  setGeneralText("onRequestInsertCard");
}

void DireRuz_ViewController::onDireRuzReturnCheckCardResult(int result, const platform::Value& cardDataDict) {
  consoleLog(platform::format("onDireRuzReturnCheckCardResult - result: %d", result));
  consoleLog(platform::format("onDireRuzReturnCheckCardResult - cardDataDict: %@",
                              consoles::cardDataForLog(cardDataDict)));
  timerMark();
  switch (result) {
    case 0:
      setGeneralText(consoles::localizedText("DireRuzCheckCardResult_NoCard"));
      showStartButton();
      return;
    case 1:
      hidePickerView();
      setGeneralText("Card inserted");
      startEmv();
      return;
    case 2:
      setGeneralText(consoles::localizedText("DireRuzCheckCardResult_NotIccCard"));
      showStartButton();
      return;
    case 3:
      // No new detection: the tester starts it.
      setGeneralText(consoles::localizedText("DireRuzCheckCardResult_BadSwipe"));
      showStartButton();
      return;
    case 4:
    case 7:
      break;
    default:
      setGeneralText(consoles::localizedText("DireRuzCheckCardResult_HardwareError"));
      showStartButton();
      return;
  }

  // A swiped card: its data on the labels, a missing key an empty label.
  resetUI();
  const std::pair<const std::shared_ptr<ui::Label>*, const char*> labels[] = {
      {&lblFormatID, "formatID"},   {&lblPan, "maskedPAN"},   {&lblExpiryDate, "expiryDate"},
      {&lblCardHolderName, "cardholderName"}, {&lblKsn, "ksn"}, {&lblServiceCode, "serviceCode"},
      {&lblTrack1, "encTrack1"},    {&lblTrack2, "encTrack2"}, {&lblTrack3, "encTrack3"},
  };
  const platform::Value shown = consoles::cardDataForLog(cardDataDict);
  for (const auto& [label, key] : labels) {
    if (*label) (*label)->setText(platform::stringOf(shown, key));
  }
  showTrackDataPanelView();
  setGeneralText(consoles::localizedText("DireRuzCheckCardResult_SwipedCard"));

  const auto thirdDigit = serviceCodeThirdDigit(platform::stringOf(cardDataDict, "serviceCode"));
  if (!thirdDigit) return;
  consoleLog(platform::format("serviceCodeThirdDigit: %d", *thirdDigit));
  if (!asksForPin(*thirdDigit)) return;
  consoleLog("[[DireRuzController sharedController] startPinEntry]");
  setGeneralText("startPinEntry ...");
  controller_->startPinEntry();
}
