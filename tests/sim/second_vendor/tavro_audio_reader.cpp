/*
 * Plays a card reader at the far end of a headset jack for tests: it decodes the phone's sound
 * into commands and turns its answers back into sound. hearAt feeds the samples to tone listeners,
 * handleFrame checks and unpacks what they find, and handleCommand either answers or leaves a card
 * command waiting. Each answer becomes a signal with a start time in scheduled_, which speakAt
 * mixes into the buffers the phone records. The waiting command, the card and the PIN are shared
 * between the audio calls and the person's acts, so mutex_ guards them and the private steps
 * expect it held.
 */
#include "tests/sim/second_vendor/tavro_audio_reader.h"

#include <openssl/des.h>

#include <algorithm>
#include <cmath>

#include "platform/foundation/clock.h"
#include "platform/foundation/encoding.h"
#include "tests/sim/persons_act.h"

namespace sim {

namespace {

using Bytes = platform::bytes::Bytes;

// The key the phone's library and the reader share for the FSK frame MAC,
// and the reader's own key for what it encrypts.
constexpr std::uint8_t kTavroSimMacKey[8] = {0x6b, 0x81, 0xe3, 0xf4, 0x7a, 0x09, 0xc2, 0x5e};
constexpr std::uint8_t kTavroSimDataKey[8] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x97, 0x93};

// OpenSSL's low-level DES (deprecated in OpenSSL 3, but a path apart from
// the platform's, which the phone uses).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
Bytes tavroSimDes(const std::uint8_t (&key)[8], Bytes data) {
  // Zero padding up to whole blocks: 34 bytes become 40, while 40 stay 40 and empty input stays
  // empty. The padding leaves no mark of its length.
  data.resize((data.size() + 7) / 8 * 8, 0x00);
  DES_cblock k;
  std::copy(std::begin(key), std::end(key), k);
  DES_key_schedule schedule;
  // The unchecked form takes the key as it stands, without the parity and weak-key tests, so there
  // is no result to look at.
  DES_set_key_unchecked(&k, &schedule);
  Bytes out(data.size());
  // Each block is enciphered on its own, with no chaining, so equal blocks of input give equal
  // blocks of output.
  for (std::size_t i = 0; i < data.size(); i += 8) {
    DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(data.data() + i), reinterpret_cast<DES_cblock*>(out.data() + i),
                    &schedule, DES_ENCRYPT);
  }
  return out;
}
#pragma GCC diagnostic pop

// The length goes in a single byte, so a block must not exceed 255 bytes.
void appendBlock(Bytes& out, const Bytes& block) {
  out.push_back(static_cast<std::uint8_t>(block.size()));
  out.insert(out.end(), block.begin(), block.end());
}

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

TavroAudioReader::TavroAudioReader() : TavroAudioReader(Link{}) {}

// The rates given to the listeners must match the ones hearAt sorts buffers by: 16000 goes to the
// first two, 32000 to the last.
TavroAudioReader::TavroAudioReader(Link link)
    : link_(std::move(link)),
      defaultListener_(16000, phoneTones(TavroCoding::Default)),
      fskListener_(16000, phoneTones(TavroCoding::Fsk)),
      fourKListener_(32000, phoneTones(TavroCoding::FourK)) {}

TavroAudioReader::~TavroAudioReader() = default;

// Also ends the silence that silentAfterAcknowledge began, and restarts the noise so that the same
// seed gives the same noise again. Answers already scheduled keep their start, drift and check
// byte, but the noise settings act on them at once.
void TavroAudioReader::setFaults(const Faults& faults) {
  std::lock_guard lock(mutex_);
  faults_ = faults;
  muted_ = false;
  noise_.seed(faults.noiseSeed);
}

// The reader must be owned by a shared_ptr, or shared_from_this throws.
void TavroAudioReader::plugIn() { audio::AudioSession::sharedInstance()->plugIn(shared_from_this()); }

void TavroAudioReader::unplug() {
  {
    // The lock covers only the list and is released before the session is called, since mutex_ is
    // not recursive and a call back into the reader would block. Dropping the answers also drops
    // the work they hold; a waiting card command stays.
    std::lock_guard lock(mutex_);
    scheduled_.clear();
  }
  audio::AudioSession::sharedInstance()->unplug();
}

// ---- Identity ----

