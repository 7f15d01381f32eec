/*
 * Carries the reader's end of the framed link to the phone. Each whole phone frame is logged; a
 * command is then acknowledged and, if accepted, answered from a fixed reply or by the answerer.
 * Outgoing messages are encoded into a queue that holds back after each frame needing an
 * acknowledgement until the phone's F1 for it arrives. State changes happen under one mutex while
 * the frames to send gather in a local list, which is sent after the mutex is released. Fault
 * counters spoil, repeat or withhold frames along the way, each use counting one down.
 */
#include "tests/sim/first_vendor/emv_reader/old_audio_firmware.h"

#include <algorithm>
#include <cstdio>

#include "platform/foundation/clock.h"
#include "tests/sim/first_vendor/link_checks.h"

namespace sim {

namespace {

using Bytes = platform::bytes::Bytes;

constexpr std::uint8_t kOldAck = 0xF1;
constexpr std::uint8_t kOldStartWithData = 0x87;
// While this is the latest command heard, frames go out without waiting for acknowledgements.
constexpr std::uint8_t kOldFastNfc = 0x3E;

void oldPut(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

Bytes oldTlvItem(std::uint8_t tag, const Bytes& value) {
  // The length is one byte, so the value must stay below 256 bytes.
  Bytes out{tag, static_cast<std::uint8_t>(value.size())};
  oldPut(out, value);
  return out;
}

Bytes oldHexBytes(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    // Pairs only: an odd last digit is dropped, and std::stoi throws on text that does not start
    // as a number.
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

}  // namespace

OldAudioFirmware::OldAudioFirmware(Send send) : send_(std::move(send)) {}

void OldAudioFirmware::setFaults(const Faults& faults) {
  std::lock_guard lock(mutex_);
  faults_ = faults;
}

void OldAudioFirmware::setAnswerer(Answerer answerer) {
  std::lock_guard lock(mutex_);
  answerer_ = std::move(answerer);
}

void OldAudioFirmware::replyTo(std::uint8_t hostCommand, std::vector<Message> messages) {
  std::lock_guard lock(mutex_);
  // Stays in force for each later hearing of the command and goes before the answerer; an empty
  // list silences the answer but not the acknowledgement.
  replies_[hostCommand] = std::move(messages);
}

void OldAudioFirmware::raise(std::vector<Message> messages) {
  std::vector<Bytes> out;
  {
    std::lock_guard lock(mutex_);
    queueLocked(messages, out);
  }
  flush(out);
}

// Bypasses the queue, the encoding and the faults, so a test can send bytes that form no valid
// frame.
void OldAudioFirmware::sendRaw(const Bytes& frame) { flush({frame}); }

void OldAudioFirmware::sendBackToBack(const std::vector<Message>& messages) {
  std::vector<Bytes> out;
  {
    std::lock_guard lock(mutex_);
    // Encoded, and so open to damage on cue, but never queued: nothing waits for an
    // acknowledgement between these frames.
    for (const Message& m : messages) out.push_back(encodeLocked(m));
  }
  flush(out);
}

void OldAudioFirmware::flush(const std::vector<Bytes>& out) {
  // Call without the mutex held: a receiver that answers from inside send_ comes back through
  // onPhoneFrame(), which locks it.
  for (const Bytes& f : out) send_(f);
}

bool OldAudioFirmware::isNeverAcknowledged(std::uint8_t id) { return id == 0x3D || id == 0x4E || id == kOldAck; }

Bytes OldAudioFirmware::encodeLocked(const Message& message) {
  // An acknowledgement has neither flag nor length bytes, so an F1 message with two data bytes
  // takes its own layout.
  Bytes f = message.id == kOldAck && message.data.size() == 2 ? ackFrame(message.data[0], message.data[1])
                                                               : frame(message);
  if (faults_.damagedFrames > 0) {
    --faults_.damagedFrames;
    // The last byte is the CRC, and XOR with a nonzero value is sure to change it, so the frame no
    // longer checks out.
    f.back() ^= 0x5A;
  }
  return f;
}

void OldAudioFirmware::queueLocked(const std::vector<Message>& messages, std::vector<Bytes>& out) {
  for (const Message& m : messages) queue_.push_back({encodeLocked(m), m.id});
  // While a frame is awaited the new ones just wait in the queue; its acknowledgement sets them
  // going.
  if (!awaiting_) sendNextLocked(out);
}

void OldAudioFirmware::sendNextLocked(std::vector<Bytes>& out) {
  while (!awaiting_ && !queue_.empty()) {
    Outgoing next = queue_.front();
    queue_.pop_front();
    out.push_back(next.frame);
    // Frames that need no acknowledgement go out in a run; the first that needs one ends the loop
    // by becoming the awaited frame.
    if (isNeverAcknowledged(next.id) || currentCommand_ == kOldFastNfc) continue;
    awaiting_ = next;
    repeatAwaiting_ = faults_.repeatAfterAck > 0;
    if (repeatAwaiting_) --faults_.repeatAfterAck;
  }
}

void OldAudioFirmware::onPhoneFrame(const Bytes& f) {
  if (f.empty()) return;
  std::vector<Bytes> out;
  {
    std::lock_guard lock(mutex_);
    Heard h;
    h.id = f[0];
    h.at = platform::now();
    if (f[0] == kOldAck) {
      // F1, the command it answers, its status, CRC.
      if (f.size() < 4) return;
      h.data = {f[1], f[2]};
      heard_.push_back(h);
      // An acknowledgement for another command is logged but releases nothing. The status byte
      // plays no part in the release.
      if (awaiting_ && f[1] == awaiting_->id) {
        if (repeatAwaiting_) {
          // The reader missed the acknowledgement: the frame goes again.
          repeatAwaiting_ = false;
          // The same bytes go out once more, ahead of the next queued frame; the repeat itself is
          // not awaited.
          out.push_back(awaiting_->frame);
        }
        awaiting_.reset();
        sendNextLocked(out);
      }
    } else {
      // Five bytes surround the data: id, flag, two of length and the CRC. A length of 00 18 thus
      // needs 29 bytes, and a shorter frame is dropped before it is logged.
      if (f.size() < 5) return;
      const std::size_t length = static_cast<std::size_t>(f[2]) << 8 | f[3];
      if (f.size() < 5 + length) return;
      h.flag = f[1];
      h.data.assign(f.begin() + 4, f.begin() + 4 + static_cast<std::ptrdiff_t>(length));
      heard_.push_back(h);
      // Set before the answer is queued, because sendNextLocked() looks at it to decide whether to
      // wait.
      currentCommand_ = h.id;
      if (faults_.unansweredCommands > 0) {
        --faults_.unansweredCommands;
      } else {
        std::uint8_t status = 0x00;
        if (!faults_.ackStatuses.empty()) {
          status = faults_.ackStatuses.front();
          faults_.ackStatuses.pop_front();
        }
        // Overrides a scripted status, which has been used up by then all the same.
        if (h.id == kOldStartWithData && faults_.refuseStartWithData) status = 0xF1;
        Bytes ack = ackFrame(h.id, status);
        if (faults_.damagedFrames > 0) {
          --faults_.damagedFrames;
          ack.back() ^= 0x5A;
        }
        // Put in the list before any answer and outside the queue, so the acknowledgement leaves
        // first even while another frame is awaited.
        out.push_back(ack);
        // Only a command taken is answered.
        if (status == 0x00 || status == 0xF5) {
          auto it = replies_.find(h.id);
          if (it != replies_.end()) {
            queueLocked(it->second, out);
          } else if (answerer_) {
            // Runs with the mutex held, so the answerer must return its messages and not call back
            // into this object.
            queueLocked(answerer_(h), out);
          }
        }
      }
    }
  }
  flush(out);
}

std::vector<OldAudioFirmware::Heard> OldAudioFirmware::heard() const {
  std::lock_guard lock(mutex_);
  return heard_;
}

std::vector<OldAudioFirmware::Heard> OldAudioFirmware::heardCommands() const {
  std::lock_guard lock(mutex_);
  std::vector<Heard> out;
  std::copy_if(heard_.begin(), heard_.end(), std::back_inserter(out), [](const Heard& h) { return h.id != kOldAck; });
  return out;
}

std::vector<std::string> OldAudioFirmware::heardAcks() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const Heard& h : heard_) {
    if (h.id != kOldAck || h.data.size() != 2) continue;
    char text[16];
    // For example "F1 7B 00": the phone acknowledged a 7B with status 00.
    std::snprintf(text, sizeof text, "F1 %02X %02X", h.data[0], h.data[1]);
    out.push_back(text);
  }
  return out;
}

int OldAudioFirmware::timesHeard(std::uint8_t id) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(heard_.begin(), heard_.end(), [id](const Heard& h) { return h.id == id; }));
}

