// The PIN pad console's end of a transaction: the result with the loop
// counters, loop mode (a new card check after every result), errors, the
// pad's display texts, and the reversal and batch data. After a result
// outside loop mode the pad is put back into amount entry, so that the
// next amount can be typed on it.
#include "readers/first_vendor/consoles/dire_ruz_console.h"

#include <iterator>
#include <string>

#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "readers/first_vendor/consoles/console_helpers.h"
#include "readers/first_vendor/emv/dire_ruz_controller.h"
#include "readers/first_vendor/consoles/console_platform.h"

namespace {

// The pad's display texts by its numbering (it has no amount-entry
// prompts; 26 asks for the account).
const char* const kDireRuzDisplayTexts[] = {
    "Confirm amount?",                                    // 0
    "Approved",                                           // 1
    "Please call your bank",                              // 2
    "DireRuzDisplayText_CANCEL_OR_ENTER",                 // 3
    "Card error",                                         // 4
    "Declined",                                           // 5
    "Please enter PIN",                                   // 6
    "Incorrect PIN",                                      // 7
    "Please insert card",                                 // 8
    "Not accepted",                                       // 9
    "PIN entry is correct",                               // 10
    "Please wait ...",                                    // 11
    "Processing error",                                   // 12
    "Please remove card.",                                // 13
    "DireRuzDisplayText_USE_CHIP_READER",                 // 14
    "DireRuzDisplayText_USE_MAG_STRIPE",                  // 15
    "Please try again",                                   // 16
    "DireRuzDisplayText_REFER_TO_YOUR_PAYMENT_DEVICE",    // 17
    "Transaction terminated.",                            // 18
    "Please try another interface.",                      // 19
    "DireRuzDisplayText_ONLINE_REQUIRED",                 // 20
    "Processing ...",                                     // 21
    "Welcome",                                            // 22
    "DireRuzDisplayText_PRESENT_ONLY_ONE_CARD",           // 23
    "Last PIN try",                                       // 24
    "CAPK loading failed",                                // 25
    "Select account",                                     // 26
};
constexpr int kDireRuzDisplayTextInsertCard = 8;

constexpr int kResultApproved = 0;
constexpr int kResultTerminated = 1;
constexpr int kResultDeclined = 2;

}  // namespace

std::string DireRuz_ViewController::displayTextName(int displayText) {
  if (displayText < 0 || displayText >= static_cast<int>(std::size(kDireRuzDisplayTexts))) return "";
  return kDireRuzDisplayTexts[displayText];
}

void DireRuz_ViewController::btnAction_LoopTransaction() {
  logAction("btnAction_LoopTransaction");
  loopCounter_TransactionApproved = 0;
  loopCounter_TransactionDeclined = 0;
  loopCounter_TransactionTerminated = 0;
  loopCounter_TransactionOther = 0;
  totalLoopTransactionCount = 0;
  isLoopTransaction = true;
  if (lblLoopTransactionMsg) lblLoopTransactionMsg->setText("");
  if (lblError) lblError->setText("");
  pickerType.clear();
  clearCardDataLabel();
  hideStartButton();
  hideAmountView();
  hideTrackDataPanel();
  startDebugTimer();
  setGeneralText(consoles::localizedText("Processing"));
  checkCardGeneric();
}

void DireRuz_ViewController::performSelector_CheckCard() { checkCardGeneric(); }

void DireRuz_ViewController::enableInputAmountForNextTransaction() {
  consoleLog("[[DireRuzController sharedController] enableInputAmount ...]");
  controller_->enableInputAmount(getCurrencyCode(), getCurrencyCharacterArray());
}

void DireRuz_ViewController::onDireRuzReturnTransactionResult(int result, const platform::Value& data) {
  consoleLog(platform::format(
      "onDireRuzReturnTransactionResult - result:%d, isLoopTransaction:%d, totalLoopTransactionCount:%d, data:%@",
      result, isLoopTransaction, totalLoopTransactionCount, data));
  timerMark();
  hideAlertView();
  hidePickerView();
  ++totalLoopTransactionCount;

  countTransactionResult(result, kResultApproved, kResultDeclined, kResultTerminated);
  printDebugTimer();

  if (!isLoopTransaction) {
    // The next amount is typed on the pad. In loop mode the next card
    // check follows at once instead, and the pad, still busy with the
    // amount entry, would refuse it and end the loop.
    if (result == kResultApproved || result == kResultDeclined || result == kResultTerminated)
      enableInputAmountForNextTransaction();
    return;
  }
  startDebugTimer();
  cutDebugLogInLoopMode(totalLoopTransactionCount);
  // After this callback has returned.
  std::weak_ptr<ViewController> weak = weak_from_this();
  platform::performAfterDelay(static_cast<TestConsole*>(this), "performSelector_CheckCard", 0, [weak] {
    if (auto self = std::dynamic_pointer_cast<DireRuz_ViewController>(weak.lock())) self->performSelector_CheckCard();
  });
}

// Loop mode runs on whatever the error.
void DireRuz_ViewController::onDireRuzError(int errorType, const std::string& errorMessage) {
  consoleLog(platform::format("onDireRuzError - ErrorType: %d, errorMessage: %@", errorType, errorMessage));
  // The pad's controller still waited for another answer.
  if (errorType == DireRuzController::convertGlobalEnumToDireRuzEnum(GlobalEmvEnum_ErrorType_IllegalStateException))
    reportRefusal(errorMessage);
  timerMark();
  if (lblError) lblError->setText(errorMessage);
  if (isDebugLogEnabled()) putOnTopOfDebugLog(errorMessage + "\n");
  printDebugTimer();
}

void DireRuz_ViewController::onDireRuzRequestDisplayText(int displayText) {
  timerMark();
  consoleLog(platform::format("onDireRuzRequestDisplayText: %@", displayTextName(displayText)));
  if (displayText == kDireRuzDisplayTextInsertCard) setGeneralText(consoles::localizedText("EmvMsg_InsertCard"));
}

void DireRuz_ViewController::onDireRuzRequestClearDisplay() { consoleLog("onDireRuzRequestClearDisplay"); }

// The reversal and batch data reach the console log only; the TLV label
// is emptied.
void DireRuz_ViewController::onDireRuzReturnReversalData(const std::string& tlv) {
  consoleLog(platform::format("%@: %@", "onReturnReversalData", consoles::tlvForLog(tlv)));
  setGeneralText(consoles::localizedText("onReturnReversalData"));
  if (lblTLVData) lblTLVData->setText("");
}

void DireRuz_ViewController::onDireRuzReturnBatchData(const std::string& tlv) {
  consoleLog(platform::format("%@: %@", "onReturnBatchData", consoles::tlvForLog(tlv)));
  setGeneralText(consoles::localizedText("onReturnBatchData"));
  if (lblTLVData) lblTLVData->setText("");
}
