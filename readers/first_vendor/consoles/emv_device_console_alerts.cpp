// The unified console's answers to the reader's requests: what its alerts
// and picker send, the amount step, and the dispatcher that answers each
// request automatically (by its switches, or because loop mode runs) or
// asks the tester.
#include "readers/first_vendor/consoles/emv_device_view_controller.h"

#include "platform/foundation/format.h"
#include "platform/ui/label.h"
#include "readers/first_vendor/consoles/console_platform.h"

namespace {

using consoles::localizedText;

// The automatic answers.
constexpr const char* kAutoAmount = "123.45";
constexpr const char* kAutoPin = "3619";
// The online result of an approval: tag 8A, "00" in ASCII.
constexpr const char* kApprovedOnlineResult = "8A023030";
// Transaction type 2 goes with this cashback; the others with none.
constexpr int kTransactionTypeWithCashback = 2;
constexpr const char* kCashback = "100";

std::string cashbackFor(int transactionType) {
  return transactionType == kTransactionTypeWithCashback ? kCashback : "";
}

}  // namespace

bool EmvDevice_ViewController::isOn(const std::shared_ptr<ui::Switch>& toggle) { return toggle && toggle->isOn(); }

int EmvDevice_ViewController::selectedIndex(const std::shared_ptr<ui::SegmentedControl>& control) {
  return control ? control->selectedSegmentIndex() : ui::SegmentedControl::kNoSegment;
}

void EmvDevice_ViewController::setAmountBySeg() {
  if (!isOn(switchIsAutoSetAmount)) {
    popUpAlertView_SetAmount();
    return;
  }
  const int type = getTransactionTypeBySegControl();
  setAmountGeneric(kAutoAmount, cashbackFor(type), type);
}

// ---- Answers of the alerts ----

void EmvDevice_ViewController::answerSetAmountAlert(bool confirmed, const std::string& enteredText) {
  if (!confirmed) {
    setGeneralText(localizedText("Processing"));
    controller_->cancelSetAmount();
    return;
  }
  const int type = getTransactionTypeBySegControl();
  if (!setAmountGeneric(enteredText, cashbackFor(type), type)) {
    alertType = "SetAmount";
    popUpAlertView_SetAmount();
  }
  if (lblAmount) lblAmount->setText(platform::format("%@: ¥ %@", localizedText("Amount"), enteredText));
  showAmountView();
}

void EmvDevice_ViewController::answerPinEntryAlert(bool confirmed, const std::string& enteredText) {
  if (!confirmed) {
    setGeneralText(localizedText("Processing"));
    controller_->cancelPinEntry();
    return;
  }
  controller_->sendPinEntryResult(enteredText);
  // Nothing entered only when the alert had no field: ask again.
  if (enteredText.empty()) popUpAlertView_PinEntry();
}

void EmvDevice_ViewController::answerFinalConfirmAlert(bool confirmed) {
  setGeneralText(localizedText("Processing"));
  controller_->sendFinalConfirmResult(confirmed);
}

void EmvDevice_ViewController::controllerSelectApplication(int index) { controller_->selectApplication(index); }

void EmvDevice_ViewController::controllerCancelSelectApplication() { controller_->cancelSelectApplication(); }

// ---- The dispatcher ----

void EmvDevice_ViewController::handleUserInput() {
  consoleLog(platform::format("handleUserInput - %@", currentCallbackName));
  const std::string& request = currentCallbackName;
  if (request == "onEmvDeviceRequestSetAmount") {
    if (isOn(switchIsAutoSetAmount)) {
      setAmountBySeg();
      return;
    }
    hideStartButton();
    if (isLoopTransaction) {
      setAmountBySeg();
    } else {
      alertType = "SetAmount";
      popUpAlertView_SetAmount();
    }
  } else if (request == "onEmvDeviceRequestSelectApplication") {
    if (isOn(switchIsAutoSelectApplication)) {
      setGeneralText("Auto select first application");
      controller_->selectApplication(0);
    } else if (isLoopTransaction) {
      controller_->selectApplication(0);
    } else if (tempCallbackArrayData.is_array() && !tempCallbackArrayData.empty()) {
      std::vector<std::string> rows;
      for (const auto& application : tempCallbackArrayData) rows.push_back(platform::asString(application));
      pickerType = kPickerTypeSelectApplication;
      pickerDataSourceArray = std::move(rows);
      showPickerView();
    }
  } else if (request == "onEmvDeviceRequestPinEntry") {
    if (isOn(switchIsAutoBypassEmvFlowPin)) {
      consoleLog("[[EmvDeviceController sharedController] bypassPinEntry];");
      controller_->bypassPinEntry();
    } else if (isOn(switchIsAutoEnterPin)) {
      // The PIN itself stays out of the log.
      consoleLog("[[EmvDeviceController sharedController] sendPinEntryResult:@\"****\"];");
      controller_->sendPinEntryResult(kAutoPin);
    } else {
      popUpAlertView_PinEntry();
    }
  } else if (request == "onEmvDeviceRequestFinalConfirm") {
    const bool automatic = isOn(switchIsAutoFinalConfirm);
    if (automatic) setGeneralText("Auto final confirm");
    if (automatic || isLoopTransaction) {
      consoleLog("[[EmvDeviceController sharedController] sendFinalConfirmResult:YES];");
      controller_->sendFinalConfirmResult(true);
    } else {
      popUpAlertView_FinalConfirm();
    }
  } else if (request == "onEmvDeviceRequestOnlineProcess") {
    if (isOn(switchIsConnectToSimulatorServer)) {
      // The server's answer goes to the controller from the link.
      simulatorServerLink()->setTempOnlineProcessTlv(tempCallbackStringData);
      sendStreamData(tempCallbackStringData);
    } else if (!isOn(switchIsNotSendOnlineProcessResult)) {
      controller_->sendOnlineProcessResult(kApprovedOnlineResult);
    }
  }
}
