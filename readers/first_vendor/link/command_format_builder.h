// The frame builder of the first vendor's link layer and the holder of the
// link settings that a client code selects.
//
// A client code names a reader family. It selects the frame format the
// builder writes (and the validator expects) and a preset of link settings:
// the tone frequency of outgoing audio frames, the data rate of incoming
// audio, the output volume, the waveform variant, whether the hub keeps a
// command history, and which transports are wired up.
//
// Frames are written byte by byte as the readers expect them; in comments
// "00 x16" means sixteen zero bytes and CRC is GA_getCRC8_CCITT.
//
// Every frame method answers the complete frame, or nothing when the frame
// cannot be written (a client code without a format, or a length that does
// not fit its field); the hub then sends nothing. Each frame written is also
// kept as hex text in Debug_SendHexString and sizes signalPlayingTime.
//
// Settings and debug text are guarded by one lock, so the hub may apply a
// client code on one thread while a controller builds frames on another.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/bytes.h"
#include "platform/foundation/value_fwd.h"

namespace first_vendor_link {
class FrameWriter;
}

class GA_CommandFormatBuilder {
 public:
  using Bytes = platform::bytes::Bytes;
  using ByteView = platform::bytes::ByteView;

  // Client code 0; audioCallbackCode 0; both frequencies 0; volume 1.0;
  // signalPlayingTime 0; empty debug text; the volume popup hidden; no
  // history, no transport; sub-protocol 0.
  GA_CommandFormatBuilder() = default;
  GA_CommandFormatBuilder(const GA_CommandFormatBuilder&) = delete;
  GA_CommandFormatBuilder& operator=(const GA_CommandFormatBuilder&) = delete;

  // ---- Settings ----
  // The client code in force: it selects the frame format and the preset.
  int clientCode() const;
  void setClientCode(int code);
  // The waveform variant of the audio player (1, 3, 4, 5 or 6).
  int audioCallbackCode() const;
  void setAudioCallbackCode(int code);
  // Square-wave frequency of outgoing frame bits in Hz; also the bit rate
  // that sizes the waveform and signalPlayingTime.
  double outputFrequency() const;
  void setOutputFrequency(double hz);
  // Data rate of the audio decoder in Hz (client codes other than 4, 7, 13).
  double inputFrequency() const;
  void setInputFrequency(double hz);
  // Output volume forced on the audio session, 0 to 1.
  double audioVolume() const;
  void setAudioVolume(double volume);
  // Seconds the last frame built takes to play.
  double signalPlayingTime() const;
  void setSignalPlayingTime(double seconds);
  // Hex text of the last frame built; fields set apart by spaces, the
  // payload in parentheses.
  std::string Debug_SendHexString() const;
  void setDebug_SendHexString(std::string text);
  bool isHideSystemVolumePopup() const;
  void setIsHideSystemVolumePopup(bool hide);
  bool isEnableCommandHistory() const;
  void setIsEnableCommandHistory(bool enable);
  bool isEnableAudio() const;
  void setIsEnableAudio(bool enable);
  bool isEnableBTv2() const;
  void setIsEnableBTv2(bool enable);
  bool isEnableBTv4() const;
  void setIsEnableBTv4(bool enable);
  // Sub-protocol of format C08: 1 gives commands 0xD0 and 0xD1 a two-byte
  // length.
  int subProtocolVersion() const;
  void setSubProtocolVersion(int version);

  // Loads the preset of the current client code. Codes 0, 1 and 3 to 13
  // set audioCallbackCode, both frequencies, the volume and the five flags;
  // code 2 and unknown codes leave every setting as it is.
  void setDefaultSettingByClientCode();
  // signalPlayingTime = 8 x byteCount / outputFrequency; 0 when that is not
  // a finite number (no output frequency set).
  void updataSignalPlayingTime(int byteCount);

