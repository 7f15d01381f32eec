/*
 * Plays a PIN pad that talks to the phone in escaped frames, with a person, a card and a printer
 * behind it. onPhoneBytes() cuts the written bytes into frame bodies, handleFrame() checks,
 * records and acknowledges them, and answerCommand() acts on each command unless a scripted reply
 * takes its place. A chip transaction runs as a chain from startChip() to chipGoOnline() that
 * stops where it needs a word from the phone and is picked up again by a later command. The state
 * is shared under mutex_, which the senders and setters take themselves, so they are called with
 * it released; only methods ending in Locked expect it held.
 */
#include "tests/sim/first_vendor/emv_reader/old_pad_firmware.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/foundation/clock.h"

#include "tests/sim/first_vendor/emv_reader/sim_hex.h"
#include "tests/sim/first_vendor/link_checks.h"
#include "tests/sim/first_vendor/swiper_reader.h"

namespace sim {

namespace {

using PadBytes = platform::bytes::Bytes;

constexpr std::uint8_t kPadOpen = 0xAA;
constexpr std::uint8_t kPadClose = 0xBB;
constexpr std::uint8_t kPadEscape = 0xCC;
constexpr std::uint8_t kPadAck = 0xF1;

const PadBytes kPadKsn = {0xFF, 0xFF, 0x98, 0x76, 0x54, 0x32, 0x10, 0xE0, 0x00, 0x01};
const PadBytes kPadPinBlock = {0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x81};

void padPut(PadBytes& out, const PadBytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Digits packed two to a byte; an odd count ends in F.
PadBytes padBcd(const std::string& digits) {
  std::string d = digits;
  if (d.size() % 2) d += 'F';
  PadBytes out;
  for (std::size_t i = 0; i < d.size(); i += 2) {
    // Letters count from 'A' as 10, so upper-case hex packs as well as digits: "201F" becomes 20
    // 1F.
    const auto nibble = [](char c) { return static_cast<std::uint8_t>(c >= 'A' ? c - 'A' + 10 : c - '0'); };
    out.push_back(static_cast<std::uint8_t>(nibble(d[i]) << 4 | nibble(d[i + 1])));
  }
  return out;
}

// One TLV item of a one-byte or two-byte tag and a short value.
void padItem(PadBytes& out, const PadBytes& tag, const PadBytes& value) {
  padPut(out, tag);
  // The size goes into a single byte, so as a short-form TLV length it holds for values of up to
  // 127 bytes.
  out.push_back(static_cast<std::uint8_t>(value.size()));
  padPut(out, value);
}

PadBytes padText(const std::string& text) { return PadBytes(text.begin(), text.end()); }

// The length of the tag that starts at `at`: a first byte whose low five
// bits are all set goes on while the next bytes have their top bit.
std::size_t padTagLength(const PadBytes& bytes, std::size_t at) {
  std::size_t end = at + 1;
  if ((bytes[at] & 0x1F) == 0x1F) {
    while (end < bytes.size() && (bytes[end] & 0x80)) ++end;
    // Counts the tag's last byte, the one with its top bit clear: 9F 26 gives 2, while 5A skips
    // this branch and gives 1. When the bytes run out first, the result reaches past the end,
    // which both callers check before they use it.
    ++end;
  }
  return end - at;
}

// The tags of a tag list from `from` on, each as hex.
std::vector<std::string> padTags(const PadBytes& list, std::size_t from) {
  std::vector<std::string> tags;
  for (std::size_t at = from; at < list.size();) {
    const std::size_t n = padTagLength(list, at);
    // A tag cut off at the end is dropped; the whole tags before it are still returned.
    if (at + n > list.size()) break;
    tags.push_back(simHexText(PadBytes(list.begin() + static_cast<std::ptrdiff_t>(at),
                                       list.begin() + static_cast<std::ptrdiff_t>(at + n))));
    at += n;
  }
  return tags;
}

// The items of TLV from `from` to the end, tags and values as hex; none
// when the TLV is not whole (lengths in the short form or 81 nn).
std::optional<std::vector<std::pair<std::string, std::string>>> padSettingItems(const PadBytes& tlv,
                                                                                std::size_t from) {
  std::vector<std::pair<std::string, std::string>> items;
  std::size_t at = from;
  while (at < tlv.size()) {
    const std::size_t n = padTagLength(tlv, at);
    // Equality fails too, because at least a length byte has to follow the tag.
    if (at + n >= tlv.size()) return std::nullopt;
    const std::string tag = simHexText(PadBytes(tlv.begin() + static_cast<std::ptrdiff_t>(at),
                                                tlv.begin() + static_cast<std::ptrdiff_t>(at + n)));
    at += n;
    std::size_t length = tlv[at++];
    if (length == 0x81) {
      if (at >= tlv.size()) return std::nullopt;
      length = tlv[at++];
    } else if (length > 0x80) {
      return std::nullopt;
    }
    // Compared with what is left rather than by adding to `at`; `at` is at most the size here, so
    // the subtraction cannot wrap.
    if (length > tlv.size() - at) return std::nullopt;
    items.emplace_back(
        tag, simHexText(PadBytes(tlv.begin() + static_cast<std::ptrdiff_t>(at),
                                 tlv.begin() + static_cast<std::ptrdiff_t>(at + length))));
    at += length;
  }
  // Nothing after the start counts as not whole, so a write command without settings is answered
  // as a failure.
  if (items.empty()) return std::nullopt;
  return items;
}

// The display code of "processing", which the pad has the phone show while
// it goes online.
constexpr std::uint8_t kPadDisplayProcessing = 24;
// The ID a card's holder shows: its type (00, an identity card) and number.
constexpr const char* kPadIdNumber = "110105199001011234";

PadBytes defaultDeviceInfo(std::uint8_t major, std::uint8_t minor) {
  // Track support 7B, hardware 1.00, boot loader 2.03, firmware, no USB,
  // not charging, a battery reading of 15625, product 0302, sub-version
  // 0A0B0C, then the PIN, EMV and track key serial numbers.
  PadBytes info = {0x00, 0x7B, 1, 0, 2, 3, major, minor, 0, 0, 0x3D, 0x09, 0x03, 0x02, 0x0A, 0x0B, 0x0C};
  // Each serial number follows its length byte, 0A, and differs from the others in its last byte.
  // The 17 bytes above and three times 11 here make a record of 50 bytes.
  for (std::uint8_t last : {0x01, 0x02, 0x03}) {
    PadBytes ksn = kPadKsn;
    ksn.back() = last;
    info.push_back(static_cast<std::uint8_t>(ksn.size()));
    padPut(info, ksn);
  }
  return info;
}

}  // namespace

OldPadFirmware::OldPadFirmware(Send send, Later later, Drop drop)
    : send_(std::move(send)), later_(std::move(later)), drop_(std::move(drop)) {
  deviceInfo_ = defaultDeviceInfo(firmwareMajor_, firmwareMinor_);
}

// ---- Encoders ----

PadBytes OldPadFirmware::stuffed(const PadBytes& body) {
  // The opening and closing bytes stay bare, and the same values inside the body get CC in front:
  // F1 AA 00 becomes AA F1 CC AA 00 BB. That lets onPhoneBytes() tell the end of a frame from
  // data.
  PadBytes out{kPadOpen};
  for (std::uint8_t b : body) {
    if (b == kPadOpen || b == kPadClose || b == kPadEscape) out.push_back(kPadEscape);
    out.push_back(b);
  }
  out.push_back(kPadClose);
  return out;
}

PadBytes OldPadFirmware::frame(std::uint8_t cmd, const PadBytes& data, std::uint8_t resendByte) {
  PadBytes payload = data;
  // Encrypted data ends in the special check byte of the data before it.
  if (cmd == 0x43) payload.push_back(linkSpecialCheckByte(data));
  // The length is taken from the payload, so on a 0x43 frame it counts the special check byte as
  // well. High byte first: 300 bytes give 01 2C.
  PadBytes body = {cmd, resendByte, static_cast<std::uint8_t>(payload.size() >> 8),
                   static_cast<std::uint8_t>(payload.size())};
  padPut(body, payload);
  // The CRC covers the body before escaping, so a receiver has to remove the CC bytes before
  // checking it. The CRC byte itself is escaped like any other.
  body.push_back(linkCrc8(body));
  return stuffed(body);
}

PadBytes OldPadFirmware::ackFrame(std::uint8_t cmd, std::uint8_t status) {
  // An acknowledgement has no resend byte and no length, so its body is four bytes whatever the
  // command.
  PadBytes body = {kPadAck, cmd, status};
  body.push_back(linkCrc8(body));
  return stuffed(body);
}

// Travels bare, without the AA and BB around it or any escapes, which is why onPhoneBytes()
// compares a whole write with it instead of parsing it.
const PadBytes& OldPadFirmware::startUpCommand() {
  static const PadBytes bytes = {0x55, 0x07, 0x00, 0x3F, 0x00, 0x00, 0x03, 0xE8, 0x01, 0xCE};
  return bytes;
}

const PadBytes& OldPadFirmware::startUpReply() {
  static const PadBytes bytes = {0x66, 0x07, 0x00, 0x3F, 0x00, 0x00, 0x03, 0xE8, 0x01, 0xBD};
  return bytes;
}

const PadBytes& OldPadFirmware::chipRecord() {
  static const PadBytes record = chipRecord(kChipPan);
  return record;
}

PadBytes OldPadFirmware::chipRecord(const std::string& pan) {
  // The card, its expiry, an application cryptogram and the PIN block.
  PadBytes out;
  padItem(out, {0x5A}, padBcd(pan));
  padItem(out, {0x5F, 0x24}, {0x49, 0x12, 0x31});
  padItem(out, {0x9F, 0x26}, {0x3E, 0x71, 0x0C, 0x95, 0xA4, 0x28, 0x5D, 0x06});
  // The same PIN block is given in the 0x71 answer, so a test can compare the two.
  padItem(out, {0xC1}, kPadPinBlock);
  return out;
}

PadBytes OldPadFirmware::cardPacket(const Card& card, CardFormat format) {
  if (format == CardFormat::Tlv61) {
    // The masked PAN as text, the final message and the service code.
    PadBytes tlv;
    padItem(tlv, {0xC4}, padText(simMaskedNumber(card.pan)));
    PadBytes message = padBcd(card.pan);
    padPut(message, padBcd(card.expiry));
    padPut(message, kPadKsn);
    padItem(tlv, {0xCB}, message);
    // A three-digit service code is filled to four digits so that it packs into whole bytes: 201
    // becomes 20 10 here, and 02 01 in the enciphered format below.
    padItem(tlv, {0xCC}, padBcd(card.serviceCode + "0"));
    PadBytes packet = {0x61, static_cast<std::uint8_t>(tlv.size())};
    padPut(packet, tlv);
    packet.push_back(linkCrc8(packet));
    return packet;
  }
  // Enciphered under the reader's fixed key: masked PAN, expiry, name,
  // service code (four digits), key serial number, track 2.
  const std::uint8_t f = 0x40 | 0x20 | 0x10 | 0x08 | 0x04 | 0x01;
  // The digit count goes in because only the first six and last four digits follow: a 16-digit
  // number gives 10, then three bytes and two bytes. The number needs at least four digits for the
  // substr() below.
  PadBytes body = {0x00, 0x10, static_cast<std::uint8_t>(card.pan.size())};
  padPut(body, padBcd(card.pan.substr(0, 6)));
  padPut(body, padBcd(card.pan.substr(card.pan.size() - 4)));
  padPut(body, padBcd(card.expiry));
  PadBytes name = padText(card.name);
  // Shorter names are filled with spaces and longer ones cut, which keeps the fields behind the
  // name at a fixed place.
  name.resize(26, ' ');
  padPut(body, name);
  padPut(body, padBcd("0" + card.serviceCode));
  // This length counts digits, not bytes: ten bytes give 20.
  body.push_back(static_cast<std::uint8_t>(kPadKsn.size() * 2));
  padPut(body, kPadKsn);
  body.push_back(37);
  // A fixed pattern, 22 47 6C and so on modulo 256, in place of track data, so the same card gives
  // the same bytes each time.
  for (int i = 0; i < 40; ++i) body.push_back(static_cast<std::uint8_t>(0x22 + 37 * i));
  while ((body.size() + 1) % 8 != 0) body.push_back(0x00);
  // The zeros above leave room for this one byte, so that the text to encipher is a multiple of
  // eight. With a four-digit expiry and a three-digit service code the body is 90 bytes before the
  // fill; five zeros make 95 and the CRC makes 96.
  body.push_back(linkCrc8(body));
  const PadBytes cipher = SwiperReader::encipherWithFixedKey(body);
  PadBytes packet = {0x60, 0x00, 0x00, static_cast<std::uint8_t>(cipher.size() >> 8),
                     static_cast<std::uint8_t>(cipher.size()), f, 0x00};
  padPut(packet, cipher);
  // A second CRC, over the packet with its enciphered part; the one above lies inside the cipher
  // and covers the clear text.
  packet.push_back(linkCrc8(packet));
  return packet;
}

// ---- Settings ----

void OldPadFirmware::setFaults(const Faults& faults) {
  std::lock_guard lock(mutex_);
  faults_ = faults;
  // The piece fault strikes once per setFaults() call; setting the faults anew arms it again.
  pieceFaultDone_ = false;
}

void OldPadFirmware::setInitAnswer(InitAnswer answer) {
  std::lock_guard lock(mutex_);
  initAnswer_ = answer;
}

void OldPadFirmware::setFirmwareVersion(std::uint8_t major, std::uint8_t minor) {
  std::lock_guard lock(mutex_);
  firmwareMajor_ = major;
  firmwareMinor_ = minor;
  // Builds the whole record again, so the 0x09 and 0x51 answers name the same version. A record
  // given earlier through setDeviceInfo() is replaced.
  deviceInfo_ = defaultDeviceInfo(major, minor);
}

void OldPadFirmware::setDeviceInfo(Bytes info) {
  std::lock_guard lock(mutex_);
  deviceInfo_ = std::move(info);
}

void OldPadFirmware::setPieceSize(std::size_t size) {
  std::lock_guard lock(mutex_);
  // At least one byte per piece, since replyInPiecesLocked() divides by this size.
  pieceSize_ = std::max<std::size_t>(size, 1);
}

void OldPadFirmware::setApplications(std::vector<std::string> names) {
  // With no name or a single one the pad skips the list and startChip() goes straight on.
  std::lock_guard lock(mutex_);
  applications_ = std::move(names);
}

void OldPadFirmware::setAmountConfirmed(bool confirmed) {
  std::lock_guard lock(mutex_);
  amountConfirmed_ = confirmed;
}

void OldPadFirmware::setTypedAmount(std::string currencyDigits, std::string amountDigits) {
  std::lock_guard lock(mutex_);
  typedCurrency_ = std::move(currencyDigits);
  typedAmount_ = std::move(amountDigits);
}

void OldPadFirmware::setAsksForCard(bool asks) {
  std::lock_guard lock(mutex_);
  asksForCard_ = asks;
}

void OldPadFirmware::setPhoneNumber(std::string digits) {
  std::lock_guard lock(mutex_);
  phoneNumber_ = std::move(digits);
}

void OldPadFirmware::setPrinterStatus(std::uint8_t status) {
  std::lock_guard lock(mutex_);
  printerStatus_ = status;
}

void OldPadFirmware::setAsksServerConnectivity(bool asks) {
  std::lock_guard lock(mutex_);
  asksConnectivity_ = asks;
}

void OldPadFirmware::setAsksVerifyId(bool asks) {
  std::lock_guard lock(mutex_);
  asksVerifyId_ = asks;
}

void OldPadFirmware::setDeclineOnline(bool decline) {
  std::lock_guard lock(mutex_);
  declineOnline_ = decline;
}

void OldPadFirmware::replyTo(std::uint8_t cmd, std::vector<Bytes> frames) {
  std::lock_guard lock(mutex_);
  // The frames are sent as given, so they must already be framed and escaped. They stand in for
  // the pad's own answer each time the command is heard, and an empty list leaves the command with
  // just its acknowledgement.
  replies_[cmd] = std::move(frames);
}

// ---- Sending ----

void OldPadFirmware::sendFrames(std::vector<Bytes> frames, double delay) {
  if (frames.empty()) return;
  // The frames move into the task, so the caller's data may be gone when it runs, and one task
  // sends them in order. The task uses `this`, so the firmware must still exist by then.
  later_(delay, [this, frames = std::move(frames)] {
    for (const Bytes& f : frames) send_(f);
  });
}

void OldPadFirmware::sendRaw(const Bytes& bytes) { sendFrames({bytes}); }

void OldPadFirmware::reply(std::uint8_t cmd, Bytes data, double delay) {
  std::vector<Bytes> frames;
  {
    std::lock_guard lock(mutex_);
    // The byte is taken off before framing, so the length and CRC fit the shortened data and the
    // phone sees a valid frame with too little in it. Replies without data do not use up the
    // count.
    if (faults_.shortPayloads > 0 && !data.empty()) {
      --faults_.shortPayloads;
      data.pop_back();
    }
    frames.push_back(frame(cmd, data));
    // The copy differs in its resend byte, and therefore in its CRC, and follows the first frame
    // directly.
    if (faults_.repeatReplies) frames.push_back(frame(cmd, data, 0x01));
  }
  sendFrames(std::move(frames), delay);
}

void OldPadFirmware::raise(std::uint8_t cmd, const Bytes& data, std::uint8_t resendByte) {
  sendFrames({frame(cmd, data, resendByte)});
}

void OldPadFirmware::replyInPiecesLocked(std::uint8_t cmd, const Bytes& reply, std::vector<Bytes>& out) {
  const std::size_t size = pieceSize_;
  // Rounds up, with at least one piece: 250 bytes at 100 a piece make three, headed 03 01, 03 02
  // and 03 03, the last with 50 bytes. An empty reply still goes out as one piece, 01 01. The
  // count travels in one byte, so a reply must fit in 255 pieces.
  const std::size_t count = std::max<std::size_t>(1, (reply.size() + size - 1) / size);
  std::vector<Bytes> pieces;
  for (std::size_t i = 0; i < count; ++i) {
    Bytes data = {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(i + 1)};
    const std::size_t from = i * size;
    const std::size_t to = std::min(reply.size(), from + size);
    if (from < to) data.insert(data.end(), reply.begin() + static_cast<std::ptrdiff_t>(from),
                               reply.begin() + static_cast<std::ptrdiff_t>(to));
    pieces.push_back(frame(cmd, data));
  }
  // faultyPiece counts from 1, and anything lower is taken as 1. If the message has fewer pieces,
  // the fault is not used up and waits for a longer one.
  const std::size_t at = static_cast<std::size_t>(std::max(faults_.faultyPiece, 1) - 1);
  if (!pieceFaultDone_ && faults_.pieceFault != PieceFault::None && at < pieces.size()) {
    pieceFaultDone_ = true;
    switch (faults_.pieceFault) {
      case PieceFault::Lost:
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      case PieceFault::Repeated:
        pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(at), pieces[at]);
        break;
      case PieceFault::Reordered:
        // The last piece has none behind it to change places with, so then the order stays, yet
        // the fault counts as done.
        if (at + 1 < pieces.size()) std::swap(pieces[at], pieces[at + 1]);
        break;
      case PieceFault::None:
        break;
    }
  }
  out.insert(out.end(), pieces.begin(), pieces.end());
}

void OldPadFirmware::raiseInPieces(std::uint8_t cmd, const Bytes& reply) {
  std::vector<Bytes> frames;
  {
    std::lock_guard lock(mutex_);
    replyInPiecesLocked(cmd, reply, frames);
  }
  sendFrames(std::move(frames));
}

// ---- The person at the pad ----

void OldPadFirmware::swipe(const Card& card, CardFormat format) {
  Bytes result = {0x04};
  padPut(result, cardPacket(card, format));
  bool send;
  {
    std::lock_guard lock(mutex_);
    // The result is kept until the phone asks for a card. If it already waits, the result goes out
    // below, after the lock is released, because sendCardResult() takes the lock itself.
    pendingCardResult_ = std::move(result);
    swipedCard_ = true;
    send = waitingForCard_;
  }
  if (send) sendCardResult();
}

void OldPadFirmware::insertCard(const std::string& pan) {
  bool send;
  bool startsChip;
  {
    std::lock_guard lock(mutex_);
    // The number outlives the card's stay in the slot: the 0x12 and 0x2C answers read it later.
    chipPan_ = pan;
    cardInSlot_ = true;
    // A transaction that waits for its card takes it; otherwise a card
    // check does, now or when it comes.
    startsChip = std::exchange(chipWaitsForCard_, false);
    // A card taken by a waiting transaction leaves no card result behind, so a later card check
    // does not report it.
    if (!startsChip) {
      pendingCardResult_ = Bytes{0x01};
      swipedCard_ = false;
    }
    send = !startsChip && waitingForCard_;
  }
  if (startsChip) startChip();
  if (send) sendCardResult();
}

bool OldPadFirmware::holdsCard() const {
  std::lock_guard lock(mutex_);
  return cardInSlot_;
}

void OldPadFirmware::readFailure(ReadFailure failure) {
  {
    std::lock_guard lock(mutex_);
    // Without a card check in progress there is nothing to fail, and the call does nothing.
    if (!waitingForCard_) return;
    waitingForCard_ = false;
    display_ = {"DireRuz", "欢迎使用"};
  }
  raiseInPieces(0x7B, {static_cast<std::uint8_t>(failure)});
}

void OldPadFirmware::setDisplay(std::vector<std::string> lines) {
  // Takes the lock, so code that already holds mutex_ assigns display_ directly instead.
  std::lock_guard lock(mutex_);
  display_ = std::move(lines);
}

std::vector<std::string> OldPadFirmware::display() const {
  std::lock_guard lock(mutex_);
  return display_;
}

void OldPadFirmware::sendCardResult() {
  Bytes result;
  {
    std::lock_guard lock(mutex_);
    // Checked again under this lock, since the caller released it in between. Taking the result
    // out means that it is sent once.
    if (!pendingCardResult_) return;
    result = std::move(*pendingCardResult_);
    pendingCardResult_.reset();
    waitingForCard_ = false;
    // A swiped card is done with at the pad; a chip card is read next.
    display_ = swipedCard_ ? std::vector<std::string>{"DireRuz", "欢迎使用"} : std::vector<std::string>{"读卡中..."};
  }
  raiseInPieces(0x7B, result);
}

// ---- Receiving ----

void OldPadFirmware::onPhoneBytes(const Bytes& written) {
  std::vector<Bytes> bodies;
  bool startUp = false;
  {
    std::lock_guard lock(mutex_);
    // The start-up command is recognised only as one whole write with no frame half received; the
    // same bytes inside a frame are ordinary data.
    if (partial_.empty() && written == startUpCommand()) {
      startUp = true;
      // Recorded under its first byte, so heardCommands() lists the start-up as 55.
      heard_.push_back({0x55, written, false, false, platform::now()});
    } else {
      // Stuffed frames, possibly over several writes: AA, the body with
      // AA, BB and CC escaped by CC, BB.
      for (std::uint8_t b : written) {
        // Bytes outside a frame are dropped until an opening AA comes.
        if (partial_.empty() && b != kPadOpen) continue;
        partial_.push_back(b);
        if (partial_.size() < 2 || b != kPadClose) continue;
        std::size_t escapes = 0;
        // Counts the CC bytes directly before this BB, not going back as far as the opening byte.
        // An odd number means the BB is escaped data: CC BB goes on, while in CC CC BB the pair is
        // one data byte CC and the BB closes the frame.
        for (std::size_t i = partial_.size() - 1; i-- > 1 && partial_[i] == kPadEscape;) ++escapes;
        if (escapes % 2 != 0) continue;
        Bytes body;
        for (std::size_t i = 1; i + 1 < partial_.size(); ++i) {
          // Skips the escape and keeps the byte behind it, whatever it is. The bound keeps the
          // closing BB from being taken as that byte.
          if (partial_[i] == kPadEscape && i + 2 < partial_.size()) ++i;
          body.push_back(partial_[i]);
        }
        // Ready for the next frame, which may follow in the same write; a frame not yet closed
        // stays here for the next write.
        partial_.clear();
        bodies.push_back(std::move(body));
      }
    }
  }
  if (startUp) {
    Faults faults;
    {
      std::lock_guard lock(mutex_);
      faults = faults_;
    }
    // A drop takes precedence over both kinds of silence.
    if (faults.dropOnStartUp) {
      later_(0, drop_);
    } else if (!faults.silent && !faults.silentStartUp) {
      sendFrames({startUpReply()});
    }
    return;
  }
  // Handled after the lock is released, because handleFrame() and the answers behind it take it
  // again.
  for (const Bytes& body : bodies) handleFrame(body);
}

void OldPadFirmware::handleFrame(const Bytes& body) {
  if (body.empty()) return;
  // The phone's acknowledgement: F1, ID, status, CRC.
  if (body[0] == kPadAck) {
    // The size must be exact; a damaged acknowledgement is neither recorded nor answered.
    if (body.size() != 4 || linkCrc8(platform::bytes::ByteView(body).first(3)) != body[3]) return;
    std::lock_guard lock(mutex_);
    heard_.push_back({body[1], {body[1], body[2]}, false, true, platform::now()});
    return;
  }
  if (body.size() < 5) return;
  const std::size_t length = static_cast<std::size_t>(body[2]) << 8 | body[3];
  // One byte each for command, resend flag and CRC and two for the length make the five. The size
  // must match exactly, and a frame that fails is dropped without an acknowledgement or a record.
  if (body.size() != length + 5 || linkCrc8(platform::bytes::ByteView(body).first(length + 4)) != body[length + 4]) {
    return;
  }
  const std::uint8_t cmd = body[0];
  const Bytes data(body.begin() + 4, body.begin() + 4 + static_cast<std::ptrdiff_t>(length));
  Faults faults;
  InitAnswer initAnswer;
  std::optional<std::vector<Bytes>> scripted;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the faults apply, so a test sees what a silent pad was sent. Bit 0 of the
    // second byte marks a frame sent again.
    heard_.push_back({cmd, data, (body[1] & 0x01) != 0, false, platform::now()});
    faults = faults_;
    initAnswer = initAnswer_;
    if (auto it = replies_.find(cmd); it != replies_.end()) scripted = it->second;
  }
  if (faults.silent) return;
  // In these modes 0x50 gets either a refusal, F1 50 F1, or the firmware answer without an
  // acknowledgement. Both return early, so neither the acknowledgement fault nor a scripted reply
  // touches them.
  if (cmd == 0x50 && initAnswer != InitAnswer::AckThenFirmware) {
    if (initAnswer == InitAnswer::CommandNotAvailable) {
      sendFrames({ackFrame(cmd, 0xF1)});
    } else {
      answerCommand(cmd, data);
    }
    return;
  }
  const std::uint8_t status = faults.ackStatus.value_or(0x00);
  sendFrames({ackFrame(cmd, status)});
  // A refused or failing command goes no further.
  if (status != 0x00 && status != 0xF5) return;
  if (scripted) {
    sendFrames(std::move(*scripted));
    return;
  }
  answerCommand(cmd, data);
}

