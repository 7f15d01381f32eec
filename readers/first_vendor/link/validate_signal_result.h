// The frame validator of the first vendor's link layer: it checks a
// received frame in the format of the client code in force, extracts the
// command ID and the payload, and publishes a validation state to its
// observers (the hub), which turn it into delegate callbacks.
//
// States: 0 nothing pending, 1 valid frame (cCmdID and commandDataResult
// hold it), 2 checksum error, 3 length error, 4 format error, 5 a
// channel-level result in commandDataResultDict only (the channel format).
//
// Every validation method takes the byte count and the bytes (a count
// beyond the bytes counts only the bytes there), does nothing for a count
// of 0, and otherwise clears the last result, keeps the received bytes as
// hex text and ends by publishing its state. A frame whose declared length
// does not fit the bytes received is a length error before any check byte
// is read; no method reads past the bytes it was given.
//
// Observers run synchronously inside the validation, on the validating
// thread, after the state is stored; they may read the fields and set the
// state back to 0. The fields are guarded by a lock that is never held
// while observers run.
//
// Create validators with std::make_shared: the classic-Bluetooth
// reassembly's delayed final attempt holds the validator weakly.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/value.h"

// The key path under which the validation state is published.
inline constexpr std::string_view kKvoKeyPath_ValidateSignalResult_GA =
    "KvoKeyPath_ValidateSignalResult_GA";

class GA_ValidateSignalResult;

class GA_ValidateSignalResultObserver {
 public:
  virtual ~GA_ValidateSignalResultObserver() = default;
  // A validation published its state (`object.getCmdOrAckValidationState()`).
  virtual void observeValueForKeyPath(std::string_view keyPath,
                                      GA_ValidateSignalResult& object) = 0;
};

class GA_ValidateSignalResult : public std::enable_shared_from_this<GA_ValidateSignalResult> {
 public:
  using Bytes = platform::bytes::Bytes;
  using ByteView = platform::bytes::ByteView;
  // Command name to one-byte command ID, from the driving controller.
  using CmdSetDict = std::map<std::string, int>;

  // Empty texts and result, empty dictionaries and buffer, state 0.
  GA_ValidateSignalResult() = default;
  ~GA_ValidateSignalResult();
  GA_ValidateSignalResult(const GA_ValidateSignalResult&) = delete;
  GA_ValidateSignalResult& operator=(const GA_ValidateSignalResult&) = delete;

  // ---- Fields ----
  // Upper-case hex of the bytes being validated.
  std::string currReceivedByteStr() const;
  void setCurrReceivedByteStr(std::string text);
  // Command ID of the last frame validated.
  std::uint8_t cCmdID() const;
  void setCCmdID(std::uint8_t cmdID);
  // The flag byte of the last C05 frame.
  std::uint8_t cResendByte() const;
  void setCResendByte(std::uint8_t flag);
  // Payload of the last valid frame; emptied by each validation.
  Bytes commandDataResult() const;
  void setCommandDataResult(Bytes data);
  // Decoded fields of the last frame where the format has them (the
  // generic command, C04, the channel format); the others leave it.
  platform::Value commandDataResultDict() const;
  void setCommandDataResultDict(platform::Value dict);
  // The validation state (the published value).
  int objCmdOrAckValidateStatus() const;
  void setObjCmdOrAckValidateStatus(int state);
  // The driving controller's command table. Controllers set it again on
  // every change of their settings; an equal table is kept as it is. A
  // controller whose table never changes hands over one it shares, which
  // is then kept without a copy (a null one stands for an empty table).
  CmdSetDict cmdSetDict() const;
  void setCmdSetDict(const CmdSetDict& dict);
  void setCmdSetDict(std::shared_ptr<const CmdSetDict> dict);
  // "[Length: n]:HEX" of the bytes being validated.
  std::string Debug_ReceivedHexString() const;
  void setDebug_ReceivedHexString(std::string text);
  // The classic-Bluetooth chunks of a C06 frame gathered so far.
  Bytes tempBTv2Data() const;
  void setTempBTv2Data(Bytes data);

  // ---- Observation ----
  void addObserver(std::weak_ptr<GA_ValidateSignalResultObserver> observer);
  void removeObserver(const GA_ValidateSignalResultObserver* observer);
  // Every key is announced.
  static bool automaticallyNotifiesObserversForKey(std::string_view /*key*/) { return true; }

