/*
 * Checks received frames against the layouts of several command formats and publishes what was
 * found. The C04, generic-command and C05 checks are free functions that need at least one byte
 * and return a ValidationOutcome without touching a validator. Each validateSignalResult method
 * here runs in the same order: beginValidation trims the count and resets fields, a check fills an
 * outcome, and finishValidation stores it and then notifies the observers. One mutex guards the
 * fields and another the observer list; neither is held while observers run.
 */
#include "readers/first_vendor/link/validate_signal_result.h"

#include <algorithm>

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "readers/first_vendor/link/crc.h"
#include "readers/first_vendor/link/hex_text.h"
#include "readers/first_vendor/link/validation_outcome.h"

namespace first_vendor_link {

namespace {

// The name of a command ID in the controller's table; "" when none has it.
std::string commandName(const GA_ValidateSignalResult::CmdSetDict& cmdSet, std::uint8_t cmdID) {
  // The map is walked in name order, so when two names share an ID the alphabetically first one
  // decides how checkC04 treats the frame.
  for (const auto& [name, id] : cmdSet)
    if (id == cmdID) return name;
  return "";
}

}  // namespace

// Byte 0 is read without a size check, so the view must not be empty; the callers return early
// when beginValidation hands them an empty one.
ValidationOutcome checkC04(platform::bytes::ByteView b,
                           const GA_ValidateSignalResult::CmdSetDict& cmdSet) {
  const std::size_t n = b.size();
  const std::uint8_t cmdID = b[0];
  // Tested before the table lookup, so no table entry for 0x22 can make a generic answer pass
  // unchecked.
  if (cmdID == 0x22) return checkGenericCommand(b);

  ValidationOutcome o;
  o.cmdID = cmdID;
  const std::string name = commandName(cmdSet, cmdID);
  // Unlike a checked frame, the result here still begins with the command ID. The outcome's
  // dictionary stays unset, so the one from an earlier frame is kept.
  if (name.find("kFormatID_") != std::string::npos ||
      name.find("kSwipeError_") != std::string::npos) {
    // The swiper's card-data and swipe-error packets: it decodes them itself.
    o.result = bytesOf(b, 0, n);
    o.state = kValidateStateValid;
    return o;
  }

  // For these two commands an FF in second place is taken as the marker, never as a length of 255.
  // Without marker, 10 02 AA BB CRC has header 2 and its CRC at 2 + 2 = 4; with it, 99 FF 02 AA BB
  // CRC has header 3 and its CRC at 5.
  const bool marker = (cmdID == 0x99 || cmdID == 0x1A) && n >= 2 && b[1] == 0xFF;
  const std::size_t header = marker ? 3 : 2;
  // The length byte sits at header - 1 and must exist before it is read: 99 FF alone gives index 2
  // with n = 2, a length error.
  if (header - 1 >= n) {
    o.state = kValidateStateLength;
    o.log = "GALog_DLNM_C04_3";
    return o;
  }
  const std::size_t length = b[header - 1];
  const std::size_t crcAt = header + length;
  // Equality fails too, because the CRC byte itself must have arrived. Bytes after the CRC are
  // tolerated and ignored.
  if (crcAt >= n) {
    o.state = kValidateStateLength;
    o.log = "GALog_DLNM_C04_3";
    return o;
  }
  if (GA_crc8(b.first(crcAt)) != b[crcAt]) {
    o.state = kValidateStateChecksum;
    o.log = "GALog_CHS_C04_2";
    return o;
  }
  // An empty object, rather than an unset one, makes finishValidation replace the stored
  // dictionary, so a "cmdSetID" from an earlier generic answer does not linger.
  o.dict = platform::Value::object();
  o.result = bytesOf(b, header, crcAt);
  o.state = kValidateStateValid;
  return o;
}

// Example: 22 xx 00 05 S1 S2 P1 P2 SP CRC has L = 5, so the CRC is at 5 + 4 = 9, the special check
// byte at 5 + 3 = 8, and the payload is bytes 6 and 7.
ValidationOutcome checkGenericCommand(platform::bytes::ByteView b) {
  const std::size_t n = b.size();
  ValidationOutcome o;
  o.cmdID = b[0];
  // L counts the command-set ID (2), the payload and the special check
  // byte (1), so it is at least 3.
  if (n < 4) {
    o.state = kValidateStateLength;
    o.log = "GALog_DLNM_CGC";
    return o;
  }
  const std::size_t length = static_cast<std::size_t>(b[2]) << 8 | b[3];
  const std::size_t crcAt = length + 4;
  // The lower bound also protects the subtraction below: L = 2 would put specialAt at 5, and 5 - 6
  // wraps around in an unsigned type. L = 3 is the empty payload.
  if (length < 3 || crcAt >= n) {
    o.state = kValidateStateLength;
    o.log = "GALog_DLNM_CGC";
    return o;
  }
  // The reader computes the CRC with FF in place of byte 1.
  platform::bytes::Bytes checked(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(crcAt));
  // The substitutions are made in a copy, so the received bytes stay as they were. Byte 0 is set
  // as well because the generic entry point does not test it; cmdID still reports the byte
  // received.
  checked[0] = 0x22;
  checked[1] = 0xFF;
  if (GA_crc8(checked) != b[crcAt]) {
    o.state = kValidateStateChecksum;
    o.log = "GALog_CHS_CGC";
    return o;
  }
  const std::size_t specialAt = length + 3;
  // The special check byte covers the payload alone, not the command-set ID before it. Both IDs
  // and payload are already covered by the CRC.
  if (GA_specialCheckByte(b.subspan(6, specialAt - 6)) != b[specialAt]) {
    o.state = kValidateStateChecksum;
    o.log = "GALog_CHS_CGC_4";
    return o;
  }
  // The two ID bytes become four upper-case hex digits, for example 01 and 0A give "010A".
  o.dict = platform::Value{{"cmdSetID", platform::format("%02X%02X", b[4], b[5])}};
  o.result = bytesOf(b, 6, specialAt);
  o.state = kValidateStateValid;
  return o;
}

ValidationOutcome checkC05(platform::bytes::ByteView b, bool specialChecking) {
  const std::size_t n = b.size();
  const std::uint8_t cmdID = b[0];
  ValidationOutcome o;
  o.cmdID = cmdID;
  const char* lengthLog = specialChecking ? "GALog_DLNM_C05_2" : "GALog_DLNM_C05_2_Sp";
  const char* checksumLog = specialChecking ? "GALog_CHS_C05" : "GALog_CHS_C05_2_Sp";

  if (specialChecking && cmdID == 0x66) {
    // The start-up reply.
    o.result = bytesOf(b, 0, n);
    o.state = kValidateStateValid;
    return o;
  }
  // An acknowledgement has no length field, so it must be handled before bytes 2 and 3 are read as
  // one. The CRC at index 3 covers the F1 and both data bytes; the result leaves the F1 out.
  if (cmdID == 0xF1) {
    if (n <= 3) {
      o.state = kValidateStateLength;
      o.log = "GALog_DLNM_C05_1";
      return o;
    }
    if (GA_crc8(b.first(3)) != b[3]) {
      o.state = kValidateStateChecksum;
      o.log = checksumLog;
      return o;
    }
    o.result = bytesOf(b, 1, 3);
    o.state = kValidateStateValid;
    return o;
  }

  // Taken before the length checks, so a frame that then fails still updates cResendByte.
  if (specialChecking && n >= 2) o.resendByte = b[1];
  // Five bytes are the shortest frame: four of header and the CRC of an empty payload. This also
  // guards the read of b[2] and b[3].
  if (n < 5) {
    o.state = kValidateStateLength;
    o.log = lengthLog;
    return o;
  }
  const std::size_t length = static_cast<std::size_t>(b[2]) << 8 | b[3];
  const std::size_t crcAt = length + 4;
  if (crcAt >= n) {
    o.state = kValidateStateLength;
    o.log = lengthLog;
    return o;
  }
  if (GA_crc8(b.first(crcAt)) != b[crcAt]) {
    o.state = kValidateStateChecksum;
    o.log = checksumLog;
    return o;
  }
  std::size_t payloadEnd = crcAt;
  // Example: 27 00 00 03 P1 P2 SP CRC has its CRC at 7, so payloadEnd is 6, the check covers P1
  // and P2, and the result is those two bytes. With length 1 nothing precedes the check byte, so
  // no comparison is made and the result is empty.
  if (specialChecking && (cmdID == 0x27 || cmdID == 0x43)) {
    // The last payload byte checks the payload before it.
    if (length == 0) {
      o.state = kValidateStateLength;
      o.log = lengthLog;
      return o;
    }
    payloadEnd = crcAt - 1;
    if (length >= 2 && GA_specialCheckByte(b.subspan(4, length - 1)) != b[payloadEnd]) {
      o.state = kValidateStateLength;
      o.log = "GALog_CHS_CGC_5";
      return o;
    }
  }
  o.result = bytesOf(b, 4, payloadEnd);
  o.state = kValidateStateValid;
  return o;
}

}  // namespace first_vendor_link

