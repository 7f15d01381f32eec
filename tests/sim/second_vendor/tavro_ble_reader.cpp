/*
 * Plays the card reader behind the module. hear() collects bytes into frames and passes each
 * checked command to handle(), which answers at once or starts a wait for a card. The wait ends by
 * a card, cancel() or quit(), the phone's exit command, the end of the link or the time-out. State
 * changes happen under mutex_ and answers are queued in outbox_; the entry points swap the queue
 * out and call send_ after unlocking. Each new wait takes a new waitGeneration_, which makes older
 * timers void.
 */
#include "tests/sim/second_vendor/tavro_ble_reader.h"

#include <openssl/des.h>

#include <algorithm>

namespace sim {

namespace {

using Bytes = platform::bytes::Bytes;

// The reader's own key for what it encrypts.
constexpr std::uint8_t kBleReaderDataKey[8] = {0x27, 0x18, 0x28, 0x18, 0x28, 0x45, 0x90, 0x45};

// OpenSSL's low-level DES (deprecated in OpenSSL 3, but a path apart from
// the platform's, which the phone uses).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
Bytes bleReaderDes(Bytes data) {
  // Rounds up to whole 8-byte blocks filled with zeros: 27 bytes become (27 + 7) / 8 * 8 = 32, 24
  // stay 24. The loop below relies on it, as it reads and writes eight bytes per step.
  data.resize((data.size() + 7) / 8 * 8, 0x00);
  DES_cblock k;
  std::copy(std::begin(kBleReaderDataKey), std::end(kBleReaderDataKey), k);
  DES_key_schedule schedule;
  DES_set_key_unchecked(&k, &schedule);
  Bytes out(data.size());
  for (std::size_t i = 0; i < data.size(); i += 8) {
    DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(data.data() + i), reinterpret_cast<DES_cblock*>(out.data() + i),
                    &schedule, DES_ENCRYPT);
  }
  return out;
}
#pragma GCC diagnostic pop

Bytes bleReaderText(const std::string& text) { return Bytes(text.begin(), text.end()); }

void bleReaderBlock(Bytes& out, const Bytes& block) {
  // The length is one byte, so a block must stay below 256 bytes.
  out.push_back(static_cast<std::uint8_t>(block.size()));
  out.insert(out.end(), block.begin(), block.end());
}

void bleReaderTlv(Bytes& out, std::uint16_t tag, const Bytes& value) {
  if (tag > 0xFF) out.push_back(static_cast<std::uint8_t>(tag >> 8));
  out.push_back(static_cast<std::uint8_t>(tag));
  bleReaderBlock(out, value);
}

// Decimal digits packed two to a byte, left-padded with zeros to `bytes`.
Bytes bleReaderBcd(const std::string& digits, std::size_t bytes) {
  // The result has exactly the asked size: "123" in two bytes is padded to "0123" and gives 01 23,
  // while of too many digits the leading ones are kept. Characters are not checked, so callers
  // must pass digits.
  std::string padded = std::string(bytes * 2 > digits.size() ? bytes * 2 - digits.size() : 0, '0') + digits;
  Bytes out;
  for (std::size_t i = 0; i + 1 < padded.size() && out.size() < bytes; i += 2) {
    out.push_back(static_cast<std::uint8_t>((padded[i] - '0') << 4 | (padded[i + 1] - '0')));
  }
  return out;
}

// The twelve digits of a card number left of its check digit.
std::string bleReaderAccount(const std::string& pan) {
  // For 1234567890123456 the check digit 6 goes, and the last twelve of the rest are 456789012345.
  // Shorter numbers come back shorter, and bleReaderBcd() fills them up.
  const std::string body = pan.size() > 1 ? pan.substr(0, pan.size() - 1) : pan;
  return body.size() > 12 ? body.substr(body.size() - 12) : body;
}

// The ISO format 0 PIN block of the PIN and the card number.
Bytes bleReaderPinBlock(const std::string& pin, const std::string& pan) {
  // PIN 1234 gives the field 041234FFFFFFFFFF. The length has one digit, so the PIN may have at
  // most nine.
  std::string field = "0" + std::to_string(pin.size()) + pin;
  field.resize(16, 'F');
  Bytes pinField;
  for (std::size_t i = 0; i < 16; i += 2) {
    auto nibble = [](char c) { return c >= '0' && c <= '9' ? c - '0' : 0x0F; };
    pinField.push_back(static_cast<std::uint8_t>(nibble(field[i]) << 4 | nibble(field[i + 1])));
  }
  const Bytes panField = bleReaderBcd(bleReaderAccount(pan), 8);
  for (std::size_t i = 0; i < 8; ++i) pinField[i] ^= panField[i];
  return pinField;
}

// The transaction TLVs the phone sends: tags it knows, until the order
// number's length byte.
bool bleReaderKnownTag(std::uint16_t tag) {
  return tag == 0x9A || tag == 0x9F21 || tag == 0x9C || tag == 0x5F2A || tag == 0x9F41;
}

std::string bleReaderHex(std::uint16_t tag) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (int shift = tag > 0xFF ? 12 : 4; shift >= 0; shift -= 4) out.push_back(digits[(tag >> shift) & 0x0F]);
  return out;
}

