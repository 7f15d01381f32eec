// The audio EMV reader console's transaction flow: the amount buttons, the
// EMV start with its fixed terminal time and time-outs, and the reader's
// requests. No dispatcher here: each request callback answers by itself,
// at once or after a zero delay (the answer then leaves once the callback
// has returned), from the console's three automatic flags, loop mode and
// its connectivity and online-result controls.
#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "readers/first_vendor/consoles/console_helpers.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "readers/first_vendor/consoles/rez_uzova_console.h"

// The reader sets the pace here: startEmv sends one dictionary of settings, and each request
// callback then updates the label and either answers through controller_ or opens a popup or the
// picker for the user. Answers put off with performLater run only if the console still exists by
// then, and btnAction_Test1 cancels them while they wait. timerMark splits the transaction into
// steps for the second debug timer, which startEmv starts; it prints before it restarts, because
// the restart would lose the step just ended.
void RezUzova_ViewController::timerMark() {
  printDebugTimer2();
  startDebugTimer2();
}

// Gives kNoSegment when no view has the tag or the view is not a segmented control. Both callers
// compare the result with 0, so a missing control counts as not connected and as declined.
int RezUzova_ViewController::selectedIndexOfControl(int tag) {
  auto control = std::dynamic_pointer_cast<ui::SegmentedControl>(rootViewWithTag(tag));
  return control ? control->selectedSegmentIndex() : ui::SegmentedControl::kNoSegment;
}

// ---- Amount ----

void RezUzova_ViewController::btnAction_SetAmount() {
  consoleLog("btnAction_SetAmount");
  // Without a reader the popup is not opened and alertType keeps its former value.
  if (!controller_->isDevicePresent()) {
    setGeneralText(consoles::localizedText("NoDeviceDetected"));
    return;
  }
  alertType = "SetAmount";
  popUpAlertView_SetAmount();
}

// The amount goes to the controller before the card check begins, and nothing here waits for an
// answer between the two.
void RezUzova_ViewController::btnAction_SetAmountAndCheckCard() {
  consoleLog("btnAction_SetAmountAndCheckCard");
  testSetAmount();
  btnAction_CheckCardStatus();
}

// A sample amount of the digits one to five, in dollars with two minor
// digits.
void RezUzova_ViewController::testSetAmount() {
  // The digits carry no decimal point: 12345 with two minor digits stands for 123.45. The number
  // of minor digits is only logged; setAmount does not receive it.
  const std::string amount = "12345";
  const std::string cashback = "0";
  constexpr int kNumberOfMinorUnit = 2;
  consoleLog(platform::format("amount            : %@", amount));
  consoleLog(platform::format("cashback          : %@", cashback));
  consoleLog(platform::format("currencyCode      : %@", kCurrencyCode));
  consoleLog(platform::format("numberOfMinorUnit : %d", kNumberOfMinorUnit));
  consoleLog(platform::format("transactionType   : %d", kTransactionType));
  controller_->setAmount(amount, cashback, std::string(kCurrencyCode), kTransactionType);
}

// Answers the amount request without the user, with an amount and currency of its own, apart from
// those testSetAmount sends.
void RezUzova_ViewController::setAutoAmount() {
  consoleLog(platform::format("setAmount - amount: %@, currencyCode: %@", kAutoAmount, kAutoAmountCurrencyCode));
  controller_->setAmount(std::string(kAutoAmount), std::string(), std::string(kAutoAmountCurrencyCode),
                         kTransactionType);
}

// ---- EMV start ----

void RezUzova_ViewController::btnAction_startEmv() {
  consoleLog("btnAction_startEmv");
  if (lblError) lblError->setText("");
  hidePickerView();
  startDebugTimer();
  startEmv();
}

// Unlike btnAction_startEmv, this leaves the error label and an open picker as they are.
void RezUzova_ViewController::btnAction_startEmvWithData() {
  consoleLog("btnAction_startEmvWithData");
  startEmv();
}