using first_vendor_link::ValidationOutcome;

// ---- Fields ----

std::string GA_ValidateSignalResult::currReceivedByteStr() const {
  // The getters return copies made under the lock, so a caller's value does not change when the
  // next validation starts.
  std::lock_guard lock(mutex_);
  return f_.currReceivedByteStr;
}
void GA_ValidateSignalResult::setCurrReceivedByteStr(std::string text) {
  std::lock_guard lock(mutex_);
  f_.currReceivedByteStr = std::move(text);
}
std::uint8_t GA_ValidateSignalResult::cCmdID() const {
  std::lock_guard lock(mutex_);
  return f_.cCmdID;
}
void GA_ValidateSignalResult::setCCmdID(std::uint8_t cmdID) {
  std::lock_guard lock(mutex_);
  f_.cCmdID = cmdID;
}
std::uint8_t GA_ValidateSignalResult::cResendByte() const {
  std::lock_guard lock(mutex_);
  return f_.cResendByte;
}
void GA_ValidateSignalResult::setCResendByte(std::uint8_t flag) {
  std::lock_guard lock(mutex_);
  f_.cResendByte = flag;
}
GA_ValidateSignalResult::Bytes GA_ValidateSignalResult::commandDataResult() const {
  std::lock_guard lock(mutex_);
  return f_.commandDataResult;
}
void GA_ValidateSignalResult::setCommandDataResult(Bytes data) {
  std::lock_guard lock(mutex_);
  f_.commandDataResult = std::move(data);
}
platform::Value GA_ValidateSignalResult::commandDataResultDict() const {
  std::lock_guard lock(mutex_);
  return f_.commandDataResultDict;
}
void GA_ValidateSignalResult::setCommandDataResultDict(platform::Value dict) {
  std::lock_guard lock(mutex_);
  f_.commandDataResultDict = std::move(dict);
}
int GA_ValidateSignalResult::objCmdOrAckValidateStatus() const {
  std::lock_guard lock(mutex_);
  return f_.state;
}
void GA_ValidateSignalResult::setObjCmdOrAckValidateStatus(int state) {
  std::lock_guard lock(mutex_);
  f_.state = state;
}
GA_ValidateSignalResult::CmdSetDict GA_ValidateSignalResult::cmdSetDict() const {
  std::lock_guard lock(mutex_);
  return *f_.cmdSetDict;
}
void GA_ValidateSignalResult::setCmdSetDict(const CmdSetDict& dict) {
  std::lock_guard lock(mutex_);
  // The table is replaced as a whole, never edited in place, since the pointer may be shared with
  // a controller or other validators.
  if (*f_.cmdSetDict != dict) f_.cmdSetDict = std::make_shared<const CmdSetDict>(dict);
}
void GA_ValidateSignalResult::setCmdSetDict(std::shared_ptr<const CmdSetDict> dict) {
  // Keeps the stored pointer non-null; cmdSetDict(), the comparing setter and checkC04 dereference
  // it without a test.
  if (!dict) dict = emptyCmdSetDict();
  std::lock_guard lock(mutex_);
  f_.cmdSetDict = std::move(dict);
}
const std::shared_ptr<const GA_ValidateSignalResult::CmdSetDict>& GA_ValidateSignalResult::emptyCmdSetDict() {
  // Allocated once and never destroyed, so the shared empty table stays usable even while statics
  // are being torn down at exit.
  static const auto* const empty = new std::shared_ptr<const CmdSetDict>(std::make_shared<const CmdSetDict>());
  return *empty;
}
std::string GA_ValidateSignalResult::Debug_ReceivedHexString() const {
  std::lock_guard lock(mutex_);
  return f_.debugReceivedHexString;
}
void GA_ValidateSignalResult::setDebug_ReceivedHexString(std::string text) {
  std::lock_guard lock(mutex_);
  f_.debugReceivedHexString = std::move(text);
}
GA_ValidateSignalResult::Bytes GA_ValidateSignalResult::tempBTv2Data() const {
  std::lock_guard lock(mutex_);
  return f_.tempBTv2Data;
}
void GA_ValidateSignalResult::setTempBTv2Data(Bytes data) {
  std::lock_guard lock(mutex_);
  f_.tempBTv2Data = std::move(data);
}

