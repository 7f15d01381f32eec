// The unified console's end of a transaction: the result with its counts
// and, in loop mode, the next card check; the reader's errors, display
// texts, reversal and batch data; the decoded TLV in the on-screen log.
#include "readers/first_vendor/consoles/emv_device_view_controller.h"

#include <iterator>

#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/label.h"
#include "readers/first_vendor/consoles/console_helpers.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "readers/first_vendor/emv/global/emv_wrapper.h"

namespace {

using consoles::localizedText;

// These numbers are also positions in the table of transactionResultName, so 0, 1 and 2 here must
// stay in step with its first three entries.
constexpr int kApproved = 0;
constexpr int kTerminated = 1;
constexpr int kDeclined = 2;
// The device-busy error ends loop mode.
constexpr int kErrorDeviceBusy = 12;

// The number the unified controller gives a request it refused because it
// still waited for another answer.
int illegalStateErrorNumber() {
  // The number is obtained by converting the global error type instead of being written out, so it
  // follows the conversion if that changes. The converter reads its input from a wrapper, hence
  // the one-entry wrapper built for the call.
  EmvWrapper d;
  d.set(kKey_Wrapper_EnumValue1, GlobalEmvEnum_ErrorType_IllegalStateException);
  return convertGlobalEmvEnumToEmvDeviceEnum(d, kKey_Wrapper_EnumValue1);
}

// Looks the name up by position, so the order of the table is the meaning: a new result goes at
// the end, and an entry taken out of the middle would rename all that follow.
std::string transactionResultName(int result) {
  static constexpr const char* kNames[] = {"EmvDeviceTransactionResult_Approved",
                                           "EmvDeviceTransactionResult_Terminated",
                                           "EmvDeviceTransactionResult_Declined",
                                           "EmvDeviceTransactionResult_SetAmountCancelOrTimeout",
                                           "EmvDeviceTransactionResult_CapkFail",
                                           "EmvDeviceTransactionResult_NotIcc",
                                           "EmvDeviceTransactionResult_SelectApplicationFail",
                                           "EmvDeviceTransactionResult_TdkError",
                                           "EmvDeviceTransactionResult_ApplicationBlocked",
                                           "EmvDeviceTransactionResult_MissingMandatoryData",
                                           "EmvDeviceTransactionResult_CardBlocked",
                                           "EmvDeviceTransactionResult_DeviceError",
                                           "EmvDeviceTransactionResult_CardNotSupported",
                                           "EmvDeviceTransactionResult_NoEmvApps",
                                           "EmvDeviceTransactionResult_InvalidIccData",
                                           "EmvDeviceTransactionResult_ConditionsOfUseNotSatisfied",
                                           "EmvDeviceTransactionResult_IccCardRemoved"};
  // The table has 17 entries, so 0 to 16 are valid: 16 gives the IccCardRemoved name, while 17 and
  // -1 give "Other". The size is cast to int to keep the comparison signed.
  return result >= 0 && result < static_cast<int>(std::size(kNames)) ? kNames[result] : "Other";
}

// The name of a display text; the two amount-entry prompts (0 and 7) and
// unknown values have none.
std::string displayTextName(int displayText) {
  // Also looked up by position. The slots for 0 and 7 must stay even though they name nothing:
  // without the one at 7, ENTER_PIN would move from 8 to 7 and each later name would be off by
  // one.
  static constexpr const char* kNames[] = {"",
                                           "AMOUNT_OK_OR_NOT",
                                           "APPROVED",
                                           "CALL_YOUR_BANK",
                                           "CANCEL_OR_ENTER",
                                           "CARD_ERROR",
                                           "DECLINED",
                                           "",
                                           "ENTER_PIN",
                                           "INCORRECT_PIN",
                                           "INSERT_CARD",
                                           "NOT_ACCEPTED",
                                           "PIN_OK",
                                           "PLEASE_WAIT",
                                           "PROCESSING_ERROR",
                                           "REMOVE_CARD",
                                           "USE_CHIP_READER",
                                           "USE_MAG_STRIPE",
                                           "TRY_AGAIN",
                                           "REFER_TO_YOUR_PAYMENT_DEVICE",
                                           "TRANSACTION_TERMINATED",
                                           "TRY_ANOTHER_INTERFACE",
                                           "ONLINE_REQUIRED",
                                           "PROCESSING",
                                           "WELCOME",
                                           "PRESENT_ONLY_ONE_CARD",
                                           "LAST_PIN_TRY",
                                           "CAPK_LOADING_FAILED"};
  return displayText >= 0 && displayText < static_cast<int>(std::size(kNames)) ? kNames[displayText] : "";
}

}  // namespace