// Reads the EMV card command's data.
std::optional<TavroBleReader::CardRequest> bleReaderCardRequest(const Bytes& d) {
  // Layout: 15 fixed bytes, two length-prefixed blocks, the known TLVs, then the order number as a
  // block. Anything cut short yields nullopt, which handle() answers with 0xFC.
  TavroBleReader::CardRequest r;
  std::size_t at = 0;
  auto take = [&](std::size_t n) -> std::optional<Bytes> {
    if (at + n > d.size()) return std::nullopt;
    Bytes out(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + n));
    at += n;
    return out;
  };
  auto block = [&]() -> std::optional<Bytes> {
    auto n = take(1);
    return n ? take((*n)[0]) : std::nullopt;
  };
  auto head = take(15);
  if (!head) return std::nullopt;
  r.mode = (*head)[0];
  r.control.assign(head->begin() + 1, head->begin() + 5);
  r.dateTime.assign(head->begin() + 5, head->begin() + 12);
  r.pinKeyIndex = (*head)[12];
  r.desKeyIndex = (*head)[13];
  r.macKeyIndex = (*head)[14];
  auto random = block();
  auto cash = block();
  if (!random || !cash) return std::nullopt;
  r.random = *random;
  r.amount.assign(cash->begin(), cash->end());
  while (at < d.size()) {
    std::uint16_t tag = d[at];
    std::size_t tagBytes = 1;
    // Low five bits all set announce a second tag byte, as in BER-TLV: 9F 21 becomes 0x9F21.
    if ((tag & 0x1F) == 0x1F && at + 1 < d.size()) {
      tag = static_cast<std::uint16_t>(tag << 8 | d[at + 1]);
      tagBytes = 2;
    }
    // at has not moved yet, so block() below reads this same byte as the order number's length. A
    // length of 0x9A or 0x9C would be taken for a tag.
    if (!bleReaderKnownTag(tag)) break;
    at += tagBytes;
    auto value = block();
    if (!value) return std::nullopt;
    r.transaction[bleReaderHex(tag)] = *value;
  }
  auto order = block();
  if (!order) return std::nullopt;
  r.order = *order;
  return r;
}

}  // namespace

// send runs without mutex_ held and may call back into the reader. after is called with it held
// and must run its task later, not at once, since the task locks the same mutex. The reader must
// outlive the task, which keeps a plain this.
TavroBleReader::TavroBleReader(Identity identity, std::function<void(const Bytes&)> send,
                               std::function<void(double, std::function<void()>)> after)
    : identity_(std::move(identity)), send_(std::move(send)), after_(std::move(after)) {}

Bytes TavroBleReader::replyFrame(unsigned commandClass, unsigned sub, unsigned status, const Bytes& data) {
  // The length counts class, sub, status, data length and data, but not the marker, itself or the
  // check byte. An empty success for class 0x0009, sub 0x07 is 6D 00 06 00 09 07 00 00 00 65.
  const std::size_t payload = 6 + data.size();
  Bytes frame = {0x6D,
                 static_cast<std::uint8_t>(payload >> 8),
                 static_cast<std::uint8_t>(payload),
                 static_cast<std::uint8_t>(commandClass >> 8),
                 static_cast<std::uint8_t>(commandClass),
                 static_cast<std::uint8_t>(sub),
                 static_cast<std::uint8_t>(status),
                 static_cast<std::uint8_t>(data.size() >> 8),
                 static_cast<std::uint8_t>(data.size())};
  frame.insert(frame.end(), data.begin(), data.end());
  std::uint8_t check = 0;
  for (std::uint8_t b : frame) check ^= b;
  frame.push_back(check);
  return frame;
}

