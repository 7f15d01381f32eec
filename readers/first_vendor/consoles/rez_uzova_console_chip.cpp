// The audio EMV reader console's chip and contactless functions: the chip
// card's power and APDUs, the Vovod exchanges of one APDU and of a batch,
// the contactless field's power and data by card type (segNfcType: 0
// FeliCa, 1 EMV contactless), and the FeliCa command sequence, which sends
// one command per NFC answer from the end of its list until the single
// FeliCa read ends it. Each button writes its own name to the console log;
// the reader's answers are shown in the general label.
#include "platform/foundation/format.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "readers/first_vendor/consoles/console_helpers.h"
#include "readers/first_vendor/consoles/console_test_data.h"
#include "readers/first_vendor/consoles/rez_uzova_console.h"

// ---- Chip card power ----

void RezUzova_ViewController::btnAction_PowerOnIcc() {
  logAction("btnAction_PowerOnIcc:");
  setGeneralText("Power on ICC ...");
  // This only makes the request; the outcome, with the serial number and the ATR, arrives in
  // onReturnPowerOnIccResult.
  controller_->powerOnIcc();
}

void RezUzova_ViewController::btnAction_PowerOffIcc() {
  logAction("btnAction_PowerOffIcc:");
  setGeneralText("Power off ICC ...");
  controller_->powerOffIcc();
}

void RezUzova_ViewController::onReturnPowerOnIccResult(bool isSuccess, const std::string& ksn,
                                                       const std::string& atr, int atrLength) {
  consoleLog(platform::format("onReturnPowerOnIccResult - isSuccess: %d, ksn: %@, atr: %@, atrLength: %d",
                              isSuccess ? 1 : 0, ksn, atr, atrLength));
  setGeneralText(isSuccess ? "PowerOnIcc success." : "PowerOnIcc failed.");
  // Stored whatever isSuccess says, so a failed power-on also replaces the previous value.
  apduKsn = ksn;
  // Reads back the line just set and adds the ATR under it, so the two calls have to stay in this
  // order. Without the label the first part is empty.
  setGeneralText(platform::format("%@\nATR: %@", generalDataText(), atr));
}

void RezUzova_ViewController::onReturnPowerOffIccResult(bool isSuccess) {
  consoleLog(platform::format("onReturnPowerOffIccResult - isSuccess: %d", isSuccess ? 1 : 0));
  setGeneralText(isSuccess ? "PowerOffIcc success." : "PowerOffIcc failed.");
}

// ---- APDUs ----

void RezUzova_ViewController::btnAction_SendApdu() {
  logAction("btnAction_SendApdu:");
  setGeneralText("Sending APDU ...");
  apduCmdCounter = 0;
  apduArray.clear();
  if (lblTLVData) lblTLVData->setText("");
  // Added after the clear, so front() below is valid and is this entry. The array feeds the log
  // line only; the data sent comes from rezUzovaSendApduData.
  apduArray.emplace_back(consoles::kReadRecordApdu);
  consoleLog(platform::format("[apduArray objectAtIndex:0]: %@", apduArray.front()));
  controller_->sendApdu(consoles::rezUzovaSendApduData(), kSendApduLength);
}

void RezUzova_ViewController::btnAction_SendApduWithPkcs7Padding() {}

void RezUzova_ViewController::onReturnApduResult(bool isSuccess, const std::string& apdu, int apduLength) {
  consoleLog(platform::format("onReturnApduResult - isSuccess: %d, apdu: %@, apduLength: %d", isSuccess ? 1 : 0,
                              apdu, apduLength));
  setGeneralText(isSuccess ? "ReturnApduResult success." : "ReturnApduResult failed.");
  // Built on the success or failure line set just before, in the same way as the ATR text.
  setGeneralText(platform::format("%@\nAPDU: %@\nLength: %d", generalDataText(), apdu, apduLength));
}

void RezUzova_ViewController::onReturnApduResultWithPkcs7Padding(bool /*isSuccess*/, const std::string& /*apdu*/) {}

// ---- Vovod exchanges ----

void RezUzova_ViewController::btnAction_ExchangeApdu() {
  logAction("btnAction_ExchangeApdu:");
  setGeneralText("Exchange APDU ...");
  consoleLog(platform::format("[[RezUzovaController sharedController] vovodExchangeApdu: %@]", consoles::kVovodApdu1));
  controller_->vovodExchangeApdu(consoles::kVovodApdu1);
}

void RezUzova_ViewController::btnAction_ExchangeApdu2() {
  logAction("btnAction_ExchangeApdu2:");
  setGeneralText("Exchange APDU 2 ...");
  consoleLog(platform::format("[[RezUzovaController sharedController] vovodExchangeApdu: %@]", consoles::kVovodApdu2));
  controller_->vovodExchangeApdu(consoles::kVovodApdu2);
}

