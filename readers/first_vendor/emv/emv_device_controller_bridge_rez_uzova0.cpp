// The old audio reader's reports passed on as this controller's own: each
// becomes a wrapper dictionary of its values and the matching callback,
// synchronously on the main thread where the core makes its reports. The
// values go on as the core gives them, but for waiting for a card (185),
// the two APDU results (told apart by EnumValue1 1 and 2), the contactless
// result (EnumValue1 1, the status in EnumValue2) and the FeliCa result,
// which becomes YES when the card answered (188).
//
// This file also installs the hook by which the old cores ask for the
// integrated versions.
#include "readers/first_vendor/emv/emv_device_controller.h"
#include "readers/first_vendor/emv/integrated_api_configuration.h"

namespace {

using RezBridgeCb = RezUzova0ControllerDelegate::Callback;

// The hook is set during this unit's static initialisation, not by a call from the controller. The
// variable exists for that side effect and is never read, hence maybe_unused.
[[maybe_unused]] const bool kRezBridgeHooksInstalled = [] {
  // The version query comes first and the build number query second; swapping them would hand the
  // old cores one in place of the other.
  LegacyCoreHooks::setIntegratedApiQueries(&IntegratedAPI_Configuration::getIntegratedApiVersion,
                                           &IntegratedAPI_Configuration::getIntegratedApiBuildNumber);
  return true;
}();

// Takes the value by copy and moves it in, so numbers, flags and texts convert at the call and one
// helper serves every report with a single value.
EmvWrapper rezBridgeWith(const char* key, platform::Value value) {
  EmvWrapper d;
  d.set(key, std::move(value));
  return d;
}

}  // namespace

// Four reports are declined and the default accepts the rest, so a callback added to the enum
// counts as implemented unless it is listed here.
bool EmvDeviceController::implements(RezUzova0ControllerDelegate::Callback callback) const {
  switch (callback) {
    case RezBridgeCb::onRezUzova0ReturnTransactionLog:
    case RezBridgeCb::onRezUzova0RequestAdviceProcess:
    case RezBridgeCb::onRezUzova0RequestReferProcess:
    case RezBridgeCb::onRezUzova0PowerDown:
      return false;
    default:
      return true;
  }
}

// Accepted but not passed on: the old core's debug texts end here.
void EmvDeviceController::onRezUzova0ReturnDebugMessage(const std::string& /*message*/) {}

void EmvDeviceController::onRezUzova0BatteryLow(int batteryStatus) {
  PS_onBatteryLow(rezBridgeWith(kKey_Wrapper_EnumValue1, batteryStatus));
}

void EmvDeviceController::onRezUzova0Error(int errorType, const std::string& errorMessage) {
  // Filled in by hand because the second key is optional, which the one-value helper cannot
  // express.
  EmvWrapper d;
  d.set(kKey_Wrapper_EnumValue1, errorType);
  // A report without a text carries the error value alone.
  if (!errorMessage.empty()) d.set(kKey_Wrapper_StringData1, errorMessage);
  PS_onError(std::move(d));
}

void EmvDeviceController::onRezUzova0ReturnDeviceInfo(const platform::Value& deviceInfoDict) {
  PS_onReturnDeviceInfo(rezBridgeWith(kKey_Wrapper_DictData, deviceInfoDict));
}

void EmvDeviceController::onRezUzova0DeviceHere(bool isHere) {
  PS_onReturnDeviceHere(rezBridgeWith(kKey_Wrapper_BoolStatus1, isHere));
}

void EmvDeviceController::onRezUzova0ReturnKsn(const platform::Value& ksnDict) {
  PS_onReturnKsn(rezBridgeWith(kKey_Wrapper_DictData, ksnDict));
}

void EmvDeviceController::onRezUzova0WaitingForCard() {
  // The report comes without a mode, so the bridge supplies a fixed one, the same that the old
  // pad's bridge gives for its own waiting report.
  PS_onWaitingForCard(rezBridgeWith(kKey_Wrapper_EnumValue1, GlobalEmvEnum_CheckCardMode_SwipeOrInsert));
}

// The card data is set without a null test, unlike in the old pad's bridge, which leaves the key
// out when there is none.
void EmvDeviceController::onRezUzova0ReturnCheckCardResult(int result, const platform::Value& cardDataDict) {
  EmvWrapper d;
  d.set(kKey_Wrapper_EnumValue1, result).set(kKey_Wrapper_DictData, cardDataDict);
  PS_onReturnCheckCardResult(std::move(d));
}

void EmvDeviceController::onRezUzova0ReturnCancelCheckCardResult(bool isSuccess) {
  PS_onReturnCancelCheckCardResult(rezBridgeWith(kKey_Wrapper_BoolStatus1, isSuccess));
}

void EmvDeviceController::onRezUzova0ReturnEmvCardDataResult(const std::string& tlv) {
  PS_onReturnEmvCardDataResult(rezBridgeWith(kKey_Wrapper_StringData1, tlv));
}