Bytes TavroAudioReader::psamNumber() const { return {0x88, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x90}; }

// The third byte tells the model, and command class 0x0009 sub 0x1B answers with that byte alone.
// A model other than "17" and "1" counts as "2".
Bytes TavroAudioReader::hardwareSerial() const {
  const std::uint8_t model = link_.model == "17" ? 0x17 : link_.model == "1" ? 0x01 : 0x02;
  return {0x54, 0x56, model, 0x20, 0x15, 0x02, 0x09, 0x00, 0x00, 0x42};
}

// The order matters to swipeRecord, which cuts this to its first ten bytes: 00 01 and the eight
// PSAM bytes.
Bytes TavroAudioReader::ksn() const {
  Bytes out = {0x00, 0x01};
  const Bytes psam = psamNumber();
  out.insert(out.end(), psam.begin(), psam.end());
  out.insert(out.end(), {0xE0, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
  return out;
}

// ---- Frames ----

Bytes TavroAudioReader::replyFrame(unsigned commandClass, unsigned sub, unsigned status,
                                   std::span<const std::uint8_t> data) {
  // The six bytes are class (2), sub, status and data length (2). With four bytes of data the
  // payload length is 10, the inner length 4 and the whole frame 14 bytes with its head and check
  // byte.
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
  for (std::uint8_t b : data) frame.push_back(b);
  // The XOR runs over everything before it, the leading 0x6D included. For class 0x0002, sub 0x03,
  // status 0x80 and no data, the bytes 6D 00 06 00 02 03 80 00 00 give 0xEA.
  std::uint8_t check = 0;
  for (std::uint8_t b : frame) check ^= b;
  frame.push_back(check);
  return frame;
}

// Folds the payload into eight bytes by XOR (bytes 0, 8, 16 and so on share the first), enciphers
// that block and keeps its first four bytes. The payload must come without the frame's head and
// without the MAC itself.
Bytes TavroAudioReader::frameMac(std::span<const std::uint8_t> payload) {
  Bytes fold(8, 0);
  for (std::size_t i = 0; i < payload.size(); ++i) fold[i % 8] ^= payload[i];
  Bytes mac = tavroSimDes(kTavroSimMacKey, fold);
  mac.resize(4);
  return mac;
}

Bytes TavroAudioReader::encrypt(const Bytes& data) const { return tavroSimDes(kTavroSimDataKey, data); }

// ---- The person ----

void TavroAudioReader::swipe(const std::string& pan, const std::string& yymm) {
  std::lock_guard lock(mutex_);
  card_ = Card{pan, yymm};
  answerWaiting(platform::now());
}

void TavroAudioReader::enterPin(const std::string& digits) {
  std::lock_guard lock(mutex_);
  // Keys the reader has not asked for go nowhere: no PIN is kept for a
  // card still to come.
  if (!asksForPin()) return;
  // asksForPin has made sure that a card-data command waits and its card is there, so this PIN
  // completes the answer at once and does not outlive the call.
  pin_ = digits;
  answerWaiting(platform::now());
}

void TavroAudioReader::pressCancel() {
  std::lock_guard lock(mutex_);
  if (waiting_ == Waiting::None) return;
  // endWait leaves waitingCommand_ untouched, so the answer below can still take its class and
  // sub-command from it.
  endWait();
  answer(waitingCommand_.commandClass, waitingCommand_.sub, 0x0E, {}, platform::now());
}

// Unlike cancel, exit answers even when nothing waits, then as class 0x0002 sub 0x00. Both values
// are read before endWait, which sets waiting_ to None. With nothing waiting, a card swiped ahead
// is kept.
void TavroAudioReader::pressExit() {
  std::lock_guard lock(mutex_);
  const unsigned commandClass = waiting_ == Waiting::None ? 0x0002 : waitingCommand_.commandClass;
  const unsigned sub = waiting_ == Waiting::None ? 0x00 : waitingCommand_.sub;
  if (waiting_ != Waiting::None) endWait();
  answer(commandClass, sub, 0x0A, {}, platform::now());
}

// Does nothing unless a command waits. A card already read for a command that still wants its PIN
// is dropped too.
void TavroAudioReader::swipeUnreadable() {
  std::lock_guard lock(mutex_);
  if (waiting_ == Waiting::None) return;
  endWait();
  answer(waitingCommand_.commandClass, waitingCommand_.sub, 0x81, {}, platform::now());
}

// Called both when a command starts to wait and when the person acts, so either may come first. If
// something is still lacking it returns without endWait and the command goes on waiting.
void TavroAudioReader::answerWaiting(double now) {
  if (!card_) return;
  switch (waiting_) {
    case Waiting::None:
      return;
    case Waiting::CardNumber:
      answer(0x0003, 0x00, 0x00, textBytes(card_->pan), now);
      break;
    case Waiting::Swipe:
      answer(0x0002, 0x03, 0x00, swipeRecord(*card_), now);
      break;
    case Waiting::CardData:
      if (!pin_) return;
      answer(0x0002, 0x93, 0x00, cardDataRecord(*card_), now);
      break;
  }
  // Only after the answer is built, because the records read card_ and pin_, which this clears.
  endWait();
}

bool TavroAudioReader::asksForPin() const { return waiting_ == Waiting::CardData && card_ && !pin_; }

void TavroAudioReader::endWait() {
  waiting_ = Waiting::None;
  card_.reset();
  pin_.reset();
}

// Six length bytes come first, then the enciphered track, the random number, ten key serial bytes,
// the card number and the expiry. A 19-digit number with a four-digit expiry makes 34 characters
// of track, 40 bytes once enciphered, so the head is 00 28 00, the random number's length, 0A 13.
Bytes TavroAudioReader::swipeRecord(const Card& card) const {
  const int control = waitingCommand_.data.empty() ? 0 : waitingCommand_.data[0];
  // The random number the command brought.
  Bytes random;
  if (waitingCommand_.data.size() > 1) {
    // The length the command claims is cut to the bytes that came: a claim of 8 with three bytes
    // behind it gives three.
    const std::size_t n = std::min<std::size_t>(waitingCommand_.data[1], waitingCommand_.data.size() - 2);
    random.assign(waitingCommand_.data.begin() + 2, waitingCommand_.data.begin() + 2 + static_cast<long>(n));
  }
  const Bytes tracks = encrypt(textBytes(card.pan + "=" + card.yymm + "1010000000"));
  Bytes ksnPart = ksn();
  ksnPart.resize(10);
  Bytes record = {0x00, static_cast<std::uint8_t>(tracks.size()), 0x00, static_cast<std::uint8_t>(random.size()),
                  static_cast<std::uint8_t>(ksnPart.size()), static_cast<std::uint8_t>(card.pan.size())};
  // Bit 0x08 of the control byte puts three more bytes between the head and the track, which moves
  // everything after them.
  if (control & 0x08) record.insert(record.end(), {0x00, static_cast<std::uint8_t>(tracks.size()), 0x00});
  record.insert(record.end(), tracks.begin(), tracks.end());
  record.insert(record.end(), random.begin(), random.end());
  record.insert(record.end(), ksnPart.begin(), ksnPart.end());
  record.insert(record.end(), card.pan.begin(), card.pan.end());
  record.insert(record.end(), card.yymm.begin(), card.yymm.end());
  // Fills a short expiry with '0' up to four characters, "49" becoming "4900". A longer one is not
  // cut.
  record.resize(record.size() + (4 - std::min<std::size_t>(4, card.yymm.size())), '0');
  if (control & 0x02) {
    // Covers only the first eight bytes of the record. They are there even for an empty card,
    // whose track text still enciphers to 16 bytes.
    const Bytes mac = encrypt(Bytes(record.begin(), record.begin() + 8));
    record.insert(record.end(), mac.begin(), mac.begin() + 8);
  }
  return record;
}

// Needs pin_ to be set, which answerWaiting checks before calling. The blocks after the flag byte
// carry their own lengths, so their order is what tells them apart.
Bytes TavroAudioReader::cardDataRecord(const Card& card) const {
  const int mode = cardRequest_ ? cardRequest_->mode : 1;
  const Bytes tracks = encrypt(textBytes(card.pan + "=" + card.yymm + "1010000000"));
  Bytes record;
  // Mode 3 sends the card number and the number with its expiry as plain text, and leaves out the
  // PIN, serial number and MAC blocks.
  if (mode == 3) {
    record.push_back(0x08);
    appendBlock(record, textBytes(card.pan));
    appendBlock(record, textBytes(card.pan + "=" + card.yymm));
    return record;
  }
  // Flags: the encrypted card number is there, the tracks are encrypted.
  record.push_back(0x08);
  appendBlock(record, encrypt(textBytes(card.pan)));
  appendBlock(record, tracks);
  // The PIN is joined to the last 12 digits of the card number before enciphering. A 19-digit
  // number is taken from index 7, and with a four-digit PIN that makes 16 bytes, two whole blocks;
  // a number of 12 digits or fewer is used whole.
  appendBlock(record, encrypt(textBytes(*pin_ + card.pan.substr(card.pan.size() > 12 ? card.pan.size() - 12 : 0))));
  appendBlock(record, psamNumber());
  appendBlock(record, hardwareSerial());
  // Covers the flag byte, the first block's length and the start of that block. The eight bytes
  // are copied out first, so appending to the record does not disturb them.
  appendBlock(record, encrypt(Bytes(record.begin(), record.begin() + 8)));
  return record;
}

// ---- Answers ----

void TavroAudioReader::answer(unsigned commandClass, unsigned sub, unsigned status, const Bytes& data, double after) {
  Bytes frame = replyFrame(commandClass, sub, status, data);
  if (faults_.badCheckByte) frame.back() ^= 0x5A;
  // Kept before the silence faults are looked at, so answers() also lists answers that never
  // sound, with their check byte as spoilt above.
  answers_.push_back(frame);
  if (faults_.silent || muted_) return;
  // Set after the test above, so the acknowledgement itself still goes out and only later answers
  // are swallowed, until setFaults is called.
  if (faults_.silentAfterAcknowledge && status == 0x80) muted_ = true;
  double start = after + link_.replyDelay + faults_.extraDelay;
  // Answers must not overlap on the line, so each starts at least 10 ms after the ones still
  // scheduled. One due at 10.05 s while another ends at 10.30 s starts at 10.31 s.
  for (const auto& s : scheduled_) start = std::max(start, s.signal.end() + 0.01);
  TavroReplyOptions options = link_.reply;
  options.drift = faults_.drift;
  // holdAnswer looks at the current thread, so the answer is held as work only when a person's act
  // on this thread led here.
  Scheduled s{TavroReplySignal(frame, replyCoding_, start, options), -1, PersonsAct::holdAnswer()};
  if (faults_.unplugAfterBytes >= 0) s.unplugAt = s.signal.byteEnd(static_cast<std::size_t>(faults_.unplugAfterBytes));
  scheduled_.push_back(std::move(s));
}

// Runs only when a buffer is heard or spoken, so a time-out is noticed with the sound, not by a
// timer. The answer is timed from deadline_ and not from now, which keeps its start independent of
// the buffer length.
void TavroAudioReader::checkDeadline(double now) {
  if (waiting_ == Waiting::None || now < deadline_) return;
  // The command's own time-out passed without the card: status 0x01.
  endWait();
  answer(waitingCommand_.commandClass, waitingCommand_.sub, 0x01, {}, deadline_);
}

// A frame is one leading byte, two length bytes, the payload and the check byte, so it must have
// at least four bytes. The end is the time the command's sound stopped, from which the reply delay
// and the time-out count.
void TavroAudioReader::handleFrame(const Bytes& frame, TavroCoding coding, double end) {
  std::uint8_t check = 0;
  for (std::size_t i = 0; i + 1 < frame.size(); ++i) check ^= frame[i];
  if (check != frame.back()) return;  // not a frame: no answer
  Bytes payload(frame.begin() + 3, frame.end() - 1);
  Command command{coding, 0, 0, 0, {}, true};
  if (coding == TavroCoding::Fsk) {
    if (payload.size() < 4) return;
    const Bytes mac(payload.end() - 4, payload.end());
    // The MAC is taken off before it is computed afresh, since it does not cover itself.
    payload.resize(payload.size() - 4);
    command.macOk = frameMac(payload) == mac;
  }
  if (payload.size() < 6) return;
  command.commandClass = static_cast<unsigned>(payload[0] << 8 | payload[1]);
  command.sub = payload[2];
  command.timeout = payload[3];
  // The inner length is limited to the bytes present: a claim of 10 with four bytes left gives
  // four.
  const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(payload[4] << 8 | payload[5]), payload.size() - 6);
  command.data.assign(payload.begin() + 6, payload.begin() + 6 + static_cast<long>(length));
  // Recorded before the MAC is judged, so commands() also shows commands refused with 0x0B.
  commands_.push_back(command);
  // Must be set before any answer is scheduled. It stays until the next command, so an answer the
  // person brings about later still uses the coding of the last command heard.
  replyCoding_ = coding == TavroCoding::FourK ? TavroCoding::FourK
                 : link_.fskReplies           ? TavroCoding::Fsk
                                              : TavroCoding::Default;
  if (!command.macOk) {
    answer(command.commandClass, command.sub, 0x0B, {}, end);
    return;
  }
  handleCommand(command, end);
}

void TavroAudioReader::handleCommand(const Command& c, double end) {
  const bool keypad = link_.model != "1";
  const bool printer = link_.model == "17";
  const unsigned cls = c.commandClass;
  // A new card command takes the place of one still waiting, which then gets no answer. A card
  // already read is kept for the new command.
  auto wait = [&](Waiting what) {
    waiting_ = what;
    waitingCommand_ = c;
    deadline_ = end + c.timeout;
  };
  const bool cardCommand = (cls == 0x0002 && (c.sub == 0x03 || (c.sub == 0x93 && keypad))) ||
                           (cls == 0x0003 && c.sub == 0x00);
  // Refused before wait is called, so no wait and no deadline begin and a card swiped ahead is not
  // used up.
  if (cardCommand && faults_.refuseCardCommands) return answer(cls, c.sub, *faults_.refuseCardCommands, {}, end);
  if (cls == 0x0002 && c.sub == 0x00) {
    Bytes data = ksn();
    const std::string version = "V5.10.7";
    data.insert(data.end(), version.begin(), version.end());
    return answer(cls, c.sub, 0x00, data, end);
  }
  if (cls == 0x0002 && c.sub == 0x80 && keypad) {
    Bytes data = psamNumber();
    const Bytes serial = hardwareSerial();
    data.insert(data.end(), serial.begin(), serial.end());
    return answer(cls, c.sub, 0x00, data, end);
  }
  if (cls == 0x0002 && c.sub == 0x03) {
    wait(Waiting::Swipe);
    // The acknowledgement goes first; if a card was swiped ahead, its record is queued behind it
    // by answer.
    answer(cls, c.sub, 0x80, {}, end);
    return answerWaiting(end);
  }
  // This command gets no 0x80, so the first thing the phone hears is the card number or a closing
  // status.
  if (cls == 0x0003 && c.sub == 0x00) {
    wait(Waiting::CardNumber);
    return answerWaiting(end);
  }
  if (cls == 0x0002 && c.sub == 0x93 && keypad) {
    // mode, control mode, the PIN, DES and MAC key indexes, then len-prefixed
    // random, amount and order.
    CardRequest r;
    const Bytes& d = c.data;
    std::size_t at = 5;
    // Each call reads one length byte and its data and moves on, so the three calls below must
    // stay in this order. A length beyond the end is cut and leaves the position at the end, so
    // later blocks come out empty.
    auto block = [&] {
      if (at >= d.size()) return Bytes{};
      const std::size_t n = std::min<std::size_t>(d[at], d.size() - at - 1);
      Bytes out(d.begin() + static_cast<long>(at) + 1, d.begin() + static_cast<long>(at + 1 + n));
      at += 1 + n;
      return out;
    };
    if (d.size() >= 5) {
      r.mode = d[0];
      r.ctrlMode = d[1];
      r.pinKeyIndex = d[2];
      r.desKeyIndex = d[3];
      r.macKeyIndex = d[4];
    }
    r.random = block();
    const Bytes amount = block();
    r.amount.assign(amount.begin(), amount.end());
    r.order = block();
    // Stored before any answer, because cardDataRecord takes its mode from here. No PIN can be
    // held yet, so a card swiped ahead only makes the reader ask for one.
    cardRequest_ = r;
    wait(Waiting::CardData);
    answer(cls, c.sub, 0x80, {}, end);
    return answerWaiting(end);
  }
  if (cls == 0x000B && (c.sub == 0x00 || c.sub == 0x01) && !printer) return answer(cls, c.sub, 0x42, {}, end);
  if (cls == 0x000B && c.sub == 0x00) return answer(cls, c.sub, 0x00, {}, end);
  if (cls == 0x000B && c.sub == 0x01 && c.data.size() >= 3) {
    // The first byte holds the package number in its high half and the total in its low half. 0x12
    // is package 1 of 2 and is answered 0x22, asking for package 2; then 0x22 is answered 0x02,
    // with nothing left to ask for.
    const int package = c.data[0] >> 4;
    const int total = c.data[0] & 0x0F;
    // Package 1 opens a new receipt and later packages add to the last one. A later package with
    // no receipt yet opens one too, so back() is valid.
    if (package == 1 || receipts_.empty()) receipts_.push_back({});
    Receipt& receipt = receipts_.back();
    receipt.copies = c.data[1];
    ++receipt.packages;
    std::size_t at = 3;
    // Stops at the entry count or when no format and length byte remain, whichever comes first.
    // Text that does not convert is kept as its raw bytes.
    for (int entry = 0; entry < c.data[2] && at + 2 <= c.data.size(); ++entry) {
      const std::uint8_t format = c.data[at];
      const std::size_t n = std::min<std::size_t>(c.data[at + 1], c.data.size() - at - 2);
      const std::string gb(c.data.begin() + static_cast<long>(at) + 2, c.data.begin() + static_cast<long>(at + 2 + n));
      receipt.lines.push_back({format, platform::encoding::fromGB18030(gb).value_or(gb)});
      at += 2 + n;
    }
    receipt.complete = package == total;
    const int next = package < total ? package + 1 : 0;
    const Bytes data = {static_cast<std::uint8_t>(next << 4 | total)};
    return answer(cls, c.sub, 0x00, data, end);
  }
  if (cls == 0x0009 && c.sub == 0x22 && c.data.size() >= 2) {
    keyPages_.emplace_back(c.data.begin() + 2, c.data.end());
    // Answers the second byte plus one, 0x01 giving 0x02, and 0xFF wrapping to 0x00.
    const Bytes data = {static_cast<std::uint8_t>(c.data[1] + 1)};
    return answer(cls, c.sub, 0x00, data, end);
  }
  if (cls == 0x0009 && c.sub == 0x1B) {
    const Bytes data = {hardwareSerial()[2]};
    return answer(cls, c.sub, 0x00, data, end);
  }
  if (cls == 0x0009 && c.sub == 0x07) return answer(cls, c.sub, 0x00, {}, end);
  if (cls == 0x0002 && c.sub == 0x06 && c.data.size() >= 4) {
    // The MAC of what follows the mode, the MAC flag, the key index and the
    // random number.
    const std::size_t from = std::min(c.data.size(), std::size_t{4} + c.data[3]);
    return answer(cls, c.sub, 0x00, encrypt(Bytes(c.data.begin() + static_cast<long>(from), c.data.end())), end);
  }
  // Also reached by known commands whose data is too short and by keypad commands sent to model
  // "1".
  answer(cls, c.sub, 0xF2, {}, end);
}

// ---- For tests ----

std::vector<TavroAudioReader::Command> TavroAudioReader::commands() const {
  // Returns a copy made under the lock, as the getters below do, so the caller's list stays still
  // while sound goes on being handled.
  std::lock_guard lock(mutex_);
  return commands_;
}

std::optional<TavroAudioReader::CardRequest> TavroAudioReader::lastCardRequest() const {
  std::lock_guard lock(mutex_);
  return cardRequest_;
}

std::vector<TavroAudioReader::Receipt> TavroAudioReader::receipts() const {
  std::lock_guard lock(mutex_);
  return receipts_;
}

std::vector<Bytes> TavroAudioReader::keyPages() const {
  std::lock_guard lock(mutex_);
  return keyPages_;
}

std::vector<Bytes> TavroAudioReader::answers() const {
  std::lock_guard lock(mutex_);
  return answers_;
}

bool TavroAudioReader::isWaitingForCard() const {
  std::lock_guard lock(mutex_);
  return waiting_ != Waiting::None;
}

bool TavroAudioReader::isWaitingForPin() const {
  std::lock_guard lock(mutex_);
  return asksForPin();
}

// True from the moment an answer is scheduled, its delay before the first sample included, until
// speakAt has passed its end.
bool TavroAudioReader::isAnswering() const {
  std::lock_guard lock(mutex_);
  return !scheduled_.empty();
}

// ---- The jack ----

void TavroAudioReader::hear(double sampleRate, int channels, std::span<const std::int16_t> samples) {
  const double frames = static_cast<double>(samples.size() / static_cast<std::size_t>(std::max(channels, 1)));
  // The buffer is taken to end now: 1600 frames at 16000 Hz began 0.1 s ago.
  hearAt(platform::now() - frames / sampleRate, sampleRate, channels, samples);
}

void TavroAudioReader::speak(double sampleRate, std::span<std::int16_t> samples) {
  speakAt(platform::now() - static_cast<double>(samples.size()) / sampleRate, sampleRate, samples);
}

void TavroAudioReader::hearAt(double start, double sampleRate, int channels, std::span<const std::int16_t> samples) {
  if (channels < 1 || samples.empty()) return;
  std::vector<std::int16_t> mono(samples.size() / static_cast<std::size_t>(channels));
  // Only the first channel is heard.
  for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = samples[i * static_cast<std::size_t>(channels)];
  const double end = start + static_cast<double>(mono.size()) / sampleRate;
  std::lock_guard lock(mutex_);
  checkDeadline(end);
  // The frames are found in the sound itself: only another rate starts
  // the listening afresh.
  const bool gap = sampleRate != heardRate_;
  heardRate_ = sampleRate;
  struct Hearing {
    TavroToneListener* listener;
    TavroCoding coding;
  };
  std::vector<Hearing> listeners;
  if (sampleRate == 32000) {
    listeners = {{&fourKListener_, TavroCoding::FourK}};
  } else if (sampleRate == 16000) {
    // The rate alone does not tell these two codings apart, so both listeners get every buffer and
    // the one that finds a frame names its coding.
    listeners = {{&defaultListener_, TavroCoding::Default}, {&fskListener_, TavroCoding::Fsk}};
  }
  for (auto& h : listeners) {
    if (auto frame = h.listener->listen(mono, gap)) {
      // Times the command by its last loud sample and not by the buffer's end: 800 quiet samples
      // at 16000 Hz put it 0.05 s earlier.
      handleFrame(*frame, h.coding, end - static_cast<double>(h.listener->samplesSinceLoud()) / sampleRate);
    }
  }
}

void TavroAudioReader::speakAt(double start, double sampleRate, std::span<std::int16_t> samples) {
  const std::size_t n = samples.size();
  const double end = start + static_cast<double>(n) / sampleRate;
  bool pullOut = false;
  {
    std::lock_guard lock(mutex_);
    // Before the mixing, so that a time-out answer is already scheduled if it falls in this
    // buffer.
    checkDeadline(end);
    // The noise's level against the answers' root-mean-square level.
    const TavroReplySignal probe({}, replyCoding_, 0, link_.reply);
    // The ratio is in decibels of amplitude: 20 dB gives noise at a tenth of the answers' level.
    const double sigma = faults_.snrDb ? probe.rms() / std::pow(10.0, *faults_.snrDb / 20) : 0;
    // A normal distribution needs a deviation above zero; the 1 only satisfies that, as no noise
    // is drawn when sigma is 0.
    std::normal_distribution<double> noise(0, sigma > 0 ? sigma : 1);
    double unplugAt = -1;
    for (const auto& s : scheduled_) {
      // Of several answers with a pull-out time, the earliest counts.
      if (s.unplugAt >= 0 && (unplugAt < 0 || s.unplugAt < unplugAt)) unplugAt = s.unplugAt;
    }
    for (std::size_t i = 0; i < n; ++i) {
      const double t = start + static_cast<double>(i) / sampleRate;
      if (unplugAt >= 0 && t >= unplugAt) {
        samples[i] = 0;
        pullOut = true;
        continue;
      }
      double value = 0;
      bool sending = false;
      for (const auto& s : scheduled_) {
        if (t >= s.signal.start() && t < s.signal.end()) {
          value += s.signal.at(t);
          sending = true;
        }
      }
      if (sigma > 0 && (sending || faults_.noiseBetweenAnswers)) value += noise(noise_);
      samples[i] = static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
    }
    // An answer goes once its end lies within what has been spoken, which also releases the work
    // it held.
    std::erase_if(scheduled_, [end](const Scheduled& s) { return s.signal.end() <= end; });
    if (pullOut) scheduled_.clear();
  }
  // Done after the lock is released, because unplug takes mutex_ itself and would otherwise
  // deadlock.
  if (pullOut) unplug();
}

}  // namespace sim
