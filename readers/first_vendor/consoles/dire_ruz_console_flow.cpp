// The PIN pad console's transaction flow: the amount (the button's sample,
// the pad's request, an amount typed on the pad), the EMV start by the
// start-option control, and the answers to the pad's requests. The
// console's three switches, and loop mode, answer the amount, the
// application and the final confirmation by themselves; otherwise an alert
// or the picker asks the tester. The connectivity and online-result
// controls answer those two requests; the PIN is typed on the pad.
#include "readers/first_vendor/consoles/dire_ruz_console.h"

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/format.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "readers/first_vendor/consoles/console_helpers.h"
#include "readers/first_vendor/consoles/console_platform.h"

namespace {

bool isOn(const std::shared_ptr<ui::Switch>& control) { return control && control->isOn(); }

}  // namespace

bool DireRuz_ViewController::implementsTransaction(Callback callback) {
  switch (callback) {
    case Callback::onDireRuzRequestSetAmount:
    case Callback::onDireRuzReturnAmountWithCurrencyCode:
    case Callback::onDireRuzRequestSelectApplication:
    case Callback::onDireRuzRequestPinEntry:
    case Callback::onDireRuzReturnPinEntryResult:
    case Callback::onDireRuzRequestCheckServerConnectivity:
    case Callback::onDireRuzRequestOnlineProcess:
    case Callback::onDireRuzRequestFinalConfirm:
    case Callback::onDireRuzRequestVerifyID:
    case Callback::onDireRuzReturnAmountConfirmResult:
    case Callback::onDireRuzWaitingForCard:
    case Callback::onDireRuzRequestInsertCard:
    case Callback::onDireRuzReturnCheckCardResult:
    case Callback::onDireRuzReturnCancelCheckCardResult:
    case Callback::onDireRuzReturnTransactionResult:
    case Callback::onDireRuzError:
    case Callback::onDireRuzRequestDisplayText:
    case Callback::onDireRuzRequestClearDisplay:
    case Callback::onDireRuzReturnReversalData:
    case Callback::onDireRuzReturnBatchData:
      return true;
    default:
      return false;
  }
}

void DireRuz_ViewController::timerMark() {
  printDebugTimer2();
  startDebugTimer2();
}

int DireRuz_ViewController::selectedIndexOfControl(int tag) {
  auto control = std::dynamic_pointer_cast<ui::SegmentedControl>(rootViewWithTag(tag));
  return control ? control->selectedSegmentIndex() : ui::SegmentedControl::kNoSegment;
}

std::string DireRuz_ViewController::generalText() const {
  return lblGeneralData ? lblGeneralData->text() : std::string();
}

// ---- The amount ----

void DireRuz_ViewController::btnAction_SetAmount() {
  logAction("btnAction_SetAmount");
  sendAmount(kSampleAmount);
  startDebugTimer();
}

void DireRuz_ViewController::onDireRuzRequestSetAmount() {
  timerMark();
  setGeneralText(consoles::localizedText("onRequestSetAmount"));
  if (isOn(switchIsAutoSetAmount)) {
    setGeneralText("Auto set amount");
    sendAmount(kSampleAmount);
    return;
  }
  hideStartButton();
  if (isLoopTransaction) {
    sendAmount(kSampleAmount);
    return;
  }
  alertType = "SetAmount";
  popUpAlertView_SetAmount();
}

// An amount typed on the pad's keypad: the card check follows.
void DireRuz_ViewController::onDireRuzReturnAmount(const std::string& amount, const std::string& currencyCode) {
  const std::string text =
      platform::format("onDireRuzReturnAmount - amount: %@, currencyCode: %@", amount, currencyCode);
  consoleLog(text);
  setGeneralText(text);
  putOnTopOfDebugLog(text + "\n");
  checkCardWithModeZero();
}

void DireRuz_ViewController::onDireRuzReturnAmountConfirmResult(bool isConfirmed) {
  consoleLog(platform::format("onDireRuzReturnAmountConfirmResult - isConfirmed: %d", isConfirmed));
  timerMark();
  setGeneralText("onReturnAmountConfirmResult");
}

// ---- The EMV start ----

void DireRuz_ViewController::btnAction_startEmv() {
  logAction("btnAction_startEmv");
  if (lblError) lblError->setText("");
  isLoopGetDeviceInfo = false;
  hidePickerView();
  // The log is emptied before the start's timing is written to it.
  if (txtDebugMessage) txtDebugMessage->setText("");
  startDebugTimer();
  startEmv();
  setGeneralText(consoles::localizedText("Processing"));
}

