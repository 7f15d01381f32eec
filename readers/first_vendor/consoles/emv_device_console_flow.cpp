// The unified console's transaction flow: the amount, the EMV start with
// its dictionary, the PIN buttons, and the reader's requests during the
// flow, each recorded and handed to the dispatcher or answered at once.
#include "readers/first_vendor/consoles/emv_device_view_controller.h"

#include <iterator>

#include "platform/foundation/clock.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/format.h"
#include "platform/ui/label.h"
#include "readers/first_vendor/consoles/console_helpers.h"
#include "readers/first_vendor/consoles/console_platform.h"

namespace {

using consoles::localizedText;

// The terminal time in the device's zone. The calendar year ("yy"): the
// week-based year would give the reader the wrong year in the days around
// the new year.
constexpr const char* kTerminalTimePattern = "yyMMddHHmmss";
// What the Send Server TLV button sends.
constexpr const char* kServerTlvSample = "AABBCC";

}  // namespace

// Prints first and restarts after, so each mark shows the time since the one before it. In the
// opposite order the printed time would be close to zero. The card check's callbacks use it as
// well.
void EmvDevice_ViewController::timerMark() {
  printDebugTimer2();
  startDebugTimer2();
}

// ---- Amount ----

void EmvDevice_ViewController::btnAction_SetAmount() {
  logAction("btnAction_SetAmount");
  setAmountBySeg();
}

// Takes amount and cashback as strings and passes them on unchecked; the currency is read from the
// console's settings on each call. The result is the controller's own answer, so false means that
// it didn't accept the amount.
bool EmvDevice_ViewController::setAmountGeneric(const std::string& amount, const std::string& cashback,
                                                int transactionType) {
  platform::Value amountDict = platform::Value::object();
  amountDict["amount"] = amount;
  amountDict["cashbackAmount"] = cashback;
  amountDict["currencyCode"] = getCurrencyCode();
  amountDict["currencyCharacters"] = getCurrencyCharacterArray();
  amountDict["transactionType"] = transactionType;
  consoleLog(platform::format("[[EmvDeviceController sharedController] setAmount:%@", amountDict));
  return controller_->setAmount(amountDict);
}

// ---- EMV start ----

void EmvDevice_ViewController::btnAction_startEmv() {
  logAction("btnAction_startEmv");
  if (lblError) lblError->setText("");
  // Switches the device information loop off before the transaction starts, as the card check's
  // button does.
  isLoopGetDeviceInfo = false;
  hidePickerView();
  startDebugTimer();
  startEmv();
  // Set after startEmv() and therefore the last text this method puts up.
  setGeneralText(localizedText("Processing"));
}

// Collects the timeouts and options afresh for each start. Optional keys are left out altogether
// while their switch is off, rather than sent with an empty value.
platform::Value EmvDevice_ViewController::emvStartDictionary() {
  // 5 March 2031 at 14:07:09 gives "310305140709". The time is taken at each start, and sent if
  // its switch is on.
  const std::string terminalTime = platform::formatDate(platform::now(), kTerminalTimePattern);
  platform::Value startDict = platform::Value::object();
  startDict["checkCardMode"] = 0;
  startDict["checkCardTimeout"] = getTimeoutValue_checkCardTimeout();
  startDict["setAmountTimeout"] = getTimeoutValue_setAmountTimeout();
  startDict["selectApplicationTimeout"] = getTimeoutValue_selectApplicationTimeout();
  startDict["onlineProcessTimeout"] = getTimeoutValue_onlineProcessTimeout();
  startDict["pinEntryTimeout"] = getTimeoutValue_pinEntryTimeout();
  startDict["finalConfirmTimeout"] = getTimeoutValue_finalConfirmTimeout();
  // Segment 1 gives 1; another segment, or none, gives 0.
  startDict["emvOption"] = selectedIndex(segmentedControlStartEmvOption) == 1 ? 1 : 0;
  if (isOn(switchIsStartEmvWithTerminalTime)) startDict["terminalTime"] = terminalTime;
  if (isOn(switchIsCheckCardAndStartEmvWithOrderID)) {
    const int formatID = selectedIndex(segmentedControlFormatID);
    // Differs from checkCardDictionary: here the order ID goes with format 1 alone, format 0 gets
    // a random number without it, and another format gets neither.
    if (formatID == 1) {
      startDict["orderID"] = kOrderID;
      startDict["randomNumber"] = kRandomNumberFormat1;
    } else if (formatID == 0) {
      startDict["randomNumber"] = kRandomNumberFormat0;
    }
  }
  if (isOn(switchIsStartEmvWithTransactionType)) startDict["transactionType"] = getTransactionTypeBySegControl();
  return startDict;
}

