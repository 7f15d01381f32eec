// The audio EMV reader console's card check: detection with 18 s from its
// buttons (120 s from loop mode and after a bad swipe), cancelling it, the
// waiting prompt and the check-card result. An inserted chip card starts
// the EMV flow; a swiped card (results 4, 7 and 8) fills the card labels,
// which show `PAN` when the reader gives no masked one. The console log
// gets the card data with the card number masked: the log may be kept in a
// file.
#include "platform/foundation/format.h"
#include "platform/ui/label.h"
#include "readers/first_vendor/consoles/console_helpers.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "readers/first_vendor/consoles/rez_uzova_console.h"

void RezUzova_ViewController::btnAction_CheckCardStatus() {
  startDebugTimer2();
  consoleLog("btnAction_CheckCardStatus");
  totalLoopTransactionCount = 0;
  isLoopTransaction = false;
  setLabel(lblError, "");
  pickerType.clear();
  clearCardDataLabel();
  hideStartButton();
  hideAmountView();
  hideTrackDataPanel();
  setGeneralText(consoles::localizedText("Processing"));
  startDebugTimer();
  platform::Value checkCardDict = platform::Value::object();
  checkCardDict["checkCardTimeout"] = kCheckCardTimeout;
  controller_->checkCard(checkCardDict);
  if (txtDebugMessage) txtDebugMessage->setText("");
}

void RezUzova_ViewController::btnAction_CheckCardWithData() {
  consoleLog("btnAction_CheckCardWithData");
  platform::Value checkCardDict = platform::Value::object();
  checkCardDict["checkCardTimeout"] = kCheckCardTimeout;
  consoleLog(platform::format("[[RezUzovaController sharedController] checkCard:] %@", checkCardDict));
  controller_->checkCard(checkCardDict);
}

void RezUzova_ViewController::btnAction_CancelCheckCard() {
  consoleLog("btnAction_CancelCheckCard");
  setGeneralText("Cancel CheckCard");
  controller_->cancelCheckCard();
}

void RezUzova_ViewController::onReturnCancelCheckCardResult(bool isSuccess) {
  timerMark();
  const std::string text = platform::format("onReturnCancelCheckCardResult - isSuccess: %d", isSuccess ? 1 : 0);
  consoleLog(text);
  setGeneralText(text);
}

// A bad swipe's text stays while the reader waits for the next swipe.
void RezUzova_ViewController::onWaitingForCard() {
  consoleLog("onWaitingForCard");
  const std::string badSwipe = consoles::localizedText("CheckCardResult_BadSwipe");
  if (lblGeneralData && lblGeneralData->text() == badSwipe) return;
  setGeneralText(consoles::localizedText("WaitSwipeOrInsertCard"));
}

void RezUzova_ViewController::showCardData(const platform::Value& cardDataDict) {
  auto text = [&](const char* key) { return platform::stringOf(cardDataDict, key); };
  setLabel(lblFormatID, text("formatID"));
  const std::string maskedPan = text("maskedPAN");
  setLabel(lblPan, maskedPan.empty() ? text("PAN") : maskedPan);
  setLabel(lblExpiryDate, text("expiryDate"));
  setLabel(lblCardHolderName, text("cardholderName"));
  setLabel(lblKsn, text("ksn"));
  setLabel(lblServiceCode, text("serviceCode"));
  setLabel(lblTrack1, text("encTrack1"));
  setLabel(lblTrack2, text("encTrack2"));
  setLabel(lblTrack3, text("encTrack3"));
}

void RezUzova_ViewController::onReturnCheckCardResult(int result, const platform::Value& cardDataDict) {
  consoleLog(platform::format("onReturnCheckCardResult - result: %d", result));
  consoleLog(platform::format("onReturnCheckCardResult - cardDataDict: %@", consoles::cardDataForLog(cardDataDict)));
  timerMark();
  switch (result) {
    case 0:
      setGeneralText(consoles::localizedText("CheckCardResult_NoCard"));
      showStartButton();
      resetUI();
      return;
    case 1:
      hidePickerView();
      btnAction_startEmvWithData();
      setGeneralText(consoles::localizedText("Processing"));
      return;
    case 2:
      setGeneralText(consoles::localizedText("CheckCardResult_NotIccCard"));
      showStartButton();
      return;
    case 3:
      setGeneralText(consoles::localizedText("CheckCardResult_BadSwipe"));
      consoleLog("[[RezUzovaController sharedController] checkCard] after BadSwiped");
      controller_->checkCard();
      showStartButton();
      return;
    case 4:
    case 7:
    case 8:
      resetUI();
      showCardData(consoles::cardDataForLog(cardDataDict));
      showTrackDataPanelView();
      setGeneralText(consoles::localizedText("CheckCardResult_SwipedCard"));
      return;
    case 5:
      setGeneralText("CheckCardResult_MagHeadFail");
      break;
    case 6:
      setGeneralText("CheckCardResult_NoResponse");
      break;
    case 9:
      setGeneralText("CheckCardResult_UseIccCard");
      break;
    default:
      setGeneralText("Uncatched type");
      break;
  }
  showStartButton();
}