// The terminal time is fixed, not the clock's.
void RezUzova_ViewController::startEmv() {
  constexpr int kStartEmvWithData = 2;
  consoleLog(platform::format("kStartEmvWithData: %d", kStartEmvWithData));
  // Sets transactionTimer anew, so printDebugTimer measures from this point whichever button led
  // here.
  startDebugTimer();
  startDebugTimer2();
  platform::Value startDict = platform::Value::object();
  startDict["terminalTime"] = kTerminalTime;
  startDict["checkCardTimeout"] = kCheckCardTimeout;
  startDict["setAmountTimeout"] = 7;
  startDict["selectApplicationTimeout"] = 9;
  startDict["onlineProcessTimeout"] = 11;
  startDict["finalConfirmTimeout"] = 13;
  const int option = segmentStartEmvOption ? segmentStartEmvOption->selectedSegmentIndex()
                                           : ui::SegmentedControl::kNoSegment;
  // Only segments 0 and 1 are passed on, as their own index. With no selection, or no control, the
  // emvOption key is left out altogether rather than sent with a default.
  if (option == 0 || option == 1) startDict["emvOption"] = option;
  consoleLog(platform::format("[[RezUzovaController sharedController] startEmvWithData:%@];", startDict));
  controller_->startEmvWithData(startDict);
}

void RezUzova_ViewController::btnAction_SendServerTlvToDevice() { consoleLog("btnAction_SendServerTlvToDevice"); }

void RezUzova_ViewController::btnAction_SendTerminalTimeToDevice() {
  consoleLog("btnAction_SendTerminalTimeToDevice");
  consoleLog(platform::format("sendTerminalTime: %@", kTerminalTime));
  controller_->sendTerminalTime(kTerminalTime);
}

// ---- The reader's requests ----

void RezUzova_ViewController::onRequestSetAmount() {
  timerMark();
  setGeneralText(consoles::localizedText("onRequestSetAmount"));
  // Loop mode answers even when the automatic flag is off, so a loop does not stop at a popup. The
  // return keeps the popup from opening after the amount has been sent.
  if (isAutoSetAmount || isLoopTransaction) {
    setAutoAmount();
    return;
  }
  alertType = "SetAmount";
  popUpAlertView_SetAmount();
}

void RezUzova_ViewController::onRequestSelectApplication(const platform::Value& applications) {
  timerMark();
  setGeneralText(consoles::localizedText("onRequestSelectApplication"));
  if (isAutoSelectApp || isLoopTransaction) {
    consoleLog(platform::format("kDelay_selectApplication: %.2f", 0.0));
    performLater("selectApplication", 0, &RezUzova_ViewController::selectFirstApplication);
    return;
  }
  std::vector<std::string> rows;
  // A value that is not an array leaves rows empty, just as an empty list does; the picker then
  // stays closed and keeps its former type and rows.
  if (applications.is_array())
    for (const auto& name : applications) rows.push_back(platform::asString(name));
  if (rows.empty()) return;
  // Type and rows are set before the picker is shown, so that it does not open on those of an
  // earlier use.
  pickerType = kPickerTypeSelectApplication;
  pickerDataSourceArray = std::move(rows);
  showPickerView();
}

// The index is fixed at 0, the first application; the list the reader sent is not consulted on
// this path.
void RezUzova_ViewController::selectFirstApplication() { controller_->selectApplication(0); }

void RezUzova_ViewController::onRequestPinEntry() {
  timerMark();
  setGeneralText(consoles::localizedText("onRequestPinEntry"));
  // No automatic flag covers the PIN: with all three flags on but loop mode off, the popup still
  // opens.
  if (isLoopTransaction) {
    controller_->sendPinEntryResult(kSamplePin);
    return;
  }
  alertType = "PinEntry";
  popUpAlertView_PinEntry();
}

// Neither the flags nor loop mode matter here: the answer comes from the segmented control and
// needs no popup.
void RezUzova_ViewController::onRequestCheckServerConnectivity() {
  timerMark();
  setGeneralText(consoles::localizedText("onRequestCheckServerConnectivity"));
  performLater("sendServerConnectivity", 0, &RezUzova_ViewController::sendServerConnectivityAfterDelay);
}

