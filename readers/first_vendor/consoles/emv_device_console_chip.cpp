// The unified console's chip and contactless buttons: the chip card's
// power, APDUs under zero or PKCS#7 padding through the controller's
// wrapper entry point, the Vovod exchange (which also answers an online
// request while the APDU exchange switch is on) and batch exchange, the
// contactless field's power and data. Their answers without a handler of
// their own are shown by the generic callback's line.
#include "readers/first_vendor/consoles/emv_device_view_controller.h"

#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "readers/first_vendor/consoles/console_test_data.h"

namespace {

// The padding kinds of the "sendApdu" dictionary.
constexpr int kEmvDeviceZeroPadding = 1;
constexpr int kEmvDevicePkcs7Padding = 2;
// The sample APDU's length handed with zero padding.
constexpr int kEmvDeviceSampleApduLength = 4;
// The online result a Vovod answer sends while the APDU exchange switch is
// on: tag 8A, "00" (approved).
constexpr const char* kEmvDeviceVovodOnlineResult = "8A023030";

// Gives the title of the chosen segment. A missing control, no selection (a negative index) or an
// index at or past the segment count gives an empty string, so the caller can join titles without
// checks of its own.
std::string emvDeviceSelectedTitle(const std::shared_ptr<ui::SegmentedControl>& control) {
  if (!control) return {};
  const int index = control->selectedSegmentIndex();
  return index >= 0 && index < control->numberOfSegments() ? control->titleForSegmentAtIndex(index) : std::string();
}

}  // namespace

// Ties each action name to its handler. The name is the method's name plus a colon, written by
// hand: renaming a method leaves the string as it was, so the two have to be kept in step.
void EmvDevice_ViewController::declareChipActions() {
  using C = EmvDevice_ViewController;
  declareAction("btnAction_APDU_PowerOnIcc:", &C::btnAction_APDU_PowerOnIcc);
  declareAction("btnAction_APDU_PowerOffIcc:", &C::btnAction_APDU_PowerOffIcc);
  declareAction("btnAction_APDU_SendApdu_ZeroPadding:", &C::btnAction_APDU_SendApdu_ZeroPadding);
  declareAction("btnAction_APDU_SendApdu_Pkcs7Padding:", &C::btnAction_APDU_SendApdu_Pkcs7Padding);
  declareAction("btnAction_APDU_VovodExchangeApdu:", &C::btnAction_APDU_VovodExchangeApdu);
  declareAction("btnAction_APDU_VovodBatchExchangeApdu:", &C::btnAction_APDU_VovodBatchExchangeApdu);
  declareAction("btnAction_NFC_PowerOnNfc:", &C::btnAction_NFC_PowerOnNfc);
  declareAction("btnAction_NFC_PowerOffNfc:", &C::btnAction_NFC_PowerOffNfc);
  declareAction("btnAction_NFC_NfcDataExchange:", &C::btnAction_NFC_NfcDataExchange);
}

// ---- The chip card ----

void EmvDevice_ViewController::btnAction_APDU_PowerOnIcc() {
  logAction("btnAction_APDU_PowerOnIcc");
  controller_->powerOnIcc();
}

void EmvDevice_ViewController::btnAction_APDU_PowerOffIcc() {
  logAction("btnAction_APDU_PowerOffIcc");
  controller_->powerOffIcc();
}

void EmvDevice_ViewController::btnAction_APDU_SendApdu_ZeroPadding() {
  logAction("btnAction_APDU_SendApdu_ZeroPadding");
  // With zero padding the length goes along, because zeros that end the data can't be told from
  // zeros added as padding.
  sendApdu(consoles::kSampleApdu, kEmvDeviceSampleApduLength);
}

void EmvDevice_ViewController::btnAction_APDU_SendApdu_Pkcs7Padding() {
  logAction("btnAction_APDU_SendApdu_Pkcs7Padding");
  sendApduWithPkcs7Padding(consoles::kSampleApdu);
}

// Packs the call into a wrapper: the function's name as a string, then the APDU, the padding kind
// and the length under their keys. The compiler can't check the name or whether the keys fit the
// function, so a change here has to be matched by what the controller reads.
void EmvDevice_ViewController::sendApdu(const std::string& apdu, int apduLength) {
  EmvWrapper input;
  input.set(kKey_Wrapper_FunctionName, "sendApdu")
      .set(kKey_Wrapper_StringData1, apdu)
      .set(kKey_Wrapper_EnumValue1, kEmvDeviceZeroPadding)
      .set(kKey_Wrapper_IntValue1, apduLength);
  consoleLog(platform::format("[[EmvDeviceController sharedController] genericEmvDeviceFunction:%@];", input.values()));
  controller_->genericEmvDeviceFunction(input);
}

