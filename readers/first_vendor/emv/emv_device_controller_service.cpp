// The reader as a security and service device: PIN and data encryption,
// the session key, terminal settings, over-the-air data, echo, the phone
// number and printing; the sending of command data larger than a block;
// the command history.
#include "readers/first_vendor/emv/emv_device_controller.h"

#include "readers/first_vendor/emv/emv_operation_support.h"
#include "readers/first_vendor/emv/emv_tlv.h"

namespace {

// Each name below does double duty. It is passed to isAllowToSendCommand as the command being
// asked for, and it is the key under which the command's ID is looked up. submitTlvCommand stores
// an empty ID when the key is not in the command table, so a spelling here must match the table's
// exactly.
constexpr const char* kServiceEncryptPinName = "HostCmd_EncryptPin_0x8236";
constexpr const char* kServiceEncryptDataName = "HostCmd_EncryptData_0x810E";
constexpr const char* kServiceSessionKeyName = "HostCmd_InjectSessionKey_0x8306";
constexpr const char* kServiceReadSettingName = "HostCmd_ReadTerminalSetting_0x8270";
constexpr const char* kServiceUpdateSettingName = "HostCmd_UpdateTerminalSetting_0x8272";
constexpr const char* kServiceOtaName = "HostCmd_OTA_0x8300";
constexpr const char* kServiceEchoName = "HostCmd_Echo_0x800E";
constexpr const char* kServicePhoneName = "HostCmd_GetPhoneNumber_0x823A";
constexpr const char* kServicePrintName = "HostCmd_SendPrintData_0x8108";
constexpr const char* kServiceCancelName = "HostCmd_GenericCancel_0x8010";

constexpr const char* kServiceFormatPrefix = "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: ";
constexpr const char* kServiceRangePrefix = "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: ";
// The longest settings TLV, in hex characters.
constexpr std::size_t kServiceMaxSettingHex = 240;

}  // namespace

// ---- Encryption ----

void EmvDeviceController::encryptPin(const std::string& pin, const std::string& pan) {
  encryptPin_Internal(platform::Value{{"pin", pin}, {"pan", pan}});
}

// The PIN and PAN are checked before the choice of core, so an old core and the reader's own
// protocol get the same cleaned values. Each failed check reports an input error and returns with
// nothing submitted.
void EmvDeviceController::encryptPin_Internal(const platform::Value& input) {
  if (!isAllowToSendCommand(kServiceEncryptPinName, "encryptPin_Internal:", input)) return;
  // Spaces go before the checks, so the length limit counts digits alone: "12 34" becomes "1234"
  // and passes with 4, while "1 2 3" becomes "123" and is refused.
  const std::string pin = emv_ops::withoutSpaces(platform::stringOf(input, "pin"));
  const std::string pan = emv_ops::withoutSpaces(platform::stringOf(input, "pan"));
  if (!GA_GenericAudioController::isNumeric(pin)) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                     std::string(kServiceFormatPrefix) + "Invalid PIN format.", false);
    return;
  }
  if (pin.size() < 4 || pin.size() > 12) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                     std::string(kServiceFormatPrefix) + "Invalid PIN length.", false);
    return;
  }
  if (!GA_GenericAudioController::isNumeric(pan)) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                     std::string(kServiceFormatPrefix) + "Invalid PAN format.", false);
    return;
  }
  // A true result means an old core has dealt with the request, so the method must end here; going
  // on would submit the command a second time through the reader's own protocol.
  if (handledByOldCore([&](RezUzova0Controller& core) { core.encryptPin(pin, pan); }, kNoOldCoreForm)) return;
  platform::bytes::Bytes body;
  // The two values are encoded differently: the PIN through digitBytes, as in
  // sendPinEntryResult_Internal, and the PAN as its characters. The || stops at the first item
  // that fails; getTlvData has reported that error by then, so the return adds none, and the
  // partly built body is dropped.
  if (!appendTlvData(body, "DF28", platform::makeData(emv_tlv::digitBytes(pin))) ||
      !appendTlvData(body, "DF03", platform::makeData(emv_tlv::ascii(pan)))) {
    return;
  }
  submitTlvCommand(kServiceEncryptPinName, body);
}

void EmvDeviceController::encryptData(const std::string& data) {
  encryptData_Internal(platform::Value{{kKey_Wrapper_StringData1, data}});
}

