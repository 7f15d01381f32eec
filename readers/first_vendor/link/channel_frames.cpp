// The channel format of the unified EMV controller: a frame with a flags
// byte, a block byte, a two-byte length, a payload and a CRC-8, built from
// a command dictionary and validated into a result dictionary.
#include "platform/foundation/format.h"
#include "platform/foundation/value.h"
#include "readers/first_vendor/link/command_format_builder.h"
#include "readers/first_vendor/link/crc.h"
#include "readers/first_vendor/link/des.h"
#include "readers/first_vendor/link/frame_writer.h"
#include "readers/first_vendor/link/hex_text.h"
#include "readers/first_vendor/link/validate_signal_result.h"
#include "readers/first_vendor/link/validation_outcome.h"

using first_vendor_link::FrameWriter;
using first_vendor_link::kMaxTwoByteLength;

namespace {

// The channel key as the controllers know it: 4 bytes, too short for
// triple DES, so channel enciphering yields nothing.
constexpr std::string_view kChannelKeyHex = "50926183";

// The fields of a command dictionary, checked.
struct ChannelCommand {
  std::string apiCommandID;
  platform::bytes::Bytes apiCommandData;
  std::uint8_t commandStatus = 0;
  std::uint8_t channelStatus = 0;
  bool isResend = false;
  bool isAudioCommand = false;
  bool isRequireChannelEncryption = false;
  int maxBlockIndex = 0;
  int currentBlockIndex = 0;
  bool isLogChannelCommand = true;
};

// Nothing when a status lies outside 0-255 or a block index outside 0-15.
std::optional<ChannelCommand> readChannelCommand(const platform::Value& command) {
  ChannelCommand c;
  c.apiCommandID = platform::stringOf(command, "apiCommandID");
  // A missing member, or one that is not binary, leaves the data empty instead of failing the
  // read.
  if (const platform::Value* data = platform::member(command, "apiCommandData");
      data != nullptr && platform::isData(*data))
    c.apiCommandData = data->get_binary();
  // Both statuses are read as 64-bit and range-checked before narrowing, because a cast alone
  // would turn 256 into 0 and send a wrong status.
  const std::int64_t commandStatus = platform::int64Of(command, "cCommandStatus");
  const std::int64_t channelStatus = platform::int64Of(command, "intChannelStatus");
  if (commandStatus < 0 || commandStatus > 0xFF || channelStatus < 0 || channelStatus > 0xFF)
    return std::nullopt;
  c.commandStatus = static_cast<std::uint8_t>(commandStatus);
  c.channelStatus = static_cast<std::uint8_t>(channelStatus);
  c.isResend = platform::boolOf(command, "isResend");
  c.isAudioCommand = platform::boolOf(command, "isAudioCommand");
  c.isRequireChannelEncryption = platform::boolOf(command, "isRequireChannelEncryption");
  const std::int64_t maxBlock = platform::int64Of(command, "maxBlockIndex");
  const std::int64_t currentBlock = platform::int64Of(command, "currentBlockIndex");
  // Each index gets four bits of the block byte, so a value of 16 would not fit its half.
  if (maxBlock < 0 || maxBlock > 15 || currentBlock < 0 || currentBlock > 15) return std::nullopt;
  c.maxBlockIndex = static_cast<int>(maxBlock);
  c.currentBlockIndex = static_cast<int>(currentBlock);
  c.isLogChannelCommand =
      platform::boolOf(command, "kKey_deviceProductDict_IsLogChannelCommand", true);
  return c;
}

// Command ID bytes, status, data length, data, CRC; nothing when the data
// does not fit a two-byte length.
std::optional<platform::bytes::Bytes> singleCommandPayload(const ChannelCommand& c) {
  if (c.apiCommandData.size() > kMaxTwoByteLength) return std::nullopt;
  platform::bytes::Bytes out = first_vendor_link::hexTextToBytes(c.apiCommandID);
  out.push_back(c.commandStatus);
  out.push_back(static_cast<std::uint8_t>(c.apiCommandData.size() >> 8));
  out.push_back(static_cast<std::uint8_t>(c.apiCommandData.size()));
  out.insert(out.end(), c.apiCommandData.begin(), c.apiCommandData.end());
  // This inner CRC covers the ID, status, length and data, and becomes part of the payload; the
  // channel frame later puts its own CRC around it. A one-byte ID with 3 data bytes comes to 1 + 1
  // + 2 + 3 + 1 = 8 bytes.
  out.push_back(GA_crc8(out));
  return out;
}

// Reads b[0] unchecked, so the caller must pass at least one byte. A lone 4E or 51 is enough to
// match; the AA and F1 forms need a second byte.
bool isOldFirmwareReply(platform::bytes::ByteView b) {
  if (b[0] == 0x4E || b[0] == 0x51) return true;
  if (b.size() < 2) return false;
  return (b[0] == 0xAA && (b[1] == 0xF1 || b[1] == 0x51)) || (b[0] == 0xF1 && b[1] == 0x50);
}

platform::Value channelError(const char* kind) {
  return platform::Value{{"ChannelValidationError", kind}};
}

}  // namespace