// Starts loop mode and sends only the first card check. Each transaction result then schedules the
// next one in onEmvDeviceReturnTransactionResult, for as long as isLoopTransaction stays true.
void EmvDevice_ViewController::btnAction_LoopTransaction() {
  logAction("btnAction_LoopTransaction");
  // The counters are cleared before the first check, so the figures cover this run alone.
  loopCounter_TransactionApproved = 0;
  loopCounter_TransactionDeclined = 0;
  loopCounter_TransactionTerminated = 0;
  loopCounter_TransactionOther = 0;
  totalLoopTransactionCount = 0;
  // Set before the check goes out, because the result callback reads this flag to decide whether
  // to go on.
  isLoopTransaction = true;
  if (lblLoopTransactionMsg) lblLoopTransactionMsg->setText("");
  if (lblError) lblError->setText("");
  pickerType.clear();
  clearCardDataLabel();
  hideStartButton();
  hideAmountView();
  hideTrackDataPanel();
  // Started ahead of the check, so the time printed with the first result includes the card check.
  startDebugTimer();
  setGeneralText(localizedText("Processing"));
  consoleLog("[[EmvDeviceController sharedController] checkCard:data];");
  checkCardGeneric();
}

void EmvDevice_ViewController::onEmvDeviceReturnTransactionResult(int transactionResult, const platform::Value& data) {
  // Logged before the count is raised, so the first result of a loop shows a
  // totalLoopTransactionCount of 0.
  consoleLog(platform::format(
      "onEmvDeviceReturnTransactionResult - result:%d, isLoopTransaction:%d, totalLoopTransactionCount:%d, data:%@",
      transactionResult, isLoopTransaction, totalLoopTransactionCount, data));
  // The transaction is over, so a resend still pending on the simulator link is dropped.
  simulatorServerLink()->cancelResend();
  timerMark();
  // An alert or picker still open belongs to the transaction that has just ended.
  hideAlertView();
  hidePickerView();
  // Raised ahead of the loop test below, so single transactions count as well until
  // btnAction_LoopTransaction sets it back to 0.
  ++totalLoopTransactionCount;
  putOnTopOfDebugLog(platform::format("======== %@ ========\n", transactionResultName(transactionResult)));
  // The codes go in the order approved, declined, terminated, that is 0, 2, 1, not in numeric
  // order.
  countTransactionResult(transactionResult, kApproved, kDeclined, kTerminated);
  // Has to come before startDebugTimer below, which begins the measurement of the next round.
  printDebugTimer();
  if (!isLoopTransaction) return;
  startDebugTimer();
  cutDebugLogInLoopMode(totalLoopTransactionCount);
  // The next check starts once this callback has returned.
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The delay of 0 puts the call on the run loop instead of making it here, so rounds do not nest
  // inside one another's callbacks. The weak pointer does not keep the console alive: if it is
  // gone by then, lock gives null, the cast gives null and no check starts.
  platform::performAfterDelay(this, "checkCardGeneric", 0, [weak] {
    if (auto self = std::dynamic_pointer_cast<EmvDevice_ViewController>(weak.lock())) self->checkCardGeneric();
  });
}

