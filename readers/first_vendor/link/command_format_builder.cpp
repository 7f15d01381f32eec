/*
 * Turns a command ID and payload into the byte frame that a client code calls for, and holds the
 * link settings that go with that code. A caller stores a client code, loads its preset and then
 * asks for frames: wholeCommandDataOf picks the format, the format method writes through a
 * FrameWriter, and finishFrame records hex text and playing time. The playing time depends on the
 * output frequency, so that must be set before frames are built. The settings share one
 * non-recursive mutex that each accessor locks for itself, so code already holding it must touch
 * s_ directly.
 */
#include "readers/first_vendor/link/command_format_builder.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "readers/first_vendor/link/crc.h"
#include "readers/first_vendor/link/frame_writer.h"

using first_vendor_link::FrameWriter;
using first_vendor_link::kMaxTwoByteLength;

namespace {

// One preset row: everything a client code sets.
struct ClientPreset {
  int clientCode;
  int audioCallbackCode;
  double outputFrequency;
  double inputFrequency;
  double audioVolume;
  // Rows of kClientPresets fill these five flags by position, so swapping two fields here still
  // compiles and silently changes presets.
  bool hidePopup;
  bool history;
  bool audio;
  bool btv2;
  bool btv4;
};

// The volumes are single-precision constants widened to double, as the
// readers were tuned with them.
constexpr double kPresetVolume085 = static_cast<double>(0.85f);
// Widening keeps the rounding of the float: this is about 0.800000012, so comparing it with the
// double literal 0.8 fails.
constexpr double kPresetVolume080 = static_cast<double>(0.8f);

// Client code 2 is absent on purpose: it keeps the settings in force.
constexpr ClientPreset kClientPresets[] = {
    {0, 4, 4000, 2000, kPresetVolume085, true, false, true, false, false},
    {1, 3, 11025, 7350, 1.0, true, false, true, false, false},
    {3, 1, 3100, 2000, kPresetVolume080, true, false, true, false, false},
    {4, 3, 3000, 4000, kPresetVolume085, true, true, true, false, false},
    {5, 6, 3150, 2000, kPresetVolume085, true, true, true, true, false},
    {6, 4, 4000, 2000, kPresetVolume085, true, false, true, false, false},
    {7, 3, 11025, 7350, kPresetVolume085, true, true, true, true, true},
    {8, 4, 4009, 2000, kPresetVolume085, true, false, true, false, false},
    {9, 4, 4000, 2000, kPresetVolume085, true, false, true, false, false},
    {10, 5, 3000, 4000, 1.0, false, true, false, false, true},
    {11, 4, 4009, 2000, kPresetVolume085, true, false, false, false, true},
    {12, 4, 4009, 2000, kPresetVolume085, true, false, false, false, true},
    {13, 3, 11025, 7350, kPresetVolume085, true, false, true, true, true},
};

// The commands that C07 sends as C05 frames.
bool isC07LegacyCommand(std::uint8_t cmdID) {
  return cmdID == 0x08 || cmdID == 0x26 || cmdID == 0x28 || cmdID == 0x78 || cmdID == 0x7A;
}

// getWholeCommandData_C11 passes 16, 1 and 80 as plain literals for command 50, so a change to
// these three constants must be repeated there.
constexpr int kStandardPreamble = 16;
constexpr int kStandardDummy = 1;
constexpr int kCommandFormatNew = 80;

}  // namespace

// ---- Settings ----

