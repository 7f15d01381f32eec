/*
 * Runs the card side of the reader as a state machine driven from two ends. Commands from the
 * phone arrive through the answerer registered with the firmware, and what it returns is sent as
 * the reply; a person's actions on the card change the same state and push their messages out
 * through raise(). The current step decides whether a phone message counts: one that comes at the
 * wrong step gets no reply message and changes nothing. One mutex guards the step, the inserted
 * card and the recorded results, and the helpers ending in Locked expect it to be held.
 */
#include "tests/sim/first_vendor/emv_reader/old_audio_card_flow.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "tests/sim/first_vendor/emv_reader/felica_test_card.h"
#include "tests/sim/first_vendor/emv_reader/sim_hex.h"
#include "tools/payserver/cards/test_cards.h"

namespace sim {

namespace {

using Bytes = platform::bytes::Bytes;

// The online result that approves: tag 8A, "00".
const Bytes kOldFlowApproval{0x8A, 0x02, 0x30, 0x30};
const Bytes kOldFlowReceipt{0x52, 0x43, 0x54};
// Bytes of the record in one piece; the piece count and piece number come on top.
constexpr std::size_t kOldFlowPieceBytes = 64;

void oldFlowPut(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// Decimal digits two a byte, an odd count padded with F.
Bytes oldFlowBcd(std::string digits) {
  // "123" becomes "123F" and then the bytes 12 3F. An F already among the digits, as in a masked
  // number, passes through as the nibble 0F.
  if (digits.size() % 2 != 0) digits += 'F';
  Bytes out;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    const auto nibble = [](char c) { return static_cast<std::uint8_t>(c == 'F' ? 0x0F : c - '0'); };
    out.push_back(static_cast<std::uint8_t>(nibble(digits[i]) << 4 | nibble(digits[i + 1])));
  }
  return out;
}

std::string oldFlowHex(const Bytes& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0F]);
  }
  return out;
}

// Shared by the answers to 2A and 26, so both report the same serial number for the chip data.
Bytes oldFlowKsn() { return {0xFF, 0xFF, 0x98, 0x76, 0x54, 0x32, 0x10, 0xE0, 0x00, 0x01}; }

}  // namespace

OldAudioCardFlow::OldAudioCardFlow(OldAudioFirmware& firmware) : firmware_(firmware) {
  // The callback keeps a bare this, which is why the class cannot be copied. The firmware is held
  // by reference and must outlive this object.
  firmware_.setAnswerer([this](const OldAudioFirmware::Heard& command) { return answer(command); });
}

// Clearing the answerer takes the firmware's lock, under which answers are made, so a running
// answer() finishes first and none can start on a destroyed object.
OldAudioCardFlow::~OldAudioCardFlow() { firmware_.setAnswerer({}); }

void OldAudioCardFlow::setDeclineOnline(bool decline) {
  std::lock_guard lock(mutex_);
  declineOnline_ = decline;
}

void OldAudioCardFlow::setAsksServerConnectivity(bool asks) {
  std::lock_guard lock(mutex_);
  asksConnectivity_ = asks;
}

void OldAudioCardFlow::setAsksVerifyId(bool asks) {
  std::lock_guard lock(mutex_);
  asksVerifyId_ = asks;
}

// ---- A person ----

void OldAudioCardFlow::swipe(const OldAudioTestCard& card) {
  std::vector<Message> out;
  {
    std::lock_guard lock(mutex_);
    const Bytes packet = swipePacket(card);
    // Recorded even when no card check waits, so a test can see the last swipe whether or not the
    // phone was told of it.
    swipeFinalMessageHex_ = oldFlowHex(finalMessage(card));
    if (step_ != Step::WaitingForCard) return;
    step_ = Step::Idle;
    Bytes result{0x04};
    oldFlowPut(result, packet);
    out.push_back({0x7B, result});
  }
  // Sent only after the flow's lock is released. The firmware holds its own lock when it calls
  // answer(), which then takes this one; raising with this one held would take the two in the
  // opposite order and could deadlock.
  firmware_.raise(out);
}

void OldAudioCardFlow::insert(const OldAudioTestCard& card) {
  std::vector<Message> out;
  {
    std::lock_guard lock(mutex_);
    // Kept whatever the step, so a card put in early is found by a later card check or transaction
    // start.
    inserted_ = card;
    if (step_ != Step::WaitingForCard) return;
    step_ = Step::Idle;
    out.push_back({0x7B, {0x01}});
  }
  firmware_.raise(out);
}