// Differs from sendApdu in the padding kind and in leaving out kKey_Wrapper_IntValue1. PKCS#7
// padding tells its own length, since each added byte holds the number of bytes added: three bytes
// of padding are 03 03 03.
void EmvDevice_ViewController::sendApduWithPkcs7Padding(const std::string& apdu) {
  EmvWrapper input;
  input.set(kKey_Wrapper_FunctionName, "sendApdu")
      .set(kKey_Wrapper_StringData1, apdu)
      .set(kKey_Wrapper_EnumValue1, kEmvDevicePkcs7Padding);
  consoleLog(platform::format("[[EmvDeviceController sharedController] genericEmvDeviceFunction:%@];", input.values()));
  controller_->genericEmvDeviceFunction(input);
}

// ---- Vovod ----

std::string EmvDevice_ViewController::vovodExchangeApduText() const {
  // Joins the parts in this order with nothing between them: titles "00" and "A4" with the typed
  // text "0400" would give "00A40400". A missing control or field adds nothing, and the result
  // isn't checked for being a whole APDU.
  return platform::format("%@%@%@", emvDeviceSelectedTitle(segmentedControlVovodExApduOption1),
                          emvDeviceSelectedTitle(segmentedControlVovodExApduOption2),
                          txtVovodApdu ? txtVovodApdu->text() : std::string());
}

void EmvDevice_ViewController::btnAction_APDU_VovodExchangeApdu() {
  logAction("btnAction_APDU_VovodExchangeApdu");
  vovodExchangeApdu();
}

// Shared by the button and by onEmvDeviceRequestOnlineProcess, which is why the tap is logged in
// the button's method and not here. The APDU is read from the controls on each call, so an online
// request sends whatever they hold at that time.
void EmvDevice_ViewController::vovodExchangeApdu() {
  const std::string apdu = vovodExchangeApduText();
  consoleLog(platform::format("[[EmvDeviceController sharedController] vovodExchangeApdu:%@];", apdu));
  setGeneralText(apdu);
  controller_->vovodExchangeApdu(apdu);
}

void EmvDevice_ViewController::onEmvDeviceReturnVovodExchangeApduResult(const std::string& apdu) {
  consoleLog(platform::format("onEmvDeviceReturnVovodExchangeApduResult - apdu: %@", apdu));
  setGeneralText(platform::format("onEmvDeviceReturnVovodExchangeApduResult - apdu: %@", apdu));
  // The switch is read when the answer arrives, not when the exchange was sent. An exchange
  // started from the button is therefore also followed by the online result while the switch is
  // on.
  if (isOn(switchIsEmvWithVovodExApdu)) controller_->sendOnlineProcessResult(kEmvDeviceVovodOnlineResult);
}

void EmvDevice_ViewController::btnAction_APDU_VovodBatchExchangeApdu() {
  logAction("btnAction_APDU_VovodBatchExchangeApdu");
  // One value serves both the log line and the command, so the two agree.
  const platform::Value batch = consoles::emvDeviceBatchDictionary();
  consoleLog(platform::format("[[EmvDeviceController sharedController] vovodBatchExchangeApdu:%@];", batch));
  controller_->vovodBatchExchangeApdu(batch);
}

void EmvDevice_ViewController::onEmvDeviceReturnVovodBatchExchangeApduResult(const platform::Value& results) {
  consoleLog(platform::format("onEmvDeviceReturnVovodBatchExchangeApduResult - data: %@", results));
  setGeneralText("onEmvDeviceReturnVovodBatchExchangeApduResult");
  // Counts the keys of an object or the elements of an array; a result of another kind counts as
  // 0, so a bare value isn't taken for an item.
  const int count = results.is_object() || results.is_array() ? static_cast<int>(results.size()) : 0;
  putOnTopOfDebugLog(platform::format("data count: %d\n", count));
}

// ---- The contactless field ----

void EmvDevice_ViewController::btnAction_NFC_PowerOnNfc() {
  logAction("btnAction_NFC_PowerOnNfc");
  std::string data;
  switch (selectedIndex(segmentedControlNfcPowerOnData)) {
    case 0:
      data = consoles::kNfcPowerOnDataPlain;
      break;
    case 1:
      data = consoles::kNfcPowerOnDataFelica;
      break;
    // With neither segment 0 nor 1 chosen the data stays empty, and powerOnNfc is still called
    // with the empty string.
    default:
      break;
  }
  consoleLog(platform::format("[[EmvDeviceController sharedController] powerOnNfc:%@];", data));
  controller_->powerOnNfc(data);
}

void EmvDevice_ViewController::btnAction_NFC_PowerOffNfc() {
  logAction("btnAction_NFC_PowerOffNfc");
  controller_->powerOffNfc();
}

// The length in bytes is half the characters, rounded down: an odd count
// is the controller's to refuse.
void EmvDevice_ViewController::btnAction_NFC_NfcDataExchange() {
  logAction("btnAction_NFC_NfcDataExchange");
  const std::string data = txtNfcData ? txtNfcData->text() : std::string();
  // "0A1B" gives 2, and so does "0A1B2", whose text still goes on uncut. An empty or missing field
  // gives 0 and the call is made all the same.
  const int length = static_cast<int>(platform::text::utf16Length(data) / 2);
  consoleLog(platform::format("[[EmvDeviceController sharedController] nfcDataExchange:%@ dataLength:%d];", data, length));
  controller_->nfcDataExchange(data, length);
}