int GA_CommandFormatBuilder::clientCode() const {
  std::lock_guard lock(mutex_);
  return s_.clientCode;
}
void GA_CommandFormatBuilder::setClientCode(int code) {
  std::lock_guard lock(mutex_);
  // Only stores the code. The next getWholeCommandData call already uses the new format, but
  // frequencies, volume and flags stay as they were until setDefaultSettingByClientCode runs.
  s_.clientCode = code;
}
int GA_CommandFormatBuilder::audioCallbackCode() const {
  std::lock_guard lock(mutex_);
  return s_.audioCallbackCode;
}
void GA_CommandFormatBuilder::setAudioCallbackCode(int code) {
  std::lock_guard lock(mutex_);
  s_.audioCallbackCode = code;
}
double GA_CommandFormatBuilder::outputFrequency() const {
  std::lock_guard lock(mutex_);
  return s_.outputFrequency;
}
void GA_CommandFormatBuilder::setOutputFrequency(double hz) {
  std::lock_guard lock(mutex_);
  // The playing time already stored is not recomputed; the new rate counts from the next
  // updataSignalPlayingTime call.
  s_.outputFrequency = hz;
}
double GA_CommandFormatBuilder::inputFrequency() const {
  std::lock_guard lock(mutex_);
  return s_.inputFrequency;
}
void GA_CommandFormatBuilder::setInputFrequency(double hz) {
  std::lock_guard lock(mutex_);
  s_.inputFrequency = hz;
}
double GA_CommandFormatBuilder::audioVolume() const {
  std::lock_guard lock(mutex_);
  return s_.audioVolume;
}
void GA_CommandFormatBuilder::setAudioVolume(double volume) {
  std::lock_guard lock(mutex_);
  s_.audioVolume = volume;
}
double GA_CommandFormatBuilder::signalPlayingTime() const {
  std::lock_guard lock(mutex_);
  return s_.signalPlayingTime;
}
void GA_CommandFormatBuilder::setSignalPlayingTime(double seconds) {
  std::lock_guard lock(mutex_);
  s_.signalPlayingTime = seconds;
}
std::string GA_CommandFormatBuilder::Debug_SendHexString() const {
  std::lock_guard lock(mutex_);
  // The copy is made before the lock is released, so the caller's text stays intact when another
  // thread builds the next frame.
  return s_.debugSendHexString;
}
void GA_CommandFormatBuilder::setDebug_SendHexString(std::string text) {
  std::lock_guard lock(mutex_);
  s_.debugSendHexString = std::move(text);
}
bool GA_CommandFormatBuilder::isHideSystemVolumePopup() const {
  std::lock_guard lock(mutex_);
  return s_.isHideSystemVolumePopup;
}
void GA_CommandFormatBuilder::setIsHideSystemVolumePopup(bool hide) {
  std::lock_guard lock(mutex_);
  s_.isHideSystemVolumePopup = hide;
}
bool GA_CommandFormatBuilder::isEnableCommandHistory() const {
  std::lock_guard lock(mutex_);
  return s_.isEnableCommandHistory;
}
void GA_CommandFormatBuilder::setIsEnableCommandHistory(bool enable) {
  std::lock_guard lock(mutex_);
  s_.isEnableCommandHistory = enable;
}
bool GA_CommandFormatBuilder::isEnableAudio() const {
  std::lock_guard lock(mutex_);
  return s_.isEnableAudio;
}
void GA_CommandFormatBuilder::setIsEnableAudio(bool enable) {
  std::lock_guard lock(mutex_);
  s_.isEnableAudio = enable;
}
bool GA_CommandFormatBuilder::isEnableBTv2() const {
  std::lock_guard lock(mutex_);
  return s_.isEnableBTv2;
}
void GA_CommandFormatBuilder::setIsEnableBTv2(bool enable) {
  std::lock_guard lock(mutex_);
  s_.isEnableBTv2 = enable;
}
bool GA_CommandFormatBuilder::isEnableBTv4() const {
  std::lock_guard lock(mutex_);
  return s_.isEnableBTv4;
}
void GA_CommandFormatBuilder::setIsEnableBTv4(bool enable) {
  std::lock_guard lock(mutex_);
  s_.isEnableBTv4 = enable;
}
int GA_CommandFormatBuilder::subProtocolVersion() const {
  std::lock_guard lock(mutex_);
  return s_.subProtocolVersion;
}
void GA_CommandFormatBuilder::setSubProtocolVersion(int version) {
  std::lock_guard lock(mutex_);
  // No preset touches this setting, so it survives a change of client code and has to be set
  // separately.
  s_.subProtocolVersion = version;
}

// Looks the code up and copies the whole row under one hold of the lock, so no accessor can run
// while the settings are half old and half new. It reads s_.clientCode directly because calling
// clientCode() here would lock the same mutex twice. Codes are unique in the table, so the first
// match ends the search.
void GA_CommandFormatBuilder::setDefaultSettingByClientCode() {
  std::lock_guard lock(mutex_);
  for (const ClientPreset& preset : kClientPresets) {
    if (preset.clientCode != s_.clientCode) continue;
    s_.audioCallbackCode = preset.audioCallbackCode;
    s_.outputFrequency = preset.outputFrequency;
    s_.inputFrequency = preset.inputFrequency;
    s_.audioVolume = preset.audioVolume;
    s_.isHideSystemVolumePopup = preset.hidePopup;
    s_.isEnableCommandHistory = preset.history;
    s_.isEnableAudio = preset.audio;
    s_.isEnableBTv2 = preset.btv2;
    s_.isEnableBTv4 = preset.btv4;
    return;
  }
}

void GA_CommandFormatBuilder::updataSignalPlayingTime(int byteCount) {
  std::lock_guard lock(mutex_);
  const double seconds = 8.0 * byteCount / s_.outputFrequency;
  s_.signalPlayingTime = std::isfinite(seconds) ? seconds : 0.0;
}

