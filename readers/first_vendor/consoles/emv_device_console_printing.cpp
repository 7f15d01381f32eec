// The unified console's printing on the reader (two receipts, each built
// anew when the reader asks for it), the amount the reader's own keypad
// takes, and the reader's terminal settings. The console checks nothing:
// the controller refuses what it cannot send, through its error callbacks.
#include "readers/first_vendor/consoles/emv_device_view_controller.h"

#include "platform/foundation/format.h"
#include "platform/foundation/value.h"
#include "readers/first_vendor/consoles/console_helpers.h"
#include "readers/first_vendor/consoles/console_test_data.h"

namespace {

// Two receipts, up to 10 s for each next one, up to 60 s for paper.
constexpr int kEmvDeviceReceipts = 2;
constexpr int kEmvDevicePrintNextDataTimeout = 10;
constexpr int kEmvDeviceNoPaperTimeout = 60;
// The amount the reader's keypad takes with the dictionary form.
constexpr int kEmvDeviceAmountInputType = 1;

}  // namespace

// Pairs each button's action string, trailing colon included, with the member that handles it.
// Only the button side is declared here; the reader's answers reach this class as overrides of the
// controller's delegate.
void EmvDevice_ViewController::declarePrintingActions() {
  using C = EmvDevice_ViewController;
  declareAction("btnAction_Print:", &C::btnAction_Print);
  declareAction("btnAction_Login:", &C::btnAction_Login);
  declareAction("btnAction_Logout:", &C::btnAction_Logout);
  declareAction("btnAction_EnableInputAmount:", &C::btnAction_EnableInputAmount);
  declareAction("btnAction_DisableInputAmount:", &C::btnAction_DisableInputAmount);
  declareAction("btnAction_UpdateTerminalSetting:", &C::btnAction_UpdateTerminalSetting);
  declareAction("btnAction_ReadTerminalSetting:", &C::btnAction_ReadTerminalSetting);
}

// ---- Printing ----

void EmvDevice_ViewController::btnAction_Print() {
  logAction("btnAction_Print");
  // No receipt data goes with this call; it only announces how many receipts there are and how
  // long to wait. The data follows in onEmvDeviceRequestPrinterData, so the count must match the
  // indexes answered there: with a count of 3 and no third branch, index 3 would get no data.
  controller_->startPrinting(kEmvDeviceReceipts, kEmvDevicePrintNextDataTimeout, kEmvDeviceNoPaperTimeout);
}

// Receipt `index` goes out, a reprint alike; an index without a receipt
// stays unanswered and the reader's own next-data time-out applies.
void EmvDevice_ViewController::onEmvDeviceRequestPrinterData(int index, bool isReprint) {
  consoleLog(platform::format("onEmvDeviceRequestPrinterData - index: %d, isReprint: %d", index, isReprint));
  // Both receipts are built and logged on every request, whichever one is asked for; only the one
  // matching the index is sent.
  const consoles::Bytes receipt1 = consoles::receiptData(1);
  const consoles::Bytes receipt2 = consoles::receiptData(2);
  consoleLog(platform::format("receiptData1: %@", consoles::nsDataToHexString(receipt1)));
  consoleLog(platform::format("receiptData2: %@", consoles::nsDataToHexString(receipt2)));
  setGeneralText(platform::format("onEmvDeviceRequestPrinterData\nindex : %d", index));
  // Indexes count from 1, as receiptData does: index 2 sends receipt2, while index 0 passes both
  // branches and sends nothing.
  if (index == 1) {
    controller_->sendPrinterData(receipt1);
  } else if (index == 2) {
    controller_->sendPrinterData(receipt2);
  }
}

void EmvDevice_ViewController::onEmvDeviceReturnPrinterResult(int printerResult) {
  // The result is shown as the bare number in both places; no name is looked up for it.
  consoleLog(platform::format("onEmvDeviceReturnPrinterResult - result: %d", printerResult));
  setGeneralText(platform::format("onEmvDeviceReturnPrinterResult - result: %d", printerResult));
}

void EmvDevice_ViewController::onEmvDevicePrinterOperationEnd() {
  consoleLog("onEmvDevicePrinterOperationEnd");
  setGeneralText("onEmvDevicePrinterOperationEnd");
}