void DireRuz_ViewController::startEmv() {
  switch (selectedIndexOfControl(kTagStartEmvOption)) {
    case 0:
      consoleLog("startEmv - DireRuzEmvOption_Start");
      controller_->startEmv(0);
      break;
    case 1:
      consoleLog("startEmv - DireRuzEmvOption_StartWithForceOnline");
      controller_->startEmv(1);
      break;
    default:
      // No option chosen: nothing starts.
      break;
  }
}

// ---- The pad's requests ----

void DireRuz_ViewController::onDireRuzRequestSelectApplication(const platform::Value& applications) {
  timerMark();
  setGeneralText(consoles::localizedText("onRequestSelectApplication"));
  if (isOn(switchIsAutoSelectApplication)) {
    setGeneralText("Auto select first application");
    controller_->selectApplication(0);
    return;
  }
  if (isLoopTransaction) {
    controller_->selectApplication(0);
    return;
  }
  std::vector<std::string> rows;
  if (applications.is_array()) {
    for (const auto& application : applications) rows.push_back(platform::textOf(application));
  }
  if (rows.empty()) return;
  pickerType = "SelectApplication";
  pickerDataSourceArray = std::move(rows);
  showPickerView();
}

// The PIN is typed on the pad: the request is only shown.
void DireRuz_ViewController::onDireRuzRequestPinEntry() {
  timerMark();
  setGeneralText(consoles::localizedText("onRequestPinEntry"));
}

void DireRuz_ViewController::btnAction_StartPinEntry() {
  logAction("btnAction_StartPinEntry");
  setGeneralText("startPinEntry");
  controller_->startPinEntry();
}

void DireRuz_ViewController::onDireRuzReturnPinEntryResult(int result, const std::string& epb,
                                                           const std::string& ksn) {
  consoleLog(platform::format("onDireRuzReturnPinEntryResult - result: %d, epb: %@, ksn: %@", result, epb, ksn));
  timerMark();
  setGeneralText(platform::format("onReturnPinEntryResult result:%d\nEPB: %@\nKSN: %@", result, epb, ksn));
  if (isDebugLogEnabled())
    putOnTopOfDebugLog(platform::format("%@\nEPB: %@\nKSN: %@\n", consoles::pinEntryResultName("DireRuz", result), epb, ksn));
}

void DireRuz_ViewController::onDireRuzRequestCheckServerConnectivity() {
  timerMark();
  setGeneralText(consoles::localizedText("onRequestCheckServerConnectivity"));
  const bool connected = selectedIndexOfControl(kTagServerConnectivity) == 0;
  consoleLog(connected ? "sendServerConnectivity:YES" : "sendServerConnectivity:NO");
  controller_->sendServerConnectivity(connected);
}

void DireRuz_ViewController::onDireRuzRequestOnlineProcess(const std::string& tlv) {
  timerMark();
  setGeneralText(consoles::localizedText("onRequestOnlineProcess"));
  consoleLog(platform::format("decodeTlv: %@", consoles::decodedTlvValueForLog(controller_->decodeTlv(tlv))));
  if (selectedIndexOfControl(kTagOnlineResult) == 0) {
    controller_->sendOnlineProcessResult(kApprovedOnlineResult);
  } else {
    // The decline goes without any TLV.
    controller_->sendOnlineProcessResult("");
  }
}

void DireRuz_ViewController::sendFinalConfirmYes() {
  consoleLog("[[DireRuzController sharedController] sendFinalConfirmResult:YES];");
  controller_->sendFinalConfirmResult(true);
}

void DireRuz_ViewController::onDireRuzRequestFinalConfirm() {
  timerMark();
  setGeneralText(consoles::localizedText("onRequestFinalConfirm"));
  if (isOn(switchIsAutoFinalConfirm)) {
    setGeneralText("Auto final confirm");
    sendFinalConfirmYes();
    return;
  }
  if (isLoopTransaction) {
    sendFinalConfirmYes();
    return;
  }
  popUpAlertView_FinalConfirm();
}

// The identity is always taken as verified.
void DireRuz_ViewController::onDireRuzRequestVerifyID(const std::string& tlv) {
  consoleLog(platform::format("onDireRuzRequestVerifyID - tlv: %@", consoles::tlvForLog(tlv)));
  consoleLog("[[DireRuzController sharedController] sendVerifyIDResult:YES];");
  controller_->sendVerifyIDResult(true);
}

// ---- Buttons of hand-made answers ----

void DireRuz_ViewController::btnAction_SendServerTlvToDevice() {
  logAction("btnAction_SendServerTlvToDevice:");
  controller_->sendOnlineProcessResult(kTestOnlineResult);
}

// The pad never asks for the terminal time: the button only says its name.
void DireRuz_ViewController::btnAction_SendTerminalTimeToDevice() {
  logAction("btnAction_SendTerminalTimeToDevice:");
}