void OldAudioCardFlow::remove() {
  std::vector<Message> out;
  {
    std::lock_guard lock(mutex_);
    inserted_.reset();
    // Before a transaction has begun there is nothing to end, so the phone hears nothing; a
    // waiting card check goes on waiting.
    if (step_ == Step::Idle || step_ == Step::WaitingForCard) return;
    out = endTransactionLocked(20);
  }
  firmware_.raise(out);
}

void OldAudioCardFlow::readFailure(ReadFailure failure) {
  std::vector<Message> out;
  {
    std::lock_guard lock(mutex_);
    if (step_ != Step::WaitingForCard) return;
    step_ = Step::Idle;
    // The enum's value is itself the status byte: 5 or 6.
    out.push_back({0x7B, {static_cast<std::uint8_t>(failure)}});
  }
  firmware_.raise(out);
}

// ---- The reader's answers ----

std::vector<OldAudioCardFlow::Message> OldAudioCardFlow::answer(const OldAudioFirmware::Heard& command) {
  // The firmware's lock is already held here, so messages are returned for it to queue; calling
  // raise() from this function would ask for that lock a second time.
  std::lock_guard lock(mutex_);
  const Bytes& data = command.data;
  switch (command.id) {
    case 0x08: {
      OldAudioDeviceRecord device;
      device.firmware[0] = 9;
      device.firmware[1] = 1;
      device.longCsn = {0x56, 0x78};
      device.build = 0x07;
      return {{0x09, device.encode(78)}};
    }
    case 0x2A: {
      Bytes ksn = Bytes(10, 0x11);
      oldFlowPut(ksn, Bytes(10, 0x22));
      oldFlowPut(ksn, oldFlowKsn());
      oldFlowPut(ksn, Bytes(12, 0x44));
      oldFlowPut(ksn, Bytes(10, 0x55));
      return {{0x2B, ksn}};
    }
    case 0x7A:
      // A card already in the slot is reported at once. Otherwise the 7B comes later, from
      // swipe(), insert() or readFailure(), whichever is first.
      if (inserted_) return {{0x7B, {0x01}}};
      step_ = Step::WaitingForCard;
      return {};
    case 0x7E:
      // Only a waiting card check is called off; a running transaction keeps its step.
      if (step_ == Step::WaitingForCard) step_ = Step::Idle;
      return {};
    case 0x86:
      if (!inserted_) return endTransactionLocked(5);
      step_ = Step::TerminalTime;
      // The last transaction's amount and online result go, so a test cannot take them for this
      // one's.
      amountBlock_.clear();
      onlineResult_.reset();
      return {{0x81, {}}};
    case 0x87: {
      if (!inserted_) return endTransactionLocked(5);
      onlineResult_.reset();
      // 10, option, six time bytes, the amount flag and its block.
      if (data.size() >= 24 && data[8] == 0x01) {
        // The block is the 15 bytes after the flag at offset 8, at offsets 9 to 23, hence the 24
        // bytes asked for above. With the amount known, the 05 request is skipped.
        amountBlock_ = oldFlowHex(Bytes(data.begin() + 9, data.begin() + 24));
        return afterAmountLocked();
      }
      step_ = Step::Amount;
      return {{0x05, {}}};
    }
    case 0x80:
      if (step_ != Step::TerminalTime) return {};
      step_ = Step::Amount;
      return {{0x05, {}}};
    case 0x04:
      if (step_ != Step::Amount) return {};
      // A lone F4 in place of an amount block ends the transaction with code 3.
      if (data == Bytes{0xF4}) return endTransactionLocked(3);
      amountBlock_ = oldFlowHex(data);
      return afterAmountLocked();
    case 0x06:
      if (step_ != Step::Application) return {};
      // A zero or missing choice cancels. Any other goes on to the PIN, and which application it
      // named is not kept.
      if (data.empty() || data[0] == 0x00) return endTransactionLocked(1);
      return pinRequestLocked();
    case 0x0A:
      if (step_ != Step::Pin) return {};
      // FE cancels; FF bypasses; else one digit a byte.
      if (data == Bytes{0xFE}) return endTransactionLocked(1);
      pin_.clear();
      if (data != Bytes{0xFF}) {
        // The bytes are digit values, not characters: 01 02 03 04 becomes "1234".
        for (std::uint8_t digit : data) pin_.push_back(static_cast<char>('0' + digit));
      }
      return afterPinLocked();
    case 0x44:
      // The phone's word on the holder's ID: 00 verified.
      if (step_ != Step::VerifyId) return {};
      if (data.empty() || data[0] != 0x00) return endTransactionLocked(1);
      return afterVerifyIdLocked();
    case 0x0C:
      // The phone's word on the server's reach: 00 reached.
      if (step_ != Step::Connectivity) return {};
      if (data.empty() || data[0] != 0x00) return endTransactionLocked(1);
      return onlineRequestLocked();
    case 0x12: {
      if (step_ != Step::Online) return {};
      onlineResult_ = oldFlowHex(data);
      // The approval is looked for anywhere in the data, so other items may stand before or after
      // it.
      const bool approvedOnline = std::search(data.begin(), data.end(), kOldFlowApproval.begin(),
                                              kOldFlowApproval.end()) != data.end();
      // What the card keeps of the transaction for the phone: its batch
      // record when it approves, a reversal of what the server approved
      // when it declines all the same; the card number masked.
      const Bytes masked =
          oldFlowBcd(simMaskedNumber(inserted_ ? inserted_->pan : std::string(), 'F'));
      Bytes kept{0xC4, static_cast<std::uint8_t>(masked.size())};
      oldFlowPut(kept, masked);
      oldFlowPut(kept, kOldFlowApproval);
      std::vector<Message> out;
      if (approvedOnline) {
        // Code 15 carries the batch record and 19 the reversal. A server refusal leaves neither,
        // since nothing was approved that would need keeping or undoing.
        out = OldAudioFirmware::inPieces(declineOnline_ ? 0x19 : 0x15,
                                         OldAudioFirmware::fid61(kept), kOldFlowPieceBytes);
      }
      // Code 0 needs both the server's approval and a card that does not decline; everything else
      // ends as 2. The record's pieces stay ahead of this result, and the 23 that clears the
      // phone's display comes last.
      const auto end = endTransactionLocked(approvedOnline && !declineOnline_ ? 0 : 2);
      out.insert(out.end(), end.begin(), end.end());
      out.push_back({0x23, {}});
      return out;
    }
    case 0x2C: {
      if (!inserted_) return {{0x2D, {}}};
      // The card's number masked, two digits a byte (the hidden ones F).
      const Bytes masked = oldFlowBcd(simMaskedNumber(inserted_->pan, 'F'));
      Bytes tlv{0xC4, static_cast<std::uint8_t>(masked.size())};
      oldFlowPut(tlv, masked);
      tlv.insert(tlv.end(), {0x5F, 0x24, 0x02});
      // An expiry of "4912" becomes 49 12, which fills the two bytes announced after tag 5F24.
      oldFlowPut(tlv, oldFlowBcd(inserted_->expiry));
      return OldAudioFirmware::inPieces(0x2D, tlv, kOldFlowPieceBytes);
    }
    case 0x26: {
      if (!inserted_) return {{0x27, {}}};
      Bytes power = oldFlowKsn();
      // No check byte is added here: the firmware's frame() appends it to every 27 message.
      power.insert(power.end(), {0x00, 0x02, 0x3B, 0x00});
      return {{0x27, power}};
    }
    case 0x28:
      return {{0x29, {0x00}}};
    case 0x36: {
      // 10, the polling data: the field comes on and its card answers with
      // its IDm and PMm, after the answer's length.
      fieldPowered_ = true;
      const Bytes polled = felicaTestCardPolled();
      // The polling answer is 18 bytes long, so the message starts 00 12 and then repeats 12 as
      // the card's own length byte.
      Bytes answer{0x00, static_cast<std::uint8_t>(polled.size())};
      oldFlowPut(answer, polled);
      return {{0x37, answer}};
    }
    case 0x38: {
      // Reads the old state and switches the field off in one step; a second power-off therefore
      // gets an empty answer instead of 00.
      const bool wasPowered = std::exchange(fieldPowered_, false);
      return {{0x39, wasPowered ? Bytes{0x00} : Bytes{}}};
    }
    case 0x3E: {
      // 10, the length (2), the command for the card. A card that does not
      // answer, or a field not powered: the single byte 00.
      std::optional<Bytes> answer;
      if (fieldPowered_ && data.size() >= 3) {
        const Bytes cardCommand(data.begin() + 3, data.end());
        // Recorded before the card is asked, so commands it leaves unanswered appear in the list
        // too.
        contactlessCommands_.push_back(oldFlowHex(cardCommand));
        answer = felicaTestCardAnswer(cardCommand);
      }
      if (!answer) return {{0x3B, {0x00}}};
      // Two length bytes, high first, before the card's frame: a read of two blocks gives 13 + 32
      // = 45 bytes, so 00 2D.
      Bytes reply{static_cast<std::uint8_t>(answer->size() >> 8),
                  static_cast<std::uint8_t>(answer->size())};
      oldFlowPut(reply, *answer);
      return {{0x3B, reply}};
    }
    case 0x3C: {
      // 10, the card-data request: the reader powers its field, polls the
      // card and reads the purse's first two blocks, after its IDm.
      fieldPowered_ = true;
      contactlessCommands_.push_back(
          oldFlowHex(Bytes(data.begin() + (data.empty() ? 0 : 1), data.end())));
      // The IDm's 8 bytes and two blocks of 16 make 40, and the check byte 41. It is added here
      // because frame() does so only for 27 and 43.
      Bytes cardData = simHexBytes(kFelicaTestCardIdm);
      oldFlowPut(cardData, felicaTestCardBlocks(2));
      return {{0x3D, OldAudioFirmware::withSpecialCheck(cardData)}};
    }
    default:
      // An empty list means no reply message; the firmware has its own acknowledgement of the
      // command.
      return {};
  }
}