// ---- Encoders ----

Bytes OldAudioFirmware::frame(const Message& message, std::uint8_t flag) {
  Bytes data = message.data;
  // The check byte joins the data before the header is built, so the length counts it and the CRC
  // covers it.
  if (message.id == 0x27 || message.id == 0x43) data = withSpecialCheck(data);
  Bytes out{message.id, flag, static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size())};
  oldPut(out, data);
  out.push_back(linkCrc8(out));
  return out;
}

Bytes OldAudioFirmware::ackFrame(std::uint8_t id, std::uint8_t status) {
  Bytes out{kOldAck, id, status};
  out.push_back(linkCrc8(out));
  return out;
}

std::vector<OldAudioFirmware::Message> OldAudioFirmware::inPieces(std::uint8_t id, const Bytes& message,
                                                                  std::size_t pieceBytes, PieceFault fault,
                                                                  int faultyPiece) {
  const std::size_t size = std::max<std::size_t>(pieceBytes, 1);
  // Rounds up: 150 bytes in pieces of 64 make three, of 64, 64 and 22. An empty message still
  // gives one piece, and the count must fit the one byte that carries it.
  const std::size_t count = std::max<std::size_t>((message.size() + size - 1) / size, 1);
  std::vector<Message> pieces;
  for (std::size_t i = 0; i < count; ++i) {
    Message m{id, {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(i + 1)}};
    const std::size_t from = std::min(message.size(), i * size);
    const std::size_t to = std::min(message.size(), from + size);
    m.data.insert(m.data.end(), message.begin() + static_cast<std::ptrdiff_t>(from),
                  message.begin() + static_cast<std::ptrdiff_t>(to));
    pieces.push_back(m);
  }
  // Pieces are counted from 1; zero or less means the first, and a number past the end leaves the
  // list unspoiled.
  const auto at = static_cast<std::size_t>(std::max(faultyPiece, 1) - 1);
  if (at >= pieces.size()) return pieces;
  switch (fault) {
    case PieceFault::Lost:
      // The others keep their numbers and the full count, so the gap shows on the receiving side.
      pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(at));
      break;
    case PieceFault::Repeated:
      pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(at), pieces[at]);
      break;
    case PieceFault::Reordered:
      // The last piece has no follower to change places with and stays where it is.
      if (at + 1 < pieces.size()) std::swap(pieces[at], pieces[at + 1]);
      break;
    case PieceFault::None:
      break;
  }
  return pieces;
}

