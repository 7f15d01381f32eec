// The audio EMV reader console's answers to its alerts and its picker. The
// amount alert sends the typed amount in "840" with transaction type 6 (the
// controller's answer is not looked at); the PIN alert sends the typed PIN
// once and never asks again by itself; the final confirmation writes the
// call it makes to the console log first.
#include "platform/foundation/format.h"
#include "platform/ui/label.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "readers/first_vendor/consoles/rez_uzova_console.h"

void RezUzova_ViewController::willShowAlert() { hideTrackDataPanel(); }

void RezUzova_ViewController::answerSetAmountAlert(bool confirmed, const std::string& enteredText) {
  if (!confirmed) {
    setGeneralText(consoles::localizedText("Processing"));
    controller_->cancelSetAmount();
    return;
  }
  controller_->setAmount(enteredText, std::string(), std::string(kCurrencyCode), kTransactionType);
  if (lblAmount) lblAmount->setText(platform::format("%@: ¥ %@", consoles::localizedText("Amount"), enteredText));
  showAmountView();
}

void RezUzova_ViewController::answerPinEntryAlert(bool confirmed, const std::string& enteredText) {
  if (!confirmed) {
    setGeneralText(consoles::localizedText("Processing"));
    controller_->cancelPinEntry();
    return;
  }
  controller_->sendPinEntryResult(enteredText);
}

void RezUzova_ViewController::answerFinalConfirmAlert(bool confirmed) {
  setGeneralText(consoles::localizedText("Processing"));
  consoleLog(confirmed ? "[[RezUzovaController sharedController] sendFinalConfirmResult:YES];"
                       : "[[RezUzovaController sharedController] sendFinalConfirmResult:NO];");
  controller_->sendFinalConfirmResult(confirmed);
}

void RezUzova_ViewController::controllerSelectApplication(int index) { controller_->selectApplication(index); }

void RezUzova_ViewController::controllerCancelSelectApplication() { controller_->cancelSelectApplication(); }
