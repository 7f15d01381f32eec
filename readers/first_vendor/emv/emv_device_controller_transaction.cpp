// The EMV transaction: its start, and the host's answers to the reader's
// requests (terminal time, application, PIN, final confirmation, identity
// check, server connectivity, online result).
#include "readers/first_vendor/emv/emv_device_controller.h"

#include <array>

#include "readers/first_vendor/emv/emv_operation_support.h"
#include "readers/first_vendor/emv/emv_tlv.h"

namespace {

constexpr const char* kTxStartName = "HostCmd_StartEmv_0x8200";
constexpr const char* kTxTerminalTimeName = "HostCmd_sendTerminalTime_0x8114";
constexpr const char* kTxSelectName = "HostResult_SelectApplication_0x820C";
constexpr const char* kTxStartPinName = "HostCmd_StartPinEntry_0x8104";
constexpr const char* kTxPinResultName = "HostResult_sendPinEntryResult_0x8214";
constexpr const char* kTxFinalConfirmName = "HostCmd_finalConfirm_0x822A";
constexpr const char* kTxVerifyIdName = "HostResult_VerifyID_0x822C";
constexpr const char* kTxConnectivityName = "HostCmd_CheckServerConnectivity_0xXXXX";
constexpr const char* kTxOnlineResultName = "HostCmd_sendOnlineProcessResult_0x8218";
constexpr const char* kTxCancelName = "HostCmd_GenericCancel_0x8010";

// The six step timeouts of the start command, in the order they go.
constexpr std::array<const char*, 6> kTxTimeoutKeys{"checkCardTimeout",    "setAmountTimeout",
                                                    "selectApplicationTimeout", "finalConfirmTimeout",
                                                    "pinEntryTimeout",     "onlineProcessTimeout"};

// The global EMV option of a start dictionary's `emvOption`.
GlobalEmvEnum txGlobalOption(const platform::Value& startDict) {
  // Only 1 forces the transaction online. A missing option reads as -1 and counts as a normal
  // start, as 0 does.
  return platform::intOf(startDict, "emvOption", -1) == 1 ? GlobalEmvEnum_EmvOption_StartWithForceOnline
                                                          : GlobalEmvEnum_EmvOption_Start;
}

platform::Value txWrapped(const char* key, platform::Value value) { return platform::Value{{key, std::move(value)}}; }

}  // namespace

// ---- Start ----

void EmvDeviceController::startEmv(const platform::Value& startDict) { startEmv_Internal(startDict); }

void EmvDeviceController::startEmvWithData(const platform::Value& startDict) { startEmv_Internal(startDict); }