// ---- Observation and state ----

GA_ValidateSignalResult::~GA_ValidateSignalResult() = default;

void GA_ValidateSignalResult::addObserver(std::weak_ptr<GA_ValidateSignalResultObserver> observer) {
  std::lock_guard lock(observersMutex_);
  // Duplicates are not filtered: an observer added twice is called twice per publication, and one
  // removeObserver call drops both entries.
  observers_.push_back(std::move(observer));
}

void GA_ValidateSignalResult::removeObserver(const GA_ValidateSignalResultObserver* observer) {
  std::lock_guard lock(observersMutex_);
  std::erase_if(observers_, [observer](const auto& weak) {
    auto strong = weak.lock();
    // Entries whose observer has already been destroyed are swept out along the way.
    return !strong || strong.get() == observer;
  });
}

void GA_ValidateSignalResult::TriggerKvo_ValidateFinished(int state) {
  // Stored first, because observers get the validator rather than the state and read it from
  // there. If one resets it to 0, those called after it see 0.
  SetCmdOrAckValidationState(state);
  std::vector<std::shared_ptr<GA_ValidateSignalResultObserver>> current;
  {
    // The strong copies keep each observer alive through its call. Calling after the lock is
    // released lets an observer add or remove observers without deadlock; such changes count from
    // the next publication.
    std::lock_guard lock(observersMutex_);
    for (const auto& weak : observers_)
      if (auto strong = weak.lock()) current.push_back(std::move(strong));
  }
  for (const auto& observer : current)
    observer->observeValueForKeyPath(kKvoKeyPath_ValidateSignalResult_GA, *this);
}

