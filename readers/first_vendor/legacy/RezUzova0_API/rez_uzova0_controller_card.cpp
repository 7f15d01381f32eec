// The operations that read the reader's identity and the card and run an
// EMV transaction: device information, presence and key serial numbers,
// the card check and its cancel, EMV card data, the three starts of EMV
// and the host's answers to the reader's requests.
#include "platform/foundation/text.h"
#include "readers/first_vendor/emv/global/emv_wrapper.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_controller.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_names.h"

namespace rz = rez_uzova0;

namespace {

using RezCardBytes = platform::bytes::Bytes;

// Seconds. Used when checkCard gets no timeout and by the form of getEmvCardData without
// arguments.
constexpr int kRezDefaultCheckCardTimeout = 120;
constexpr std::int64_t kRezMaxTwoByteNumber = 65535;

// High byte first: 120 becomes 00 78 and 300 becomes 01 2C. Higher bits are cut off, so callers
// must pass a value already checked to lie within 0 to 65535.
void rezPutTwoBytes(RezCardBytes& out, std::int64_t value) {
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// A present value of the dictionary (null counts as absent).
const platform::Value* rezArgument(const platform::Value& dict, const char* key) {
  const platform::Value* v = platform::member(dict, key);
  return v && !v->is_null() ? v : nullptr;
}

// A two-byte number of seconds: present and within 0 to 65535.
std::optional<std::int64_t> rezTimeout(const platform::Value& dict, const char* key) {
  // Absent and out of range give the same empty result. Callers for which the timeout is optional
  // must test its presence first; startEmvWithData needs no such test, as it refuses both.
  const platform::Value* v = rezArgument(dict, key);
  if (!v) return std::nullopt;
  const std::int64_t seconds = platform::asInt64(*v);
  if (seconds < 0 || seconds > kRezMaxTwoByteNumber) return std::nullopt;
  return seconds;
}

// A hex field with its length in bytes before it; a single 00 when absent.
void rezPutLengthAndHex(RezCardBytes& out, const platform::Value* hex) {
  const std::string text = hex ? platform::asString(*hex) : std::string();
  const RezCardBytes bytes = GA_GenericAudioController::hexStringToBytes(text);
  // The length takes one byte, so it can describe at most 255 bytes. The text "A1B2" is written as
  // 02 A1 B2.
  out.push_back(static_cast<std::uint8_t>(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// Two digits make a byte, so an odd count can't be encoded. An absent field is not odd and passes.
// Callers test this before anything is written.
bool rezIsOddHex(const platform::Value* hex) { return hex && platform::asString(*hex).size() % 2 != 0; }

// Checks the form only, twelve digits; whether month, day or hour lie in their ranges is not
// tested.
bool rezIsTerminalTime(const std::string& text) { return text.size() == 12 && GA_GenericAudioController::isNumeric(text); }

// yyMMddHHmmss: each pair of digits as its binary value.
void rezPutTimeBytes(RezCardBytes& out, const std::string& time) {
  // The values are binary, unlike the packed digits of the amount block: "31" becomes 1F and "45"
  // becomes 2D. Subtracting '0' is right only for digits, so rezIsTerminalTime must have passed
  // first.
  for (std::size_t i = 0; i + 1 < time.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>((time[i] - '0') * 10 + (time[i + 1] - '0')));
  }
}

}  // namespace

// ---- Information and card ----

void RezUzova0Controller::getDeviceInfo() {
  if (!isPassedCheckingBeforeSendCommand(rz::kGetDeviceInfo)) {
    // A presence probe that could not go is no probe any more.
    record_->set(&RezUzova0CmdFields::isGettingProductInfo, false);
    return;
  }
  hub()->clearCommandHistory();
  Bytes data;
  appendAdditionalDataByte(data, 0x00, rz::kGetDeviceInfo);
  submitCommand(rz::kGetDeviceInfo, data);
}

void RezUzova0Controller::isDeviceHere() {
  // Set before the request, not after it: getDeviceInfo clears the mark when the gate refuses, and
  // setting it later would leave a probe marked that was never sent.
  record_->set(&RezUzova0CmdFields::isGettingProductInfo, true);
  getDeviceInfo();
}

void RezUzova0Controller::getKsn() {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_getKsn_0x2A")) return;
  submitCommand("kCmdSet_getKsn_0x2A", {0x10});
}

void RezUzova0Controller::checkCard() {
  if (!isPassedCheckingBeforeSendCommand(rz::kCheckCard)) return;
  // A new card check starts from a clean slate: running timers, a scheduled repeat of the last
  // host answer, that answer itself and the list of ignored commands all go, so leftovers of an
  // earlier transaction can't act on this one.
  stopTimerInAllThread();
  platform::cancelPreviousPerformRequests(this, rz::kSelOnlineAgain);
  record_->update([](RezUzova0CmdFields& f) {
    f.tempOnlineProcessResult.clear();
    f.ignoreCmdArray.clear();
    f.isUsingNewCommandFormat = false;
  });
  hub()->clearCommandHistory();
  Bytes data;
  appendAdditionalDataByte(data, 0x00, rz::kCheckCard);
  submitCommand(rz::kCheckCard, data);
}

// The arguments are checked before timers and transaction data are touched, so a refused call
// leaves those as they were. The timeout is the exception: it is stored before the two hex fields
// are looked at.
void RezUzova0Controller::checkCard(const platform::Value& dict) {
  if (!isPassedCheckingBeforeSendCommand(rz::kCheckCard)) return;
  std::int64_t timeout = kRezDefaultCheckCardTimeout;
  // Presence is tested separately because an absent timeout means 120 seconds, while one that is
  // present but outside 0 to 65535 is an error.
  if (rezArgument(dict, "checkCardTimeout")) {
    const std::optional<std::int64_t> given = rezTimeout(dict, "checkCardTimeout");
    if (!given) {
      // The gate has been passed but no command will follow, so the state is returned to idle
      // here, before the error is reported.
      updateControllerState(kStateIdle);
      reportError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                  "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: timeout is out of range.");
      return;
    }
    timeout = *given;
  }
  record_->set(&RezUzova0CmdFields::tempCheckCardTimeout, static_cast<int>(timeout));
  const platform::Value* random = rezArgument(dict, "randomNumber");
  const platform::Value* orderID = rezArgument(dict, "orderID");
  if (rezIsOddHex(random)) {
    updateControllerState(kStateIdle);
    reportError(GlobalEmvEnum_ErrorType_InvalidInput, "GlobalEmvEnum_ErrorType_InvalidInput: Invalid hex format 1");
    return;
  }
  if (rezIsOddHex(orderID)) {
    updateControllerState(kStateIdle);
    reportError(GlobalEmvEnum_ErrorType_InvalidInput, "GlobalEmvEnum_ErrorType_InvalidInput: Invalid hex format 2");
    return;
  }
  stopTimerInAllThread();
  platform::cancelPreviousPerformRequests(this, rz::kSelOnlineAgain);
  record_->update([](RezUzova0CmdFields& f) {
    f.tempOnlineProcessResult.clear();
    f.ignoreCmdArray.clear();
    f.isUsingNewCommandFormat = false;
  });
  hub()->clearCommandHistory();
  Bytes data;
  appendAdditionalDataByte(data, 0x00, rz::kCheckCard);
  // Timeout, order ID and random number follow in this fixed order, each hex field behind its own
  // length. With the default timeout and neither field given, these bytes are 00 78 00 00.
  rezPutTwoBytes(data, timeout);
  rezPutLengthAndHex(data, orderID);
  rezPutLengthAndHex(data, random);
  submitCommand(rz::kCheckCard, data);
}

void RezUzova0Controller::cancelCheckCard() {
  if (!isPassedCheckingBeforeSendCommand(rz::kCancelCheckCard)) return;
  stopTimerInAllThread();
  submitCommand(rz::kCancelCheckCard, {0x10});
}

void RezUzova0Controller::getEmvCardData() {
  getEmvCardData(platform::Value{{"checkCardTimeout", kRezDefaultCheckCardTimeout}});
}

// The timeout never reaches the reader: the body is the single byte 10, and the value is only
// stored in the record. Without one in the dictionary the stored value stays as it was.
void RezUzova0Controller::getEmvCardData(const platform::Value& dict) {
  if (!isPassedCheckingBeforeSendCommand(rz::kGetEmvCardData)) {
    // Every exit without a command clears this mark, so that it can't outlive the request it was
    // set for.
    isUsingGetEmvCardNumber_.store(false);
    return;
  }
  hub()->clearCommandHistory();
  if (rezArgument(dict, "checkCardTimeout")) {
    const std::optional<std::int64_t> given = rezTimeout(dict, "checkCardTimeout");
    if (!given) {
      isUsingGetEmvCardNumber_.store(false);
      updateControllerState(kStateIdle);
      reportError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                  "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: timeout is out of range.");
      return;
    }
    record_->set(&RezUzova0CmdFields::tempCheckCardTimeout, static_cast<int>(*given));
  }
  submitCommand(rz::kGetEmvCardData, {0x10});
}

// ---- Starting EMV ----

void RezUzova0Controller::startEmv(int emvOption) {
  if (!isPassedCheckingBeforeSendCommand(rz::kStartEmv)) return;
  platform::cancelPreviousPerformRequests(this, rz::kSelOnlineAgain);
  record_->update([](RezUzova0CmdFields& f) {
    f.isCalledSendOnlineProcessResult = false;
    f.tempOnlineProcessResult.clear();
    f.ignoreCmdArray.clear();
    f.isNewStartEmv_AutoSkipSetTerminalTimeAndOnlineConnectivityCheck = false;
  });
  // Only the force-online option gives 01; any other value, known or not, is sent as 00.
  const std::uint8_t option = emvOption == GlobalEmvEnum_EmvOption_StartWithForceOnline ? 0x01 : 0x00;
  submitCommand(rz::kStartEmv, {0x10, option});
}

void RezUzova0Controller::startEmv(int emvOption, const std::string& terminalTime) {
  if (!isPassedCheckingBeforeSendCommand(rz::kStartEmvWithData)) return;
  platform::cancelPreviousPerformRequests(this, rz::kSelOnlineAgain);
  record_->update([emvOption](RezUzova0CmdFields& f) {
    f.isCalledSendOnlineProcessResult = false;
    f.tempOnlineProcessResult.clear();
    f.ignoreCmdArray.clear();
    // This start carries the terminal time itself and sets the mark to true, while the other two
    // starts set it to false. The option and the time are also kept in the record.
    f.isNewStartEmv_AutoSkipSetTerminalTimeAndOnlineConnectivityCheck = true;
    f.isDeviceRequireLowOutputFreq = false;
    f.tempEmvOption = emvOption;
  });
  const std::uint8_t option = emvOption == GlobalEmvEnum_EmvOption_StartWithForceOnline ? 0x01 : 0x00;
  // The record has been reset by now, so a refused time still discards the previous transaction's
  // host answer.
  if (!rezIsTerminalTime(terminalTime)) {
    updateControllerState(kStateIdle);
    reportError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid terminal time.");
    return;
  }
  record_->set(&RezUzova0CmdFields::tempTerminalTime, terminalTime);
  Bytes data{0x10, option};
  rezPutTimeBytes(data, terminalTime);
  const platform::Value preset = presetAmount();
  std::optional<Bytes> block;
  if (preset.is_object() && !preset.empty()) block = getAmountCommandData(preset);
  // This byte tells the reader whether an amount follows: 01 with the fifteen-byte block, 00 with
  // nothing. The body is therefore 24 bytes with an amount and 9 without. When no preset exists
  // the start still goes out.
  data.push_back(block ? 0x01 : 0x00);
  if (block) data.insert(data.end(), block->begin(), block->end());
  submitCommand(rz::kStartEmvWithData, data);
}

// Every timeout is required here, unlike in checkCard, and the first bad argument ends the call
// with its own message. Arguments are checked after the record was reset, and nothing is sent
// until all of them have passed.
void RezUzova0Controller::startEmvWithData(const platform::Value& dict) {
  if (!isPassedCheckingBeforeSendCommand(rz::kStartEmvWithData)) return;
  platform::cancelPreviousPerformRequests(this, rz::kSelOnlineAgain);
  record_->update([](RezUzova0CmdFields& f) {
    f.isCalledSendOnlineProcessResult = false;
    f.tempOnlineProcessResult.clear();
    f.ignoreCmdArray.clear();
    f.isNewStartEmv_AutoSkipSetTerminalTimeAndOnlineConnectivityCheck = false;
    f.isDeviceRequireLowOutputFreq = false;
    f.isUsingNewCommandFormat = false;
  });
  // Returns nothing, which lets each check below leave the method with a single `return
  // refuse(...)`.
  const auto refuse = [this](const char* what) {
    updateControllerState(kStateIdle);
    reportError(GlobalEmvEnum_ErrorType_InvalidInput, std::string("GlobalEmvEnum_ErrorType_InvalidInput: ") + what);
  };
  const platform::Value* timeValue = rezArgument(dict, "terminalTime");
  const std::string terminalTime = timeValue ? platform::asString(*timeValue) : std::string();
  if (!timeValue || !rezIsTerminalTime(terminalTime)) return refuse("Invalid terminalTime");
  const std::optional<std::int64_t> checkCardTimeout = rezTimeout(dict, "checkCardTimeout");
  if (!checkCardTimeout) return refuse("Invalid checkCardTimeout");
  record_->set(&RezUzova0CmdFields::tempCheckCardTimeout, static_cast<int>(*checkCardTimeout));
  const std::optional<std::int64_t> setAmountTimeout = rezTimeout(dict, "setAmountTimeout");
  if (!setAmountTimeout) return refuse("Invalid setAmountTimeout");
  const std::optional<std::int64_t> selectApplicationTimeout = rezTimeout(dict, "selectApplicationTimeout");
  if (!selectApplicationTimeout) return refuse("Invalid selectApplicationTimeout");
  const std::optional<std::int64_t> onlineProcessTimeout = rezTimeout(dict, "onlineProcessTimeout");
  if (!onlineProcessTimeout) return refuse("Invalid onlineProcessTimeout");
  const std::optional<std::int64_t> finalConfirmTimeout = rezTimeout(dict, "finalConfirmTimeout");
  if (!finalConfirmTimeout) return refuse("Invalid finalConfirmTimeout");
  const platform::Value* random = rezArgument(dict, "randomNumber");
  const platform::Value* orderID = rezArgument(dict, "orderID");
  if (rezIsOddHex(random)) return refuse("Invalid hex format 1");
  if (rezIsOddHex(orderID)) return refuse("Invalid hex format 2");
  const platform::Value* optionValue = rezArgument(dict, "emvOption");
  // An absent option means 0. Values 0 to 3 are sent as they are, without the translation to 00 or
  // 01 that the other two starts make.
  const std::int64_t option = optionValue ? platform::asInt64(*optionValue) : 0;
  if (option < 0 || option > 3) return refuse("Invalid emvOption");
  record_->set(&RezUzova0CmdFields::tempTerminalTime, terminalTime);

  Bytes data;
  appendAdditionalDataByte(data, 0x00, rz::kStartEmvWithData);
  data.push_back(static_cast<std::uint8_t>(option));
  rezPutTimeBytes(data, terminalTime);
  const platform::Value preset = presetAmount();
  std::optional<Bytes> block;
  if (preset.is_object() && !preset.empty()) block = getAmountCommandData(preset);
  data.push_back(block ? 0x01 : 0x00);
  if (block) data.insert(data.end(), block->begin(), block->end());
  // A fixed byte that stands between the amount part and the five timeouts, whether or not an
  // amount was included.
  data.push_back(0x01);
  // The order on the wire differs from the order of the checks: the set-amount timeout goes before
  // the card-check one. Each takes two bytes, ten in all, and the reader can tell them apart only
  // by position.
  for (std::int64_t seconds :
       {*setAmountTimeout, *checkCardTimeout, *selectApplicationTimeout, *onlineProcessTimeout, *finalConfirmTimeout}) {
    rezPutTwoBytes(data, seconds);
  }
  rezPutLengthAndHex(data, orderID);
  rezPutLengthAndHex(data, random);
  submitCommand(rz::kStartEmvWithData, data);
}

// ---- Answers during the transaction ----

void RezUzova0Controller::selectApplication(int applicationIndex) {
  if (!isPassedCheckingBeforeSendCommand(rz::kSelectApplication)) return;
  // Check and reset share one update, so a list can be answered once: afterwards the count is 0
  // and no index is in range. An index outside the list leaves the count alone, and the caller can
  // try again.
  const bool inRange = record_->update([applicationIndex](RezUzova0CmdFields& f) {
    if (applicationIndex < 0 || applicationIndex >= f.numOfApplicationList) return false;
    f.numOfApplicationList = 0;
    return true;
  });
  if (!inRange) {
    updateControllerState(kStateIdle);
    reportError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange");
    return;
  }
  // The reader counts from 1 because 00 is the cancel answer. For a list of three, indexes 0 to 2
  // are sent as 01 to 03.
  submitCommand(rz::kSelectApplication, {static_cast<std::uint8_t>(applicationIndex + 1)});
}

void RezUzova0Controller::cancelSelectApplication() {
  if (!isPassedCheckingBeforeSendCommand(rz::kSelectApplication)) return;
  // With the count at 0, a selection that arrives after the cancel is refused as out of range.
  record_->set(&RezUzova0CmdFields::numOfApplicationList, 0);
  submitCommand(rz::kSelectApplication, {0x00});
}

void RezUzova0Controller::sendPinEntryResult(const std::string& pin) {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_EnteringPin_0x0A")) return;
  Bytes data;
  // One byte per character holding the digit's value, not its character code: "1234" becomes 01 02
  // 03 04. Digits stay within 0 to 9, so they can't be mistaken for the FF of a bypass or the FE
  // of a cancel.
  for (char c : pin) data.push_back(c >= '0' && c <= '9' ? static_cast<std::uint8_t>(c - '0') : 0);
  submitCommand("kCmdSet_EnteringPin_0x0A", data);
}

void RezUzova0Controller::bypassPinEntry() {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_EnteringPin_0x0A")) return;
  submitCommand("kCmdSet_EnteringPin_0x0A", {0xFF});
}

void RezUzova0Controller::cancelPinEntry() {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_EnteringPin_0x0A")) return;
  submitCommand("kCmdSet_EnteringPin_0x0A", {0xFE});
}

void RezUzova0Controller::sendServerConnectivity(bool isConnected) {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_RequestCheckOnlineConnectivity_0x0C")) return;
  // Yes is 00 and no is 01, the reverse of a usual boolean. The final confirmation and the ID
  // check answer in the same way.
  submitCommand("kCmdSet_RequestCheckOnlineConnectivity_0x0C", {static_cast<std::uint8_t>(isConnected ? 0x00 : 0x01)});
}

void RezUzova0Controller::sendOnlineProcessResult(const std::string& tlv) {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_GetDataFromServer_0x12")) return;
  // The answer is recorded before it is sent, so that sendOnlineProcessResultAgain can repeat
  // exactly the same text.
  record_->update([&](RezUzova0CmdFields& f) {
    f.isCalledSendOnlineProcessResult = true;
    f.tempOnlineProcessResult = tlv;
  });
  submitCommand("kCmdSet_GetDataFromServer_0x12", GA_GenericAudioController::hexStringToBytes(tlv));
}

// Repeats the last host answer without passing the command gate. If none was given since EMV was
// started, it does nothing, since there is no answer to repeat.
void RezUzova0Controller::sendOnlineProcessResultAgain() {
  const auto [answered, tlv] = record_->update(
      [](RezUzova0CmdFields& f) { return std::pair{f.isCalledSendOnlineProcessResult, f.tempOnlineProcessResult}; });
  if (!answered) return;
  performSelector_stopAudioAfterPressedHome(10.0);
  submitCommand("kCmdSet_GetDataFromServer_0x12", GA_GenericAudioController::hexStringToBytes(tlv));
}

void RezUzova0Controller::sendReferProcessResult(int referralResult) {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_Referral_0x1C")) return;
  // ReferralResult_01 is sent as 01 and every other value as 00. Cancelling uses 02, so the reader
  // can tell it from a refusal.
  submitCommand("kCmdSet_Referral_0x1C",
                {static_cast<std::uint8_t>(referralResult == GlobalEmvEnum_ReferralResult_01 ? 0x01 : 0x00)});
}

void RezUzova0Controller::cancelReferProcess() {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_Referral_0x1C")) return;
  submitCommand("kCmdSet_Referral_0x1C", {0x02});
}

void RezUzova0Controller::sendFinalConfirmResult(bool isConfirmed) {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_FinalConfirm_0x24")) return;
  submitCommand("kCmdSet_FinalConfirm_0x24", {static_cast<std::uint8_t>(isConfirmed ? 0x00 : 0x01)});
}

void RezUzova0Controller::sendVerifyIDResult(bool isVerified) {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_VerifyID_0x44")) return;
  submitCommand("kCmdSet_VerifyID_0x44", {static_cast<std::uint8_t>(isVerified ? 0x00 : 0x01)});
}

void RezUzova0Controller::sendTerminalTime(const std::string& terminalTime) {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_TerminalTime_0x80")) return;
  if (!rezIsTerminalTime(terminalTime)) {
    // Only twelve digits make the six time bytes.
    updateControllerState(kStateIdle);
    reportError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid terminal time.");
    return;
  }
  // The body is the six time bytes alone, without the leading bytes that the starts of EMV put
  // before them.
  Bytes data;
  rezPutTimeBytes(data, terminalTime);
  submitCommand("kCmdSet_TerminalTime_0x80", data);
}