void OldPadFirmware::answerCommand(std::uint8_t cmd, const Bytes& data) {
  switch (cmd) {
    case 0x50: {
      // The firmware answer in the mapping-byte layout: bytes 6 and 7 hold
      // the version, a moment after the acknowledgement.
      std::uint8_t major;
      std::uint8_t minor;
      {
        std::lock_guard lock(mutex_);
        major = firmwareMajor_;
        minor = firmwareMinor_;
      }
      reply(0x51, {0x01, 0x80, 0x00, 0x00, 0x00, 0x00, major, minor}, 0.05);
      return;
    }
    case 0x08: {
      Bytes info;
      {
        std::lock_guard lock(mutex_);
        info = deviceInfo_;
      }
      reply(0x09, info);
      return;
    }
    case 0x7A:
    case 0xFA: {
      bool ready;
      bool asksForCard;
      {
        std::lock_guard lock(mutex_);
        // The wait lasts until a card result or a read failure goes out, or 0x7E cancels it. A
        // card shown before the command is reported at once, and the request for a card, 0x32, is
        // then left out.
        waitingForCard_ = true;
        ready = pendingCardResult_.has_value();
        asksForCard = asksForCard_;
        display_ = {"请刷卡或插卡"};
      }
      if (ready) {
        sendCardResult();
      } else if (asksForCard) {
        reply(0x32, {});
      }
      return;
    }
    case 0x7E: {
      // Ends both kinds of waiting for a card; the phone gets nothing beyond the acknowledgement.
      // A card result still pending is kept for the next check.
      std::lock_guard lock(mutex_);
      waitingForCard_ = false;
      chipWaitsForCard_ = false;
      display_ = {"DireRuz", "欢迎使用"};
      return;
    }
    case 0x7C:
      // Amount entry activated: the pad asks for the amount.
      reply(0x05, {0x01});
      return;
    case 0x04: {
      if (data.size() == 1 && data[0] == 0xF4) return;
      bool confirmed;
      {
        std::lock_guard lock(mutex_);
        confirmed = amountConfirmed_;
        // The amount in its first six bytes, BCD in fen.
        if (data.size() >= 6) {
          const std::string digits = platform::bytes::hexEncode(platform::bytes::ByteView(data).first(6), true);
          // Skips leading zeros but keeps one digit before the point. 000000001050 starts at 8 and
          // shows 10.50; 000000000005 is held at 9 and shows 0.05. For all zeros the search finds
          // nothing, its huge result is held at 9 too, and 0.00 is shown.
          const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size() - 3);
          const std::string yuan = digits.substr(first, digits.size() - 2 - first);
          display_ = {"金额: ¥" + yuan + "." + digits.substr(digits.size() - 2), confirmed ? "已确认" : "已取消"};
        }
      }
      reply(0x30, {static_cast<std::uint8_t>(confirmed ? 0x00 : 0x01)});
      return;
    }
    case 0x86: {
      // The transaction reads the card in the slot; with none there, the
      // pad asks for one and waits, as a pad of current firmware does.
      bool hasCard;
      {
        std::lock_guard lock(mutex_);
        hasCard = cardInSlot_;
        // Set while the slot is empty, this makes insertCard() start the transaction later instead
        // of reporting a card.
        chipWaitsForCard_ = !hasCard;
        if (!hasCard) display_ = {"请插卡"};
      }
      if (hasCard) {
        startChip();
      } else {
        reply(0x35, {});
      }
      return;
    }
    case 0x06:
      // The phone's answer to the 0x07 list of startChip(): 00 first brings a result at once,
      // while anything else, even no data, goes on with the transaction.
      if (!data.empty() && data[0] == 0x00) {
        reply(0x11, {0x06, 0x00});
      } else {
        continueChip();
      }
      return;
    case 0x12: {
      bool inChip;
      {
        std::lock_guard lock(mutex_);
        // Reads and ends the transaction in one step, so a second 0x12 gets just its
        // acknowledgement.
        inChip = std::exchange(inChip_, false);
        // The card leaves with its transaction.
        if (inChip) cardInSlot_ = false;
      }
      if (!inChip) return;
      const std::string hex = platform::bytes::hexEncode(data, true);
      bool declines;
      std::string pan;
      {
        std::lock_guard lock(mutex_);
        declines = declineOnline_;
        pan = chipPan_;
      }
      // A plain text search for tag 8A, length 2, value "00", wherever it stands in the phone's
      // data. Without it the transaction fails as it does when the pad declines.
      const bool approvedOnline = hex.find("8A023030") != std::string::npos;
      if (!approvedOnline || declines) {
        setDisplay({"交易失败"});
        if (approvedOnline) {
          // The server's approval is undone: the reversal's record, the
          // card number masked.
          Bytes reversal;
          // Masked with F because padBcd() turns each character into a nibble, and F is one that
          // fits.
          padItem(reversal, {0xC4}, padBcd(simMaskedNumber(pan, 'F')));
          padItem(reversal, {0x8A}, {0x30, 0x30});
          padItem(reversal, {0xC6}, Bytes(16, 0x6B));
          raiseInPieces(0x19, reversal);
        }
        reply(0x11, {0x02, 0x00});
        reply(0x23, {});
        return;
      }
      setDisplay({"交易成功"});
      // The phone gets the result first, then the batch record, and 0x23 last; the failing path
      // ends in 0x23 as well.
      reply(0x11, {0x00, 0x00});
      Bytes batch;
      padItem(batch, {0x9F, 0x34}, {0x42, 0x03, 0x00});
      padItem(batch, {0x8A}, {0x30, 0x30});
      raiseInPieces(0x15, batch);
      reply(0x23, {});
      return;
    }
    case 0x70:
    case 0x0A: {
      // The two commands share this case but not their answer: 0x0A gets 0x33 with FF or FE, and
      // 0x70 gets 0x71 with 00, the eight-byte PIN block and the ten-byte key serial number.
      if (cmd == 0x0A) {
        reply(0x33, {static_cast<std::uint8_t>(!data.empty() && data[0] == 0xFF ? 0xFF : 0xFE)});
        return;
      }
      Bytes result = {0x00};
      padPut(result, kPadPinBlock);
      padPut(result, kPadKsn);
      reply(0x71, result);
      return;
    }
    case 0x72: {
      Bytes number = {0x00};
      {
        std::lock_guard lock(mutex_);
        padPut(number, padText(phoneNumber_));
      }
      reply(0x73, number);
      return;
    }
    case 0x46: {
      // After its 10: the TLV of the settings to write, all of it or none.
      const auto items = padSettingItems(data, 1);
      if (items) {
        std::lock_guard lock(mutex_);
        // A tag written before, or twice in one command, keeps its latest value.
        for (const auto& [tag, value] : *items) settings_[tag] = value;
      }
      reply(0x47, {static_cast<std::uint8_t>(items ? 0x00 : 0x01)});
      return;
    }
    case 0x48: {
      // After its 10: the tags asked for. The answer holds those the pad
      // has, in the order asked, as TLV.
      Bytes value = {0x00};
      {
        std::lock_guard lock(mutex_);
        for (const std::string& tag : padTags(data, 1)) {
          auto it = settings_.find(tag);
          // A tag the pad does not have is left out of the answer, and the status stays 00.
          if (it != settings_.end()) padItem(value, simHexBytes(tag), simHexBytes(it->second));
        }
      }
      reply(0x49, value);
      return;
    }
    case 0x44:
    case 0x0C: {
      // The phone's word on the holder's ID, or on the server's reach.
      const ChipWait answered = cmd == 0x44 ? ChipWait::VerifyId : ChipWait::Connectivity;
      {
        std::lock_guard lock(mutex_);
        // Counts only while the chain waits for this very command. Clearing the wait keeps a
        // repeated command from driving the transaction on twice.
        if (!inChip_ || chipWait_ != answered) return;
        chipWait_ = ChipWait::Nothing;
      }
      // Empty data counts as a refusal, like any first byte other than 00.
      if (data.empty() || data[0] != 0x00) {
        {
          std::lock_guard lock(mutex_);
          inChip_ = false;
        }
        setDisplay({"交易失败"});
        reply(0x11, {0x01, 0x00});
        return;
      }
      if (answered == ChipWait::VerifyId) {
        chipAfterVerifyId();
      } else {
        chipGoOnline();
      }
      return;
    }
    case 0x90:
      if (data.size() >= 2 && data[0] == 0x10 && data[1] == 0xA8) {
        reply(0x91, {0xA8, 0x00, 0x00, 0x00, 0x00, 0x00});
      } else {
        reply(0x91, {0x00});
      }
      return;
    case 0x42: {
      if (data.size() < 3) return;
      Bytes answer = {data[1], data[2]};
      // The second of the two echoed bytes decides whether the key serial number follows them.
      if (data[2] == 1) padPut(answer, kPadKsn);
      // XOR with 5A stands in for encryption, so a test can undo it: 31 becomes 6B. frame() adds
      // the special check byte that 0x43 carries.
      for (std::size_t i = 3; i < data.size(); ++i) answer.push_back(static_cast<std::uint8_t>(data[i] ^ 0x5A));
      reply(0x43, answer);
      return;
    }
    case 0x52: {
      {
        std::lock_guard lock(mutex_);
        // One receipt unless the command gives a number. 0x59 then asks the phone for the first
        // one, counted from 1.
        receipts_ = data.size() > 1 ? data[1] : 1;
        receipt_ = 1;
        printed_.assign(static_cast<std::size_t>(receipts_), Bytes{});
      }
      reply(0x59, {0x01, 0x00});
      return;
    }
    case 0x5E: {
      if (data.size() < 3) return;
      const std::uint8_t pieces = data[1];
      const std::uint8_t piece = data[2];
      std::uint8_t status;
      int next = 0;
      {
        std::lock_guard lock(mutex_);
        status = printerStatus_;
        // With a printer error nothing is stored and `next` stays 0, so the phone gets only the
        // 0x5F with that status.
        if (status == 0 && receipt_ >= 1 && static_cast<std::size_t>(receipt_) <= printed_.size()) {
          // The chunk is printed: the first chunk starts the receipt anew.
          Bytes& printed = printed_[static_cast<std::size_t>(receipt_ - 1)];
          if (piece == 1) printed.clear();
          printed.insert(printed.end(), data.begin() + 3, data.end());
        }
        // The last chunk closes the receipt. With two receipts, the end of the first makes `next`
        // 2 and 0x59 asks for it; the end of the second gives -1, and 0x5B reports that all are
        // done.
        if (status == 0 && piece == pieces) next = receipt_ < receipts_ ? ++receipt_ : -1;
      }
      reply(0x5F, {pieces, piece, status});
      if (next > 0) reply(0x59, {static_cast<std::uint8_t>(next), 0x00});
      if (next < 0) reply(0x5B, {});
      return;
    }
    case 0x5C: {
      if (data.size() < 2 || data[1] != 0x00) return;
      Bytes typed;
      {
        std::lock_guard lock(mutex_);
        // Currency and amount are packed separately, so an odd number of digits in either ends in
        // its own F.
        typed = padBcd(typedCurrency_);
        padPut(typed, padBcd(typedAmount_));
      }
      reply(0x57, typed, 0.1);
      return;
    }
    case 0x2C: {
      Bytes tlv;
      std::string pan;
      {
        std::lock_guard lock(mutex_);
        // The number last inserted, whether or not that card is still in the slot.
        pan = chipPan_;
      }
      padItem(tlv, {0x5A}, padBcd(pan));
      padItem(tlv, {0x5F, 0x24}, {0x25, 0x12, 0x31});
      raiseInPieces(0x2D, tlv);
      return;
    }
    case 0x34:
      reply(0x4E, {});
      // The delay lets the 0x4E go out before the connection drops.
      later_(0.2, drop_);
      return;
    default:
      // Terminal time, connectivity, verification, final confirmation,
      // referral: the acknowledgement is the answer.
      return;
  }
}