// Unlike the PIN, the data may outgrow one block, so this command does not use submitTlvCommand.
// It stores its parts in the record itself and lets handleSendHugeData decide between one block
// and several.
void EmvDeviceController::encryptData_Internal(const platform::Value& input) {
  if (!isAllowToSendCommand(kServiceEncryptDataName, "encryptData_Internal:", input)) return;
  const std::string data = emv_ops::withoutSpaces(getDictData_StringData(EmvWrapper(input), kKey_Wrapper_StringData1));
  if (data.empty()) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                     std::string(kServiceFormatPrefix) + "Data length is zero.", false);
    return;
  }
  // The text is hex with two characters to a byte, so 16 characters are the 8 bytes named in the
  // message. 32 characters (16 bytes) pass; 24 characters (12 bytes) are refused.
  if (data.size() % 16 != 0) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                     std::string(kServiceFormatPrefix) + "Data must be multiple of 8.", false);
    return;
  }
  // The generic lambda serves both old cores, since each has an encryptData that takes the text.
  // Commands known to one core pass kNoOldCoreForm for the other instead.
  if (handledByOldCore([&](auto& core) { core.encryptData(data); })) return;
  platform::bytes::Bytes body;
  // The two values reach getTlvData in different forms: the word is already binary and is taken as
  // it is, while the data is a string and is converted from hex there.
  if (!appendTlvData(body, "DF39", platform::makeData(emv_tlv::word(1000))) || !appendTlvData(body, "DF1E", data)) return;
  resetAllCommandDataDict();
  // handleSendHugeData takes no arguments and reads the command from the record, so the ID, name
  // and data must all be stored before it is called.
  record_->update([&](EmvDeviceCmdFields& f) {
    f.allCommandDataDict["apiCommandID"] = emv_ops::commandId(kServiceEncryptDataName);
    f.allCommandDataDict["apiCommandName"] = kServiceEncryptDataName;
    f.allCommandDataDict["apiCommandData"] = platform::makeData(body);
  });
  handleSendHugeData();
}

// ---- Session key ----

void EmvDeviceController::injectSessionKey(const platform::Value& sessionKeyDict) {
  injectSessionKey_Internal(sessionKeyDict);
}

// The lengths are in hex characters: an encSK of 32 or 48 stands for 16 or 24 bytes, and a kcv of
// 6 for 3 bytes. Spaces are not removed here, so a spaced key fails on its length.
void EmvDeviceController::injectSessionKey_Internal(const platform::Value& input) {
  if (!isAllowToSendCommand(kServiceSessionKeyName, "injectSessionKey_Internal:", input)) return;
  const std::string key = platform::stringOf(input, "encSK");
  const std::string kcv = platform::stringOf(input, "kcv");
  if (key.size() != 32 && key.size() != 48) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                     "ErrorType_InvalidInput_InvalidDataFormat: Invalid encSK.", false);
    return;
  }
  if (kcv.size() != 6) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                     "ErrorType_InvalidInput_InvalidDataFormat: Invalid kcv.", false);
    return;
  }
  const platform::Value* index = platform::member(input, "index");
  // An absent index and one present with a null value are refused alike. The test also protects
  // the dereference of the pointer further down.
  if (!index || index->is_null()) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput, "ErrorType_InvalidInput: Index cannot be null.", false);
    return;
  }
  // The old core receives the whole input dictionary, not the values picked out above, so the
  // names of its entries matter to that core as well.
  if (handledByOldCore(kNoOldCoreForm, [&](DireRuz0Controller& core) { core.injectSessionKey(input); })) return;
  platform::bytes::Bytes body;
  // The index goes as BCD, while the key and kcv are passed as strings and so become bytes from
  // their hex text.
  if (!appendTlvData(body, "DF47", platform::makeData(emv_tlv::bcd2(static_cast<int>(platform::asInt64(*index))))) ||
      !appendTlvData(body, "DF4A", key) || !appendTlvData(body, "DF4B", kcv)) {
    return;
  }
  submitTlvCommand(kServiceSessionKeyName, body);
}

// ---- Terminal settings ----

void EmvDeviceController::readTerminalSetting(const std::string& tags) {
  readTerminalSetting_Internal(platform::Value{{kKey_Wrapper_StringData1, tags}});
}

// The tags are hex text and travel together as the value of one DF0A item. An empty list is
// refused before either core sees it.
void EmvDeviceController::readTerminalSetting_Internal(const platform::Value& input) {
  if (!isAllowToSendCommand(kServiceReadSettingName, "readTerminalSetting_Internal:", input)) return;
  const std::string tags = getDictData_StringData(EmvWrapper(input), kKey_Wrapper_StringData1);
  if (tags.empty()) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                     std::string(kServiceRangePrefix) + "TLV is empty.", false);
    return;
  }
  if (handledByOldCore([&](auto& core) { core.readTerminalSetting(tags); })) return;
  platform::bytes::Bytes body;
  if (!appendTlvData(body, "DF0A", tags)) return;
  submitTlvCommand(kServiceReadSettingName, body);
}

void EmvDeviceController::updateTerminalSetting(const std::string& tlv) {
  updateTerminalSetting_Internal(platform::Value{{kKey_Wrapper_StringData1, tlv}});
}