// Both public starts end here. An old core takes the start over at once; for the reader's own
// protocol the timeouts and hex fields are checked, then the items are appended one by one, the
// preset amount comes last, and the whole goes out as one command.
void EmvDeviceController::startEmv_Internal(const platform::Value& startDict) {
  if (!isAllowToSendCommand(kTxStartName, "startEmv_Internal:", startDict)) return;
  // Cleared only after the gate, so a refused start leaves the history of the running transaction
  // intact.
  record_->clearCommandHistory();
  switch (getApiCoreFormat()) {
    case kApiCoreRezUzova0: {
      auto core = RezUzova0Controller::sharedController();
      // This core has two start calls: a dictionary with a terminal time is passed on whole,
      // otherwise only the option is.
      if (startDict.contains("terminalTime")) {
        core->startEmvWithData(startDict);
      } else {
        core->startEmv(txGlobalOption(startDict));
      }
      return;
    }
    case kApiCoreDireRuz0: {
      const int option = platform::intOf(startDict, "emvOption", -1);
      // For this core an option other than 0 or 1, or none at all, starts nothing and reports no
      // error. The core above would take the same input as a normal start.
      if (option == 0 || option == 1) DireRuz0Controller::sharedController()->startEmv(txGlobalOption(startDict));
      return;
    }
    default:
      break;
  }
  // cancelPinEntry reads this flag to choose which PIN command to stop. A fresh transaction sets
  // it to false; startPinEntry_Internal sets it to true.
  record_->update(
      [](EmvDeviceCmdFields& f) { f.allCommandDataDict[kKey_AllCommandData_IsAfterSwipeStartPinEnty] = false; });

  // Both checks come before the body is begun, and the hex fields are looked at only when the
  // timeouts have passed. A failure in either ends the start with nothing submitted.
  if (!checkTimeouts(startDict, {kTxTimeoutKeys[0], kTxTimeoutKeys[1], kTxTimeoutKeys[2], kTxTimeoutKeys[3],
                                 kTxTimeoutKeys[4], kTxTimeoutKeys[5]}) ||
      !checkHexFields(startDict, {"orderID", "randomNumber"})) {
    return;
  }
  platform::bytes::Bytes body;
  // From here ok carries the first failure forward: each later item is tried only while it is
  // true, and the test after the last item ends the method. A new item must keep to this pattern,
  // or it could overwrite an earlier failure.
  bool ok = appendTlvData(body, "DF39", platform::makeData(emv_tlv::word(1000)));
  const int option = platform::intOf(startDict, "emvOption", -1);
  // Without a valid option the DF20 item is left out altogether instead of being sent with a
  // default.
  if (ok && (option == 0 || option == 1)) ok = appendTlvData(body, "DF20", option == 1 ? "01" : "00");
  if (ok && startDict.contains("terminalTime")) {
    const std::string time = platform::stringOf(startDict, "terminalTime");
    // The loop below reads characters 0 to 11 in pairs and subtracts '0' from each, so it relies
    // on exactly twelve decimal digits.
    if (time.size() != 12 || !emv_ops::isDecimalText(time)) {
      reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                       "EmvDeviceErrorType_InvalidInput_InvalidDataFormat", true);
      return;
    }
    // Each pair of digits as its binary value ("59" is 3B).
    platform::bytes::Bytes binary;
    for (std::size_t i = 0; i < 12; i += 2) {
      binary.push_back(static_cast<std::uint8_t>((time[i] - '0') * 10 + (time[i + 1] - '0')));
    }
    ok = appendTlvData(body, getTagIdByTagName("terminalTime"), platform::makeData(binary));
  }
  if (ok && startDict.contains("transactionType")) {
    // A type the reader does not know starts as type 0.
    ok = appendTlvData(body, getTagIdByTagName("transactionType"),
                       emv_ops::transactionTypeCode(platform::intOf(startDict, "transactionType"), "04"));
  }
  // Timeouts are optional, and only those given are sent. They follow the order of the array, not
  // that of the dictionary, and each value goes as BCD under the tag its key has in the tag map.
  for (const char* key : kTxTimeoutKeys) {
    if (ok && startDict.contains(key)) {
      ok = appendTlvData(body, getTagIdByTagName(key), platform::makeData(emv_tlv::bcd4(platform::intOf(startDict, key))));
    }
  }
  // The values go on as they stand in the dictionary; checkHexFields has already looked at both,
  // and getTlvData turns their text into bytes.
  if (ok && startDict.contains("orderID")) ok = appendTlvData(body, "DF21", startDict["orderID"]);
  if (ok && startDict.contains("randomNumber")) ok = appendTlvData(body, "CA", startDict["randomNumber"]);
  if (!ok) return;
  // An amount given before the start travels with it.
  const platform::Value preset = record_->update([](EmvDeviceCmdFields& f) {
    const platform::Value* p = platform::member(f.amountDataDict, kKey_AmountDataDict_PresetAmountDict);
    return p ? *p : platform::Value();
  });
  // A null or empty preset adds nothing, and the start goes out without an amount. If a preset is
  // there but yields no items, the start is abandoned instead of being sent without it.
  if (preset.is_object() && !preset.empty()) {
    auto amountItems = getAmountCommandData(preset);
    if (!amountItems) return;
    body.insert(body.end(), amountItems->begin(), amountItems->end());
  }
  submitTlvCommand(kTxStartName, body);
}

// ---- Terminal time ----

void EmvDeviceController::sendTerminalTime(const std::string& terminalTime) {
  sendTerminalTime_Internal(txWrapped(kKey_Wrapper_StringData1, terminalTime));
}

void EmvDeviceController::sendTerminalTime_Internal(const platform::Value& input) {
  if (!isAllowToSendCommand(kTxTerminalTimeName, "sendTerminalTime_Internal:", input)) return;
  const std::string time = getDictData_StringData(EmvWrapper(input), kKey_Wrapper_StringData1);
  // The same rule as for the time in the start command, but here it is applied before an old core
  // gets the value.
  if (time.size() != 12 || !emv_ops::isDecimalText(time)) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                     "ErrorType_InvalidInput_InvalidDataFormat: Invalid terminal time.", false);
    return;
  }
  if (handledByOldCore([&](RezUzova0Controller& core) { core.sendTerminalTime(time); }, kNoOldCoreForm)) return;
  platform::bytes::Bytes body;
  // The digits are passed as text and so read as hex: "59" becomes the byte 59. The start command
  // sends the same pair as 3B, so the two encodings are not interchangeable.
  if (!appendTlvData(body, "DF04", time)) return;
  submitTlvCommand(kTxTerminalTimeName, body);
}

// ---- Application ----

void EmvDeviceController::selectApplication(int index) {
  selectApplication_Internal(txWrapped(kKey_Wrapper_IntValue1, index));
}