void OldPadFirmware::startChip() {
  std::vector<std::string> names;
  {
    std::lock_guard lock(mutex_);
    inChip_ = true;
    // Copied under the lock, which is then released, because continueChip() takes it again through
    // reply().
    names = applications_;
  }
  if (names.size() <= 1) {
    continueChip();
    return;
  }
  // The list: an opening entry, then one entry per name.
  const auto count = static_cast<std::uint8_t>(names.size() + 1);
  std::vector<Bytes> frames;
  // Held from here on for replyInPiecesLocked(). Two names give a count of 3: the entries 03 01,
  // then 03 02 and 03 03, each with a name and a closing 00. Each entry is a message of its own
  // with its own piece header. The transaction then rests until 0x06 comes.
  std::lock_guard lock(mutex_);
  replyInPiecesLocked(0x07, {count, 0x01}, frames);
  for (std::size_t i = 0; i < names.size(); ++i) {
    Bytes entry = {count, static_cast<std::uint8_t>(i + 2)};
    padPut(entry, padText(names[i]));
    entry.push_back(0x00);
    replyInPiecesLocked(0x07, entry, frames);
  }
  sendFrames(std::move(frames));
}

void OldPadFirmware::continueChip() {
  // The PIN is taken on the pad.
  reply(0x33, {0xF8});
  chipAfterPin();
}

