// The PIN pad console's printer, amount entry on the pad's keypad and
// terminal settings. Printing asks the pad for two receipts; the pad then
// asks for each by its number, and each request builds both receipts anew
// and sends the one asked for (another number is left unanswered, and the
// pad's own next-data time-out applies). The console checks none of the
// texts it passes on: the controller refuses what it cannot send.
#include "readers/first_vendor/consoles/dire_ruz_console.h"

#include <string>

#include "platform/foundation/format.h"
#include "platform/ui/text_input.h"
#include "readers/first_vendor/consoles/console_helpers.h"
#include "readers/first_vendor/consoles/console_test_data.h"

bool DireRuz_ViewController::implementsPrinting(Callback callback) {
  switch (callback) {
    case Callback::onDireRuzRequestPrinterData:
    case Callback::onDireRuzReturnPrinterResult:
    case Callback::onDireRuzPrinterOperationEnd:
    case Callback::onDireRuzReturnEnableInputAmountResult:
    case Callback::onDireRuzReturnDisableInputAmountResult:
    case Callback::onDireRuzReturnUpdateTerminalSettingResult:
    case Callback::onDireRuzReturnReadTerminalSettingResult:
      return true;
    default:
      return false;
  }
}

// ---- Printing ----

void DireRuz_ViewController::btnAction_Print() {
  logAction("btnAction_Print:");
  controller_->startPrinting(kPrintReceiptCount, kPrintNextDataTimeout, kPrintNoPaperTimeout);
}

// The reprint flag changes nothing: a reprint gets the same bytes.
void DireRuz_ViewController::onDireRuzRequestPrinterData(int index, bool isReprint) {
  consoleLog(platform::format("onDireRuzRequestPrinterData - index: %d, isReprint: %d", index, isReprint));
  const consoles::Bytes receipt1 = consoles::receiptData(1);
  const consoles::Bytes receipt2 = consoles::receiptData(2);
  consoleLog(platform::format("receiptData1: %@", consoles::nsDataToHexString(receipt1)));
  consoleLog(platform::format("receiptData2: %@", consoles::nsDataToHexString(receipt2)));
  if (index == 1) {
    controller_->sendPrinterData(receipt1);
  } else if (index == 2) {
    controller_->sendPrinterData(receipt2);
  }
  setGeneralText(platform::format("onDireRuzRequestPrinterData\nindex : %d", index));
}

void DireRuz_ViewController::onDireRuzReturnPrinterResult(int result) {
  const std::string text = platform::format("onDireRuzReturnPrinterResult - result: %d", result);
  consoleLog(text);
  setGeneralText(text);
}

void DireRuz_ViewController::onDireRuzPrinterOperationEnd() {
  consoleLog("onDireRuzPrinterOperationEnd");
  setGeneralText("onDireRuzPrinterOperationEnd");
}

void DireRuz_ViewController::btnAction_EndPrinterOperation() {
  logAction("btnAction_EndPrinterOperation:");
  setGeneralText("No more endPrinterOperation");
}

// ---- Amount entry on the pad ----

void DireRuz_ViewController::btnAction_Login() {
  logAction("btnAction_Login:");
  controller_->enableInputAmount(getCurrencyCode(), getCurrencyCharacterArray());
}

void DireRuz_ViewController::btnAction_Logout() {
  logAction("btnAction_Logout:");
  controller_->disableInputAmount();
}

void DireRuz_ViewController::onDireRuzReturnEnableInputAmountResult(bool isSuccess) {
  const std::string text = platform::format("onDireRuzReturnEnableInputAmountResult - isSuccess: %d", isSuccess);
  consoleLog(text);
  setGeneralText(text);
}

void DireRuz_ViewController::onDireRuzReturnDisableInputAmountResult(bool isSuccess) {
  const std::string text = platform::format("onDireRuzReturnDisableInputAmountResult - isSuccess: %d", isSuccess);
  consoleLog(text);
  setGeneralText(text);
}

// ---- Terminal settings ----

void DireRuz_ViewController::btnAction_UpdateTerminalSetting() {
  logAction("btnAction_UpdateTerminalSetting:");
  const std::string tlv = txtTerminalSettingTLV ? txtTerminalSettingTLV->text() : std::string();
  consoleLog(platform::format("input: %@", tlv));
  controller_->updateTerminalSetting(tlv);
}

void DireRuz_ViewController::btnAction_ReadTerminalSetting() {
  logAction("btnAction_ReadTerminalSetting:");
  const std::string tags = txtReadTerminalSetting ? txtReadTerminalSetting->text() : std::string();
  consoleLog(platform::format("input: %@", tags));
  controller_->readTerminalSetting(tags);
}

void DireRuz_ViewController::onDireRuzReturnUpdateTerminalSettingResult(int status) {
  consoleLog(platform::format("onDireRuzReturnUpdateTerminalSettingResult - status: %d", status));
  setGeneralText(platform::format("UpdateTerminalSetting status: %d", status));
}

void DireRuz_ViewController::onDireRuzReturnReadTerminalSettingResult(int status, const std::string& tagValue) {
  consoleLog(platform::format("onDireRuzReturnReadTerminalSettingResult - status: %d, tagValue: %@", status, tagValue));
  setGeneralText(platform::format("status: %d, tagValue: %@", status, tagValue));
}
