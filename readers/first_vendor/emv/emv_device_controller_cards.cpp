// Device information, key serial numbers and card reading: who the reader
// is, its key serial numbers, the wait for a swiped or inserted card and
// the card data of an inserted card outside a transaction.
#include "readers/first_vendor/emv/emv_device_controller.h"

#include "readers/first_vendor/emv/emv_operation_support.h"
#include "readers/first_vendor/emv/emv_tlv.h"

namespace {

// Requests leave here as a TLV body for submitTlvCommand, unless isAllowToSendCommand refuses them
// first or the current core is one of the two older ones, whose controller is then called instead.
// Paired requests, such as isDeviceHere and getDeviceInfo, share one internal method and one
// command. They differ by a flag in record_, which is set before the send and read again by the
// decoder when the answer comes. Timeouts and hex fields are checked before the first byte is
// appended, so a refused value reports an error and sends nothing. A cancel has no body of its own
// and goes through genericCancel.
constexpr const char* kCardsDeviceInfoName = "HostCmd_GetDeviceInfo_0x8000";
constexpr const char* kCardsKsnName = "HostCmd_GetKsn_0x8238";
constexpr const char* kCardsEmvCardDataName = "HostCmd_GetEmvCardData_0x822E";
constexpr const char* kCardsCheckCardName = "HostCmd_CheckCardMode_0x8100";
constexpr const char* kCardsCancelName = "HostCmd_GenericCancel_0x8010";

// The tags the device-information and key-serial-number requests ask for.
constexpr const char* kCardsDeviceInfoTags = "D4D6D7D8D9DADBDF05DF06DF07DF08DF12DF31DF5EDF5D";
// One- and two-byte tags run together without separators: DF05, DF06, DF07, DF08, DF31 and D8.
// They are the six values the decoder copies into the key-serial-number answer, so a tag added
// here also needs a key there.
constexpr const char* kCardsKsnTags = "DF05DF06DF07DF08DF31D8";

// The longest time a BCD-4 item carries.
constexpr int kCardsMaxSeconds = 9999;

}  // namespace

// With `idle` set, the state changes before the error goes out, so the error's receiver already
// finds the controller idle. The two checks below pass false and leave the state as it was.
void EmvDeviceController::reportInputError(GlobalEmvEnum errorType, const std::string& message, bool idle) {
  if (idle) updateControllerState(kStateIdle);
  reportError(errorType, message);
}

// False means the error has already been reported, so callers just return. The first bad key ends
// the check and later keys are not looked at. For example 0 and 9999 pass, while 10000, -1 and the
// text "30" are refused.
bool EmvDeviceController::checkTimeouts(const platform::Value& dict, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const platform::Value* v = platform::member(dict, key);
    // A missing key is no error: the caller either has a default for it or leaves the item out.
    if (!v) continue;
    // Four BCD digits: a time the reader cannot read is refused.
    const bool number = v->is_number() || v->is_boolean();
    const std::int64_t seconds = number ? platform::asInt64(*v) : -1;
    if (!number || seconds < 0 || seconds > kCardsMaxSeconds) {
      reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                       std::string("EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: Invalid ") + key + ".",
                       false);
      return false;
    }
  }
  return true;
}

// Works like checkTimeouts: missing keys pass, and the first bad one is reported and ends the
// check. The string test has to stand before get_ref, which needs a value that really holds a
// string.
bool EmvDeviceController::checkHexFields(const platform::Value& dict, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const platform::Value* v = platform::member(dict, key);
    if (!v) continue;
    // Hex in whole bytes: a half byte would be padded into another value.
    if (!v->is_string() || !emv_ops::isEvenHexText(v->get_ref<const std::string&>())) {
      reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                       std::string("EmvDeviceErrorType_InvalidInput_InvalidDataFormat: Invalid ") + key + ".", false);
      return false;
    }
  }
  return true;
}

// ---- Device information and key serial numbers ----

void EmvDeviceController::isDeviceHere() {
  record_->update([](EmvDeviceCmdFields& f) { f.allCommandDataDict[kKey_AllCommandData_IsDeviceHere] = true; });
  getDeviceInfo_Internal();
}