std::vector<OldAudioCardFlow::Message> OldAudioCardFlow::afterAmountLocked() {
  // With one application or none there is nothing to choose, so the PIN is asked for straight
  // away.
  if (!inserted_ || inserted_->applications.size() < 2) return pinRequestLocked();
  step_ = Step::Application;
  // The list has one leading piece with an empty name, so two applications make three pieces: 03
  // 01 00, then 03 02 and 03 03, each followed by a name and a closing 00.
  const auto total = static_cast<std::uint8_t>(inserted_->applications.size() + 1);
  std::vector<Message> pieces{{0x07, {total, 0x01, 0x00}}};
  for (std::size_t i = 0; i < inserted_->applications.size(); ++i) {
    Bytes piece{total, static_cast<std::uint8_t>(i + 2)};
    piece.insert(piece.end(), inserted_->applications[i].begin(), inserted_->applications[i].end());
    piece.push_back(0x00);
    pieces.push_back({0x07, piece});
  }
  return pieces;
}

std::vector<OldAudioCardFlow::Message> OldAudioCardFlow::pinRequestLocked() {
  step_ = Step::Pin;
  return {{0x0B, {}}};
}

std::vector<OldAudioCardFlow::Message> OldAudioCardFlow::afterPinLocked() {
  // Each optional question hands on to the next stage when it is switched off, so with both off
  // the PIN leads straight to the online request.
  if (!asksVerifyId_) return afterVerifyIdLocked();
  step_ = Step::VerifyId;
  // The ID's type (00, an identity card) and number.
  const std::string number = "110105199001011234";
  Bytes id{0x9F, 0x62, 0x01, 0x00, 0x9F, 0x61, static_cast<std::uint8_t>(number.size())};
  oldFlowPut(id, Bytes(number.begin(), number.end()));
  return {{0x45, id}};
}

