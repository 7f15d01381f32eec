// The old PIN pad's reports as this controller's own callbacks: while the
// pad's core speaks to an old-firmware pad, this controller is its delegate
// and turns each report into the matching PS_ callback with its values in
// a wrapper dictionary. Nothing else happens here: no state, no thread
// switch (the core reports on the main queue), no checks.
#include "readers/first_vendor/emv/emv_device_controller.h"

namespace {

using DireCb = DireRuz0ControllerDelegate::Callback;

// The three helpers each put one value under a fixed key; reports with more values add theirs to
// the wrapper returned or fill an empty one.
EmvWrapper direWrapEnum(int value) {
  EmvWrapper d;
  d.set(kKey_Wrapper_EnumValue1, value);
  return d;
}

EmvWrapper direWrapText(const std::string& text) {
  EmvWrapper d;
  d.set(kKey_Wrapper_StringData1, text);
  return d;
}

EmvWrapper direWrapFlag(bool flag) {
  EmvWrapper d;
  d.set(kKey_Wrapper_BoolStatus1, flag);
  return d;
}

}  // namespace

void EmvDeviceController::redeliverOldPadFirmwareAnswer() {
  // The stuffed bytes the hub validated last: the pad's acknowledgement of
  // Init (AA F1 ...), its firmware answer (AA 51 ...), or both. The answer
  // carries the connection report; heard as the old protocol under the
  // core's client code now, it reaches the core.
  auto h = hub();
  // Held in a local of its own, because the same bytes are handed back to the hub below and its
  // buffer may change while it reads them.
  const platform::bytes::Bytes heard = h->receivedAudioData();
  // An answer at the very start has no byte before it, so it is tested apart from the loop; the
  // size test comes first to keep both reads in range.
  bool holdsAnswer = heard.size() >= 2 && heard[0] == 0xAA && heard[1] == 0x51;
  // Further in, AA 51 counts only directly after BB, so the same pair within other data is not
  // taken for an answer. In AA F1 00 BB AA 51 the match is at i = 3. Writing the bound as i + 2 <
  // size also keeps a buffer of under two bytes from wrapping the unsigned subtraction.
  for (std::size_t i = 0; !holdsAnswer && i + 2 < heard.size(); ++i) {
    holdsAnswer = heard[i] == 0xBB && heard[i + 1] == 0xAA && heard[i + 2] == 0x51;
  }
  // The whole buffer goes back, with any acknowledgement in front of the answer. Without an answer
  // nothing is delivered a second time.
  if (holdsAnswer) h->onBTv4DataReceived(heard);
}

// This list names what is declined, the reverse of the hub's list: a callback added to the enum
// counts as implemented here unless it gets a case.
bool EmvDeviceController::implements(DireRuz0ControllerDelegate::Callback callback) const {
  switch (callback) {
    // The amount with its currency code has no counterpart (the amount
    // dictionary does), and the two reports outside the core's interface
    // are not taken.
    case DireCb::onDireRuz0ReturnAmountWithCurrencyCode:
    case DireCb::onDireRuz0ReturnKeyInjectionResult:
    case DireCb::onDireRuz0BTv4DeviceListRefreshWithConnectedDevices:
      return false;
    default:
      return true;
  }
}

// Taken but dropped on purpose of the empty body: the pad's debug texts do not reach the client.
void EmvDeviceController::onDireRuz0ReturnDebugMessage(const std::string& /*message*/) {}

void EmvDeviceController::onDireRuz0BatteryLow(int batteryStatus) { PS_onBatteryLow(direWrapEnum(batteryStatus)); }

// The text is set even when it is empty, so the receiver gets a code and a text for each error.
void EmvDeviceController::onDireRuz0Error(int errorType, const std::string& errorMessage) {
  EmvWrapper d = direWrapEnum(errorType);
  d.set(kKey_Wrapper_StringData1, errorMessage);
  PS_onError(std::move(d));
}

void EmvDeviceController::onDireRuz0ReturnDeviceInfo(const platform::Value& deviceInfo) {
  EmvWrapper d;
  d.set(kKey_Wrapper_DictData, deviceInfo);
  PS_onReturnDeviceInfo(std::move(d));
}

void EmvDeviceController::onDireRuz0ReturnEmvCardDataResult(const std::string& tlv) {
  PS_onReturnEmvCardDataResult(direWrapText(tlv));
}

void EmvDeviceController::onDireRuz0ReturnCheckCardResult(int result, const platform::Value& cardDataDict) {
  EmvWrapper d = direWrapEnum(result);
  // No card data leaves the key out.
  if (!cardDataDict.is_null()) d.set(kKey_Wrapper_DictData, cardDataDict);
  PS_onReturnCheckCardResult(std::move(d));
}

void EmvDeviceController::onDireRuz0ReturnCancelCheckCardResult(bool isSuccess) {
  PS_onReturnCancelCheckCardResult(direWrapFlag(isSuccess));
}