// An old core gets the index directly. The count of offered applications is consulted only for the
// reader's own protocol.
void EmvDeviceController::selectApplication_Internal(const platform::Value& input) {
  if (!isAllowToSendCommand(kTxSelectName, "selectApplication_Internal:", input)) return;
  const int index = getDictData_IntValue(EmvWrapper(input), kKey_Wrapper_IntValue1);
  if (handledByOldCore([&](auto& core) { core.selectApplication(index); })) return;
  // Only an application of the list offered last, and only once.
  const bool offered = record_->update([&](EmvDeviceCmdFields& f) {
    // With 3 applications offered, 0 to 2 pass and 3 is refused. Setting the count to 0 in the
    // same update uses the list up, so a second choice fails even for index 0.
    if (index < 0 || index >= f.numOfApplicationList) return false;
    f.numOfApplicationList = 0;
    return true;
  });
  if (!offered) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                     "EmvDeviceErrorType_InvalidInput_InputValueOutOfRange 06", true);
    return;
  }
  platform::bytes::Bytes body;
  if (!appendTlvData(body, getTagIdByTagName("applicationIndex"), platform::makeData(emv_tlv::bcd2(index)))) return;
  submitTlvCommand(kTxSelectName, body);
}

void EmvDeviceController::cancelSelectApplication() {
  if (!isAllowToSendCommand(kTxCancelName, "cancelSelectApplication", platform::Value::object())) return;
  if (handledByOldCore([](auto& core) { core.cancelSelectApplication(); })) return;
  // With the count at 0, a choice that arrives after the cancel is refused instead of being sent
  // to the reader.
  record_->update([](EmvDeviceCmdFields& f) { f.numOfApplicationList = 0; });
  genericCancel(kTxSelectName);
}

// ---- PIN ----

void EmvDeviceController::startPinEntry() { startPinEntry_Internal(platform::Value{{"pinEntryTimeout", 120}}); }

void EmvDeviceController::startPinEntry_Internal(const platform::Value& input) {
  if (!isAllowToSendCommand(kTxStartPinName, "startPinEntry_Internal:", input)) return;
  if (handledByOldCore(kNoOldCoreForm, [](DireRuz0Controller& core) { core.startPinEntry(); })) return;
  // Marks that the PIN was asked for by this command and not by the reader within a transaction,
  // so that a later cancelPinEntry stops the right one.
  record_->update(
      [](EmvDeviceCmdFields& f) { f.allCommandDataDict[kKey_AllCommandData_IsAfterSwipeStartPinEnty] = true; });
  platform::bytes::Bytes body;
  if (!appendTlvData(body, "DF61", "0120")) return;
  submitTlvCommand(kTxStartPinName, body);
}

void EmvDeviceController::sendPinEntryResult(const std::string& pin) {
  sendPinEntryResult_Internal(txWrapped(kKey_Wrapper_StringData1, pin));
}

void EmvDeviceController::sendPinEntryResult_Internal(const platform::Value& input) {
  if (!isAllowToSendCommand(kTxPinResultName, "sendPinEntryResult_Internal:", input)) return;
  // The wait ends before the PIN is examined, so an entry that is then refused ends it as well.
  endPersonWait(PersonWait::PinOnThePhone);
  const platform::Value* given = platform::member(input, kKey_Wrapper_StringData1);
  const std::string pin = given && given->is_string() ? given->get<std::string>() : std::string();
  // A missing value, a value that is not a string and text that is not numeric share one error.
  // Spaces are not removed here, unlike in encryptPin_Internal.
  if (!given || !given->is_string() || !GA_GenericAudioController::isNumeric(pin)) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_NotNumeric, "GlobalEmvEnum_ErrorType_InvalidInput_NotNumeric",
                     false);
    return;
  }
  // Both limits are included, so 4 and 12 digits pass while 3 and 13 are refused.
  if (pin.size() < 4 || pin.size() > 12) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                     "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange", false);
    return;
  }
  if (handledByOldCore([&](RezUzova0Controller& core) { core.sendPinEntryResult(pin); }, kNoOldCoreForm)) return;
  platform::bytes::Bytes body;
  if (!appendTlvData(body, "DF28", platform::makeData(emv_tlv::digitBytes(pin)))) return;
  submitTlvCommand(kTxPinResultName, body);
}

void EmvDeviceController::cancelPinEntry() {
  if (!isAllowToSendCommand(kTxCancelName, "cancelPinEntry", platform::Value::object())) return;
  endPersonWait(PersonWait::PinOnThePhone);
  if (handledByOldCore([](auto& core) { core.cancelPinEntry(); })) return;
  // The flag tells which command is open: true after startPinEntry_Internal, where the start
  // command is stopped, and false after a transaction start, where the PIN result is.
  const bool afterSwipe =
      platform::boolOf(record_->allCommandDataDict(), kKey_AllCommandData_IsAfterSwipeStartPinEnty);
  genericCancel(afterSwipe ? kTxStartPinName : kTxPinResultName);
}