  // ---- Frames by client code ----
  // The frame of the current client code:
  //   0: the generic command with command-set ID 00 f for command formats
  //      f = 1 to 4, C04 otherwise;
  //   1, 2: C03;  3: C01;  5: C06;  6, 9: C07;
  //   4: C04 with the resend flag cleared for command format 1, otherwise
  //      C05 with 16 preamble bytes and 1 dummy byte;
  //   7: C05 with 16 preamble bytes when isRequirePreamble is not 0 and
  //      1 dummy byte when isRequireDummy is not 0;
  //   8: C08 with 16 preamble bytes and 1 dummy byte;  11: C08 without;
  //   10: C09;  12: C10;
  //   13: C05 in command format 80 for command 0x50 only (preamble and
  //       dummy as for 7); other commands travel as C11 frames built from
  //       a command dictionary, so nothing here.
  // Any other client code: nothing.
  std::optional<Bytes> getWholeCommandData(std::uint8_t cmdID, bool isResend, ByteView dataOut,
                                           int isRequirePreamble, int isRequireDummy,
                                           int commandFormat);
  // Command format 0.
  std::optional<Bytes> getWholeCommandData(std::uint8_t cmdID, bool isResend, ByteView dataOut,
                                           int isRequirePreamble, int isRequireDummy);
  // Preamble and dummy requested, command format 0.
  std::optional<Bytes> getWholeCommandData(std::uint8_t cmdID, bool isResend, ByteView dataOut);
  // The frame as client code `clientCode` writes it (the builder's own
  // client code left as it is), preamble and dummy requested.
  std::optional<Bytes> getWholeCommandDataForClient(int clientCode, std::uint8_t cmdID, bool isResend,
                                                    ByteView dataOut, int commandFormat);

  // ---- The formats of the swiper and the legacy EMV cores ----
  // 00 x80, 01, command, length, payload, CRC (over command, length and
  // payload), 00. Commands 0x1B and 0x21 carry 0xFF as their length and a
  // payload of any length; for the others a payload over 255 bytes gives
  // nothing. The resend flag is not used.
  std::optional<Bytes> getWholeCommandData_C04(std::uint8_t cmdID, bool isResend, ByteView dataOut);
  // 00 x16, 01, 22, FF, 00 00, L (payload length + 2, two bytes), the
  // command-set ID bytes, payload, CRC (from 0x22 to the end of the
  // payload), 00. The command ID is not used; L over 65,535 gives nothing.
  std::optional<Bytes> getWholeCommandData_DOzuzuzGenericCommand(std::uint8_t cmdID,
                                                                 ByteView cmdSetID,
                                                                 ByteView dataOut);
  // 00 xP, 01 (when P >= 1), command, flag (the resend flag, with 0x80 for
  // command format 80), payload length (two bytes), payload, CRC, 00 xD.
  // An acknowledgement (0xF1) has neither flag nor length. Command 0x55
  // sends the payload as the whole frame. A payload over 65,535 bytes gives
  // nothing.
  std::optional<Bytes> getWholeCommandData_C05(std::uint8_t cmdID, bool isResend, ByteView dataOut,
                                               int numOfPreamble, int numOfDummy,
                                               int commandFormat);
  // By command: 0x22 the generic command (command-set ID 00 00); 0x08,
  // 0x26, 0x28, 0x78, 0x7A C05 with 16 preamble bytes and 1 dummy byte;
  // the others C04.
  std::optional<Bytes> getWholeCommandData_C07(std::uint8_t cmdID, bool isResend, ByteView dataOut);

