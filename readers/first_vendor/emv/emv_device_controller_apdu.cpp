// The reader as a card terminal that passes commands through: the chip
// card's power and APDUs, the contactless field and its data, Vovod APDUs
// singly or as a batch, and two local helpers on TLV text.
#include "readers/first_vendor/emv/emv_device_controller.h"

#include "readers/first_vendor/emv/emv_operation_support.h"
#include "readers/first_vendor/emv/emv_tlv.h"

namespace {

// Each name is used for the permission check as well as for sending. The contactless exchange name
// also guards the FeliCa read, and the Vovod name serves single APDUs and batches alike.
constexpr const char* kApduPowerOnName = "HostCmd_APDU_PowerOnIcc_0x8250";
constexpr const char* kApduPowerOffName = "HostCmd_APDU_PowerOfIcc_0x8252";
constexpr const char* kApduExchangeName = "HostCmd_APDU_ExchangeCommand_0x8254";
constexpr const char* kApduNfcOnName = "HostCmd_NFC_PowerOnNfc_0x8260";
constexpr const char* kApduNfcOffName = "HostCmd_NFC_PowerOfNfc_0x8262";
constexpr const char* kApduNfcExchangeName = "HostCmd_NFC_ExchangeCommand_0x8264";
constexpr const char* kApduVovodName = "HostCmd_vovodExchangeApdu_0x8234";

// The value of kKey_Wrapper_EnumValue1 that asks for PKCS7 padding. The wrappers below that take
// plain arguments pass 1, which selects the way without padding.
constexpr int kApduPkcs7 = 2;

constexpr const char* kApduHexError = "ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.";
constexpr const char* kApduEmptyError = "GlobalEmvEnum_ErrorType_InvalidInput: Data cannot be empty.";

// The tags of the ICC data a Vovod server reads, in order.
const std::vector<std::string>& apduIccDataTags() {
  // Built once on the first call and kept until the program ends, so handing out a reference is
  // sound.
  static const std::vector<std::string> tags{"9F26", "9F27", "9F10", "9F37", "9F36", "95",   "9A",
                                             "9C",   "9F02", "5F2A", "82",   "9F1A", "9F03", "9F33",
                                             "9F34", "9F35", "9F1E", "84",   "9F09", "9F41", "91",
                                             "71",   "72",   "DF31", "9F74", "9F63"};
  return tags;
}

}  // namespace

// ---- Chip card ----

void EmvDeviceController::powerOnIcc() {
  // The operations without data share this order: ask whether a command may be sent, let an old
  // core take the call, and otherwise submit the command with an empty body.
  if (!isAllowToSendCommand(kApduPowerOnName, "powerOnIcc", platform::Value::object())) return;
  if (handledByOldCore([](RezUzova0Controller& core) { core.powerOnIcc(); }, kNoOldCoreForm)) return;
  submitTlvCommand(kApduPowerOnName, {});
}

void EmvDeviceController::powerOffIcc() {
  if (!isAllowToSendCommand(kApduPowerOffName, "powerOffIcc", platform::Value::object())) return;
  if (handledByOldCore([](RezUzova0Controller& core) { core.powerOffIcc(); }, kNoOldCoreForm)) return;
  submitTlvCommand(kApduPowerOffName, {});
}

void EmvDeviceController::sendApdu(const platform::Value& apduDict) {
  if (!isAllowToSendCommand(kApduExchangeName, "sendApdu:", apduDict)) return;
  const EmvWrapper w(apduDict);
  // The dictionary carries the padding choice, the APDU as hex text and its length. The length
  // counts only without PKCS7 padding; with it, the number is neither checked nor passed on.
  const bool pkcs7 = getDictData_GlobalEmvEnum(w, kKey_Wrapper_EnumValue1) == kApduPkcs7;
  const std::string apdu = getDictData_StringData(w, kKey_Wrapper_StringData1);
  const int length = getDictData_IntValue(w, kKey_Wrapper_IntValue1);
  switch (getApiCoreFormat()) {
    case kApiCoreRezUzova0:
      if (pkcs7) {
        RezUzova0Controller::sharedController()->sendApduWithPkcs7Padding(apdu);
      } else {
        RezUzova0Controller::sharedController()->sendApdu(apdu, length);
      }
      return;
    // This core has no APDU exchange here, so the call ends without a report.
    case kApiCoreDireRuz0:
      return;
    default:
      break;
  }
  // Two hex digits make one byte, so an odd count cannot be encoded. The check stands after the
  // switch and thus covers only the readers addressed by TLV commands; the old core is given the
  // text as it came.
  if (!emv_ops::isEvenHexText(apdu)) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat, kApduHexError, false);
    return;
  }
  // The length travels as two bytes: a length they cannot hold is refused.
  if (!pkcs7 && (length < 0 || length > 0xFFFF)) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                     "EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: Invalid APDU length.", false);
    return;
  }
  platform::bytes::Bytes body;
  // DF44 says whether padding is used: "01" goes alone, while "00" is followed by the length in
  // DF43. The APDU comes last in DF14. If an item cannot be added, nothing is sent. A length of
  // 65535 still fits the two bytes, 65536 was refused above.
  bool ok = pkcs7 ? appendTlvData(body, "DF44", "01")
                  : appendTlvData(body, "DF44", "00") &&
                        appendTlvData(body, "DF43", platform::makeData(emv_tlv::word(length)));
  if (!ok || !appendTlvData(body, "DF14", apdu)) return;
  submitTlvCommand(kApduExchangeName, body);
}