int GA_ValidateSignalResult::getCmdOrAckValidationState() const {
  return objCmdOrAckValidateStatus();
}

void GA_ValidateSignalResult::SetCmdOrAckValidationState(int state) {
  setObjCmdOrAckValidateStatus(state);
}

void GA_ValidateSignalResult::clearTempResult() { setCommandDataResult({}); }

GA_ValidateSignalResult::Bytes GA_ValidateSignalResult::hexStringToBytes(std::string_view text) {
  return first_vendor_link::hexTextToBytes(text.substr(0, text.size() - text.size() % 2));
}

// ---- The common start and end ----

GA_ValidateSignalResult::ByteView GA_ValidateSignalResult::beginValidation(int count,
                                                                           ByteView byteResult,
                                                                           bool clearDict) {
  // A negative count is raised to 0 before the cast, as it would otherwise become a huge unsigned
  // number and select all the bytes. A count of 10 with 6 bytes gives 6.
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), byteResult.size());
  const ByteView bytes = byteResult.first(n);
  // Returns before any field is touched, so an empty call leaves the previous result and state in
  // place.
  if (bytes.empty()) return bytes;
  std::string hex = first_vendor_link::bytesToHexText(bytes);
  std::string debug = "[Length: " + std::to_string(n) + "]:" + hex;
  std::lock_guard lock(mutex_);
  // The reset is silent: state 0 is stored without calling observers. cCmdID and cResendByte keep
  // their values until an outcome supplies new ones. The returned view still points into the
  // caller's bytes.
  f_.commandDataResult.clear();
  f_.state = 0;
  if (clearDict) f_.commandDataResultDict = platform::Value::object();
  f_.currReceivedByteStr = std::move(hex);
  f_.debugReceivedHexString = std::move(debug);
  return bytes;
}