  // ---- The formats of the other reader families ----
  // 00 x16, 01, 9B, the body (00, payload, CRC of both) with an 0xD6
  // before each body byte that is 0x9B, 0xB9 or 0xD6, B9, 00 x5.
  std::optional<Bytes> getWholeCommandData_C01(bool isResend, ByteView dataOut);
  // 00, 01, command, payload length (two bytes, low byte first), payload,
  // CRC, 00 00. A payload over 65,535 bytes gives nothing.
  std::optional<Bytes> getWholeCommandData_C03(std::uint8_t cmdID, bool isResend, ByteView dataOut);
  // 00 x8, 01, 02, command, resend flag, payload length (two bytes),
  // payload, CRC, 03, 00. An acknowledgement (0xF1) carries the first two
  // payload bytes in place of command, flag and length (nothing when the
  // payload is shorter). A payload over 65,535 bytes gives nothing.
  std::optional<Bytes> getWholeCommandData_C06(std::uint8_t cmdID, bool isResend, ByteView dataOut);
  // 00 xP, 01, command, length, payload, CRC, 00 xD. The length is one byte
  // (nothing for a payload over 255 bytes), or 00 and two bytes for
  // commands 0xD0 and 0xD1 under sub-protocol 1 (nothing over 65,535).
  std::optional<Bytes> getWholeCommandData_C08(std::uint8_t cmdID, bool isResend, ByteView dataOut,
                                               int numOfPreamble, int numOfDummy);
  // The payload as it is.
  std::optional<Bytes> getWholeCommandData_C09(std::uint8_t cmdID, bool isResend, ByteView dataOut,
                                               int numOfPreamble, int numOfDummy);
  // 00, command, payload length (two bytes), payload; no check byte.
  // A payload over 65,535 bytes gives nothing.
  std::optional<Bytes> getWholeCommandData_C10(std::uint8_t cmdID, bool isResend, ByteView dataOut,
                                               int numOfPreamble, int numOfDummy);
  // The bytes that C01 escapes: 0x9B, 0xB9 and 0xD6.
  static bool isRequireAppendEscapeChar(std::uint8_t byte);

  // ---- The channel format of the unified EMV controller ----
  // The frame of a command dictionary: keys "apiCommandID" (hex text; "50"
  // sends the initialisation command as C05 in command format 80),
  // "apiCommandData" (bytes), "cCommandStatus", "intChannelStatus",
  // "isResend", "isAudioCommand", "isRequireChannelEncryption",
  // "maxBlockIndex", "currentBlockIndex" and
  // "kKey_deviceProductDict_IsLogChannelCommand" (debug text only).
  // Channel frame: 10 (audio only), flags (0x80 enciphered, 0x40 resend,
  // OR the channel status), block byte (max x 16 + current), payload length
  // (two bytes), payload, CRC over all of these. Audio frames add 00 x16,
  // 01 before and 00 after. Nothing when a block index lies outside 0-15, a
  // status outside 0-255, or a length does not fit two bytes.
  std::optional<Bytes> getWholeCommandData_C11(const platform::Value& command);
  // The single-command payload of a command dictionary: command ID bytes,
  // status, data length (two bytes), data, CRC; empty without a command
  // ID. Enciphered on request with triple DES in CBC mode under the
  // channel key, which is only 4 bytes long: that enciphering gives nothing,
  // as does any invalid field.
  std::optional<Bytes> getChannelData_C11(const platform::Value& command);

 private:
  std::optional<Bytes> wholeCommandDataOf(int clientCode, std::uint8_t cmdID, bool isResend, ByteView dataOut,
                                          int isRequirePreamble, int isRequireDummy, int commandFormat);

  struct Settings {
    int clientCode = 0;
    int audioCallbackCode = 0;
    double outputFrequency = 0;
    double inputFrequency = 0;
    double audioVolume = 1.0;
    double signalPlayingTime = 0;
    std::string debugSendHexString;
    bool isHideSystemVolumePopup = true;
    bool isEnableCommandHistory = false;
    bool isEnableAudio = false;
    bool isEnableBTv2 = false;
    bool isEnableBTv4 = false;
    int subProtocolVersion = 0;
  };
  // Keeps the debug text of a frame just written (after `prefix`) and its
  // playing time, and answers its bytes.
  Bytes finishFrame(first_vendor_link::FrameWriter& frame, std::string_view prefix = {});
  std::optional<Bytes> channelPayload(const platform::Value& command);

  mutable std::mutex mutex_;
  Settings s_;
};