std::vector<OldAudioCardFlow::Message> OldAudioCardFlow::afterVerifyIdLocked() {
  if (!asksConnectivity_) return onlineRequestLocked();
  step_ = Step::Connectivity;
  return {{0x0D, {}}};
}

std::vector<OldAudioCardFlow::Message> OldAudioCardFlow::onlineRequestLocked() {
  step_ = Step::Online;
  // Needs a card in the slot. That holds because a transaction starts only with one, and remove()
  // sets the step back to Idle as it clears the card.
  chipFinalMessageHex_ = oldFlowHex(finalMessage(*inserted_));
  // The phone shows "processing" (code 24) while the reader is online.
  std::vector<Message> out{{0x21, {24}}};
  const auto request = OldAudioFirmware::inPieces(
      0x0F, OldAudioFirmware::fid61(chipData(*inserted_)), kOldFlowPieceBytes);
  out.insert(out.end(), request.begin(), request.end());
  return out;
}

std::vector<OldAudioCardFlow::Message> OldAudioCardFlow::endTransactionLocked(std::uint8_t code) {
  // The card stays in the slot, so the next transaction can start without a new insert(). An
  // approval gives 00 03 and the three receipt bytes.
  step_ = Step::Idle;
  transactionResult_ = code;
  Bytes result{code, static_cast<std::uint8_t>(kOldFlowReceipt.size())};
  oldFlowPut(result, kOldFlowReceipt);
  return {{0x11, result}};
}