void EmvDeviceController::onDireRuz0WaitingForCard() {
  PS_onWaitingForCard(direWrapEnum(GlobalEmvEnum_CheckCardMode_SwipeOrInsert));
}

// Waiting for a card and asking for insertion share one callback; the mode in EnumValue1 is what
// tells the client whether swiping is possible too.
void EmvDeviceController::onDireRuz0RequestInsertCard() {
  PS_onWaitingForCard(direWrapEnum(GlobalEmvEnum_CheckCardMode_Insert));
}

void EmvDeviceController::onDireRuz0RequestDisplayText(int displayText) {
  PS_onRequestDisplayText(direWrapEnum(displayText));
}

void EmvDeviceController::onDireRuz0RequestClearDisplay() { PS_onRequestClearDisplayText({}); }

void EmvDeviceController::onDireRuz0RequestSetAmount() { PS_onRequestSetAmount({}); }

void EmvDeviceController::onDireRuz0RequestConfirmAmount() { PS_onRequestConfirmAmount({}); }

void EmvDeviceController::onDireRuz0ReturnAmountConfirmResult(bool isConfirmed) {
  PS_onReturnAmountConfirmResult(direWrapFlag(isConfirmed));
}

// Each field has its own slot, and a missing one leaves its key out instead of shifting the
// others. An amount of "10.00" with currency "840" and no cashback fills StringData1 and
// StringData2 and leaves StringData3 unset.
void EmvDeviceController::onDireRuz0ReturnAmount(const platform::Value& amountDict) {
  EmvWrapper d;
  const std::pair<const char*, const char*> parts[] = {{kKey_Wrapper_StringData1, "amount"},
                                                       {kKey_Wrapper_StringData2, "currencyCode"},
                                                       {kKey_Wrapper_StringData3, "cashback"}};
  for (const auto& [key, field] : parts) {
    // The pointer refers into amountDict and is used at once, while the caller's value still
    // exists; null means that the field is absent.
    if (const platform::Value* v = platform::member(amountDict, field)) d.set(key, *v);
  }
  PS_onReturnAmount(std::move(d));
}

void EmvDeviceController::onDireRuz0RequestSelectApplication(const platform::Value& applications) {
  EmvWrapper d;
  d.set(kKey_Wrapper_ArrayData1, applications);
  PS_onRequestSelectApplication(std::move(d));
}

void EmvDeviceController::onDireRuz0RequestPinEntry() { PS_onRequestPinEntry({}); }

// The slots alone tell the two texts apart: epb in StringData1, ksn in StringData2. Encrypted data
// uses the same order, with the ksn second.
void EmvDeviceController::onDireRuz0ReturnPinEntryResult(int result, const std::string& epb, const std::string& ksn) {
  EmvWrapper d = direWrapEnum(result);
  d.set(kKey_Wrapper_StringData1, epb).set(kKey_Wrapper_StringData2, ksn);
  PS_onReturnPinEntryResult(std::move(d));
}

void EmvDeviceController::onDireRuz0RequestFinalConfirm() { PS_onRequestFinalConfirm({}); }

void EmvDeviceController::onDireRuz0RequestCheckServerConnectivity() { PS_onRequestCheckServerConnectivity({}); }

// The online request, reversal, batch and ID check reports all carry their TLV text in
// StringData1, so the callback alone says what the text is for.
void EmvDeviceController::onDireRuz0RequestOnlineProcess(const std::string& tlv) {
  PS_onRequestOnlineProcess(direWrapText(tlv));
}

void EmvDeviceController::onDireRuz0ReturnReversalData(const std::string& tlv) { PS_onReturnReversalData(direWrapText(tlv)); }

void EmvDeviceController::onDireRuz0ReturnBatchData(const std::string& tlv) { PS_onReturnBatchData(direWrapText(tlv)); }

void EmvDeviceController::onDireRuz0RequestVerifyID(const std::string& tlv) { PS_onRequestVerifyID(direWrapText(tlv)); }

// The data is set whatever it holds, without the null test made for a check card result.
void EmvDeviceController::onDireRuz0ReturnTransactionResult(int result, const platform::Value& data) {
  EmvWrapper d = direWrapEnum(result);
  d.set(kKey_Wrapper_DictData, data);
  PS_onReturnTransactionResult(std::move(d));
}

// The pad's interruption and plug reports go out through the audio callbacks, the same ones the
// hub's own audio events use.
void EmvDeviceController::onDireRuz0Interrupted() { PS_onAudioInterrupted({}); }

void EmvDeviceController::onDireRuz0NoDeviceDetected() { PS_onAudioNoDeviceDetected({}); }

void EmvDeviceController::onDireRuz0DevicePlugged() { PS_onAudioPlugged({}); }

void EmvDeviceController::onDireRuz0DeviceUnplugged() { PS_onAudioUnplugged({}); }

