/*
 * Plays the reader's end of the framed link. A phone frame is parsed and recorded under the mutex,
 * and the answering frames are collected and handed to the transport after the lock is released. A
 * whole API command, from one frame or joined from blocks, then gets its scripted replies or goes
 * to the command handler. The reader's own messages are encoded, given the faults that are set and
 * split if long; their blocks wait in shared state until the phone's acknowledgements draw them
 * out. Methods ending in Locked need the mutex held by the caller.
 */
#include "tests/sim/first_vendor/emv_reader/emv_reader_firmware.h"

#include <algorithm>
#include <cstdio>

#include "tests/sim/first_vendor/link_checks.h"

namespace sim {

namespace {

using Bytes = platform::bytes::Bytes;

constexpr std::uint16_t kReaderInitResultId = 0x5001;
// The most bytes of a message a block carries: a longer message goes in
// blocks (the audio link's frames hold 400 bytes at most).
constexpr std::size_t kReaderBlockData = 256;

// Takes the digits in pairs, so "DF3A" gives the bytes DF 3A. A single digit left at the end is
// ignored, and a pair that stoi cannot read throws.
Bytes readerHex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The digits are upper case: 0x82 and 0x38 give "8238". IDs passed to replyTo() are compared with
// this text and must be written the same way.
std::string readerIdText(std::uint8_t high, std::uint8_t low) {
  char text[5];
  std::snprintf(text, sizeof text, "%02X%02X", high, low);
  return text;
}

}  // namespace

Bytes emvReaderTlv(const std::vector<std::pair<std::string, Bytes>>& items) {
  Bytes out;
  for (const auto& [tag, value] : items) {
    const Bytes tagBytes = readerHex(tag);
    out.insert(out.end(), tagBytes.begin(), tagBytes.end());
    const std::size_t n = value.size();
    // A value of 100 bytes gets the length 64, one of 200 bytes 81 C8, and one of 300 bytes 82 01
    // 2C.
    if (n < 0x80) {
      out.push_back(static_cast<std::uint8_t>(n));
    } else if (n < 0x100) {
      out.insert(out.end(), {0x81, static_cast<std::uint8_t>(n)});
    } else {
      out.insert(out.end(), {0x82, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    }
    out.insert(out.end(), value.begin(), value.end());
  }
  return out;
}

// Header and CRC add six bytes to the body. The CRC is taken over everything put in before it, so
// it has to be appended last.
Bytes emvReaderApiCommand(const EmvReaderMessage& message) {
  Bytes out{static_cast<std::uint8_t>(message.id >> 8), static_cast<std::uint8_t>(message.id), message.status,
            static_cast<std::uint8_t>(message.body.size() >> 8), static_cast<std::uint8_t>(message.body.size())};
  out.insert(out.end(), message.body.begin(), message.body.end());
  out.push_back(linkCrc8(out));
  return out;
}

// Block 1 with maximum index 2 gives the block byte 21. Each index has four bits, which limits a
// message to 16 blocks.
Bytes emvReaderChannelFrame(std::uint8_t channelStatus, int blockIndex, int maxBlockIndex, const Bytes& data) {
  Bytes out{static_cast<std::uint8_t>(channelStatus & 0x07), static_cast<std::uint8_t>(maxBlockIndex << 4 | blockIndex),
            static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size())};
  out.insert(out.end(), data.begin(), data.end());
  out.push_back(linkCrc8(out));
  return out;
}

EmvReaderFirmware::EmvReaderFirmware(Send send) : send_(std::move(send)) {}

void EmvReaderFirmware::setGeneration(Generation generation) {
  std::lock_guard lock(mutex_);
  generation_ = generation;
}

void EmvReaderFirmware::setProduct(std::string productIdHex, std::string blockSizeHex) {
  std::lock_guard lock(mutex_);
  productIdHex_ = std::move(productIdHex);
  blockSizeHex_ = std::move(blockSizeHex);
}

// Besides taking the new faults, this arms the one-time ones again and forgets a block waiting to
// be repeated or to follow late. The counters run down in the firmware's copy, not in the
// caller's.
void EmvReaderFirmware::setFaults(const Faults& faults) {
  std::lock_guard lock(mutex_);
  faults_ = faults;
  blockFaultDone_ = false;
  phoneNackDone_ = false;
  repeatBlock_ = -1;
  overtakenBlock_ = -1;
}

// Entries add up: a second script for the same ID does not replace the first, and the messages of
// both are sent in order.
void EmvReaderFirmware::replyTo(const std::string& commandId, std::vector<EmvReaderMessage> replies) {
  std::lock_guard lock(mutex_);
  replies_.emplace_back(commandId, std::move(replies));
}

void EmvReaderFirmware::setCommandHandler(CommandHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

// Of a message in blocks only the start is sent here; the rest depends on the phone's answers.
void EmvReaderFirmware::raise(const EmvReaderMessage& message) {
  std::vector<Bytes> out;
  {
    std::lock_guard lock(mutex_);
    sendMessageLocked(message, out);
  }
  flush(out);
}

void EmvReaderFirmware::sendRaw(const Bytes& frame) { flush({frame}); }

// Must be called with the mutex free. A transport that delivers the phone's answer at once calls
// back into onPhoneFrame(), which takes the same mutex and would otherwise deadlock.
void EmvReaderFirmware::flush(const std::vector<Bytes>& out) {
  for (const Bytes& frame : out) send_(frame);
}

Bytes EmvReaderFirmware::frameLocked(std::uint8_t channelStatus, int blockIndex, int maxBlockIndex, const Bytes& data) {
  Bytes frame = emvReaderChannelFrame(channelStatus, blockIndex, maxBlockIndex, data);
  // A refused frame is sent again intact.
  lastFrame_ = frame;
  if (faults_.corruptChannelCrc > 0) {
    --faults_.corruptChannelCrc;
    frame.back() ^= 0x5A;
  }
  return frame;
}

void EmvReaderFirmware::sendMessageLocked(const EmvReaderMessage& message, std::vector<Bytes>& out) {
  EmvReaderMessage m = message;
  // The status is replaced before encoding, so the CRC still fits the message.
  if (faults_.status) m.status = *faults_.status;
  Bytes api = emvReaderApiCommand(m);
  if (faults_.wrongLength > 0) {
    --faults_.wrongLength;
    // A body of 10 bytes is announced as 8, and one shorter than 2 as 0. The CRC is then computed
    // anew, so the length is the only thing wrong.
    const std::size_t length = m.body.size() >= 2 ? m.body.size() - 2 : 0;
    api[3] = static_cast<std::uint8_t>(length >> 8);
    api[4] = static_cast<std::uint8_t>(length);
    api.back() = 0;
    api.back() = linkCrc8(Bytes(api.begin(), api.end() - 1));
  }
  if (faults_.corruptApiCrc > 0) {
    // This comes after the length fault, whose new CRC would otherwise undo the damage.
    --faults_.corruptApiCrc;
    api.back() ^= 0xA5;
  }
  // Rounds up, counting the six bytes around the body: a body of 250 bytes makes 256 and needs one
  // block, a body of 300 makes 306 and needs two.
  const int needed = static_cast<int>((api.size() + kReaderBlockData - 1) / kReaderBlockData);
  const int blocks = std::clamp(std::max(faults_.blocks, needed), 1, 16);
  if (blocks == 1) {
    out.push_back(frameLocked(0, 0, 0, api));
    return;
  }
  // Only one message in blocks is kept, so a new one takes the place of whatever was still
  // waiting.
  blocks_.clear();
  // The bytes are spread evenly: 306 in two blocks make 153 each, in four blocks 77, 77, 77 and
  // 75. A short message forced into many blocks runs out early; the limits below then leave the
  // remaining blocks empty.
  const std::size_t size = (api.size() + static_cast<std::size_t>(blocks) - 1) / static_cast<std::size_t>(blocks);
  for (int i = 0; i < blocks; ++i) {
    const std::size_t from = std::min(api.size(), size * static_cast<std::size_t>(i));
    const std::size_t to = std::min(api.size(), from + size);
    blocks_.emplace_back(api.begin() + static_cast<std::ptrdiff_t>(from), api.begin() + static_cast<std::ptrdiff_t>(to));
  }
  sendBlockLocked(0, out);
}

void EmvReaderFirmware::sendBlockLocked(int index, std::vector<Bytes>& out) {
  const int max = static_cast<int>(blocks_.size()) - 1;
  if (index < 0 || index > max) return;
  // A frame is built only when it is sent, because building it uses up a CRC fault and replaces
  // the frame kept for resending.
  const auto frameOf = [&](int i) { return frameLocked(0, i, max, blocks_[static_cast<std::size_t>(i)]); };
  const bool fault = !blockFaultDone_ && index == faults_.faultyBlock && faults_.blockFault != BlockFault::None;
  if (!fault) {
    out.push_back(frameOf(index));
    lastSentBlock_ = index;
    return;
  }
  // Set before the fault is played, so the same block goes out normally when it is asked for
  // again.
  blockFaultDone_ = true;
  switch (faults_.blockFault) {
    case BlockFault::Lost:
      // This block is lost on the way: the next one follows (the last
      // block: nothing does).
      if (index < max) out.push_back(frameOf(index + 1));
      // With blocks 0 to 2 and block 1 lost, block 2 goes out instead. A refusal with status 6
      // naming block 1 fetches it, and its acknowledgement then brings block 2 again.
      lastSentBlock_ = index + 1;
      break;
    case BlockFault::Repeated:
      // The reader misses the phone's acknowledgement of this block and
      // sends it again when it hears one.
      out.push_back(frameOf(index));
      lastSentBlock_ = index;
      // The first acknowledgement of this block brings it once more; only the second one moves on
      // to the next block.
      repeatBlock_ = index;
      break;
    case BlockFault::Reordered:
      // The next block overtakes this one, which follows when the phone
      // has answered (one frame at a time on the line).
      if (index < max) {
        out.push_back(frameOf(index + 1));
        lastSentBlock_ = index + 1;
        overtakenBlock_ = index;
      } else {
        out.push_back(frameOf(index));
        lastSentBlock_ = index;
      }
      break;
    case BlockFault::None:
      break;
  }
}

void EmvReaderFirmware::onPhoneFrame(const Bytes& frame) {
  std::vector<Bytes> out;
  std::string apiId;
  Bytes apiCommand;
  {
    std::lock_guard lock(mutex_);
    if (frame.empty()) return;
    // A dropped frame leaves no trace: it is neither recorded nor answered.
    if (faults_.dropFrames > 0) {
      --faults_.dropFrames;
      return;
    }
    // Init is told by its whole first byte, ahead of the channel parsing, which would look only at
    // the low three bits.
    if (frame[0] == 0x50) {
      Heard h;
      h.isInit = true;
      heard_.push_back(h);
      if (generation_ == Generation::Old) {
        // The one-byte protocol's answer.
        Bytes old{0x51, 0x00, 0x00, 0x00};
        old.push_back(linkCrc8(old));
        out.push_back(old);
      } else {
        EmvReaderMessage result;
        result.id = kReaderInitResultId;
        result.body = emvReaderTlv({{"D3", readerHex(productIdHex_)}, {"DF3A", readerHex(blockSizeHex_)}});
        sendMessageLocked(result, out);
      }
    } else {
      // Four header bytes and the CRC are the least a channel frame has. The next check keeps an
      // announced length from reaching past the bytes received.
      if (frame.size() < 5) return;
      const std::size_t length = static_cast<std::size_t>(frame[2]) << 8 | frame[3];
      if (frame.size() < 5 + length) return;
      Heard h;
      h.channelStatus = frame[0] & 0x07;
      h.blockIndex = frame[1] & 0x0F;
      h.maxBlockIndex = frame[1] >> 4;
      h.data.assign(frame.begin() + 4, frame.begin() + 4 + static_cast<std::ptrdiff_t>(length));
      // A frame without data is an acknowledgement or a refusal, and it decides which of the
      // reader's blocks goes out next.
      if (length == 0) {
        heard_.push_back(h);
        if (overtakenBlock_ >= 0) {
          // Whatever the phone said, the overtaken block comes now.
          const int overtaken = overtakenBlock_;
          // Cleared before sending, so the late block follows only once.
          overtakenBlock_ = -1;
          sendBlockLocked(overtaken, out);
        } else if (h.channelStatus == 0 && repeatBlock_ == h.blockIndex) {
          repeatBlock_ = -1;
          sendBlockLocked(h.blockIndex, out);
        } else if (h.channelStatus == 0) {
          // The phone took block J of a message: the next one follows.
          if (!blocks_.empty() && h.blockIndex == lastSentBlock_ && h.blockIndex < h.maxBlockIndex) {
            // Only an acknowledgement of the block sent last counts, so a stale one sends nothing.
            // After block 1, "1/2" brings block 2; "2/2" ends the message.
            sendBlockLocked(h.blockIndex + 1, out);
          }
        } else if (h.channelStatus == 6) {
          // Status 6 asks for the block it names, while other refusals get the last frame again.
          sendBlockLocked(h.blockIndex, out);
        } else if (!lastFrame_.empty()) {
          out.push_back(lastFrame_);
        }
      } else if (h.maxBlockIndex >= 1) {
        heard_.push_back(h);
        // Block 0 starts a new command and discards an unfinished one.
        if (h.blockIndex == 0) phoneBlocks_.clear();
        if (h.blockIndex == faults_.nackPhoneBlock && !phoneNackDone_) {
          // The refused block is not stored, so the phone's second sending of it is the one that
          // is joined.
          phoneNackDone_ = true;
          out.push_back(emvReaderChannelFrame(6, h.blockIndex, h.maxBlockIndex, {}));
        } else {
          phoneBlocks_.push_back(h.data);
          // Built without frameLocked(): a CRC fault does not touch these answers, and the frame
          // kept for resending stays the last one of a message.
          out.push_back(emvReaderChannelFrame(0, h.blockIndex, h.maxBlockIndex, {}));
          if (h.blockIndex == h.maxBlockIndex) {
            Bytes joined;
            for (const Bytes& b : phoneBlocks_) joined.insert(joined.end(), b.begin(), b.end());
            joined_.push_back(joined);
            phoneBlocks_.clear();
            if (joined.size() >= 2) apiId = readerIdText(joined[0], joined[1]);
            apiCommand = joined;
          }
        }
      } else {
        if (h.data.size() >= 2) h.apiId = readerIdText(h.data[0], h.data[1]);
        apiId = h.apiId;
        apiCommand = h.data;
        heard_.push_back(h);
      }
    }
  }
  // The acknowledgement of a command's last block leaves before the replies to that command. Data
  // too short to hold an ID is recorded but not handled.
  flush(out);
  if (!apiId.empty()) handleApiCommand(apiId, apiCommand);
}

void EmvReaderFirmware::handleApiCommand(const std::string& id, const Bytes& apiCommand) {
  std::vector<Bytes> out;
  CommandHandler handler;
  bool scripted = false;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [commandId, replies] : replies_) {
      if (commandId != id) continue;
      // An entry with no messages counts too: it keeps the command from the handler and leaves it
      // unanswered.
      scripted = true;
      for (const EmvReaderMessage& m : replies) sendMessageLocked(m, out);
    }
    // The handler is copied under the lock and called without it, so it may itself call raise().
    if (!scripted) handler = handler_;
  }
  flush(out);
  if (!handler || apiCommand.size() < 6) return;
  // ID (2), status, length (2), body, CRC.
  const std::size_t length = static_cast<std::size_t>(apiCommand[3]) << 8 | apiCommand[4];
  if (apiCommand.size() < 6 + length) return;
  // The handler gets the body alone, from the fifth byte offset up to the CRC.
  handler(id, Bytes(apiCommand.begin() + 5, apiCommand.begin() + 5 + static_cast<std::ptrdiff_t>(length)));
}

std::vector<EmvReaderFirmware::Heard> EmvReaderFirmware::heard() const {
  std::lock_guard lock(mutex_);
  return heard_;
}

// Lists commands that came in a single frame. Those sent in blocks carry no ID in the record and
// are found through joinedPhoneCommands().
std::vector<std::string> EmvReaderFirmware::heardCommands() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const Heard& h : heard_) {
    if (!h.apiId.empty()) out.push_back(h.apiId);
  }
  return out;
}

std::vector<std::string> EmvReaderFirmware::heardChannelAcks() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const Heard& h : heard_) {
    // Init and frames with data are passed over. A refusal of block 1 of maximum index 2 with
    // status 6 reads "nack 6 1/2".
    if (h.isInit || !h.data.empty()) continue;
    const std::string position = std::to_string(h.blockIndex) + "/" + std::to_string(h.maxBlockIndex);
    out.push_back(h.channelStatus == 0 ? "ack " + position : "nack " + std::to_string(h.channelStatus) + " " + position);
  }
  return out;
}

std::vector<platform::bytes::Bytes> EmvReaderFirmware::joinedPhoneCommands() const {
  std::lock_guard lock(mutex_);
  return joined_;
}

int EmvReaderFirmware::initCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(heard_.begin(), heard_.end(), [](const Heard& h) { return h.isInit; }));
}

}  // namespace sim