// The text is already TLV, so its decoded bytes become the command data directly. Wrapping it in a
// further item, as readTerminalSetting_Internal does with its tags, would change what the reader
// receives.
void EmvDeviceController::updateTerminalSetting_Internal(const platform::Value& input) {
  if (!isAllowToSendCommand(kServiceUpdateSettingName, "updateTerminalSetting_Internal:", input)) return;
  const std::string tlv = getDictData_StringData(EmvWrapper(input), kKey_Wrapper_StringData1);
  if (tlv.empty()) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                     std::string(kServiceRangePrefix) + "TLV is empty.", false);
    return;
  }
  // The limit counts characters, two to a byte: 240 characters are exactly 120 bytes and pass, 242
  // are 121 bytes and are refused. It stands before the hand-over, so it binds the old cores too.
  if (tlv.size() > kServiceMaxSettingHex) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                     std::string(kServiceRangePrefix) + "Max TLV length is 120 bytes.", false);
    return;
  }
  if (handledByOldCore([&](auto& core) { core.updateTerminalSetting(tlv); })) return;
  submitTlvCommand(kServiceUpdateSettingName, GA_GenericAudioController::hexStringToBytes(tlv));
}

// ---- Over the air, echo ----

void EmvDeviceController::ota(const std::string& data) { ota_Internal(platform::Value{{"dataString", data}}); }

// The data is sent as decoded, with no TLV item around it, and by way of handleSendHugeData
// because it may need several blocks.
void EmvDeviceController::ota_Internal(const platform::Value& input) {
  if (!isAllowToSendCommand(kServiceOtaName, "ota_Internal:", input)) return;
  // With an old core active the request ends here without an error report and leaves the stored
  // command as it was, since the reset comes later.
  if (getApiCoreFormat() != kApiCoreEmvDevice) return;
  resetAllCommandDataDict();
  const std::string data = platform::stringOf(input, "dataString");
  record_->update([&](EmvDeviceCmdFields& f) {
    f.allCommandDataDict["apiCommandID"] = emv_ops::commandId(kServiceOtaName);
    f.allCommandDataDict["apiCommandName"] = kServiceOtaName;
    f.allCommandDataDict["apiCommandData"] = platform::makeData(GA_GenericAudioController::hexStringToBytes(data));
  });
  handleSendHugeData();
}

void EmvDeviceController::echo_Internal(const platform::Value& input) {
  if (!isAllowToSendCommand(kServiceEchoName, "echo_Internal:", input)) return;
  if (getApiCoreFormat() != kApiCoreEmvDevice) return;
  platform::bytes::Bytes body;
  // Both items are built before the record is touched, so a value that does not fit leaves the
  // previously stored command in place.
  if (!appendTlvData(body, "DF39", platform::makeData(emv_tlv::word(1000))) ||
      !appendTlvData(body, "DF45", platform::stringOf(input, "dataString"))) {
    return;
  }
  resetAllCommandDataDict();
  record_->update([&](EmvDeviceCmdFields& f) {
    f.allCommandDataDict["apiCommandID"] = emv_ops::commandId(kServiceEchoName);
    f.allCommandDataDict["apiCommandName"] = kServiceEchoName;
    f.allCommandDataDict["apiCommandData"] = platform::makeData(body);
  });
  handleSendHugeData();
}

// Sends the command already stored in the record. The hub first builds the frame,
// setLargeCommandBlocks divides it, and the maxBlockIndex then found in the record picks the
// route. Without a frame, or when the division fails, nothing is sent from here.
void EmvDeviceController::handleSendHugeData() {
  // This is a snapshot taken before the division. The single-block route needs its untouched
  // apiCommandData to put back into the record.
  const platform::Value command = record_->allCommandDataDict();
  auto frame = hub()->getChannelData_C11(command);
  if (!frame) return;
  if (!setLargeCommandBlocks(*frame)) return;
  // The record is read afresh because the snapshot predates the division. The index counts from
  // zero, so 0 means one block and 2 would mean three.
  if (platform::intOf(record_->allCommandDataDict(), "maxBlockIndex") == 0) {
    // One block: the command goes as it is, the hub frames it.
    record_->update([&](EmvDeviceCmdFields& f) {
      // The list is emptied and the undivided data restored in the same update, so that the
      // command generated next is built from the original data and no blocks remain listed.
      f.allBlockData.clear();
      f.allCommandDataDict["apiCommandData"] = command["apiCommandData"];
    });
    GenerateNewCommandAndStartNewTimer();
    return;
  }
  // Starts with the first block only; this method does not loop over the rest.
  genericSendBlockCommand(0);
}

// ---- Phone number ----