void EmvDevice_ViewController::onEmvDeviceError(int errorType, const std::string& errorMessage) {
  consoleLog(platform::format("onEmvDeviceError - ErrorType: %d, errorMessage: %@", errorType, errorMessage));
  // A refused request gets its own report on top of the usual error handling, which still runs in
  // full below.
  if (errorType == illegalStateErrorNumber()) reportRefusal(errorMessage);
  timerMark();
  if (lblError) lblError->setText(errorMessage);
  // The label always gets the message, while the on-screen log gets it only with the debug log
  // enabled.
  if (isDebugLogEnabled()) putOnTopOfDebugLog(errorMessage + "\n");
  printDebugTimer();
  // Clearing the flag does not stop a running transaction; it keeps the next result from
  // scheduling another check. Other errors leave the flag alone, so a later result carries the
  // loop on. The marker line is written whatever the debug switch and whether or not a loop was
  // running.
  if (errorType == kErrorDeviceBusy) {
    isLoopTransaction = false;
    putOnTopOfDebugLog("🅱🅱🅱🅱🅱🅱🅱🅱🅱🅱🅱🅱🅱🅱\n");
  }
}

void EmvDevice_ViewController::onEmvDeviceRequestDisplayText(int displayText) {
  timerMark();
  const std::string name = displayTextName(displayText);
  // The name goes into both logs in place of the number, so the reader's texts can be followed
  // without the table at hand.
  putOnTopOfDebugLog(platform::format("\nonRequestDisplayText: %@\n\n", name));
  consoleLog(platform::format("onEmvDeviceRequestDisplayText: %@", name));
}

void EmvDevice_ViewController::onEmvDeviceRequestClearDisplay() { consoleLog("onEmvDeviceRequestClearDisplay"); }

void EmvDevice_ViewController::onEmvDeviceReturnReversalData(const std::string& tlv) {
  // The TLV passes through tlvForLog before it is logged; use the same path for any new log line
  // here.
  consoleLog(platform::format("%@: %@", "onReturnReversalData", consoles::tlvForLog(tlv)));
  setGeneralText(localizedText("onReturnReversalData"));
  printTlvData(tlv);
}

void EmvDevice_ViewController::onEmvDeviceReturnBatchData(const std::string& tlv) {
  // Batch data cancels a pending resend just as the transaction result does, so whichever arrives
  // first stops it.
  simulatorServerLink()->cancelResend();
  consoleLog(platform::format("%@: %@", "onReturnBatchData", consoles::tlvForLog(tlv)));
  setGeneralText(localizedText("onReturnBatchData"));
  printTlvData(tlv);
  // Only batch data is decoded on screen; reversal data stops after printTlvData.
  printParseTlv(tlv);
}

void EmvDevice_ViewController::printTlvData(const std::string& /*tlv*/) {
  // The label is emptied, not filled, so text from an earlier transaction does not linger. The
  // parameter is unnamed because it is not used.
  if (lblTLVData) lblTLVData->setText("");
}

void EmvDevice_ViewController::printParseTlv(const std::string& tlv) {
  // The log grows upwards, so the block is written from its bottom line: this heading first, then
  // the tags, then the end line. With tags A and B the screen reads, from the top, end line, B, A,
  // heading.
  putOnTopOfDebugLog("------------------------ Parse TLV ------------------------\n");
  // Card numbers and track data masked, on screen as in the log.
  const auto decoded = consoles::decodedTlvForLog(controller_->decodeTlv(tlv));
  platform::Value shown = platform::Value::object();
  // Copied into a Value so that the console log can print all the tags in one entry. The copy is
  // taken from the masked list, not from what decodeTlv returned.
  for (const auto& [tag, value] : decoded) shown[tag] = value;
  consoleLog(platform::format("decodedTlvDict: %@", shown));
  for (const auto& [tag, value] : decoded) putOnTopOfDebugLog(platform::format(" Tag %@: %@\n", tag, value));
  // Needed because the field is read and written directly below, without going through
  // putOnTopOfDebugLog.
  if (!txtDebugMessage) return;
  // The end line on top, two line breaks at the very end.
  txtDebugMessage->setText("------------------------ End of Parse TLV ------------------------\n" +
                           txtDebugMessage->text() + "\n\n");
}