// ---- Contactless ----

void EmvDeviceController::powerOnNfc(const std::string& pollingData) {
  // Packs the text into a dictionary so that this call and those that bring a dictionary share one
  // path and one set of checks.
  powerOnNfc_Internal(platform::Value{{kKey_Wrapper_StringData1, pollingData}});
}

void EmvDeviceController::powerOnNfc_Internal(const platform::Value& input) {
  if (!isAllowToSendCommand(kApduNfcOnName, "powerOnNfc_Internal:", input)) return;
  const std::string data = getDictData_StringData(EmvWrapper(input), kKey_Wrapper_StringData1);
  // Here the hex check comes before the old core is asked, so polling data with a wrong format
  // reaches neither kind of reader.
  if (!emv_ops::isEvenHexText(data)) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat, kApduHexError, false);
    return;
  }
  if (handledByOldCore([&](RezUzova0Controller& core) { core.powerOnNfc(data); }, kNoOldCoreForm)) return;
  platform::bytes::Bytes body;
  // DF39 carries the same two-byte value on each call; the caller cannot change it, and the old
  // core is not given it.
  if (!appendTlvData(body, "DF33", data) || !appendTlvData(body, "DF39", platform::makeData(emv_tlv::word(1000)))) {
    return;
  }
  submitTlvCommand(kApduNfcOnName, body);
}

void EmvDeviceController::powerOffNfc() {
  if (!isAllowToSendCommand(kApduNfcOffName, "powerOffNfc", platform::Value::object())) return;
  if (handledByOldCore([](RezUzova0Controller& core) { core.powerOffNfc(); }, kNoOldCoreForm)) return;
  submitTlvCommand(kApduNfcOffName, {});
}

void EmvDeviceController::nfcDataExchange(const std::string& data, int dataLength) {
  // The 1 must differ from kApduPkcs7, because the old core's branch below does nothing when
  // padding is asked for.
  nfcDataExchange_Internal(platform::Value{
      {kKey_Wrapper_StringData1, data}, {kKey_Wrapper_EnumValue1, 1}, {kKey_Wrapper_IntValue1, dataLength}});
}

void EmvDeviceController::nfcDataExchange_Internal(const platform::Value& input) {
  if (!isAllowToSendCommand(kApduNfcExchangeName, "nfcDataExchange_Internal:", input)) return;
  const EmvWrapper w(input);
  const std::string data = getDictData_StringData(w, kKey_Wrapper_StringData1);
  const int length = getDictData_IntValue(w, kKey_Wrapper_IntValue1);
  if (!emv_ops::isEvenHexText(data)) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat, kApduHexError, false);
    return;
  }
  switch (getApiCoreFormat()) {
    case kApiCoreRezUzova0:
      // A request for PKCS7 padding ends here without an exchange, as this core is only called for
      // unpadded data.
      if (getDictData_GlobalEmvEnum(w, kKey_Wrapper_EnumValue1) != kApduPkcs7) {
        RezUzova0Controller::sharedController()->nfcDataExchange(data, length);
      }
      return;
    case kApiCoreDireRuz0:
      return;
    default:
      break;
  }
  // Only this path squeezes the length into two bytes, so the limit is checked after the old cores
  // have been dealt with.
  if (length < 0 || length > 0xFFFF) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                     "EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: Invalid data length.", false);
    return;
  }
  platform::bytes::Bytes body;
  // The padding choice of the dictionary is not read on this path: DF44 is "00" each time, so the
  // length in DF43 always goes along.
  if (!appendTlvData(body, "DF44", "00") || !appendTlvData(body, "DF43", platform::makeData(emv_tlv::word(length))) ||
      !appendTlvData(body, "DF17", data)) {
    return;
  }
  submitTlvCommand(kApduNfcExchangeName, body);
}

void EmvDeviceController::readFelicaCardData(const std::string& data) {
  // As in nfcDataExchange, the 1 keeps the request clear of the padding value that would stop it.
  readFelicaCardData_Internal(platform::Value{{kKey_Wrapper_StringData1, data}, {kKey_Wrapper_EnumValue1, 1}});
}