// The control as it stands when the answer leaves.
void RezUzova_ViewController::sendServerConnectivityAfterDelay() {
  // Segment 0 means connected; any other index, or no selection, sends NO.
  const bool connected = selectedIndexOfControl(kTagServerConnectivity) == 0;
  consoleLog(connected ? "sendServerConnectivity:YES" : "sendServerConnectivity:NO");
  controller_->sendServerConnectivity(connected);
}

void RezUzova_ViewController::onRequestOnlineProcess(const std::string& tlv) {
  timerMark();
  consoleLog(platform::format("onRequestOnlineProcess - tlv: %@", consoles::tlvForLog(tlv)));
  // The decoding and the chip data fetched below serve the log only; the answer does not depend on
  // them. Card data is passed through the log helpers first, as the console log may be kept in a
  // file.
  consoleLog(platform::format("decodeTlv: %@", consoles::decodedTlvValueForLog(controller_->decodeTlv(tlv))));
  const std::string chipData = controller_->vovodGetIccData(tlv);
  consoleLog(platform::format("DCDataTlv: %@", consoles::tlvForLog(chipData)));
  consoleLog(platform::format("decodeTlv of DCDataTlv: %@",
                              consoles::decodedTlvValueForLog(controller_->decodeTlv(chipData))));
  setGeneralText(consoles::localizedText("onRequestOnlineProcess"));
  // The choice is made now, not when the delayed call runs, so moving the control afterwards does
  // not change the answer. Index 1 sends kOnlineDeclined from within the callback; index 0 queues
  // the approval.
  if (selectedIndexOfControl(kTagOnlineResult) != 0) {
    consoleLog("sendOnlineProcessResult");
    controller_->sendOnlineProcessResult(kOnlineDeclined);
    return;
  }
  consoleLog(platform::format("kDelay_sendOnlineProcessResult: %.2f", 0.0));
  performLater("sendOnlineProcessResultAfterDelay", 0, &RezUzova_ViewController::sendOnlineProcessResultAfterDelay);
}

void RezUzova_ViewController::sendOnlineProcessResultAfterDelay() {
  consoleLog("sendOnlineProcessResultAfterDelay");
  consoleLog(platform::format("sendOnlineProcessResult - TLV: %@", kOnlineApproved));
  controller_->sendOnlineProcessResult(kOnlineApproved);
}

void RezUzova_ViewController::onRequestTerminalTime() {
  setGeneralText(consoles::localizedText("onRequestTerminalTime"));
  timerMark();
  // The time is sent without asking the user, in every mode; the zero delay lets this callback
  // return first.
  performLater("sendTerminalTime", 0, &RezUzova_ViewController::sendTerminalTimeAfterDelay);
}

void RezUzova_ViewController::sendTerminalTimeAfterDelay() {
  consoleLog(platform::format("sendTerminalTime: %@", kTerminalTime));
  controller_->sendTerminalTime(kTerminalTime);
}

void RezUzova_ViewController::onRequestFinalConfirm() {
  timerMark();
  setGeneralText(consoles::localizedText("onRequestFinalConfirm"));
  // Confirms without the user when the flag is set or a loop runs; otherwise the popup is opened
  // and nothing is sent from here.
  if (isAutoFinalConfirm || isLoopTransaction) {
    controller_->sendFinalConfirmResult(true);
    return;
  }
  popUpAlertView_FinalConfirm();
}

// The identity check is always passed.
void RezUzova_ViewController::onRequestVerifyID(const std::string& tlv) {
  // timerMark is not called for this request, so its time falls into the step that the next mark
  // prints.
  consoleLog(platform::format("onRequestVerifyID - tlv: %@", consoles::tlvForLog(tlv)));
  consoleLog("[[RezUzovaController sharedController] sendVerifyIDResult:YES];");
  controller_->sendVerifyIDResult(true);
}