// Reached from the start button and from an inserted card in onEmvDeviceReturnCheckCardResult, so
// whatever both ways need belongs here and not in the button's method.
void EmvDevice_ViewController::startEmv() {
  // Forgets the request recorded by an earlier transaction, so nothing left over is taken for one
  // of this flow.
  currentCallbackName.clear();
  const platform::Value startDict = emvStartDictionary();
  // The socket is opened before beginTransaction() and before the reader starts, so the connection
  // is already under way when an online request comes.
  if (isOn(switchIsConnectToSimulatorServer)) startStreamSocket();
  // Runs with the simulator switch on or off. The link is used without a null test, so
  // simulatorServerLink() has to return one.
  simulatorServerLink()->beginTransaction();
  consoleLog(platform::format("[[EmvDeviceController sharedController] startEmv:[NSDictionary dictionaryWithDictionary: %@",
                              startDict));
  controller_->startEmvWithData(startDict);
}

// ---- PIN and the hand-made answers ----

void EmvDevice_ViewController::btnAction_StartPinEntry() {
  logAction("btnAction_StartPinEntry");
  setGeneralText("startPinEntry");
  controller_->startPinEntry();
}

void EmvDevice_ViewController::btnAction_CancelPinEntry() {
  logAction("btnAction_CancelPinEntry");
  setGeneralText("cancelPinEntry");
  controller_->cancelPinEntry();
}

void EmvDevice_ViewController::btnAction_SendServerTlvToDevice() {
  // Sends the fixed sample at once, without looking at the recorded request or its TLV.
  controller_->sendOnlineProcessResult(kServerTlvSample);
}

void EmvDevice_ViewController::btnAction_SendTerminalTimeToDevice() {}

// ---- The reader's requests ----

void EmvDevice_ViewController::onEmvDeviceRequestSetAmount() {
  consoleLog("onEmvDeviceRequestSetAmount");
  timerMark();
  setGeneralText(localizedText("onRequestSetAmount"));
  // The dispatcher takes no arguments: it learns which request is waiting from this member, so the
  // name has to be set before handleUserInput(). The other dispatched requests keep the same
  // order.
  currentCallbackName = "onEmvDeviceRequestSetAmount";
  handleUserInput();
}

void EmvDevice_ViewController::onEmvDeviceRequestSelectApplication(const platform::Value& appList) {
  consoleLog(platform::format("onEmvDeviceRequestSelectApplication - applicationArray: %@", appList));
  timerMark();
  setGeneralText(localizedText("onRequestSelectApplication"));
  currentCallbackName = "onEmvDeviceRequestSelectApplication";
  // Stored before the dispatcher runs, because the list can reach it only through this member.
  // Anything but an array becomes an empty array, so later code finds an array here in either
  // case.
  tempCallbackArrayData = appList.is_array() ? appList : platform::Value::array();
  handleUserInput();
}

void EmvDevice_ViewController::onEmvDeviceRequestPinEntry() {
  consoleLog("onEmvDeviceRequestPinEntry");
  timerMark();
  setGeneralText(localizedText("onRequestPinEntry"));
  currentCallbackName = "onEmvDeviceRequestPinEntry";
  handleUserInput();
}

