// The firmware of a simulated first-vendor EMV audio reader with old
// firmware, apart from its transport: it speaks the one-byte protocol in
// C05 frames (command, flag, length (2 bytes), data, CRC-8 of all before;
// an acknowledgement is F1, the command it answers, a status, CRC-8).
//
// It acknowledges every command of the phone ([F1, ID, status]) and then
// sends the messages scripted for that command, one at a time: each after
// the phone has acknowledged the one before (the frames the phone never
// acknowledges, 0x3D and 0x4E, and anything while the fast contactless
// exchange 0x3E is current, go on at once). The Init of a phone that has
// not yet told the reader apart (0x50) is answered like any command: with
// the old protocol's acknowledgement. Messages on cue: raise().
//
// Everything here is the reader's own: its CRC-8, its special check byte
// (on 0x27 and 0x43 frames, and on APDU, batch and FeliCa answers, which
// carry it inside their data), its FID 61 records, its device records and
// card packets are computed apart from the phone's code.
//
// Faults on cue: acknowledgement statuses (F0 checksum error, F1 refused,
// F2, F5 battery low, F6 battery very low, or an unknown one), commands
// left unanswered, a frame sent again after the phone acknowledged it,
// pieces of a message lost, repeated or out of order, frames with a
// damaged CRC, the start of EMV with data (0x87) refused.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/bytes.h"

namespace sim {

class OldAudioFirmware {
 public:
  using Bytes = platform::bytes::Bytes;
  using Send = std::function<void(const Bytes& frame)>;

  // One frame of the reader: its command ID and data (a message in pieces
  // is one of these per piece).
  struct Message {
    std::uint8_t id = 0;
    Bytes data;
  };

  enum class PieceFault { None, Lost, Repeated, Reordered };

  struct Faults {
    // The statuses of the next acknowledgements, in order (then 00).
    std::deque<std::uint8_t> ackStatuses;
    // The next n commands of the phone get no acknowledgement and no
    // answer.
    int unansweredCommands = 0;
    // The next n frames sent are sent once more after the phone
    // acknowledged them.
    int repeatAfterAck = 0;
    // The next n frames carry a damaged CRC.
    int damagedFrames = 0;
    // The start of EMV with data is refused ([F1, 87, F1]).
    bool refuseStartWithData = false;
  };

  // A command the phone sent, or its acknowledgement of a reader frame.
  struct Heard {
    std::uint8_t id = 0;
    std::uint8_t flag = 0;
    Bytes data;  // for an acknowledgement: the command it answers, status
    double at = 0;  // when it was heard (the process clock)
  };

  // What the reader answers by itself to a command with no scripted
  // reply, once it acknowledged it: the messages to send, in order. It is
  // called with the firmware's lock held and must not call back into it.
  using Answerer = std::function<std::vector<Message>(const Heard& command)>;

  explicit OldAudioFirmware(Send send);

  void setFaults(const Faults& faults);
  void setAnswerer(Answerer answerer);
  // The messages sent after each command of that ID is acknowledged.
  void replyTo(std::uint8_t hostCommand, std::vector<Message> messages);
  // Sends messages now, in order (each after the phone took the one
  // before).
  void raise(std::vector<Message> messages);
  // Sends these bytes as they are, at once.
  void sendRaw(const Bytes& frame);
  // Sends frames at once, back to back, without waiting for the phone.
  void sendBackToBack(const std::vector<Message>& messages);

  // A frame the transport heard whose CRC holds: `frame` begins with the
  // command byte.
  void onPhoneFrame(const Bytes& frame);

  std::vector<Heard> heard() const;
  // The phone's commands (acknowledgements left out), in order.
  std::vector<Heard> heardCommands() const;
  // The phone's acknowledgements as "F1 ID STATUS" texts.
  std::vector<std::string> heardAcks() const;
  // How many frames with this ID were heard.
  int timesHeard(std::uint8_t id) const;

  // ---- The reader's encoders ----
  // A C05 frame; 0x27 and 0x43 frames get the special check byte of
  // their data at the end of the data.
  static Bytes frame(const Message& message, std::uint8_t flag = 0);
  static Bytes ackFrame(std::uint8_t id, std::uint8_t status);
  // A message cut into pieces of at most `pieceBytes` bytes, each with
  // [total, number] before it; a fault changes the run of pieces.
  static std::vector<Message> inPieces(std::uint8_t id, const Bytes& message, std::size_t pieceBytes,
                                       PieceFault fault = PieceFault::None, int faultyPiece = 2);
  // The data followed by its special check byte.
  static Bytes withSpecialCheck(Bytes data);
  // "FF61", the length (2 bytes), the data, CRC-8 of all from 61 on.
  static Bytes fid61(const Bytes& data);

 private:
  struct Outgoing {
    Bytes frame;
    std::uint8_t id = 0;
  };
  void queueLocked(const std::vector<Message>& messages, std::vector<Bytes>& out);
  void sendNextLocked(std::vector<Bytes>& out);
  Bytes encodeLocked(const Message& message);
  static bool isNeverAcknowledged(std::uint8_t id);
  void flush(const std::vector<Bytes>& out);

  Send send_;
  mutable std::mutex mutex_;
  Faults faults_;
  std::map<std::uint8_t, std::vector<Message>> replies_;
  Answerer answerer_;
  std::vector<Heard> heard_;
  std::deque<Outgoing> queue_;
  // The frame waiting for the phone's acknowledgement.
  std::optional<Outgoing> awaiting_;
  bool repeatAwaiting_ = false;
  std::uint8_t currentCommand_ = 0;
};

// ---- Records the reader builds ----

// Device information of `length` bytes (14 to 78): kind, hardware,
// boot-loader and firmware versions, USB and charging flags, the battery
// reading, the firmware letter and features; from 56 bytes the key serial
// numbers and UID; the card serial number and build byte where they fit.
struct OldAudioDeviceRecord {
  std::uint8_t kind = 0x0C;
  std::uint8_t hardware[2] = {3, 1};
  std::uint8_t bootLoader[2] = {1, 5};
  std::uint8_t firmware[2] = {8, 2};
  bool usb = false;
  bool charging = false;
  std::uint16_t battery = 0x0E10;
  std::uint8_t letter = 'A';
  std::uint8_t features = 0x10;
  platform::bytes::Bytes pinKsn = platform::bytes::Bytes(10, 0x11);
  platform::bytes::Bytes trackKsn = platform::bytes::Bytes(10, 0x22);
  platform::bytes::Bytes emvKsn = platform::bytes::Bytes(10, 0x33);
  platform::bytes::Bytes uid = platform::bytes::Bytes(12, 0x44);
  platform::bytes::Bytes csn = platform::bytes::Bytes(10, 0x55);
  // The longer card serial number after its length byte (none: length 0).
  platform::bytes::Bytes longCsn;
  std::uint8_t build = 0x12;

  platform::bytes::Bytes encode(std::size_t length) const;
};

// A swiped card as the old reader packs it (FormatID 0x61): the packet
// length, its TLV area (C4 the masked number's characters, CB the final
// message, CC the service code), CRC-8 of all before.
struct OldAudioSwipedCard {
  std::string maskedPan = "622202XXXXXX0123";
  std::string serviceCode = "2010";
  platform::bytes::Bytes finalMessage = {0xA1, 0xB2, 0xC3, 0xD4};

  platform::bytes::Bytes packet() const;
};

}  // namespace sim