void EmvDeviceController::readFelicaCardData_Internal(const platform::Value& input) {
  if (!isAllowToSendCommand(kApduNfcExchangeName, "readFelicaCardData_Internal:", input)) return;
  const EmvWrapper w(input);
  const std::string data = getDictData_StringData(w, kKey_Wrapper_StringData1);
  if (!emv_ops::isEvenHexText(data)) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat, kApduHexError, false);
    return;
  }
  // Only the old audio reader's protocol reads FeliCa cards.
  if (getApiCoreFormat() == kApiCoreRezUzova0 && getDictData_GlobalEmvEnum(w, kKey_Wrapper_EnumValue1) != kApduPkcs7) {
    RezUzova0Controller::sharedController()->readFelicaCardData(data);
  }
}

// ---- Vovod ----

void EmvDeviceController::vovodExchangeApdu(const std::string& apdu) {
  vovodExchangeApdu_Internal(platform::Value{{kKey_Wrapper_StringData1, apdu}});
}

void EmvDeviceController::vovodExchangeApdu_Internal(const platform::Value& input) {
  if (!isAllowToSendCommand(kApduVovodName, "vovodExchangeApdu_Internal:", input)) return;
  const std::string apdu = getDictData_StringData(EmvWrapper(input), kKey_Wrapper_StringData1);
  // An empty APDU is refused before the old core is asked, so the rule holds for both kinds of
  // reader.
  if (apdu.empty()) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput, kApduEmptyError, false);
    return;
  }
  if (handledByOldCore([&](RezUzova0Controller& core) { core.vovodExchangeApdu(apdu); }, kNoOldCoreForm)) return;
  platform::bytes::Bytes body;
  if (!appendTlvData(body, "DF2B", apdu)) return;
  submitTlvCommand(kApduVovodName, body);
}

void EmvDeviceController::vovodBatchExchangeApdu(const platform::Value& batch) {
  if (!isAllowToSendCommand(kApduVovodName, "vovodBatchExchangeApdu:", batch)) return;
  // The batch must be an object with at least one entry. This also rules out a total of zero
  // further down.
  if (!batch.is_object() || batch.empty()) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput, kApduEmptyError, false);
    return;
  }
  // Every entry is checked before anything is stored or sent, so one bad entry refuses the whole
  // batch and leaves the record untouched.
  for (const auto& [key, entry] : batch.items()) {
    // The kind and count of the texts are settled first, because the length checks below take
    // references to strings and index into the entry without asking again.
    bool threeTexts = entry.is_array() && entry.size() == 3;
    if (threeTexts) {
      for (const auto& text : entry) threeTexts = threeTexts && text.is_string();
    }
    if (!threeTexts) {
      reportInputError(GlobalEmvEnum_ErrorType_InvalidInput, "ERROR_INVALID_INPUT_DATA: Array of dataDict count is not 3.",
                       false);
      return;
    }
    // The first text may have at most two characters: "07" passes and "007" is refused. An empty
    // text passes too.
    if (entry[0].get_ref<const std::string&>().size() >= 3) {
      reportInputError(GlobalEmvEnum_ErrorType_InvalidInput,
                       "ERROR_INVALID_INPUT_DATA: Length of encryptKeyIdex is larger than 2.", false);
      return;
    }
    // At most fourteen characters are accepted for the second text. The third has no length check
    // here.
    if (entry[1].get_ref<const std::string&>().size() >= 15) {
      reportInputError(GlobalEmvEnum_ErrorType_InvalidInput, "ERROR_INVALID_INPUT_DATA: Length of dateTimeField is invalid.",
                       false);
      return;
    }
  }
  if (handledByOldCore([&](RezUzova0Controller& core) { core.vovodBatchExchangeApdu(batch); }, kNoOldCoreForm)) return;
  // Clearing comes before the update so that leftovers of an earlier batch go and the new values
  // stay.
  record_->clearVovodBatchExApduTempData();
  // Total, counters and data are set in a single update, so the total always belongs to the batch
  // stored beside it. Three entries give a total of 3 with both counters at 0.
  record_->update([&](EmvDeviceCmdFields& f) {
    f.totalNumberOfBatch = static_cast<int>(batch.size());
    f.currNumOfSentBatch = 0;
    f.currNumOfReceicedBatch = 0;
    f.batchDataDict = batch;
  });
  // Only the command name is passed on, so the batch must already be in the record at this point.
  sendOneVovodBatchApduCommand(kApduVovodName);
}

// ---- TLV helpers ----

std::string EmvDeviceController::vovodGetIccData(const std::string& tlv) const {
  // Works on the text alone: no permission check, no command and no change to the controller, so
  // it needs no reader to be ready. The tag list above decides what is kept.
  return GA_GenericAudioController::filterTlv(tlv, apduIccDataTags());
}

GA_GenericAudioController::TlvDict EmvDeviceController::decodeTlv(const std::string& tlv) const {
  return GA_GenericAudioController::decodeTlv(tlv);
}