void RezUzova_ViewController::onReturnVovodExchangeApduResult(const std::string& apdu) {
  consoleLog(platform::format("onReturnVovodExchangeApduResult - apdu: %@", apdu));
  setGeneralText(apdu);
}

void RezUzova_ViewController::btnAction_batchExchangeApdu() {
  logAction("btnAction_batchExchangeApdu:");
  setGeneralText("btnAction_batchExchangeApdu ...");
  // The whole batch goes out in one call, and its answers come back together in
  // onReturnVovodBatchExchangeApduResult.
  controller_->vovodBatchExchangeApdu(consoles::rezUzovaBatchDictionary());
}

void RezUzova_ViewController::onReturnVovodBatchExchangeApduResult(const platform::Value& results) {
  consoleLog(platform::format("onReturnVovodBatchExchangeApduResult - results: %@", results));
  // The label shows just the callback's name; the results themselves are found in the console log.
  setGeneralText("onReturnVovodBatchExchangeApduResult");
}

// ---- The contactless field ----

int RezUzova_ViewController::nfcType() const { return segNfcType ? segNfcType->selectedSegmentIndex() : -1; }

void RezUzova_ViewController::btnAction_PowerOnNfc() {
  logAction("btnAction_PowerOnNfc:");
  setGeneralText("Power on NFC ...");
  std::string data;
  switch (nfcType()) {
    case kNfcTypeFelica:
      data = consoles::kNfcPowerOnDataFelica;
      break;
    case kNfcTypeEmv:
      data = consoles::kNfcPowerOnDataPlain;
      break;
    // Also reached with -1, when the control is absent. The data then stays empty and the power-on
    // request is still made.
    default:
      break;
  }
  controller_->powerOnNfc(data);
}

void RezUzova_ViewController::btnAction_PowerOffNfc() {
  logAction("btnAction_PowerOffNfc:");
  setGeneralText("Power off NFC ...");
  controller_->powerOffNfc();
}

void RezUzova_ViewController::btnAction_NfcExchange() {
  logAction("btnAction_NfcExchange:");
  setGeneralText("NFC Data Exchange ...");
  std::string data;
  switch (nfcType()) {
    case kNfcTypeFelica:
      // Uses the IDm saved by the last long enough power-on answer, so the field has to be powered
      // on first; until then tempNfcData is empty.
      data = consoles::felicaReadByIdm(tempNfcData);
      consoleLog(platform::format("IDm: %@", tempNfcData));
      break;
    case kNfcTypeEmv:
      data = consoles::emvContactlessSelectCommand();
      consoleLog("EMV Select Application Command");
      break;
    default:
      break;
  }
  // The data is hexadecimal text with two characters to a byte: 32 characters give a length of 16,
  // and the empty text gives 0.
  const int length = static_cast<int>(data.size() / 2);
  consoleLog(platform::format("dataInput: %@, Length: %d", data, length));
  controller_->nfcDataExchange(data, length);
}

void RezUzova_ViewController::onReturnPowerOnNfcResult(bool isSuccess, const std::string& response,
                                                       int responseLength) {
  consoleLog(platform::format("onReturnPowerOnNfcResult - isSuccess: %d, response: %@, responseLength: %d",
                              isSuccess ? 1 : 0, response, responseLength));
  if (isRunningFelicaCommandSequence) {
    // After this callback has returned: the timer, then the next command.
    performLater("startDebugTimer", 0, &RezUzova_ViewController::startDebugTimer);
    // Queued after the timer call so that the timer is already running when the command goes out.
    performLater("doOneNfcDataExchange", 0, &RezUzova_ViewController::doOneNfcDataExchange);
    return;
  }
  setGeneralText(isSuccess ? "PowerOnNfc success." : "PowerOnNfc failed.");
  setGeneralText(platform::format("%@\nResponse: %@", generalDataText(), response));
  // Twenty characters are the least that hold the whole field: characters 4 to 19, 16 in all, or 8
  // bytes. A shorter response leaves the earlier IDm in place.
  if (response.size() >= kIdmEnd) {
    tempNfcData = response.substr(kIdmStart, kIdmEnd - kIdmStart);
    consoleLog(platform::format("IDm: %@", tempNfcData));
  }
}

void RezUzova_ViewController::onReturnPowerOffNfcResult(bool isSuccess) {
  consoleLog(platform::format("onReturnPowerOffNfcResult - isSuccess: %d", isSuccess ? 1 : 0));
  // Here the new line goes above the old text, where the power-on answer puts its details below.
  setGeneralText(
      platform::format("%@\n%@", isSuccess ? "PowerOffNfc success." : "PowerOffNfc failed.", generalDataText()));
}