GA_ValidateSignalResult::Outcome GA_ValidateSignalResult::checkC04(ByteView b) const {
  // The lock is held for the whole check, so the table cannot be swapped during it. The mutex is
  // not recursive, so nothing called from here may use the locking accessors.
  std::lock_guard lock(mutex_);
  return first_vendor_link::checkC04(b, *f_.cmdSetDict);
}

void GA_ValidateSignalResult::finishValidation(const Outcome& outcome) {
  {
    std::lock_guard lock(mutex_);
    // Fields the outcome leaves unset keep their old values, while the result is overwritten each
    // time. One lock spans all the writes, so no reader sees half an outcome.
    if (outcome.cmdID) f_.cCmdID = *outcome.cmdID;
    if (outcome.resendByte) f_.cResendByte = *outcome.resendByte;
    f_.commandDataResult = outcome.result;
    if (outcome.dict) f_.commandDataResultDict = *outcome.dict;
  }
  if (outcome.log != nullptr) ORIN_LOG(Warning, "GA_ValidateSignalResult", outcome.log);
  // Must stay outside the locked block: TriggerKvo_ValidateFinished takes the same mutex to store
  // the state. An outcome with state 0 is not published.
  if (outcome.state != 0) TriggerKvo_ValidateFinished(outcome.state);
}

// ---- Formats of the swiper and the legacy EMV cores ----

void GA_ValidateSignalResult::validateSignalResult_C04(int count, ByteView byteResult) {
  const ByteView b = beginValidation(count, byteResult, false);
  if (b.empty()) return;
  finishValidation(checkC04(b));
}

void GA_ValidateSignalResult::validateSignalResult_DOzuzuzGenericCommand(int count,
                                                                         ByteView byteResult) {
  const ByteView b = beginValidation(count, byteResult, false);
  if (b.empty()) return;
  finishValidation(first_vendor_link::checkGenericCommand(b));
}

void GA_ValidateSignalResult::validateSignalResult_C05(int count, ByteView byteResult) {
  const ByteView b = beginValidation(count, byteResult, false);
  if (b.empty()) return;
  // The flag turns on the 0x66 rule, the resend byte and the special check byte together; with
  // false, 0x66 needs a valid length and CRC like other commands.
  finishValidation(first_vendor_link::checkC05(b, true));
}

void GA_ValidateSignalResult::validateSignalResult_C05_WithoutSpecialChecking(int count,
                                                                              ByteView byteResult) {
  const ByteView b = beginValidation(count, byteResult, false);
  if (b.empty()) return;
  finishValidation(first_vendor_link::checkC05(b, false));
}

void GA_ValidateSignalResult::validateSignalResult_C07(int count, ByteView byteResult) {
  const ByteView b = beginValidation(count, byteResult, false);
  if (b.empty()) return;
  const std::uint8_t cmdID = b[0];
  // Must come before the fallback to checkC05, which reads an acknowledgement one byte shorter.
  // Here F1 x A B CRC has its CRC at index 4 over the four bytes before it, and the result is A
  // and B.
  if (cmdID == 0xF1) {
    Outcome o;
    o.cmdID = cmdID;
    if (b.size() < 5) {
      o.state = first_vendor_link::kValidateStateLength;
      o.log = "GALog_DLNM_C07_1";
    } else if (GA_crc8(b.first(4)) != b[4]) {
      o.state = first_vendor_link::kValidateStateChecksum;
      o.log = "GALog_CHS_7";
    } else {
      o.result = first_vendor_link::bytesOf(b, 2, 4);
      o.state = first_vendor_link::kValidateStateValid;
    }
    finishValidation(o);
  } else if (cmdID == 0x22) {
    finishValidation(first_vendor_link::checkGenericCommand(b));
  } else if (cmdID == 0x00 || cmdID == 0x23) {
    finishValidation(checkC04(b));
  } else {
    finishValidation(first_vendor_link::checkC05(b, false));
  }
}