void EmvDeviceController::getDeviceInfo() {
  // Written as false, not just left alone, because an earlier isDeviceHere may have left it true
  // and the answer would then be reported as mere presence.
  record_->update([](EmvDeviceCmdFields& f) { f.allCommandDataDict[kKey_AllCommandData_IsDeviceHere] = false; });
  getDeviceInfo_Internal();
}

void EmvDeviceController::getDeviceInfo_Internal() {
  if (!isAllowToSendCommand(kCardsDeviceInfoName, "getDeviceInfo_Internal", platform::Value::object())) return;
  switch (getApiCoreFormat()) {
    case kApiCoreRezUzova0:
      if (platform::boolOf(record_->allCommandDataDict(), kKey_AllCommandData_IsDeviceHere)) {
        RezUzova0Controller::sharedController()->isDeviceHere();
      } else {
        RezUzova0Controller::sharedController()->getDeviceInfo();
      }
      return;
    case kApiCoreDireRuz0:
      DireRuz0Controller::sharedController()->getDeviceInfo();
      return;
    default:
      break;
  }
  platform::bytes::Bytes body;
  // DF0A carries the list of tags wanted back. If it cannot be appended, the request ends here
  // with nothing submitted.
  if (!appendTlvData(body, "DF0A", kCardsDeviceInfoTags)) return;
  submitTlvCommand(kCardsDeviceInfoName, body);
}

void EmvDeviceController::getKsn() {
  if (!isAllowToSendCommand(kCardsKsnName, "getKsn", platform::Value::object())) return;
  // The DireRuz0 core is asked for its whole device information in place of the serial numbers
  // alone.
  if (handledByOldCore([](RezUzova0Controller& core) { core.getKsn(); },
                       [](DireRuz0Controller& core) { core.getDeviceInfo(); })) {
    return;
  }
  platform::bytes::Bytes body;
  if (!appendTlvData(body, "DF0A", kCardsKsnTags)) return;
  submitTlvCommand(kCardsKsnName, body);
}

// ---- EMV card data ----

void EmvDeviceController::getEmvCardData(const platform::Value& cardDataDict) {
  // Selects the whole card data. With the flag true, the decoder would cut the answer down to the
  // card number.
  record_->update([](EmvDeviceCmdFields& f) { f.allCommandDataDict[kKey_AllCommandData_IsGetEmvCardNumber] = false; });
  getEmvCardData_Internal(cardDataDict);
}

void EmvDeviceController::getEmvCardNumber(const platform::Value& cardDataDict) {
  record_->update([](EmvDeviceCmdFields& f) { f.allCommandDataDict[kKey_AllCommandData_IsGetEmvCardNumber] = true; });
  getEmvCardData_Internal(cardDataDict);
}

void EmvDeviceController::getEmvCardData_Internal(const platform::Value& cardDataDict) {
  if (!isAllowToSendCommand(kCardsEmvCardDataName, "getEmvCardData_Internal:", cardDataDict)) return;
  // The older cores are called without cardDataDict, so its two options take effect on the TLV
  // path alone.
  switch (getApiCoreFormat()) {
    case kApiCoreRezUzova0:
      if (platform::boolOf(record_->allCommandDataDict(), kKey_AllCommandData_IsGetEmvCardNumber)) {
        RezUzova0Controller::sharedController()->getEmvCardNumber();
      } else {
        RezUzova0Controller::sharedController()->getEmvCardData();
      }
      return;
    case kApiCoreDireRuz0:
      DireRuz0Controller::sharedController()->getEmvCardData();
      return;
    default:
      break;
  }
  // Has to run before bcd4 below, which has room for four decimal digits.
  if (!checkTimeouts(cardDataDict, {"checkCardTimeout"})) return;
  platform::bytes::Bytes body;
  // Both options are sent just when the caller gave them; without a key the item is missing from
  // the body and no default is put in its place.
  if (cardDataDict.contains("autoSelectApplication") &&
      !appendTlvData(body, getTagIdByTagName("autoSelectApplication"),
                     platform::makeData(emv_tlv::flag(platform::boolOf(cardDataDict, "autoSelectApplication"))))) {
    return;
  }
  if (cardDataDict.contains("checkCardTimeout") &&
      !appendTlvData(body, getTagIdByTagName("checkCardTimeout"),
                     platform::makeData(emv_tlv::bcd4(platform::intOf(cardDataDict, "checkCardTimeout"))))) {
    return;
  }
  submitTlvCommand(kCardsEmvCardDataName, body);
}