void RezUzova_ViewController::onReturnNfcDataResult(int status, const std::string& data, int dataLength) {
  consoleLog(platform::format("onReturnNfcDataResult - status: %d, data: %@, dataLength: %d", status, data,
                              dataLength));
  switch (status) {
    case 0:
      // A success is added under the text already shown, so the answers of a running sequence pile
      // up in the label; the other statuses replace it.
      setGeneralText(platform::format("%@\nSuccess - Data: %@\nLength: %d", generalDataText(), data, dataLength));
      break;
    case 1:
      setGeneralText("NotYetPowerOn");
      break;
    case 2:
      setGeneralText("NoResponse");
      break;
    default:
      setGeneralText("Unhandled status");
      break;
  }
  // Checked after the status is shown and regardless of it, so a command that got no response does
  // not stop the sequence.
  if (isRunningFelicaCommandSequence) {
    doOneNfcDataExchange();
    return;
  }
  // The length test keeps the substr below in range: the field ends at character 36, so at least
  // 18 bytes are needed.
  if (nfcType() != kNfcTypeFelica || data.size() < kAmountEnd) return;
  // The amount the card keeps in its bytes 14 to 17, in tenths above 35.
  const std::string amountHex = data.substr(kAmountStart, kAmountEnd - kAmountStart);
  consoleLog(platform::format("AmountHexVal: %@", amountHex));
  // When hexStringToInt gives 500, the amount is (500 - 350) / 10 = 15.00; a value under 350 gives
  // a negative amount.
  const float amount = (static_cast<float>(consoles::hexStringToInt(amountHex)) - 350.0F) / 10.0F;
  consoleLog(platform::format("Amount $%.2f", amount));
  putOnTopOfDebugLog(platform::format("AmountHexVal: %@\n", amountHex));
  // Put on top second, so the amount ends up above its hexadecimal value in the on-screen log.
  putOnTopOfDebugLog(platform::format("Amount: $%.2f\n", amount));
}

// ---- The FeliCa command sequence ----

void RezUzova_ViewController::btnAction_TestNfc_FelicaCommandSequence() {
  logAction("btnAction_TestNfc_FelicaCommandSequence:");
  // Set before the request, because the answer callbacks look at this flag to decide between
  // sending the next command and showing the result.
  isRunningFelicaCommandSequence = true;
  // A fresh list each time, so pressing the button again starts from the beginning even if
  // commands were left over.
  felicaCommandSequence = consoles::felicaCommandSequence();
  startDebugTimer();
  // The answer to this request, in onReturnFelicaCardDataResult, sends the first command; each NFC
  // data answer then sends another.
  controller_->readFelicaCardData(consoles::kFelicaCardDataRequestSequence);
}

void RezUzova_ViewController::doOneNfcDataExchange() {
  // Guards back() and pop_back(), which must not be called on an empty vector. The running flag
  // stays set here; btnAction_ReadFelicaCardData clears it.
  if (felicaCommandSequence.empty()) {
    consoleLog("Finished all Felica Command Sequence");
    printDebugTimer();
    return;
  }
  // The count still includes the command about to be sent, so the last one is logged as 1.
  consoleLog(platform::format("---------- Remain command: %d ----------", static_cast<int>(felicaCommandSequence.size())));
  // Taken as a copy, since a reference to the last element would dangle after pop_back.
  const std::string command = felicaCommandSequence.back();
  felicaCommandSequence.pop_back();
  controller_->nfcDataExchange(command, static_cast<int>(command.size() / 2));
}

void RezUzova_ViewController::btnAction_ReadFelicaCardData() {
  logAction("btnAction_ReadFelicaCardData:");
  // Cleared before the request so that its answer prints the timer instead of sending a command.
  // Any commands left stay in the list unsent.
  isRunningFelicaCommandSequence = false;
  consoleLog(platform::format("dataInput: %@", consoles::kFelicaCardDataRequestSingle));
  startDebugTimer();
  controller_->readFelicaCardData(consoles::kFelicaCardDataRequestSingle);
}

void RezUzova_ViewController::onReturnFelicaCardDataResult(int result, const std::string& data) {
  consoleLog(platform::format("onReturnFelicaCardDataResult - result: %d, data: %@", result, data));
  // The result code is logged but does not decide anything: during a sequence the next command
  // goes out in either case.
  if (isRunningFelicaCommandSequence) {
    doOneNfcDataExchange();
    return;
  }
  printDebugTimer();
}