Bytes OldAudioFirmware::withSpecialCheck(Bytes data) {
  data.push_back(linkSpecialCheckByte(data));
  return data;
}

Bytes OldAudioFirmware::fid61(const Bytes& data) {
  Bytes out{0xFF, 0x61, static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size())};
  oldPut(out, data);
  // The CRC leaves out the leading FF and covers 61, the two length bytes and the data.
  out.push_back(linkCrc8(platform::bytes::ByteView(out).subspan(1)));
  return out;
}

Bytes OldAudioDeviceRecord::encode(std::size_t length) const {
  Bytes out{0x00,          kind,          hardware[0],          hardware[1],
            bootLoader[0], bootLoader[1], firmware[0],          firmware[1],
            usb ? std::uint8_t{1} : std::uint8_t{0},
            charging ? std::uint8_t{1} : std::uint8_t{0},
            static_cast<std::uint8_t>(battery >> 8), static_cast<std::uint8_t>(battery), letter, features};
  // The long form adds the key serial numbers and the uid. The resize below then puts the card
  // serial number at offset 64, or at 22 in the short form, 8 bytes after the 14 fixed ones.
  if (length >= 56) {
    oldPut(out, pinKsn);
    oldPut(out, trackKsn);
    oldPut(out, emvKsn);
    oldPut(out, uid);
  }
  // Up to the card serial number: 8 bytes the reader keeps to itself.
  out.resize(length >= 56 ? 64 : 22, 0x00);
  oldPut(out, csn);
  out.push_back(static_cast<std::uint8_t>(longCsn.size()));
  oldPut(out, longCsn);
  out.push_back(build);
  // Pads with zeros or cuts, so the record has exactly the length asked for.
  out.resize(length, 0x00);
  return out;
}

Bytes OldAudioSwipedCard::packet() const {
  Bytes tlv = oldTlvItem(0xC4, Bytes(maskedPan.begin(), maskedPan.end()));
  oldPut(tlv, oldTlvItem(0xCB, finalMessage));
  oldPut(tlv, oldTlvItem(0xCC, oldHexBytes(serviceCode)));
  // One length byte covers all three items, so together they must stay below 256 bytes; the CRC
  // after them also covers the 61 and the length.
  Bytes out{0x61, static_cast<std::uint8_t>(tlv.size())};
  oldPut(out, tlv);
  out.push_back(linkCrc8(out));
  return out;
}

}  // namespace sim