// ---- Building ----

std::optional<GA_CommandFormatBuilder::Bytes> GA_CommandFormatBuilder::getWholeCommandData_C11(
    const platform::Value& command) {
  const std::optional<ChannelCommand> c = readChannelCommand(command);
  if (!c) return std::nullopt;
  // An exact text match, taken before the channel fields are used: statuses and block indexes play
  // no part here, only the resend flag and the data.
  if (c->apiCommandID == "50")
    return getWholeCommandData_C05(0x50, c->isResend, c->apiCommandData, 16, 1, 80);

  std::uint8_t flags = c->channelStatus;
  if (c->isRequireChannelEncryption) flags |= 0x80;
  if (c->isResend) flags |= 0x40;
  // Maximum in the high four bits, current in the low four: 3 and 1 give 0x31.
  const std::uint8_t block =
      static_cast<std::uint8_t>(c->maxBlockIndex << 4 | c->currentBlockIndex);

  // A maximum index of 1 or more sends the data bare, without command ID, status or inner CRC.
  // With a maximum of 0, or no data, a command ID leads to the wrapped single command. Failing
  // that too, the payload stays empty and the frame is a plain acknowledgement, labelled by the
  // channel status.
  Bytes payload;
  const char* kind = nullptr;
  if (c->maxBlockIndex >= 1 && !c->apiCommandData.empty()) {
    payload = c->apiCommandData;  // a block, enciphered already when asked
    kind = "BLOCK";
  } else if (!c->apiCommandID.empty()) {
    auto single = singleCommandPayload(*c);
    if (!single) return std::nullopt;
    payload = std::move(*single);
    kind = "SINGLE_CMD";
  } else {
    kind = c->channelStatus == 0 ? "Ch.ACK" : "Ch.NAck";
  }
  // Needed besides the check in singleCommandPayload: 65,535 data bytes pass there, but the ID,
  // status, length and CRC around them push the payload over the limit.
  if (payload.size() > kMaxTwoByteLength) return std::nullopt;

  // 24 is the overhead of an audio frame: 16 zeros, 01, 10, flags, block, two length bytes, CRC
  // and the closing 00.
  FrameWriter frame(payload.size() + 24);
  if (c->isAudioCommand) {
    frame.zeros(16);
    frame.byte(0x01);
  }
  // The CRC starts here, so the zeros and the 01 stay out of it while the audio byte 0x10 counts.
  const std::size_t checked = frame.size();
  if (c->isAudioCommand) frame.byte(0x10);
  frame.byte(flags);
  frame.byte(block);
  frame.twoBytes(payload.size());
  frame.payload(payload);
  frame.byte(GA_crc8(frame.since(checked)));
  if (c->isAudioCommand) frame.byte(0x00);

  std::string debug;
  if (!payload.empty() && !c->isLogChannelCommand) {
    debug = platform::format("Sent %@ >>>:%@ [BlockIdx %d/%d]", kind, frame.text(),
                             c->currentBlockIndex, c->maxBlockIndex);
  } else {
    debug = platform::format("Sent %@ >>>:%@ (Ch.Status: %d) [BlockIdx %d/%d]", kind, frame.text(),
                             static_cast<int>(c->channelStatus), c->currentBlockIndex,
                             c->maxBlockIndex);
  }
  setDebug_SendHexString(std::move(debug));
  updataSignalPlayingTime(static_cast<int>(frame.size()));
  return frame.take();
}

