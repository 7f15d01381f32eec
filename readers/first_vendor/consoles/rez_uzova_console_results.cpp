// The audio EMV reader console's end of a transaction: the result (an
// approval only timed, any other result in the general alert), the loop
// transaction, which checks for the next card after each approval and ends
// after the tenth or at the first other result, the reader's errors (an
// invalid input asks again with the alert it answered), its display texts,
// and the reversal and batch data.
#include <array>

#include "platform/foundation/clock.h"
#include "platform/foundation/format.h"
#include "platform/ui/label.h"
#include "readers/first_vendor/consoles/console_helpers.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "readers/first_vendor/consoles/rez_uzova_console.h"

namespace {

// The reader's display texts by value, as this console writes them.
constexpr std::array<const char*, 28> kRezUzovaDisplayTexts = {
    "Please input amount",                       // 0 amount entry
    "Confirm amount?",                           // 1
    "Approved",                                  // 2
    "Please call your bank",                     // 3
    "DisplayText_CANCEL_OR_ENTER",               // 4
    "Card error",                                // 5
    "Declined",                                  // 6
    "Please input amount",                       // 7 the second amount-entry value
    "Please enter PIN",                          // 8
    "Incorrect PIN",                             // 9
    "Please insert card",                        // 10
    "Not accepted",                              // 11
    "PIN entry is correct",                      // 12
    "Please wait ...",                           // 13
    "Processing error",                          // 14
    "Please remove card.",                       // 15
    "DisplayText_USE_CHIP_READER",               // 16
    "DisplayText_USE_MAG_STRIPE",                // 17
    "Please try again",                          // 18
    "DisplayText_REFER_TO_YOUR_PAYMENT_DEVICE",  // 19
    "Transaction terminated.",                   // 20
    "Please try another interface.",             // 21
    "DisplayText_ONLINE_REQUIRED",               // 22
    "Processing ...",                            // 23
    "Welcome",                                   // 24
    "DisplayText_PRESENT_ONLY_ONE_CARD",         // 25
    "Last PIN try.",                             // 26
    "CAPK loading failed.",                      // 27
};
// Index of "Please insert card" in the table above, and the single display value that
// onRequestDisplayText also puts on the screen. If the table is reordered, this number must
// follow.
constexpr int kRezUzovaDisplayTextInsertCard = 10;

// Results 6 to 13 of the audio reader, named as they are shown.
constexpr std::array<const char*, 8> kResultTexts = {
    "TransactionResult_CardBlocked",        "TransactionResult_DeviceError",
    "TransactionResult_CardNotSupported",   "TransactionResult_MissingMandatoryData",
    "TransactionResult_NoEmvApps",          "TransactionResult_InvalidIccData",
    "TransactionResult_ConditionsOfUseNotSatisfied", "TransactionResult_ApplicationBlocked",
};

// Error types of the audio reader.
constexpr int kErrorLastInvalidInput = 4;
// onError resets the screen for 6, 7, 12, 13 and 14 and treats 11 apart. 5 and 8 to 10 have no
// name here, so they just have their message shown.
constexpr int kErrorDeviceReset = 6;
constexpr int kErrorCommunication = 7;
constexpr int kErrorIllegalState = 11;
constexpr int kErrorCommandNotAvailable = 12;
constexpr int kErrorRecordPermissionDenied = 13;
constexpr int kErrorAudioBackgroundTimeout = 14;

}  // namespace

// The value is the table index, so a text inserted in the middle would shift the ones after it.
// Values outside 0 to 27 give an empty string instead of a read past the array.
std::string RezUzova_ViewController::displayText(int value) {
  if (value < 0 || value >= static_cast<int>(kRezUzovaDisplayTexts.size())) return {};
  return kRezUzovaDisplayTexts[static_cast<std::size_t>(value)];
}

// Turns a result other than 0 into the alert's text. Results 1 to 5 go through the localized
// strings, with 2 and 4 sharing one text, and 6 to 13 show their names as they stand. An approval
// (0) is handled before this is called, so it has no case.
std::string RezUzova_ViewController::transactionResultMessage(int result) {
  switch (result) {
    case 1:
      return consoles::localizedText("TransactionTerminated");
    case 2:
    case 4:
      return consoles::localizedText("TransactionDeclined");
    case 3:
      return consoles::localizedText("Transaction_SetAmountCancelOrTimeout");
    case 5:
      return consoles::localizedText("Transaction_NotIcc");
    default:
      break;
  }
  // The table begins at result 6: result 9 reads entry 3, TransactionResult_MissingMandatoryData,
  // and 13 reads the last entry, 7.
  if (result >= 6 && result <= 13) return kResultTexts[static_cast<std::size_t>(result - 6)];
  return "Uncatched ENUM";
}

// ---- Loop ----

void RezUzova_ViewController::btnAction_LoopTransaction() {
  consoleLog("btnAction_LoopTransaction");
  // The count and the flag are set before the first checkCard, since the result handler reads both
  // to decide whether another round follows.
  totalLoopTransactionCount = 0;
  isLoopTransaction = true;
  if (lblLoopTransactionMsg) lblLoopTransactionMsg->setText("");
  if (txtDebugMessage) txtDebugMessage->setText("");
  startDate = platform::now();
  if (lblError) lblError->setText("");
  pickerType.clear();
  clearCardDataLabel();
  hideStartButton();
  hideAmountView();
  hideTrackDataPanel();
  setGeneralText(consoles::localizedText("Processing"));
  sumOfTransactionTime = 0;
  minTransactionDuration = 0;
  maxTransactionDuration = 0;
  // The start instant is taken just before the reader is asked, so the clearing above does not
  // count in the first round's duration.
  startDebugTimer();
  controller_->checkCard();
}