void TavroBleReader::hear(const Bytes& bytes) {
  std::vector<Bytes> out;
  {
    std::lock_guard lock(mutex_);
    heard_.insert(heard_.end(), bytes.begin(), bytes.end());
    while (!heard_.empty()) {
      if (heard_[0] != 0x4D) {
        heard_.clear();  // not a frame start: the reader waits for the next one
        break;
      }
      if (heard_.size() < 3) break;
      const std::size_t length = std::size_t{heard_[1]} << 8 | heard_[2];
      // Three bytes of head, length bytes of payload and one check byte make length + 4; a partial
      // frame stays buffered for the next call.
      if (heard_.size() < length + 4) break;
      const Bytes frame(heard_.begin(), heard_.begin() + static_cast<long>(length + 4));
      heard_.erase(heard_.begin(), heard_.begin() + static_cast<long>(length + 4));
      std::uint8_t check = 0;
      for (std::size_t i = 0; i + 1 < frame.size(); ++i) check ^= frame[i];
      // A bad frame is already out of the buffer and gets no answer. The minimum of 6 also makes
      // the reads up to frame[8] valid.
      if (check != frame.back() || length < 6) continue;
      Command c;
      c.commandClass = static_cast<unsigned>(frame[3] << 8 | frame[4]);
      c.sub = frame[5];
      c.timeout = frame[6];
      const std::size_t dataLength = std::size_t{frame[7]} << 8 | frame[8];
      const std::size_t available = length - 6;
      c.data.assign(frame.begin() + 9, frame.begin() + 9 + static_cast<long>(std::min(dataLength, available)));
      commands_.push_back(c);
      handle(c);
    }
    out.swap(outbox_);
  }
  for (const auto& frame : out) send_(frame);
}

void TavroBleReader::linkEnded() {
  // A half-received frame must not join the bytes of the next link, and the new generation stops
  // the pending timer, so the lost command gets no answer. Recorded commands, key pages and the
  // card request stay.
  std::lock_guard lock(mutex_);
  heard_.clear();
  waiting_ = Waiting::None;
  ++waitGeneration_;
}

void TavroBleReader::answer(unsigned cls, unsigned sub, unsigned status, const Bytes& data) {
  // Only queues: the caller holds mutex_ and must swap outbox_ out and send it.
  outbox_.push_back(replyFrame(cls, sub, status, data));
}

void TavroBleReader::handle(const Command& c) {
  const unsigned cls = c.commandClass;
  if (cls == 0x0002 && c.sub == 0x80) {
    Bytes data = identity_.psam;
    data.insert(data.end(), identity_.hardwareSerial.begin(), identity_.hardwareSerial.end());
    return answer(cls, c.sub, 0x00, data);
  }
  if (cls == 0x0002 && c.sub == 0x00) {
    Bytes data = identity_.ksn;
    data.insert(data.end(), identity_.hardwareSerial.begin(), identity_.hardwareSerial.end());
    return answer(cls, c.sub, 0x00, data);
  }
  if (cls == 0x0009 && c.sub == 0x1B) {
    // Kind, a reserved byte, the flags (the serial block only), a reserved
    // byte, the serial block, the key flags.
    Bytes data = {identity_.deviceKind, 0x00, 0x01, 0x00};
    bleReaderBlock(data, identity_.hardwareSerial);
    data.push_back(identity_.keyFlags);
    return answer(cls, c.sub, 0x00, data);
  }
  if ((cls == 0x0009 && c.sub == 0x26) || (cls == 0x0002 && c.sub == 0x10)) return answer(cls, c.sub, 0x00, {});
  if (cls == 0x0009 && c.sub == 0x22) {
    // A CA-key page: the answer counts the pages taken (two make the set).
    keyPages_.push_back(c.data);
    return answer(cls, c.sub, 0x00, {static_cast<std::uint8_t>(keyPages_.size())});
  }
  if (cls == 0x000B) return answer(cls, c.sub, 0x42, {});  // no printer
  if (cls == 0x0009 && c.sub == 0x07) {
    // The exit key of the phone: a waiting command ends without an answer.
    waiting_ = Waiting::None;
    ++waitGeneration_;
    return answer(cls, c.sub, 0x00, {});
  }
  // Class 0x0003 asks for the bare card number and is not acknowledged; 0x0002 sub 0xA0 is parsed
  // and answered with 0x80 first, then with the record. A request that cannot be parsed leaves an
  // earlier wait running.
  if ((cls == 0x0003 && c.sub == 0x00) || (cls == 0x0002 && c.sub == 0xA0)) {
    if (cls == 0x0002) {
      auto request = bleReaderCardRequest(c.data);
      if (!request) return answer(cls, c.sub, 0xFC, {});
      cardRequest_ = *request;
      answer(cls, c.sub, 0x80, {});
    }
    waiting_ = cls == 0x0003 ? Waiting::CardNumber : Waiting::CardData;
    waitingCommand_ = c;
    const unsigned generation = ++waitGeneration_;
    after_(c.timeout, [this, generation] {
      std::vector<Bytes> out;
      {
        std::lock_guard lock(mutex_);
        // Say the wait is generation 4: a card raises it to 5, and this timer finds 5 instead of 4
        // and does nothing. Without the test it could end a later command's wait.
        if (waitGeneration_ != generation || waiting_ == Waiting::None) return;
        waiting_ = Waiting::None;
        answer(waitingCommand_.commandClass, waitingCommand_.sub, 0x01, {});
        out.swap(outbox_);
      }
      for (const auto& frame : out) send_(frame);
    });
    return;
  }
  answer(cls, c.sub, 0xF1, {});
}