// The number travels in StringData1, the slot that the card data result above uses for its TLV, so
// the receiver must go by the callback and not by the key.
void EmvDeviceController::onRezUzova0ReturnEmvCardNumber(const std::string& cardNumber) {
  PS_onReturnEmvCardNumber(rezBridgeWith(kKey_Wrapper_StringData1, cardNumber));
}

void EmvDeviceController::onRezUzova0RequestDisplayText(int displayText) {
  PS_onRequestDisplayText(rezBridgeWith(kKey_Wrapper_EnumValue1, displayText));
}

// Requests without values go out with an empty wrapper; the receiver has no keys to read.
void EmvDeviceController::onRezUzova0RequestClearDisplay() { PS_onRequestClearDisplayText({}); }

void EmvDeviceController::onRezUzova0RequestTerminalTime() { PS_onRequestTerminalTime({}); }

void EmvDeviceController::onRezUzova0RequestSetAmount() { PS_onRequestSetAmount({}); }

void EmvDeviceController::onRezUzova0RequestSelectApplication(const platform::Value& applicationArray) {
  PS_onRequestSelectApplication(rezBridgeWith(kKey_Wrapper_ArrayData1, applicationArray));
}

void EmvDeviceController::onRezUzova0RequestPinEntry() { PS_onRequestPinEntry({}); }

void EmvDeviceController::onRezUzova0RequestFinalConfirm() { PS_onRequestFinalConfirm({}); }

void EmvDeviceController::onRezUzova0RequestCheckServerConnectivity() { PS_onRequestCheckServerConnectivity({}); }

// This and the three TLV reports after it use the same slot and differ only in the callback, so
// text sent to the wrong one would look valid.
void EmvDeviceController::onRezUzova0RequestOnlineProcess(const std::string& tlv) {
  PS_onRequestOnlineProcess(rezBridgeWith(kKey_Wrapper_StringData1, tlv));
}

void EmvDeviceController::onRezUzova0ReturnReversalData(const std::string& tlv) {
  PS_onReturnReversalData(rezBridgeWith(kKey_Wrapper_StringData1, tlv));
}

void EmvDeviceController::onRezUzova0ReturnBatchData(const std::string& tlv) {
  PS_onReturnBatchData(rezBridgeWith(kKey_Wrapper_StringData1, tlv));
}

void EmvDeviceController::onRezUzova0RequestVerifyID(const std::string& tlv) {
  PS_onRequestVerifyID(rezBridgeWith(kKey_Wrapper_StringData1, tlv));
}

void EmvDeviceController::onRezUzova0ReturnTransactionResult(int result, const platform::Value& data) {
  EmvWrapper d;
  d.set(kKey_Wrapper_EnumValue1, result).set(kKey_Wrapper_DictData, data);
  PS_onReturnTransactionResult(std::move(d));
}

// The reader hangs on the audio jack, so its interruption and plug reports map directly to the
// audio callbacks.
void EmvDeviceController::onRezUzova0Interrupted() { PS_onAudioInterrupted({}); }

void EmvDeviceController::onRezUzova0NoDeviceDetected() { PS_onAudioNoDeviceDetected({}); }

void EmvDeviceController::onRezUzova0DevicePlugged() { PS_onAudioPlugged({}); }

void EmvDeviceController::onRezUzova0DeviceUnplugged() { PS_onAudioUnplugged({}); }

// Nothing here depends on isSuccess: after a failure the texts and the length are passed on too,
// as the core gave them. The length is the core's figure and is not worked out from the text.
void EmvDeviceController::onRezUzova0ReturnPowerOnIccResult(bool isSuccess, const std::string& ksn,
                                                            const std::string& atr, int atrLength) {
  EmvWrapper d;
  d.set(kKey_Wrapper_BoolStatus1, isSuccess)
      .set(kKey_Wrapper_StringData1, ksn)
      .set(kKey_Wrapper_StringData2, atr)
      .set(kKey_Wrapper_IntValue1, atrLength);
  PS_onReturnPowerOnIccResult(std::move(d));
}

void EmvDeviceController::onRezUzova0ReturnPowerOffIccResult(bool isSuccess) {
  PS_onReturnPowerOffIccResult(rezBridgeWith(kKey_Wrapper_BoolStatus1, isSuccess));
}

void EmvDeviceController::onRezUzova0ReturnApduResult(bool isSuccess, const std::string& apdu, int apduLength) {
  EmvWrapper d;
  // EnumValue1 is 1 here and 2 in the padded variant below, because both end in the same callback.
  // Drop it and the receiver cannot tell which kind of answer it holds.
  d.set(kKey_Wrapper_BoolStatus1, isSuccess)
      .set(kKey_Wrapper_StringData1, apdu)
      .set(kKey_Wrapper_IntValue1, apduLength)
      .set(kKey_Wrapper_EnumValue1, 1);
  PS_onReturnApduResult(std::move(d));
}