void EmvDeviceController::onDireRuz0BTv4DeviceListRefresh(const GA_PeripheralList& foundDevices) {
  // The list as values ({"identifier", "name"} each), and the peripherals
  // themselves in the object slot, to connect one of them.
  platform::Value list = platform::Value::array();
  // A null entry or a peripheral without a name still gets a row, with an empty name. The rows
  // therefore keep the order and number of foundDevices, and a position in the list also finds the
  // peripheral in the object slot.
  for (const auto& peripheral : foundDevices) {
    list.push_back({{"identifier", GA_GenericAudioController::convertPeripheralUUIDToNSString(peripheral)},
                    {"name", peripheral ? peripheral->name().value_or("") : std::string()}});
  }
  EmvWrapper d;
  d.set(kKey_Wrapper_ArrayData1, list);
  // A copy of the list is shared, since the reference is good only for this call; its shared
  // pointers keep the peripherals alive while the client chooses.
  d.setObject(std::make_shared<GA_PeripheralList>(foundDevices));
  PS_onBTv4DeviceListRefresh(std::move(d));
}

// Left empty because the overload with a peripheral makes the report; a connection announced both
// ways is passed on once.
void EmvDeviceController::onDireRuz0BTv4Connected() {}

void EmvDeviceController::onDireRuz0BTv4Connected(const std::shared_ptr<ble::Peripheral>& /*peripheral*/) {
  // The peripheral the hub has connected, whatever the core passed.
  EmvWrapper d;
  // When the hub has no connected peripheral the object slot stays unset, but the connection is
  // reported all the same.
  if (auto connected = hub()->getConnectedPeripheral()) d.setObject(connected);
  PS_onBTv4Connected(std::move(d));
}

void EmvDeviceController::onDireRuz0BTv4Disconnected() { PS_onBTv4Disconnected({}); }

void EmvDeviceController::onDireRuz0BTv4ScanTimeout() { PS_onBTv4ScanTimeout({}); }

void EmvDeviceController::onDireRuz0BTv4ConnectTimeout() { PS_onBTv4ConnectTimeout({}); }

void EmvDeviceController::onDireRuz0RequestEnableBluetoothInSettings() { PS_onRequestEnableBluetoothInSettings({}); }

void EmvDeviceController::onDireRuz0ReturnEnableInputAmountResult(bool isSuccess) {
  PS_onReturnEnableInputAmountResult(direWrapFlag(isSuccess));
}

void EmvDeviceController::onDireRuz0ReturnDisableInputAmountResult(bool isSuccess) {
  PS_onReturnDisableInputAmountResult(direWrapFlag(isSuccess));
}

// Index and reprint flag differ in type and so use different slots, IntValue1 and BoolStatus1.
void EmvDeviceController::onDireRuz0RequestPrinterData(int receiptIndex, bool isReprint) {
  EmvWrapper d;
  d.set(kKey_Wrapper_IntValue1, receiptIndex).set(kKey_Wrapper_BoolStatus1, isReprint);
  PS_onRequestPrinterData(std::move(d));
}

void EmvDeviceController::onDireRuz0ReturnPrinterResult(int result) { PS_onReturnPrinterResult(direWrapEnum(result)); }

void EmvDeviceController::onDireRuz0PrinterOperationEnd() { PS_onPrinterOperationEnd({}); }

// The result goes in EnumValue1 and the number in StringData1 whatever the result is, so the
// receiver has to look at the result first.
void EmvDeviceController::onDireRuz0ReturnPhoneNumber(int result, const std::string& phoneNumber) {
  EmvWrapper d = direWrapEnum(result);
  d.set(kKey_Wrapper_StringData1, phoneNumber);
  PS_onReturnPhoneNumber(std::move(d));
}

void EmvDeviceController::onDireRuz0ReturnEncryptDataResult(const std::string& encryptedData, const std::string& ksn) {
  EmvWrapper d;
  d.set(kKey_Wrapper_StringData1, encryptedData).set(kKey_Wrapper_StringData2, ksn);
  PS_onReturnEncryptDataResult(std::move(d));
}

// Reading a setting yields a status and a value, updating one yields a status alone; in both the
// status is in EnumValue1.
void EmvDeviceController::onDireRuz0ReturnReadTerminalSettingResult(int status, const std::string& tagValue) {
  EmvWrapper d = direWrapEnum(status);
  d.set(kKey_Wrapper_StringData1, tagValue);
  PS_onReturnReadTerminalSettingResult(std::move(d));
}

void EmvDeviceController::onDireRuz0ReturnUpdateTerminalSettingResult(int status) {
  PS_onReturnUpdateTerminalSettingResult(direWrapEnum(status));
}

void EmvDeviceController::onDireRuz0ReturnInjectSessionKeyResult(bool isSuccess) {
  PS_onReturnInjectSessionKeyResult(direWrapFlag(isSuccess));
}