// ---- Amount input on the reader ----

void EmvDevice_ViewController::btnAction_Login() {
  logAction("btnAction_Login");
  // The two-argument form of the request. It takes the same currency code and characters as
  // btnAction_EnableInputAmount, but passes no amount input type.
  controller_->enableInputAmount(getCurrencyCode(), getCurrencyCharacterArray());
}

void EmvDevice_ViewController::btnAction_Logout() {
  logAction("btnAction_Logout");
  // The same controller call as btnAction_DisableInputAmount, so either button can end an input
  // that either enabling button started.
  controller_->disableInputAmount();
}

void EmvDevice_ViewController::btnAction_EnableInputAmount() {
  logAction("btnAction_EnableInputAmount");
  // The dictionary form of the request. The keys are plain strings, so a misspelt one would
  // compile and simply be a different entry. The currency code is read at the press, so a change
  // to globalCurrencyCode counts from the next press.
  platform::Value inputDict = platform::Value::object();
  inputDict["currencyCode"] = globalCurrencyCode;
  inputDict["currencyCharacters"] = getCurrencyCharacterArray();
  inputDict["amountInputType"] = kEmvDeviceAmountInputType;
  controller_->enableInputAmount(inputDict);
}

void EmvDevice_ViewController::btnAction_DisableInputAmount() {
  logAction("btnAction_DisableInputAmount");
  controller_->disableInputAmount();
}

// Only reports the answer to the log and the general label; the console keeps no flag for whether
// amount input is on.
void EmvDevice_ViewController::onEmvDeviceReturnEnableInputAmountResult(bool isSuccess) {
  consoleLog(platform::format("onEmvDeviceReturnEnableInputAmountResult - isSuccess: %d", isSuccess));
  setGeneralText(platform::format("onEmvDeviceReturnEnableInputAmountResult - isSuccess: %d", isSuccess));
}

void EmvDevice_ViewController::onEmvDeviceReturnDisableInputAmountResult(bool isSuccess) {
  consoleLog(platform::format("onEmvDeviceReturnDisableInputAmountResult - isSuccess: %d", isSuccess));
  setGeneralText(platform::format("onEmvDeviceReturnDisableInputAmountResult - isSuccess: %d", isSuccess));
}

// ---- Terminal settings ----

void EmvDevice_ViewController::btnAction_UpdateTerminalSetting() {
  logAction("btnAction_UpdateTerminalSetting");
  // The field may be missing, in which case an empty string goes to the controller. The text is
  // passed on exactly as typed.
  const std::string tlv = txtTerminalSettingTLV ? txtTerminalSettingTLV->text() : std::string();
  // Logged before the call, so the input is on record even when the controller refuses it.
  consoleLog(platform::format("input: %@", tlv));
  controller_->updateTerminalSetting(tlv);
}

void EmvDevice_ViewController::btnAction_ReadTerminalSetting() {
  logAction("btnAction_ReadTerminalSetting");
  // Read the same way as the update's field, but from a separate one: this holds the tags to read,
  // the other the TLV to write.
  const std::string tags = txtReadTerminalSetting ? txtReadTerminalSetting->text() : std::string();
  consoleLog(platform::format("input: %@", tags));
  controller_->readTerminalSetting(tags);
}

void EmvDevice_ViewController::onEmvDeviceReturnUpdateTerminalSettingResult(int status) {
  consoleLog(platform::format("onEmvDeviceReturnUpdateTerminalSettingResult - status: %d", status));
  // The label carries a shorter text than the console log, without the callback's full name.
  setGeneralText(platform::format("UpdateTerminalSetting status: %d", status));
}

void EmvDevice_ViewController::onEmvDeviceReturnReadTerminalSettingResult(int status, const std::string& tagValue) {
  // One status covers the whole read, and the returned tags and values arrive together as a single
  // string that is not split here.
  consoleLog(platform::format("onEmvDeviceReturnReadTerminalSettingResult - status: %d, tagValue: %@", status, tagValue));
  setGeneralText(platform::format("status: %d, tagValue: %@", status, tagValue));
}