  // ---- Formats of the swiper and the legacy EMV cores ----
  // Command, length, payload, CRC; commands 0x99 and 0x1A may carry an FF
  // marker before the length. Command 0x22 is the generic command's
  // answer. A command whose name in cmdSetDict contains "kFormatID_" or
  // "kSwipeError_" passes unchecked with all its bytes.
  void validateSignalResult_C04(int count, ByteView byteResult);
  // 22, any byte, L (two bytes), command-set ID (two bytes), payload,
  // special check byte, CRC; L counts from the command-set ID through the
  // special check byte. The CRC is computed with FF in place of byte 1.
  // commandDataResultDict gets "cmdSetID".
  void validateSignalResult_DOzuzuzGenericCommand(int count, ByteView byteResult);
  // Command, flag, L (two bytes), payload, CRC; 0x66 passes unchecked, an
  // acknowledgement is F1, two bytes, CRC. For commands 0x27 and 0x43 the
  // last payload byte is a special check byte (a mismatch is a length
  // error).
  void validateSignalResult_C05(int count, ByteView byteResult);
  // The same without the 0x66 rule, the special check byte and the flag.
  void validateSignalResult_C05_WithoutSpecialChecking(int count, ByteView byteResult);
  // F1 with three bytes and CRC; 0x22 the generic answer; 0x00 and 0x23
  // C04; others C05 without special checking.
  void validateSignalResult_C07(int count, ByteView byteResult);

  // ---- Formats of the other reader families ----
  // 9B, command, L (two bytes), data, CRC, B9, byte-stuffed with D6; the
  // result is command, length and data.
  void validateSignalResult_C01(int count, ByteView byteResult);
  // Little-endian lengths; F1 acknowledgements, 20 enclosing frames with a
  // special check byte, 17 empty answers.
  void validateSignalResult_C03(int count, ByteView byteResult);
  // 02, command, flag, L (two bytes), data, CRC, 03 (odd commands) or 02,
  // command, flag, CRC (even ones). An incomplete frame over classic
  // Bluetooth (isBTv2Data) is gathered and validated whole 0.25 s after
  // its last chunk; other incomplete frames are format errors. A chunk
  // starting 00 00 is dropped.
  void validateSignalResult_C06(int count, ByteView byteResult, bool isBTv2Data,
                                bool isFinalValidateBTv2Data);
  // Command, length (one byte, or 00 and two bytes for 0xD0 and 0xD1 under
  // sub-protocol 1), data, CRC; Bluetooth LE packets F0 (a chunk) and F1
  // (an acknowledgement) whose bytes sum to 0.
  void validateSignalResult_C08(int count, ByteView byteResult, int SubProtocol);
  // Any bytes: the command is byte 0, the result all the bytes.
  void validateSignalResult_C09(int count, ByteView byteResult);
  // Any bytes: the command is byte 1, the result all the bytes.
  void validateSignalResult_C10(int count, ByteView byteResult);

  // ---- The channel format ----
  // Publishes state 5 with the channel frame's fields ("firstByte",
  // "isResend", "isEncrypted", "maxBlockIndex", "currentBlockIndex",
  // "channelStatus", "channelDataLength", "channelData"), or a
  // "ChannelValidationError" entry, or one of the two "SwitchAPI_" marks of
  // old firmware and of a Bluetooth reader's start-up reply. A frame whose
  // declared length leaves no room for its CRC publishes nothing. Answers 0.
  int validateSignalResult_C11(int count, ByteView byteResult);
  // Bytes 2 and 3 (big-endian) + 5: the length of a whole channel frame;
  // 0 while fewer than four bytes are known.
  static int getExpectedCommandLength_C11(ByteView data);

  // ---- State ----
  // Stores and publishes a state.
  void TriggerKvo_ValidateFinished(int state);
  int getCmdOrAckValidationState() const;
  // Stores a state without publishing it.
  void SetCmdOrAckValidationState(int state);
  // commandDataResult becomes empty.
  void clearTempResult();
  // Each pair of characters from the start as one byte; a trailing odd
  // character is ignored.
  static Bytes hexStringToBytes(std::string_view text);

  // ---- Classic-Bluetooth reassembly of C06 ----
  // Gathers a chunk and (re)starts the 0.25 s before the final attempt, on
  // the calling thread's run loop.
  void performSelector_StartTimeoutTimerOfAppendingBTv2Data(ByteView data);
  // Validates everything gathered as one frame and empties the buffer.
  void finalValidateBTv2Data();

  // What a format's checks found; applied to the fields, then published.
  struct Outcome;

 private:
  // The common start: the bytes to validate, or an empty view for a count
  // of 0 (nothing is to happen).
  ByteView beginValidation(int count, ByteView byteResult, bool clearDict);
  void finishValidation(const Outcome& outcome);
  // The C04 checks against the command table, without copying it.
  Outcome checkC04(ByteView b) const;
  static const std::shared_ptr<const CmdSetDict>& emptyCmdSetDict();

  struct Fields {
    std::string currReceivedByteStr;
    std::uint8_t cCmdID = 0;
    std::uint8_t cResendByte = 0;
    Bytes commandDataResult;
    platform::Value commandDataResultDict = platform::Value::object();
    int state = 0;
    std::shared_ptr<const CmdSetDict> cmdSetDict = emptyCmdSetDict();
    std::string debugReceivedHexString;
    Bytes tempBTv2Data;
  };
  mutable std::mutex mutex_;
  Fields f_;

  std::mutex observersMutex_;
  std::vector<std::weak_ptr<GA_ValidateSignalResultObserver>> observers_;
};