// ---- Records ----

// The card's track-2-equivalent data as its issuer wrote it ("D" the
// separator, the issuer's card verification value in the discretionary
// data), two digits to a byte, an odd count filled with "F".
OldAudioCardFlow::Bytes OldAudioCardFlow::finalMessage(const OldAudioTestCard& card) {
  std::string digits = payserver::cards::issuedTrack2(card.pan, card.expiry, card.serviceCode, 'D');
  if (digits.size() % 2 != 0) digits += 'F';
  // Read as hex because the separator D must become a nibble; oldFlowBcd() handles only decimal
  // digits and F.
  return simHexBytes(digits);
}

OldAudioCardFlow::Bytes OldAudioCardFlow::swipePacket(const OldAudioTestCard& card) {
  OldAudioSwipedCard swiped;
  swiped.maskedPan = simMaskedNumber(card.pan);
  // The fourth digit fills the second byte: "201" becomes "2010" and is sent as 20 10. The
  // packet's hex reader drops an odd last digit, which would leave just 20.
  swiped.serviceCode = card.serviceCode + "0";
  swiped.finalMessage = finalMessage(card);
  return swiped.packet();
}

OldAudioCardFlow::Bytes OldAudioCardFlow::chipData(const OldAudioTestCard& card) {
  const Bytes message = finalMessage(card);
  const std::string masked = simMaskedNumber(card.pan);
  // Both lengths here and the outer one are single bytes, so the whole inner part must stay below
  // 256 bytes. The masked number goes in as characters, not packed digits as in the batch record.
  Bytes inner{0xCB, static_cast<std::uint8_t>(message.size())};
  oldFlowPut(inner, message);
  inner.push_back(0xC4);
  inner.push_back(static_cast<std::uint8_t>(masked.size()));
  oldFlowPut(inner, Bytes(masked.begin(), masked.end()));
  Bytes out{0x70, static_cast<std::uint8_t>(inner.size())};
  oldFlowPut(out, inner);
  return out;
}

// ---- Reads ----

bool OldAudioCardFlow::holdsCard() const {
  std::lock_guard lock(mutex_);
  return inserted_.has_value();
}

bool OldAudioCardFlow::waitsForCard() const {
  std::lock_guard lock(mutex_);
  return step_ == Step::WaitingForCard;
}

bool OldAudioCardFlow::inTransaction() const {
  std::lock_guard lock(mutex_);
  // The same line that remove() draws: waiting for a card is not yet a transaction.
  return step_ != Step::Idle && step_ != Step::WaitingForCard;
}

std::optional<std::string> OldAudioCardFlow::lastOnlineResult() const {
  std::lock_guard lock(mutex_);
  return onlineResult_;
}

int OldAudioCardFlow::lastTransactionResult() const {
  std::lock_guard lock(mutex_);
  return transactionResult_;
}

std::string OldAudioCardFlow::lastAmountBlock() const {
  std::lock_guard lock(mutex_);
  return amountBlock_;
}

std::string OldAudioCardFlow::lastPin() const {
  std::lock_guard lock(mutex_);
  return pin_;
}

std::string OldAudioCardFlow::lastSwipeFinalMessageHex() const {
  std::lock_guard lock(mutex_);
  return swipeFinalMessageHex_;
}

std::string OldAudioCardFlow::lastChipFinalMessageHex() const {
  std::lock_guard lock(mutex_);
  return chipFinalMessageHex_;
}

bool OldAudioCardFlow::fieldPowered() const {
  std::lock_guard lock(mutex_);
  return fieldPowered_;
}

std::vector<std::string> OldAudioCardFlow::contactlessCommands() const {
  std::lock_guard lock(mutex_);
  return contactlessCommands_;
}

}  // namespace sim