// Text and size are read before take hands the bytes out, so keep that order. Both calls lock the
// mutex themselves, so this must not run with it held.
GA_CommandFormatBuilder::Bytes GA_CommandFormatBuilder::finishFrame(FrameWriter& frame,
                                                                    std::string_view prefix) {
  setDebug_SendHexString(std::string(prefix) + frame.text());
  updataSignalPlayingTime(static_cast<int>(frame.size()));
  return frame.take();
}

// ---- Dispatch ----

std::optional<GA_CommandFormatBuilder::Bytes> GA_CommandFormatBuilder::getWholeCommandData(
    std::uint8_t cmdID, bool isResend, ByteView dataOut, int isRequirePreamble, int isRequireDummy,
    int commandFormat) {
  // The client code is read once, so a change on another thread during the build cannot switch the
  // format halfway.
  return wholeCommandDataOf(clientCode(), cmdID, isResend, dataOut, isRequirePreamble, isRequireDummy,
                            commandFormat);
}

std::optional<GA_CommandFormatBuilder::Bytes> GA_CommandFormatBuilder::getWholeCommandDataForClient(
    int clientCode, std::uint8_t cmdID, bool isResend, ByteView dataOut, int commandFormat) {
  // The frame is still recorded in this builder: its debug text is replaced, and the playing time
  // uses this builder's output frequency, not that of the given client code.
  return wholeCommandDataOf(clientCode, cmdID, isResend, dataOut, 1, 1, commandFormat);
}

std::optional<GA_CommandFormatBuilder::Bytes> GA_CommandFormatBuilder::wholeCommandDataOf(
    int clientCode, std::uint8_t cmdID, bool isResend, ByteView dataOut, int isRequirePreamble,
    int isRequireDummy, int commandFormat) {
  // Any nonzero request means the standard count. Only client codes 7 and 13 use these two values;
  // the other formats pass fixed counts or take none.
  const int preamble = isRequirePreamble != 0 ? kStandardPreamble : 0;
  const int dummy = isRequireDummy != 0 ? kStandardDummy : 0;
  switch (clientCode) {
    case 0:
      if (commandFormat >= 1 && commandFormat <= 4) {
        // Command format 3 gives the ID 00 03. The local array is passed as a view, which is fine
        // because the frame is complete before the call returns.
        const std::uint8_t cmdSetID[2] = {0x00, static_cast<std::uint8_t>(commandFormat)};
        return getWholeCommandData_DOzuzuzGenericCommand(cmdID, cmdSetID, dataOut);
      }
      return getWholeCommandData_C04(cmdID, isResend, dataOut);
    case 1:
    case 2:
      return getWholeCommandData_C03(cmdID, isResend, dataOut);
    case 3:
      return getWholeCommandData_C01(isResend, dataOut);
    case 4:
      if (commandFormat == 1) return getWholeCommandData_C04(cmdID, false, dataOut);
      return getWholeCommandData_C05(cmdID, isResend, dataOut, kStandardPreamble, kStandardDummy,
                                     commandFormat);
    case 5:
      return getWholeCommandData_C06(cmdID, isResend, dataOut);
    case 6:
    case 9:
      return getWholeCommandData_C07(cmdID, isResend, dataOut);
    case 7:
      return getWholeCommandData_C05(cmdID, isResend, dataOut, preamble, dummy, commandFormat);
    case 8:
      return getWholeCommandData_C08(cmdID, isResend, dataOut, kStandardPreamble, kStandardDummy);
    case 10:
      return getWholeCommandData_C09(cmdID, isResend, dataOut, 0, 0);
    case 11:
      return getWholeCommandData_C08(cmdID, isResend, dataOut, 0, 0);
    case 12:
      return getWholeCommandData_C10(cmdID, isResend, dataOut, 0, 0);
    case 13:
      if (cmdID != 0x50) return std::nullopt;
      return getWholeCommandData_C05(0x50, isResend, dataOut, preamble, dummy, kCommandFormatNew);
    default:
      return std::nullopt;
  }
}

std::optional<GA_CommandFormatBuilder::Bytes> GA_CommandFormatBuilder::getWholeCommandData(
    std::uint8_t cmdID, bool isResend, ByteView dataOut, int isRequirePreamble,
    int isRequireDummy) {
  return getWholeCommandData(cmdID, isResend, dataOut, isRequirePreamble, isRequireDummy, 0);
}

std::optional<GA_CommandFormatBuilder::Bytes> GA_CommandFormatBuilder::getWholeCommandData(
    std::uint8_t cmdID, bool isResend, ByteView dataOut) {
  return getWholeCommandData(cmdID, isResend, dataOut, 1, 1, 0);
}

// ---- Formats of the swiper and the legacy EMV cores ----