std::optional<GA_CommandFormatBuilder::Bytes> GA_CommandFormatBuilder::getChannelData_C11(
    const platform::Value& command) {
  const std::optional<ChannelCommand> c = readChannelCommand(command);
  if (!c) return std::nullopt;
  Bytes result;
  if (!c->apiCommandID.empty()) {
    auto single = singleCommandPayload(*c);
    if (!single) return std::nullopt;
    result = std::move(*single);
  }
  if (!c->isRequireChannelEncryption) return result;
  const Bytes key = first_vendor_link::hexTextToBytes(kChannelKeyHex);
  // CBC works on whole 8-byte blocks and nothing here pads, so other lengths are refused.
  if (GA_TripleDES_SC::CheckKey(key).empty() || result.size() % 8 != 0) return std::nullopt;
  return GA_TripleDES_SC::encrypt_CBC(result, key);
}

// ---- Validation ----

int GA_ValidateSignalResult::validateSignalResult_C11(int count, ByteView byteResult) {
  // An empty view ends the call without reaching finishValidation, and keeps the b[0] read below
  // valid. The return value is 0 on each path; the outcome travels through finishValidation.
  const ByteView b = beginValidation(count, byteResult, true);
  if (b.empty()) return 0;
  Outcome o;
  o.state = first_vendor_link::kValidateStateChannel;
  const std::string hex = currReceivedByteStr();
  // This test and the old-firmware one come before the length test, since an old-firmware reply
  // may be a single byte and would otherwise be reported as a format error.
  if (hex.find("6607003F000003E801BD") != std::string::npos) {
    o.dict = platform::Value{{"SwitchAPI_isBT0x66StartUpResponse", true}};
  } else if (isOldFirmwareReply(b)) {
    o.dict = platform::Value{{"SwitchAPI_isReceivedOldFirmwareCommand", true}};
  } else if (b.size() <= 4) {
    o.dict = channelError("ChannelValidationError_Format");
  } else {
    // A length of 3 (00 03) puts the CRC at index 7, after four header bytes and the payload, so
    // at least 8 bytes must have arrived. Bytes after the CRC are ignored.
    const std::size_t length = static_cast<std::size_t>(b[2]) << 8 | b[3];
    const std::size_t crcAt = length + 4;
    // No room for the CRC: an incomplete audio frame, dropped silently.
    if (crcAt >= b.size()) return 0;
    if (GA_crc8(b.first(crcAt)) != b[crcAt]) {
      o.dict = channelError("ChannelValidationError_Crc");
    } else {
      const std::uint8_t flags = b[0];
      o.dict = platform::Value{
          {"firstByte", static_cast<int>(flags)},
          {"isResend", (flags & 0x40) != 0},
          {"isEncrypted", (flags & 0x80) != 0},
          {"maxBlockIndex", b[1] >> 4},
          {"currentBlockIndex", b[1] & 0x0F},
          {"channelStatus", flags & 0x07},
          {"channelDataLength", static_cast<int>(length)},
          {"channelData", platform::makeData(first_vendor_link::bytesOf(b, 4, crcAt))},
      };
    }
  }
  finishValidation(o);
  return 0;
}

// Four header bytes, the payload and one CRC byte: a length field of 00 03 gives 8. The answer is
// 0 while the length field is still incomplete.
int GA_ValidateSignalResult::getExpectedCommandLength_C11(ByteView data) {
  if (data.size() < 4) return 0;
  return (data[2] << 8 | data[3]) + 5;
}