void TavroBleReader::swipe(const std::string& pan, const std::string& yymm) { present({pan, yymm, false}); }

void TavroBleReader::insertChip(const std::string& pan, const std::string& yymm) { present({pan, yymm, true}); }

void TavroBleReader::present(const Card& card) {
  // A card shown while no command waits is ignored and not kept for the next one.
  std::vector<Bytes> out;
  {
    std::lock_guard lock(mutex_);
    if (waiting_ == Waiting::CardNumber) {
      answer(waitingCommand_.commandClass, waitingCommand_.sub, 0x00, bleReaderText(card.pan));
    } else if (waiting_ == Waiting::CardData) {
      answer(waitingCommand_.commandClass, waitingCommand_.sub, 0x00, emvRecord(card));
    } else {
      return;
    }
    waiting_ = Waiting::None;
    ++waitGeneration_;
    out.swap(outbox_);
  }
  for (const auto& frame : out) send_(frame);
}

void TavroBleReader::cancel() { endWaiting(0x0E); }

void TavroBleReader::quit() { endWaiting(0x0A); }

// cancel() and quit() differ only in the status sent; with nothing waiting both do nothing.
void TavroBleReader::endWaiting(unsigned status) {
  std::vector<Bytes> out;
  {
    std::lock_guard lock(mutex_);
    if (waiting_ == Waiting::None) return;
    waiting_ = Waiting::None;
    ++waitGeneration_;
    answer(waitingCommand_.commandClass, waitingCommand_.sub, status, {});
    out.swap(outbox_);
  }
  for (const auto& frame : out) send_(frame);
}

Bytes TavroBleReader::emvRecord(const Card& card) {
  // The counter rises first because iccData() derives the cryptogram from it. The caller holds
  // mutex_.
  ++transactionCounter_;
  CardRecord r;
  r.cardType = card.chip ? 1 : 0;
  // Track 2 encrypted: 32 bytes for a card number of up to 17 digits.
  const std::string track2 = card.pan + "=" + card.yymm + (card.chip ? "2201000000" : "1010000000");
  r.tracks = bleReaderDes(bleReaderText(track2));
  r.cardNumber = bleReaderText(card.pan);
  r.panBlock = bleReaderBcd(bleReaderAccount(card.pan), 8);
  r.expiry = bleReaderText(card.yymm);
  r.pinBlock = bleReaderDes(bleReaderPinBlock(identity_.pin, card.pan));
  r.psam = identity_.psam;
  r.hardwareSerial = identity_.hardwareSerial;
  if (card.chip) {
    r.encryptedCardNumber = bleReaderDes(bleReaderText(card.pan));
    r.cardSerial = {0x01};
    r.cvm = {0x42, 0x03, 0x00};
    r.iccData = iccData(card);
  }
  // A: the PAN block is there (bit 5 clear), the tracks are encrypted (bit
  // 4 clear), a MAC ends the record (bit 1). B: the card number (bit 3),
  // the PSAM number (bit 4) and the hardware serial number (bit 5). C: the
  // expiry (bit 2); a chip card also carries its encrypted number (bit 6)
  // and counts its track bytes alone (bit 4).
  const std::uint8_t a = 0x02;
  const std::uint8_t b = 0x38;
  // Bits count from 0: 0x40 + 0x10 + 0x04 = 0x54. The flags must agree with the fields appended
  // below.
  const std::uint8_t c = card.chip ? 0x54 : 0x04;
  Bytes data = {a, b, c, 0x00, r.cardType};
  if (card.chip) {
    data.push_back(0x00);
    bleReaderBlock(data, r.encryptedCardNumber);
  }
  bleReaderBlock(data, r.cardNumber);
  // A 16-digit swipe counts 32 + 8 + 4 = 44 bytes. For a chip the count is 32, though PAN block
  // and expiry still follow the tracks.
  const std::size_t t = card.chip ? r.tracks.size() : r.tracks.size() + r.panBlock.size() + r.expiry.size();
  data.push_back(static_cast<std::uint8_t>(t));
  data.insert(data.end(), r.tracks.begin(), r.tracks.end());
  data.insert(data.end(), r.panBlock.begin(), r.panBlock.end());
  data.insert(data.end(), r.expiry.begin(), r.expiry.end());
  bleReaderBlock(data, r.pinBlock);
  if (card.chip) {
    data.push_back(0x00);
    data.push_back(0x00);
    bleReaderBlock(data, r.cardSerial);
    data.insert(data.end(), r.cvm.begin(), r.cvm.end());
    data.push_back(static_cast<std::uint8_t>(r.iccData.size() >> 8));
    data.push_back(static_cast<std::uint8_t>(r.iccData.size()));
    data.insert(data.end(), r.iccData.begin(), r.iccData.end());
  }
  bleReaderBlock(data, r.psam);
  bleReaderBlock(data, r.hardwareSerial);
  // The MAC: the first 8 bytes of the encrypted fold of the record.
  Bytes fold(8, 0x00);
  // Bytes 0, 8, 16 and so on are XORed into fold[0], and likewise for the other places. The MAC
  // covers all that is in data by now, so a new field has to be appended above; the 0x00 after it
  // is left out.
  for (std::size_t i = 0; i < data.size(); ++i) fold[i % 8] ^= data[i];
  r.mac = bleReaderDes(fold);
  data.push_back(0x00);
  data.insert(data.end(), r.mac.begin(), r.mac.end());
  cardRecord_ = r;
  return data;
}