void EmvDevice_ViewController::onEmvDeviceRequestFinalConfirm() {
  consoleLog("onEmvDeviceRequestFinalConfirm");
  timerMark();
  setGeneralText(localizedText("onRequestFinalConfirm"));
  currentCallbackName = "onEmvDeviceRequestFinalConfirm";
  handleUserInput();
}

void EmvDevice_ViewController::onEmvDeviceRequestOnlineProcess(const std::string& tlv) {
  consoleLog(platform::format("onEmvDeviceRequestOnlineProcess - tlv: %@", consoles::tlvForLog(tlv)));
  timerMark();
  setGeneralText(localizedText("onRequestOnlineProcess"));
  // Comes before the switch is tested, so the TLV is printed on both ways through this method.
  printParseTlv(tlv);
  // With the APDU exchange switch on, the Vovod exchange of the controls
  // runs now instead, and its answer sends the approval
  // (onEmvDeviceReturnVovodExchangeApduResult): neither the dispatcher nor
  // the simulator server is asked. Should the reader refuse the exchange,
  // its button or the Send Server TLV button can still answer.
  if (isOn(switchIsEmvWithVovodExApdu)) {
    vovodExchangeApdu();
    return;
  }
  currentCallbackName = "onEmvDeviceRequestOnlineProcess";
  // Kept for the dispatcher like the application list above. The early return skips this, so after
  // a Vovod exchange the recorded name and TLV are still those of an earlier request.
  tempCallbackStringData = tlv;
  handleUserInput();
}

void EmvDevice_ViewController::onEmvDeviceRequestCheckServerConnectivity() {
  consoleLog("onEmvDeviceRequestCheckServerConnectivity");
  // A fixed yes, sent at once; the dispatcher isn't involved and no prompt is shown.
  controller_->sendServerConnectivity(true);
}

void EmvDevice_ViewController::onEmvDeviceRequestVerifyID(const std::string& tlv) {
  consoleLog(platform::format("onEmvDeviceRequestVerifyID - tlv: %@", consoles::tlvForLog(tlv)));
  // The "YES" is written out in the text, so changing the answer below means changing this line
  // too.
  consoleLog("[[EmvDeviceController sharedController] sendVerifyIDResult:YES];");
  controller_->sendVerifyIDResult(true);
}

void EmvDevice_ViewController::onEmvDeviceReturnPinEntryResult(int pinEntryResult, const std::string& epb,
                                                               const std::string& ksn) {
  consoleLog(platform::format("onEmvDeviceReturnPinEntryResult - result: %d, epb: %@, ksn: %@", pinEntryResult, epb,
                              ksn));
  timerMark();
  setGeneralText(platform::format("onReturnPinEntryResult result:%d\nEPB: %@\nKSN: %@", pinEntryResult, epb, ksn));
  // Closes an alert that may still be open, since the PIN entry now has its result.
  hideAlertView();
  // The debug log names the result, where the screen text above gives just its number.
  if (isDebugLogEnabled())
    putOnTopOfDebugLog(platform::format("%@\nEPB: %@\nKSN: %@\n", consoles::pinEntryResultName("EmvDevice", pinEntryResult), epb, ksn));
}

void EmvDevice_ViewController::onEmvDeviceReturnAmountConfirmResult(bool isConfirmed) {
  consoleLog(platform::format("onEmvDeviceReturnAmountConfirmResult - isConfirmed: %d", isConfirmed));
  // Marks the time and reports; no answer goes back to the reader from here.
  timerMark();
  setGeneralText("onReturnAmountConfirmResult");
}

void EmvDevice_ViewController::onEmvDeviceReturnAmount(const platform::Value& amountDict) {
  // The amounts go to the console log, while the screen gets the callback's name.
  consoleLog(platform::format("onEmvDeviceReturnAmount - data: %@", amountDict));
  setGeneralText("onEmvDeviceReturnAmount");
}