void OldPadFirmware::chipAfterPin() {
  bool asks;
  {
    std::lock_guard lock(mutex_);
    asks = asksVerifyId_;
    // Set before the 0x45 is sent, so that the phone's 0x44 finds the wait in place however soon
    // it comes.
    chipWait_ = asks ? ChipWait::VerifyId : ChipWait::Nothing;
    if (asks) display_ = {"处理中..."};
  }
  if (!asks) {
    chipAfterVerifyId();
    return;
  }
  Bytes id;
  padItem(id, {0x9F, 0x62}, {0x00});
  padItem(id, {0x9F, 0x61}, padText(kPadIdNumber));
  reply(0x45, id);
}

void OldPadFirmware::chipAfterVerifyId() {
  bool asks;
  {
    std::lock_guard lock(mutex_);
    asks = asksConnectivity_;
    // As with the ID, the wait is set before the question goes out; the 0x0C that answers it leads
    // to chipGoOnline().
    if (asks) chipWait_ = ChipWait::Connectivity;
  }
  if (asks) {
    reply(0x0D, {});
    return;
  }
  chipGoOnline();
}

void OldPadFirmware::chipGoOnline() {
  // The pad asks to go online, and has the phone show that it works.
  std::string pan;
  {
    std::lock_guard lock(mutex_);
    pan = chipPan_;
    display_ = {"联机处理中..."};
  }
  reply(0x21, {kPadDisplayProcessing});
  Bytes request;
  padItem(request, {0x5A}, padBcd(pan));
  padItem(request, {0x5F, 0x2A}, {0x01, 0x56});
  padItem(request, {0x9F, 0x27}, {0x80});
  padItem(request, {0xC0}, kPadKsn);
  padItem(request, {0xC2}, Bytes(24, 0x6B));
  // The chip record is nested whole as one value: with a 16-digit number it is 37 bytes, which
  // fits the one-byte length.
  padItem(request, {0xDF, 0x41}, chipRecord(pan));
  // No wait is noted here: inChip_ stays set, and the 0x12 with the server's answer finishes the
  // transaction.
  raiseInPieces(0x0F, request);
}