void EmvDeviceController::bypassPinEntry() {
  if (!isAllowToSendCommand(kTxPinResultName, "bypassPinEntry", platform::Value::object())) return;
  endPersonWait(PersonWait::PinOnThePhone);
  if (handledByOldCore([](auto& core) { core.bypassPinEntry(); })) return;
  platform::bytes::Bytes body;
  // A bypass is the PIN result command with an empty DF28. It cannot be confused with a real PIN,
  // since sendPinEntryResult_Internal accepts no fewer than 4 digits.
  if (!appendTlvData(body, "DF28", platform::makeData({}))) return;
  submitTlvCommand(kTxPinResultName, body);
}

// ---- Final confirmation, identity check, connectivity ----

void EmvDeviceController::sendFinalConfirmResult(bool isConfirmed) {
  sendFinalConfirmResult_Internal(txWrapped(kKey_Wrapper_BoolStatus1, isConfirmed));
}

// Old cores take the answer as a bool, while the reader's own protocol gets it as a status byte
// through submitStatusResult.
void EmvDeviceController::sendFinalConfirmResult_Internal(const platform::Value& input) {
  if (!isAllowToSendCommand(kTxFinalConfirmName, "sendFinalConfirmResult_Internal:", input)) return;
  const bool confirmed = getDictData_BoolValue(EmvWrapper(input));
  if (handledByOldCore([&](auto& core) { core.sendFinalConfirmResult(confirmed); })) return;
  submitStatusResult(kTxFinalConfirmName, confirmed);
}

void EmvDeviceController::sendVerifyIDResult(bool isVerified) {
  sendVerifyIDResult_Internal(txWrapped(kKey_Wrapper_BoolStatus1, isVerified));
}

void EmvDeviceController::sendVerifyIDResult_Internal(const platform::Value& input) {
  if (!isAllowToSendCommand(kTxVerifyIdName, "sendVerifyIDResult_Internal:", input)) return;
  const bool verified = getDictData_BoolValue(EmvWrapper(input));
  if (handledByOldCore([&](auto& core) { core.sendVerifyIDResult(verified); })) return;
  submitStatusResult(kTxVerifyIdName, verified);
}

void EmvDeviceController::sendServerConnectivity(bool isConnected) {
  sendServerConnectivity_Internal(txWrapped(kKey_Wrapper_BoolStatus1, isConnected));
}

// With the reader's own protocol nothing is submitted, so the result of the hand-over needs no
// test.
void EmvDeviceController::sendServerConnectivity_Internal(const platform::Value& input) {
  if (!isAllowToSendCommand(kTxConnectivityName, "sendServerConnectivity_Internal:", input)) return;
  const bool connected = getDictData_BoolValue(EmvWrapper(input));
  // Only the old cores ask this: the reader's own protocol has no such question.
  handledByOldCore([&](auto& core) { core.sendServerConnectivity(connected); });
}

void EmvDeviceController::submitStatusResult(const std::string& commandName, bool yes) {
  platform::bytes::Bytes body;
  // The status runs against the usual sense of a bool: yes is 00 and no is 01. The final
  // confirmation and the identity check both depend on it, so swapping the two would turn a
  // refusal into a consent.
  if (!appendTlvData(body, getTagIdByTagName("statusResult"), yes ? "00" : "01")) return;
  submitTlvCommand(commandName, body);
}

// ---- Online result ----

void EmvDeviceController::sendOnlineProcessResult(const std::string& tlv) {
  sendOnlineProcessResult_Internal(txWrapped(kKey_Wrapper_StringData1, tlv));
}

// The old cores receive the text before the hex check, which guards only the conversion for the
// reader's own protocol.
void EmvDeviceController::sendOnlineProcessResult_Internal(const platform::Value& input) {
  if (!isAllowToSendCommand(kTxOnlineResultName, "sendOnlineProcessResult_Internal:", input)) return;
  const std::string tlv = getDictData_StringData(EmvWrapper(input), kKey_Wrapper_StringData1);
  if (handledByOldCore([&](auto& core) { core.sendOnlineProcessResult(tlv); })) return;
  // Two characters make a byte, so "8A023030" passes as 4 bytes, while "8A0" is refused because
  // its last byte would be incomplete.
  if (!emv_ops::isEvenHexText(tlv)) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                     "ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.", false);
    return;
  }
  platform::bytes::Bytes body;
  // The host's TLV text is carried whole as the value of one outer item; its inner items are not
  // parsed here.
  if (!appendTlvData(body, getTagIdByTagName("emvFlowTlvData"), tlv)) return;
  submitTlvCommand(kTxOnlineResultName, body);
}