// ---- Card check ----

void EmvDeviceController::getMagStripeCardNumber() {
  record_->update(
      [](EmvDeviceCmdFields& f) { f.allCommandDataDict[kKey_AllCommandData_IsGetMagStripeCardNumber] = true; });
  // A fixed request: mode 1, 120 seconds and no PIN. The flag set above stays in record_ until
  // checkCard sets it to false.
  checkCard_Internal(platform::Value{{"checkCardMode", 1}, {"checkCardTimeout", 120}, {"requirePinEntry", false}});
}

void EmvDeviceController::checkCard(const platform::Value& checkCardDict) {
  // A card check of the caller's own: no card-number-only reading is left
  // over from a swipe read that ended in an error.
  record_->update(
      [](EmvDeviceCmdFields& f) { f.allCommandDataDict[kKey_AllCommandData_IsGetMagStripeCardNumber] = false; });
  checkCard_Internal(checkCardDict);
}

void EmvDeviceController::checkCard_Internal(const platform::Value& checkCardDict) {
  if (!isAllowToSendCommand(kCardsCheckCardName, "checkCard_Internal:", checkCardDict)) return;
  // The generic lambda lets one call serve both core types. They receive the dictionary as the
  // caller gave it, since the checks below belong to the TLV path.
  if (handledByOldCore([&](auto& core) { core.checkCard(checkCardDict); })) return;
  if (!checkTimeouts(checkCardDict, {"checkCardTimeout", "pinEntryTimeout"}) ||
      !checkHexFields(checkCardDict, {"orderID", "randomNumber"})) {
    return;
  }
  // Without the keys, mode is 3 and the time is 120 seconds. Below, a mode other than 1 or 2 is
  // sent as "03", so a mode of 7 acts like 3.
  const int mode = platform::intOf(checkCardDict, "checkCardMode", 3);
  const int timeout = platform::intOf(checkCardDict, "checkCardTimeout", 120);
  platform::bytes::Bytes body;
  // The && chain stops at the first append that fails, and `ok` carries that result through the
  // optional items, so a partly built body is not submitted.
  bool ok = appendTlvData(body, "DF39", platform::makeData(emv_tlv::word(1000))) &&
            appendTlvData(body, "DF0E", mode == 1 ? "01" : mode == 2 ? "02" : "03") &&
            appendTlvData(body, "DF60", platform::makeData(emv_tlv::bcd4(timeout)));
  // Kept for the decoder: when the reader acknowledges the card check, its timer is started from
  // this value. It must therefore be stored before the command goes out.
  record_->update([&](EmvDeviceCmdFields& f) { f.deviceProductDict[kKey_deviceProductDict_CheckCardTimeout] = timeout; });
  if (ok && checkCardDict.contains("orderID")) ok = appendTlvData(body, "DF21", checkCardDict["orderID"]);
  if (ok && checkCardDict.contains("randomNumber")) ok = appendTlvData(body, "CA", checkCardDict["randomNumber"]);
  if (ok && checkCardDict.contains("pinEntryTimeout")) {
    ok = appendTlvData(body, "DF61", platform::makeData(emv_tlv::bcd4(platform::intOf(checkCardDict, "pinEntryTimeout"))));
  }
  if (ok && checkCardDict.contains("requirePinEntry")) {
    ok = appendTlvData(body, "DF02",
                       platform::makeData(emv_tlv::flag(platform::boolOf(checkCardDict, "requirePinEntry"))));
  }
  if (!ok) return;
  submitTlvCommand(kCardsCheckCardName, body);
}

void EmvDeviceController::cancelCheckCard() {
  if (!isAllowToSendCommand(kCardsCancelName, "cancelCheckCard", platform::Value::object())) return;
  if (handledByOldCore([](auto& core) { core.cancelCheckCard(); })) return;
  // The name tells genericCancel which command to end. The reader's answer names the cancelled
  // command too, and the decoder picks the callback by it.
  genericCancel(kCardsCheckCardName);
}
