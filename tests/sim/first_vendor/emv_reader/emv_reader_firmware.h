// The firmware of a simulated first-vendor EMV reader, apart from its
// transport: it reads the phone's frames (the Init command of the one-byte
// protocol and channel frames with API commands, acknowledgements and
// blocks) and answers them with its own encoder.
//
// Current firmware answers Init with the Init result (D3 product ID, DF3A
// receive block size); old firmware answers it with a one-byte-protocol
// frame. Other commands are answered with the messages scripted for their
// ID; the phone's acknowledgements get no answer. Messages on cue: raise().
// A message of more than 256 bytes goes in blocks, each sent when the
// phone has taken the one before.
//
// Channel frame: flags (low 3 bits the channel status), block byte
// (maximum index << 4 | index), length (2 bytes), data, CRC-8 of all
// before. API command: ID (2), status, body length (2), body, CRC-8.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/bytes.h"

namespace sim {

// One message of the reader: its command ID, status byte and TLV body.
struct EmvReaderMessage {
  std::uint16_t id = 0;
  std::uint8_t status = 0;
  platform::bytes::Bytes body;
};

// A TLV body from (tag as hex, value) pairs; lengths in the short form up
// to 127 bytes and 81 nn or 82 nn nn beyond.
platform::bytes::Bytes emvReaderTlv(const std::vector<std::pair<std::string, platform::bytes::Bytes>>& items);
// The reader's API command and channel frame encoders.
platform::bytes::Bytes emvReaderApiCommand(const EmvReaderMessage& message);
platform::bytes::Bytes emvReaderChannelFrame(std::uint8_t channelStatus, int blockIndex, int maxBlockIndex,
                                             const platform::bytes::Bytes& data);

class EmvReaderFirmware {
 public:
  using Bytes = platform::bytes::Bytes;
  // Hands a frame to the transport.
  using Send = std::function<void(const Bytes& frame)>;

  enum class Generation { Current, Old };

  enum class BlockFault { None, Lost, Repeated, Reordered };

  struct Faults {
    int dropFrames = 0;         // the next n frames of the phone are not heard
    int corruptChannelCrc = 0;  // the next n frames sent carry a wrong channel CRC
    int corruptApiCrc = 0;      // the next n messages carry a wrong API CRC
    int wrongLength = 0;        // the next n messages' length field is 2 short of the body
    std::optional<std::uint8_t> status;  // every message's status byte (API status and battery bits)
    int blocks = 1;             // messages go in at least this many blocks (at most 16)
    BlockFault blockFault = BlockFault::None;  // once, at block faultyBlock
    int faultyBlock = 1;
    int nackPhoneBlock = -1;    // the first arrival of this block of a phone's large command is refused (status 6)
  };

  // What the reader heard from the phone.
  struct Heard {
    bool isInit = false;
    std::uint8_t channelStatus = 0;
    int blockIndex = 0;
    int maxBlockIndex = 0;
    Bytes data;           // channel data
    std::string apiId;    // of a whole API command ("8238"); empty for acknowledgements and blocks
  };

  explicit EmvReaderFirmware(Send send);

  void setGeneration(Generation generation);
  void setProduct(std::string productIdHex, std::string blockSizeHex);
  void setFaults(const Faults& faults);
  // The messages sent in answer to each command of that ID (hex text).
  void replyTo(const std::string& commandId, std::vector<EmvReaderMessage> replies);
  // Called with every whole API command of the phone that has no scripted
  // reply: its ID (hex text) and TLV body. The card flows answer here.
  using CommandHandler = std::function<void(const std::string& commandId, const Bytes& body)>;
  void setCommandHandler(CommandHandler handler);
  // Sends a message now.
  void raise(const EmvReaderMessage& message);
  // Sends these bytes as they are.
  void sendRaw(const Bytes& frame);

  // A frame of the phone whose check the transport has passed: `frame`
  // begins with the command byte (0x50 for Init) or the channel flags.
  void onPhoneFrame(const Bytes& frame);

  std::vector<Heard> heard() const;
  // The commands of the phone with a whole API command, by ID, in order.
  std::vector<std::string> heardCommands() const;
  // The phone's acknowledgements and refusals: "ack J/K" or "nack S J/K".
  std::vector<std::string> heardChannelAcks() const;
  // The phone's large command joined from its blocks.
  std::vector<Bytes> joinedPhoneCommands() const;
  int initCount() const;

 private:
  void handleApiCommand(const std::string& id, const Bytes& apiCommand);
  void sendMessageLocked(const EmvReaderMessage& message, std::vector<Bytes>& out);
  void sendBlockLocked(int index, std::vector<Bytes>& out);
  Bytes frameLocked(std::uint8_t channelStatus, int blockIndex, int maxBlockIndex, const Bytes& data);
  void flush(const std::vector<Bytes>& out);

  Send send_;
  mutable std::mutex mutex_;
  Generation generation_ = Generation::Current;
  std::string productIdHex_ = "0301";
  std::string blockSizeHex_ = "0200";
  Faults faults_;
  bool blockFaultDone_ = false;
  std::vector<std::pair<std::string, std::vector<EmvReaderMessage>>> replies_;
  CommandHandler handler_;
  std::vector<Heard> heard_;
  std::vector<Bytes> joined_;
  // A message in blocks being sent.
  std::vector<Bytes> blocks_;
  int lastSentBlock_ = -1;
  int repeatBlock_ = -1;
  int overtakenBlock_ = -1;
  // The phone's large command being received.
  std::vector<Bytes> phoneBlocks_;
  bool phoneNackDone_ = false;
  Bytes lastFrame_;
};

}  // namespace sim