Bytes TavroBleReader::iccData(const Card&) const {
  // Field 55 of the online request: the cryptogram and what it covers.
  Bytes out;
  // Four bytes padded to one block. Only the counter's low byte varies, so the same count gives
  // the same cryptogram and values repeat after 256 records.
  const Bytes cryptogram = bleReaderDes(Bytes{static_cast<std::uint8_t>(transactionCounter_), 0x5A, 0xA5, 0x01});
  bleReaderTlv(out, 0x9F26, cryptogram);
  bleReaderTlv(out, 0x9F27, {0x80});
  bleReaderTlv(out, 0x9F10, {0x07, 0x01, 0x01, 0x03, 0xA0, 0x00, 0x00});
  bleReaderTlv(out, 0x9F37, {0x1A, 0x2B, 0x3C, 0x4D});
  bleReaderTlv(out, 0x9F36, {0x00, static_cast<std::uint8_t>(transactionCounter_ + 1)});
  bleReaderTlv(out, 0x95, {0x00, 0x00, 0x00, 0x08, 0x00});
  // Stays zero when no card request came before; otherwise "1250" becomes 00 00 00 00 12 50. Tags
  // 9A and 9C are echoed only if the phone sent them.
  Bytes amount = {0, 0, 0, 0, 0, 0};
  if (cardRequest_) {
    if (auto it = cardRequest_->transaction.find("9A"); it != cardRequest_->transaction.end())
      bleReaderTlv(out, 0x9A, it->second);
    if (auto it = cardRequest_->transaction.find("9C"); it != cardRequest_->transaction.end())
      bleReaderTlv(out, 0x9C, it->second);
    amount = bleReaderBcd(cardRequest_->amount, 6);
  }
  bleReaderTlv(out, 0x9F02, amount);
  bleReaderTlv(out, 0x5F2A, {0x01, 0x56});
  bleReaderTlv(out, 0x82, {0x7C, 0x00});
  bleReaderTlv(out, 0x9F1A, {0x01, 0x56});
  bleReaderTlv(out, 0x9F03, {0, 0, 0, 0, 0, 0});
  bleReaderTlv(out, 0x9F33, {0xE0, 0xE1, 0xC8});
  return out;
}

std::vector<TavroBleReader::Command> TavroBleReader::commands() const {
  // The getters return copies made under the lock, so a caller can look at them while frames keep
  // arriving.
  std::lock_guard lock(mutex_);
  return commands_;
}

std::optional<TavroBleReader::CardRequest> TavroBleReader::lastCardRequest() const {
  std::lock_guard lock(mutex_);
  return cardRequest_;
}

std::vector<TavroBleReader::Bytes> TavroBleReader::keyPages() const {
  std::lock_guard lock(mutex_);
  return keyPages_;
}

std::optional<TavroBleReader::CardRecord> TavroBleReader::lastCardRecord() const {
  std::lock_guard lock(mutex_);
  return cardRecord_;
}

bool TavroBleReader::isWaitingForCard() const {
  std::lock_guard lock(mutex_);
  return waiting_ != Waiting::None;
}

}  // namespace sim
