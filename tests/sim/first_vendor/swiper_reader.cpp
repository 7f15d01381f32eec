/*
 * Plays a card swiper on the audio link: it answers command frames and sends card packets when a
 * test swipes. onFrame() splits a command into its parts, records it, and replies with either a
 * scripted frame or the one answerCommand() builds. An acknowledged swipe command leaves the
 * reader waiting until one of the swipe methods sends its bytes through answerSwipe(). Settings
 * and records are shared under simMutex_, which is held only to copy or change them and released
 * before a helper that locks it again.
 */
#include "tests/sim/first_vendor/swiper_reader.h"

#include <algorithm>

#include "tests/sim/first_vendor/link_checks.h"
#include "tools/payserver/cards/reader_keys.h"
#include "tools/payserver/cards/test_cards.h"

namespace sim {

namespace {

using Bytes = platform::bytes::Bytes;

// The commands that start a swipe: with the working key, with a random
// number, and the PIN swipes with the working key or with an amount.
bool isSwipeCommand(std::uint8_t cmdID) {
  return cmdID == 0x07 || cmdID == 0x1C || cmdID == 0x1D || cmdID == 0x1E;
}

// The reader's fixed double-length key.
const Bytes kSwiperFixedKey = {0x5E, 0x07, 0xC2, 0xA4, 0x8D, 0x1F, 0x93, 0x6B,
                               0x72, 0xE0, 0x5A, 0xD8, 0xC4, 0x19, 0xF6, 0x3B};
// The length to which a format 61 message is zero-filled, whatever its real size.
constexpr std::size_t kSwiperTlvArea = 143;

// Digits packed two to a byte ("622202" -> 62 22 02); an odd count ends in F.
Bytes bcd(const std::string& digits) {
  std::string d = digits;
  if (d.size() % 2) d += 'F';
  Bytes out;
  for (std::size_t i = 0; i < d.size(); i += 2) {
    // Takes digits and capital A to F only, which lets the filler F go through the same
    // conversion.
    auto nibble = [](char c) { return static_cast<std::uint8_t>(c >= 'A' ? c - 'A' + 10 : c - '0'); };
    out.push_back(static_cast<std::uint8_t>(nibble(d[i]) << 4 | nibble(d[i + 1])));
  }
  return out;
}

Bytes ascii(const std::string& text, std::size_t size) {
  Bytes out(text.begin(), text.end());
  // Pads with spaces, and also cuts a text that is longer than the field.
  out.resize(size, ' ');
  return out;
}

// Bytes that look enciphered: a pattern from a seed.
Bytes pattern(std::size_t size, std::uint8_t seed) {
  Bytes out(size);
  // Wraps at 256 and depends on the seed alone, so a packet is the same on each run: seed 0x22
  // gives 22 47 6C.
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(seed + 37 * i);
  return out;
}

void put(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

std::string maskedPan(const std::string& pan) {
  // Below ten digits the count of X would wrap round, so a short number is returned unmasked.
  // Sixteen digits give six, six X and four.
  if (pan.size() < 10) return pan;
  return pan.substr(0, 6) + std::string(pan.size() - 10, 'X') + pan.substr(pan.size() - 4);
}

// Zeros until one byte more makes whole blocks, then the CRC-8 of the
// whole: the plain body of an enciphered packet.
Bytes withPaddingAndCrc(Bytes body) {
  while ((body.size() + 1) % 8 != 0) body.push_back(0x00);
  // The check byte covers the zeros too and fills the last block: a body of 101 bytes gets two
  // zeros and the CRC, 104 in all.
  body.push_back(linkCrc8(body));
  return body;
}

}  // namespace

SwiperReader::SwiperReader() : AudioLinkReader(swiperLink()) {
  ksn_ = {0xFF, 0xFF, 0x98, 0x76, 0x54, 0x32, 0x10, 0xE0, 0x00, 0x01};
}

// Runs for the base class's constructor argument, before the members of this class exist, so it
// must not read them.
AudioLinkReader::Link SwiperReader::swiperLink() {
  Link link;
  link.listenBitRate = 4000;
  link.replyBitRate = 2000;
  return link;
}

void SwiperReader::setKsn(Bytes ksn) {
  std::lock_guard lock(simMutex_);
  ksn_ = std::move(ksn);
}

void SwiperReader::setFirmware(Bytes firmware) {
  std::lock_guard lock(simMutex_);
  firmware_ = std::move(firmware);
}

void SwiperReader::setBattery(Bytes battery) {
  std::lock_guard lock(simMutex_);
  battery_ = std::move(battery);
}

void SwiperReader::setAcknowledgement(std::optional<Bytes> status) {
  std::lock_guard lock(simMutex_);
  // With no status the commands that would get an F1 reply stay unanswered; those with a reply of
  // their own still get it.
  acknowledgement_ = std::move(status);
}

void SwiperReader::setBadCrc(bool bad) {
  std::lock_guard lock(simMutex_);
  badCrc_ = bad;
}

void SwiperReader::answerNextWith(Bytes frame) {
  std::lock_guard lock(simMutex_);
  nextAnswer_ = std::move(frame);
}

void SwiperReader::setCardFormat(CardFormat format, std::uint8_t tableFormatID) {
  std::lock_guard lock(simMutex_);
  format_ = format;
  tableFormatID_ = tableFormatID;
}

std::vector<SwiperReader::Heard> SwiperReader::heardCommands() const {
  std::lock_guard lock(simMutex_);
  return heard_;
}

std::string SwiperReader::lastFinalMessage() const {
  std::lock_guard lock(simMutex_);
  return lastFinalMessage_;
}

// Frames a reply as command ID, one length byte, payload and a CRC over all of these. It locks
// simMutex_ itself, so callers must have released it.
Bytes SwiperReader::c04(std::uint8_t cmdID, const Bytes& payload) const {
  Bytes frame = {cmdID, static_cast<std::uint8_t>(payload.size())};
  put(frame, payload);
  std::uint8_t crc = linkCrc8(frame);
  {
    std::lock_guard lock(simMutex_);
    // Inverting all the bits makes the check byte certain to differ from the right one. Card
    // packets and generic() do not pass here and keep theirs.
    if (badCrc_) crc ^= 0xFF;
  }
  frame.push_back(crc);
  return frame;
}

Bytes SwiperReader::generic(const Bytes& cmdSetID, const Bytes& payload) const {
  // The length counts the command-set ID, the payload and the special check
  // byte, which covers the payload.
  const std::size_t length = cmdSetID.size() + payload.size() + 1;
  // With a two-byte set ID and a payload of three bytes the length is 6, written 00 06.
  Bytes frame = {0x22, 0xFF, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  put(frame, cmdSetID);
  put(frame, payload);
  frame.push_back(linkSpecialCheckByte(payload));
  frame.push_back(linkCrc8(frame));
  return frame;
}

// Gives an empty result when the encryption fails; the caller then sends a packet with a cipher
// length of zero.
Bytes SwiperReader::encipherWithFixedKey(const Bytes& plain) {
  const Bytes iv(8, 0);
  return platform::bytes::tripleDesEncrypt(kSwiperFixedKey, plain, platform::bytes::CipherMode::CBC, iv)
      .value_or(Bytes{});
}

void SwiperReader::onFrame(const Bytes& frame) {
  if (frame.empty()) return;
  Heard heard;
  heard.cmdID = frame[0];
  if (frame[0] == 0x22 && frame.size() >= 8 && frame[1] == 0xFF) {
    const std::size_t length = static_cast<std::size_t>(frame[4]) << 8 | frame[5];
    heard.cmdSetID.assign(frame.begin() + 6, frame.begin() + 8);
    // The length includes the two bytes of the set ID: 5 means three bytes of payload, up to index
    // 11. A length under 2 gives an empty payload, and one beyond the frame is cut to what came.
    const std::size_t end = std::min(frame.size(), 8 + (length >= 2 ? length - 2 : 0));
    heard.payload.assign(frame.begin() + 8, frame.begin() + static_cast<std::ptrdiff_t>(end));
  } else if (frame.size() >= 2) {
    std::size_t end = std::min(frame.size(), 2 + static_cast<std::size_t>(frame[1]));
    if (frame[1] == 0xFF) {
      // An APDU frame of any length: the check byte, then the frame's
      // trailing zero byte.
      end = frame.size() >= 4 && frame.back() == 0x00 ? frame.size() - 2 : frame.size() - 1;
    }
    heard.payload.assign(frame.begin() + 2, frame.begin() + static_cast<std::ptrdiff_t>(end));
  }
  std::optional<Bytes> reply;
  {
    std::lock_guard lock(simMutex_);
    heard_.push_back(heard);
    if (nextAnswer_) {
      reply = std::move(nextAnswer_);
      // Moving out of an optional leaves it engaged, so without the reset the next command would
      // get an emptied answer. The scripted frame serves one command, which is recorded like the
      // others.
      nextAnswer_.reset();
    }
  }
  if (!reply) reply = answerCommand(heard);
  // Any reply that begins with F1 counts, a scripted one included, whatever its status. The flag
  // is set before the answer leaves, so that a test which has seen the reply finds the reader
  // already waiting.
  if (reply && isSwipeCommand(heard.cmdID) && reply->size() >= 1 && (*reply)[0] == 0xF1) {
    std::lock_guard lock(simMutex_);
    waitsForSwipe_ = true;
  }
  if (reply) answer(*reply);
}

bool SwiperReader::waitsForSwipe() const {
  std::lock_guard lock(simMutex_);
  return waitsForSwipe_;
}

// Does not ask whether a swipe was awaited, so a test can also send card data unasked.
void SwiperReader::answerSwipe(const Bytes& bytes) {
  {
    std::lock_guard lock(simMutex_);
    waitsForSwipe_ = false;
  }
  answer(bytes);
}

std::optional<Bytes> SwiperReader::answerCommand(const Heard& heard) {
  std::optional<Bytes> ack;
  Bytes ksn;
  Bytes firmware;
  Bytes battery;
  {
    // Copies the settings and lets go of the lock, because c04() below takes it again.
    std::lock_guard lock(simMutex_);
    ack = acknowledgement_;
    ksn = ksn_;
    firmware = firmware_;
    battery = battery_;
  }
  switch (heard.cmdID) {
    case 0x02:
      return c04(0x02, ksn);
    case 0x00:
      return c04(0x00, firmware);
    case 0x09:
      return c04(0x09, battery);
    case 0x1B:
    case 0x21:
      return c04(heard.cmdID, {0x90, 0x00});
    default:
      if (!ack) return std::nullopt;
      return c04(0xF1, *ack);
  }
}

Bytes SwiperReader::cardPacket(const Card& card, CardFormat format, std::uint8_t tableFormatID) {
  Bytes ksn;
  {
    std::lock_guard lock(simMutex_);
    ksn = ksn_;
  }
  const std::string expiry = card.expiry;  // YYMM
  const auto panLength = static_cast<std::uint8_t>(card.pan.size());
  const std::string first6 = card.pan.substr(0, 6);
  // Needs at least four digits: with fewer the position wraps round and substr throws.
  const std::string last4 = card.pan.substr(card.pan.size() - 4);
  switch (format) {
    case CardFormat::Format61: {
      // Track 2 as the card's issuer wrote it, encrypted under the
      // swiper's key (zero-filled blocks).
      const std::string track2 = payserver::cards::issuedTrack2(card.pan, expiry, card.serviceCode);
      Bytes clear(track2.begin(), track2.end());
      // Rounds up to whole cipher blocks: 37 characters become 40 bytes, while 40 stay 40.
      clear.resize((clear.size() + 7) / 8 * 8, 0x00);
      const Bytes tracks =
          platform::bytes::desEncrypt(payserver::cards::keys::kFirstVendorSwiper, clear).value_or(Bytes{});
      const Bytes random = {0x12, 0x34, 0x56, 0x78};
      const std::string masked = maskedPan(card.pan);
      // Nine bytes of header come first; the sizes in it tell where the tracks, random number, KSN
      // and masked number that follow begin and end.
      Bytes message = {0x61, 0x01, 0x00, 0x00, static_cast<std::uint8_t>(tracks.size()), 0x00,
                       static_cast<std::uint8_t>(random.size()), static_cast<std::uint8_t>(ksn.size()),
                       static_cast<std::uint8_t>(masked.size())};
      put(message, tracks);
      put(message, random);
      put(message, ksn);
      put(message, Bytes(masked.begin(), masked.end()));
      put(message, Bytes(expiry.begin(), expiry.end()));
      put(message, pattern(8, 0xA5));
      {
        std::lock_guard lock(simMutex_);
        // Kept without the zero fill and the outer header, so a test can compare it with the
        // message cut out of the packet.
        lastFinalMessage_ = platform::bytes::hexEncode(message, true);
      }
      // The length byte gives the real message size, since the area after it is 143 bytes
      // regardless. With the CRC the packet is 146 bytes.
      Bytes packet = {0x61, static_cast<std::uint8_t>(message.size())};
      Bytes area = message;
      area.resize(kSwiperTlvArea, 0x00);
      put(packet, area);
      packet.push_back(linkCrc8(packet));
      return packet;
    }
    case CardFormat::Format60: {
      const std::uint8_t f = 0x80 | 0x40 | 0x20 | 0x10 | 0x08 | 0x04 | 0x01;
      const std::uint8_t e = 0x40;
      Bytes body = {0x00, 0x10};
      put(body, {panLength});
      put(body, bcd(first6));
      put(body, bcd(last4));
      put(body, bcd(expiry));
      put(body, ascii(card.name, 26));
      put(body, bcd("0" + card.serviceCode));
      // Counted in hex digits, not bytes: a ten-byte KSN gives 20.
      body.push_back(static_cast<std::uint8_t>(ksn.size() * 2));
      put(body, ksn);
      body.push_back(37);
      put(body, pattern(40, 0x22));
      body.push_back(panLength);
      Bytes pan = bcd(card.pan);
      // A 16-digit number packs into eight bytes and gets two of FF; one of 19 digits fills all
      // ten, its last half-byte being F.
      pan.resize(10, 0xFF);
      put(body, pan);
      const Bytes cipher = encipherWithFixedKey(withPaddingAndCrc(body));
      Bytes packet = {0x60, 0x00, 0x00, static_cast<std::uint8_t>(cipher.size() >> 8),
                      static_cast<std::uint8_t>(cipher.size()), f, e};
      put(packet, cipher);
      packet.push_back(linkCrc8(packet));
      return packet;
    }
    case CardFormat::Format65: {
      Bytes tlv;
      // The value starts with the length of the full number, then packs only its first six and
      // last four digits into five bytes.
      const Bytes panItem = [&] {
        Bytes v = {panLength};
        put(v, bcd(first6 + last4));
        return v;
      }();
      const auto item = [&tlv](std::uint8_t tag, const Bytes& value) {
        tlv.push_back(tag);
        tlv.push_back(static_cast<std::uint8_t>(value.size()));
        put(tlv, value);
      };
      item(1, panItem);
      item(5, bcd(expiry));
      item(8, ksn);
      item(10, pattern(24, 0x33));
      // With a ten-byte KSN the four items take 50 bytes, so five zeros and the CRC make 56.
      const Bytes cipher = encipherWithFixedKey(withPaddingAndCrc(tlv));
      Bytes packet = {0x65, 0x00, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(cipher.size() >> 8),
                      static_cast<std::uint8_t>(cipher.size())};
      put(packet, cipher);
      packet.push_back(linkCrc8(packet));
      return packet;
    }
    case CardFormat::Table:
      break;
  }
  // The table layouts the reader sends: 0x34, 0x51 (with the PIN-entry
  // flag 01) and 0x58.
  Bytes packet = {tableFormatID, panLength};
  // Any ID other than 0x51 takes the second layout; 0x58 only adds the service code at its end.
  if (tableFormatID == 0x51) {
    put(packet, bcd(card.pan.substr(0, 4)));
    put(packet, bcd(last4));
    put(packet, bcd(expiry));
    // Cut at 26 characters: after a 16-digit number eight are left for the name.
    put(packet, ascii("B" + card.pan + "^" + card.name, 26));
    put(packet, ksn);
    put(packet, {0x00, 37});
    put(packet, pattern(64, 0x44));
    packet.push_back(0x01);
  } else {
    put(packet, bcd(first6));
    put(packet, bcd(last4));
    put(packet, bcd(expiry));
    put(packet, ksn);
    put(packet, {37, 0x00});
    put(packet, pattern(152, 0x55));
    if (tableFormatID == 0x58) put(packet, bcd("0" + card.serviceCode));
  }
  packet.push_back(linkCrc8(packet));
  return packet;
}

void SwiperReader::swipe(const std::string& pan, const std::string& expiry) {
  Card card;
  card.pan = pan;
  card.expiry = expiry;
  swipe(card);
}

void SwiperReader::swipe(const Card& card) {
  CardFormat format;
  std::uint8_t table;
  {
    std::lock_guard lock(simMutex_);
    format = format_;
    table = tableFormatID_;
  }
  // The settings were copied first because cardPacket() locks simMutex_ itself.
  answerSwipe(cardPacket(card, format, table));
}

// The error goes out as a single bare byte, with no length or CRC.
void SwiperReader::swipeError(std::uint8_t error) { answerSwipe({error}); }

void SwiperReader::swipeZeros() {
  std::uint8_t table;
  {
    std::lock_guard lock(simMutex_);
    table = tableFormatID_;
  }
  // As long as a 0x34 packet with a ten-byte KSN. Only the format ID is set, so the place of the
  // CRC holds zero as well.
  Bytes packet(174, 0x00);
  packet[0] = table;
  answerSwipe(packet);
}

}  // namespace sim