void EmvDeviceController::startGetPhoneNumber() {
  if (!isAllowToSendCommand(kServicePhoneName, "startGetPhoneNumber", platform::Value::object())) return;
  if (handledByOldCore(kNoOldCoreForm, [](DireRuz0Controller& core) { core.startGetPhoneNumber(); })) return;
  platform::bytes::Bytes body;
  // The string is read as hex, so the item's value is the two bytes 01 and 20, not four
  // characters.
  if (!appendTlvData(body, "DF66", "0120")) return;
  submitTlvCommand(kServicePhoneName, body);
}

void EmvDeviceController::cancelGetPhoneNumber() {
  if (!isAllowToSendCommand(kServiceCancelName, "cancelGetPhoneNumber", platform::Value::object())) return;
  if (handledByOldCore(kNoOldCoreForm, [](DireRuz0Controller& core) { core.cancelGetPhoneNumber(); })) return;
  // The gate above is asked about the cancel command, but genericCancel is given the name of the
  // command to be stopped, because its ID is what the cancel carries.
  genericCancel(kServicePhoneName);
}

// ---- Printing ----

void EmvDeviceController::startPrinting(int receipts, int printNextDataTimeout, int noPaperTimeout) {
  startPrinting_Internal(platform::Value{{kKey_Wrapper_IntValue1, receipts},
                                         {kKey_Wrapper_IntValue2, printNextDataTimeout},
                                         {kKey_Wrapper_IntValue3, noPaperTimeout}});
}

// The three numbers are told apart only by their wrapper keys: value 1 is the receipts, value 2
// the next-data timeout, value 3 the no-paper timeout. startPrinting packs them in that order, and
// a swap would go unnoticed because all are plain integers.
void EmvDeviceController::startPrinting_Internal(const platform::Value& input) {
  if (!isAllowToSendCommand(kServicePrintName, "startPrinting_Internal:", input)) return;
  const int receipts = platform::intOf(input, kKey_Wrapper_IntValue1);
  const int nextData = platform::intOf(input, kKey_Wrapper_IntValue2);
  const int noPaper = platform::intOf(input, kKey_Wrapper_IntValue3);
  if (handledByOldCore(kNoOldCoreForm,
                       [&](DireRuz0Controller& core) { core.startPrinting(receipts, nextData, noPaper); })) {
    return;
  }
  // Each number travels as two bytes.
  for (int n : {receipts, nextData, noPaper}) {
    // 65535 is the largest number that fits, and 65536 is refused. The loop finishes before the
    // body is started, so one bad number stops the whole command. An old core has been given its
    // numbers before this point, as the two-byte form does not concern it.
    if (n < 0 || n > 0xFFFF) {
      reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                       "EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: Invalid printing value.", false);
      return;
    }
  }
  platform::bytes::Bytes body;
  if (!appendTlvData(body, "DF19", platform::makeData(emv_tlv::word(receipts))) ||
      !appendTlvData(body, "DF62", platform::makeData(emv_tlv::word(nextData))) ||
      !appendTlvData(body, "DF63", platform::makeData(emv_tlv::word(noPaper)))) {
    return;
  }
  submitTlvCommand(kServicePrintName, body);
}

void EmvDeviceController::sendPrinterData(const platform::bytes::Bytes& receipt) {
  sendPrinterData_Internal(platform::Value{{kKey_Wrapper_NSDataData, platform::makeData(receipt)}});
}

// Shares its command name with startPrinting_Internal; the items tell the two apart, with DF1C for
// receipt data and DF19, DF62 and DF63 for the start.
void EmvDeviceController::sendPrinterData_Internal(const platform::Value& input) {
  if (!isAllowToSendCommand(kServicePrintName, "sendPrinterData_Internal:", input)) return;
  const platform::Value* data = platform::member(input, kKey_Wrapper_NSDataData);
  // Absent or non-binary data becomes an empty receipt instead of an error, and goes on to the
  // core or into DF1C in that form.
  const platform::bytes::Bytes receipt =
      data && platform::isData(*data) ? platform::bytes::Bytes(data->get_binary()) : platform::bytes::Bytes();
  if (handledByOldCore(kNoOldCoreForm, [&](DireRuz0Controller& core) { core.sendPrinterData(receipt); })) return;
  platform::bytes::Bytes body;
  if (!appendTlvData(body, "DF1C", platform::makeData(receipt))) return;
  submitTlvCommand(kServicePrintName, body);
}

// ---- Command history ----

void EmvDeviceController::addCommandHistory_Sent(const std::string& commandName) {
  // The history lives in the record with the command fields, so it is changed through update like
  // them. startEmv_Internal clears it when a new transaction is let through.
  record_->update([&](EmvDeviceCmdFields& f) { f.addCommandHistory_Sent(commandName); });
}

void EmvDeviceController::addCommandHistory_Received(const std::string& commandName) {
  record_->update([&](EmvDeviceCmdFields& f) { f.addCommandHistory_Received(commandName); });
}