// ---- For tests ----

std::map<std::string, std::string> OldPadFirmware::terminalSettings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

std::vector<OldPadFirmware::Heard> OldPadFirmware::heard() const {
  std::lock_guard lock(mutex_);
  return heard_;
}

std::vector<std::uint8_t> OldPadFirmware::heardCommands() const {
  std::vector<std::uint8_t> out;
  // Works on the copy heard() returns, so the lock is not held during the loop. Commands sent
  // again are listed again.
  for (const Heard& h : heard()) {
    if (!h.isAck) out.push_back(h.cmd);
  }
  return out;
}

std::vector<OldPadFirmware::Bytes> OldPadFirmware::heardData(std::uint8_t cmd) const {
  std::vector<Bytes> out;
  for (const Heard& h : heard()) {
    if (!h.isAck && h.cmd == cmd) out.push_back(h.data);
  }
  return out;
}

std::vector<OldPadFirmware::Bytes> OldPadFirmware::printedReceipts() const {
  std::lock_guard lock(mutex_);
  // One entry per receipt announced by 0x52, empty until its first chunk is printed.
  return printed_;
}

std::vector<std::string> OldPadFirmware::heardAcks() const {
  std::vector<std::string> out;
  for (const Heard& h : heard()) {
    // The data holds the command and then the status, so an accepted 0x51 reads "51 00".
    if (h.isAck) out.push_back(platform::bytes::hexEncode(platform::bytes::ByteView(h.data).first(1), true) + " " +
                               platform::bytes::hexEncode(platform::bytes::ByteView(h.data).subspan(1), true));
  }
  return out;
}

}  // namespace sim