std::optional<GA_CommandFormatBuilder::Bytes> GA_CommandFormatBuilder::getWholeCommandData_C04(
    std::uint8_t cmdID, bool /*isResend*/, ByteView dataOut) {
  // For these two commands the length byte is a fixed 0xFF, so 300 payload bytes are accepted; for
  // another command 300 would not fit the single byte and is refused.
  const bool openLength = cmdID == 0x1B || cmdID == 0x21;
  if (!openLength && dataOut.size() > 0xFF) return std::nullopt;
  FrameWriter frame(80 + 5 + dataOut.size());
  frame.zeros(80);
  frame.byte(0x01);
  // Marks where the CRC begins, leaving the zeros and the 01 start byte out of it.
  const std::size_t checked = frame.size();
  frame.byte(cmdID);
  frame.byte(openLength ? 0xFF : static_cast<std::uint8_t>(dataOut.size()));
  frame.payload(dataOut);
  frame.byte(GA_crc8(frame.since(checked)));
  frame.byte(0x00);
  return finishFrame(frame);
}

std::optional<GA_CommandFormatBuilder::Bytes>
GA_CommandFormatBuilder::getWholeCommandData_DOzuzuzGenericCommand(std::uint8_t /*cmdID*/,
                                                                   ByteView cmdSetID,
                                                                   ByteView dataOut) {
  // L counts two bytes for the command-set ID, whatever its actual length.
  const std::size_t declared = dataOut.size() + 2;
  // The limit applies to the sum, so the largest payload is 65,533 bytes. Five payload bytes are
  // declared as 00 07.
  if (declared > kMaxTwoByteLength) return std::nullopt;
  FrameWriter frame(16 + 10 + cmdSetID.size() + dataOut.size());
  frame.zeros(16);
  frame.byte(0x01);
  const std::size_t checked = frame.size();
  frame.byte(0x22);
  frame.byte(0xFF);
  frame.twoBytes(0);
  frame.twoBytes(declared);
  frame.field(cmdSetID);
  frame.payload(dataOut);
  frame.byte(GA_crc8(frame.since(checked)));
  frame.byte(0x00);
  return finishFrame(frame);
}

std::optional<GA_CommandFormatBuilder::Bytes> GA_CommandFormatBuilder::getWholeCommandData_C05(
    std::uint8_t cmdID, bool isResend, ByteView dataOut, int numOfPreamble, int numOfDummy,
    int commandFormat) {
  // Leaves before the length check, and adds no preamble, flag or CRC, so the caller's bytes must
  // be complete.
  if (cmdID == 0x55) {
    // The payload is a whole frame already.
    Bytes whole(dataOut.begin(), dataOut.end());
    setDebug_SendHexString(platform::bytes::hexEncode(whole, true));
    return whole;
  }
  // An acknowledgement writes no length field, so the two-byte limit does not apply to it.
  const bool isAck = cmdID == 0xF1;
  if (!isAck && dataOut.size() > kMaxTwoByteLength) return std::nullopt;
  // Negative counts are clamped to 0, since casting them to an unsigned size would ask for an
  // enormous buffer. The 6 covers 01, command, flag, two length bytes and CRC.
  FrameWriter frame(static_cast<std::size_t>(std::max(numOfPreamble, 0) + std::max(numOfDummy, 0)) +
                    6 + dataOut.size());
  frame.zeros(numOfPreamble);
  // The start byte goes with the preamble: without one the frame opens directly with the command.
  if (numOfPreamble >= 1) frame.byte(0x01);
  const std::size_t checked = frame.size();
  frame.byte(cmdID);
  if (!isAck) {
    std::uint8_t flag = isResend ? 0x01 : 0x00;
    if (commandFormat == kCommandFormatNew) flag |= 0x80;
    frame.byte(flag);
    frame.twoBytes(dataOut.size());
  }
  frame.payload(dataOut);
  // With no preamble or dummy, command 0x50, no resend, format 80 and two payload bytes, the frame
  // is 50 80 00 02, the payload and this CRC: 7 bytes.
  frame.byte(GA_crc8(frame.since(checked)));
  frame.zeros(numOfDummy);
  return finishFrame(frame);
}

std::optional<GA_CommandFormatBuilder::Bytes> GA_CommandFormatBuilder::getWholeCommandData_C07(
    std::uint8_t cmdID, bool isResend, ByteView dataOut) {
  if (cmdID == 0x22) {
    const std::uint8_t cmdSetID[2] = {0x00, 0x00};
    return getWholeCommandData_DOzuzuzGenericCommand(cmdID, cmdSetID, dataOut);
  }
  if (isC07LegacyCommand(cmdID))
    return getWholeCommandData_C05(cmdID, isResend, dataOut, kStandardPreamble, kStandardDummy, 0);
  // The resend flag reaches the reader only through the C05 branch above; C04 has no place for it.
  return getWholeCommandData_C04(cmdID, false, dataOut);
}