void EmvDeviceController::onRezUzova0ReturnApduResultWithPkcs7Padding(bool isSuccess, const std::string& apdu) {
  EmvWrapper d;
  // No length comes with this variant, so IntValue1 is missing; a receiver has to check EnumValue1
  // for 2 before it looks for one.
  d.set(kKey_Wrapper_BoolStatus1, isSuccess).set(kKey_Wrapper_StringData1, apdu).set(kKey_Wrapper_EnumValue1, 2);
  PS_onReturnApduResult(std::move(d));
}

void EmvDeviceController::onRezUzova0ReturnVovodExchangeApduResult(const std::string& apdu) {
  PS_onReturnVovodExchangeApduResult(rezBridgeWith(kKey_Wrapper_StringData1, apdu));
}

// A batch brings a dictionary in DictData, while the single exchange above brings a text in
// StringData1; each has its own callback, so no marker is needed.
void EmvDeviceController::onRezUzova0ReturnVovodBatchExchangeApduResult(const platform::Value& resultDict) {
  PS_onReturnVovodBatchExchangeApduResult(rezBridgeWith(kKey_Wrapper_DictData, resultDict));
}

// The ksn goes second, in StringData2, as it does for encrypted data. With power-on results it is
// the other way round: there the ksn is in StringData1.
void EmvDeviceController::onRezUzova0ReturnEncryptPinResult(const std::string& epb, const std::string& ksn) {
  EmvWrapper d;
  d.set(kKey_Wrapper_StringData1, epb).set(kKey_Wrapper_StringData2, ksn);
  PS_onReturnEncryptPinResult(std::move(d));
}

void EmvDeviceController::onRezUzova0ReturnEncryptDataResult(const std::string& encryptedData, const std::string& ksn) {
  EmvWrapper d;
  d.set(kKey_Wrapper_StringData1, encryptedData).set(kKey_Wrapper_StringData2, ksn);
  PS_onReturnEncryptDataResult(std::move(d));
}

// Success flag, response and length go on together even when the flag is false, so the receiver
// should test BoolStatus1 first.
void EmvDeviceController::onRezUzova0ReturnPowerOnNfcResult(bool isSuccess, const std::string& response,
                                                            int responseLength) {
  EmvWrapper d;
  d.set(kKey_Wrapper_BoolStatus1, isSuccess)
      .set(kKey_Wrapper_StringData1, response)
      .set(kKey_Wrapper_IntValue1, responseLength);
  PS_onReturnPowerOnNfcResult(std::move(d));
}

void EmvDeviceController::onRezUzova0ReturnPowerOffNfcResult(bool isSuccess) {
  PS_onReturnPowerOffNfcResult(rezBridgeWith(kKey_Wrapper_BoolStatus1, isSuccess));
}

void EmvDeviceController::onRezUzova0ReturnNfcDataResult(int result, const std::string& data, int dataLength) {
  EmvWrapper d;
  // The fixed 1 takes the slot where most reports here keep their result. A receiver that reads
  // EnumValue1 as the status would see 1 for any outcome; the real status is in EnumValue2.
  d.set(kKey_Wrapper_EnumValue1, 1)
      .set(kKey_Wrapper_EnumValue2, result)
      .set(kKey_Wrapper_StringData1, data)
      .set(kKey_Wrapper_IntValue1, dataLength);
  PS_onReturnNfcDataResult(std::move(d));
}

void EmvDeviceController::onRezUzova0ReturnFelicaCardDataResult(int result, const std::string& data) {
  // Only a card that answered (188) is a success; 190 is no card.
  EmvWrapper d;
  // The comparison gives a bool, so EnumValue1 holds true or false instead of the status number:
  // 188 becomes true, 190 and all other values false. The data is passed on in either case, and
  // the original status is lost to the receiver.
  d.set(kKey_Wrapper_EnumValue1, result == GlobalEmvEnum_NfcDataExchangeStatus_DataReturned)
      .set(kKey_Wrapper_StringData1, data);
  PS_onReturnNfcFelicaDataResult(std::move(d));
}

// Status and value go on unchecked, so a failed read still carries whatever text the core supplied
// in StringData1.
void EmvDeviceController::onRezUzova0ReturnReadTerminalSettingResult(int result, const std::string& tagValue) {
  EmvWrapper d;
  d.set(kKey_Wrapper_EnumValue1, result).set(kKey_Wrapper_StringData1, tagValue);
  PS_onReturnReadTerminalSettingResult(std::move(d));
}

// An update has no value to return; the result alone, in EnumValue1, says whether the setting was
// taken.
void EmvDeviceController::onRezUzova0ReturnUpdateTerminalSettingResult(int result) {
  PS_onReturnUpdateTerminalSettingResult(rezBridgeWith(kKey_Wrapper_EnumValue1, result));
}