// Runs one further round of the loop. It leaves the count and the timer alone, because
// handleReturnTransactionResult has updated both before it queues this call.
void RezUzova_ViewController::performSelector_CheckCard() {
  consoleLog("performSelector_CheckCard");
  controller_->checkCard();
}

// ---- Result ----

void RezUzova_ViewController::onReturnTransactionResult(int result, const platform::Value& data) {
  consoleLog(platform::format("onReturnTransactionResult - result:%d, data:%@", result, data));
  handleReturnTransactionResult(result);
}

// The old alert and picker are taken down before anything new is shown, so this clearing cannot
// remove the result's own alert. Result 0 is the approval, and it alone reaches the timing and
// loop code below.
void RezUzova_ViewController::handleReturnTransactionResult(int result) {
  timerMark();
  hideAlertView();
  hidePickerView();
  setGeneralText(consoles::localizedText("onReturnTransactionResult"));
  // In a loop too, a result other than 0 returns here: no further card check is queued and the
  // count stays at the approvals so far.
  if (result != 0) {
    popUpAlertView_General(consoles::localizedText("TransactionResult"), transactionResultMessage(result),
                           consoles::localizedText("AlertBtnOk_General"));
    return;
  }
  if (!isLoopTransaction) {
    printDebugTimer();
    return;
  }
  // Counted before the limit is tested, so the approval that reaches the limit is the last. With a
  // limit of ten, the tenth raises the count from 9 to 10 and returns.
  ++totalLoopTransactionCount;
  // Must come before startDebugTimer, which overwrites the start instant this round is measured
  // from.
  printDebugTimer();
  if (totalLoopTransactionCount >= kLoopApprovals) return;
  startDebugTimer();
  // Handed to performLater with a delay of 0, not called directly, because this code still runs
  // inside the reader's result callback.
  performLater("performSelector_CheckCard", 0, &RezUzova_ViewController::performSelector_CheckCard);
}

// ---- Errors ----

void RezUzova_ViewController::onError(int errorType, const std::string& errorMessage) {
  consoleLog(platform::format("onError - ErrorType: %d, errorMessage: %@", errorType, errorMessage));
  // The reader's controller still waited for another answer.
  if (errorType == kErrorIllegalState) reportRefusal(errorMessage);
  // The log and the error label get the message before the cases part, so an alert that comes up
  // again has its reason on the screen.
  putOnTopOfDebugLog(errorMessage + "\n");
  if (lblError) lblError->setText(errorMessage);
  // Types 0 to 4 return from this block, so the general text keeps what it said. With an alertType
  // other than the two below, nothing is asked again.
  if (errorType >= 0 && errorType <= kErrorLastInvalidInput) {
    // The answer the alert sent was refused: the same alert again.
    consoleLog(platform::format("onError - self.alertType: %@", alertType));
    if (alertType == "SetAmount") {
      // The refused amount leaves the screen before a new one is asked for.
      if (lblAmount) lblAmount->setText("");
      popUpAlertView_SetAmount();
    } else if (alertType == "PinEntry") {
      popUpAlertView_PinEntry();
    }
    return;
  }
  switch (errorType) {
    case kErrorDeviceReset:
    case kErrorCommunication:
    case kErrorCommandNotAvailable:
    case kErrorRecordPermissionDenied:
    case kErrorAudioBackgroundTimeout:
      // resetUI closes the panels, the picker and the alert and shows the start button. It also
      // empties the general text, which is why the message is set after the switch.
      resetUI();
      break;
    case kErrorIllegalState:
      // Replaces the reader's wording put in this label above, while the general text still gets
      // that wording. No reset here: the alert or picker of the task still running stays open.
      if (lblError)
        lblError->setText(
            "Can only perform one single task each time,\nplease wait previous task completed or timeout.");
      break;
    default:
      break;
  }
  setGeneralText(errorMessage);
}

// ---- Display, reversal and batch data ----

void RezUzova_ViewController::onRequestDisplayText(int value) {
  consoleLog(platform::format("onRequestDisplayText: %@", displayText(value)));
  // The screen gets the localized text, not the table's. Other values end in the log, where one
  // outside the table appears as an empty text.
  if (value == kRezUzovaDisplayTextInsertCard) setGeneralText(consoles::localizedText("EmvMsg_InsertCard"));
}

void RezUzova_ViewController::onRequestClearDisplay() { consoleLog("onRequestClearDisplay"); }

// The data itself goes to the log, in the form tlvForLog gives it. The TLV label is emptied so
// that data from an earlier step is not taken for this one.
void RezUzova_ViewController::onReturnReversalData(const std::string& tlv) {
  consoleLog(platform::format("%@: %@", "onReturnReversalData", consoles::tlvForLog(tlv)));
  setGeneralText(consoles::localizedText("onReturnReversalData"));
  if (lblTLVData) lblTLVData->setText("");
}

// Shown as the reversal data is: not parsed.
void RezUzova_ViewController::onReturnBatchData(const std::string& tlv) {
  consoleLog(platform::format("%@: %@", "onReturnBatchData", consoles::tlvForLog(tlv)));
  setGeneralText(consoles::localizedText("onReturnBatchData"));
  if (lblTLVData) lblTLVData->setText("");
}
