// The first vendor's records: the audio swiper's final message, the EMV
// readers' TLV records with their scrambled track and chip data, and the
// plain track-2-equivalent records of the readers with old firmware. Each
// carries the card's track 2 (or its chip's equivalent) for the card's
// proof (card_proof.h): the key stream proves nothing.
#include <algorithm>
#include <utility>
#include <vector>

#include "tools/payserver/cards/card_proof.h"
#include "tools/payserver/cards/reader_keys.h"
#include "tools/payserver/cards/record_formats.h"

namespace payserver::cards {

namespace {

using TlvItems = std::vector<std::pair<std::string, ByteView>>;

// BER-TLV items (tag as upper-case hex, value); nothing unless they fill
// the bytes.
std::optional<TlvItems> firstVendorTlv(ByteView bytes) {
  RecordCursor in(bytes);
  TlvItems items;
  while (in.ok() && in.left() > 0) {
    Bytes tag = {in.byte()};
    // A tag of more bytes: each further byte with bit 8 set has another
    // after it.
    if ((tag[0] & 0x1F) == 0x1F) {
      tag.push_back(in.byte());
      while (in.ok() && (tag.back() & 0x80) && tag.size() < 4) tag.push_back(in.byte());
    }
    std::size_t length = in.byte();
    if (length == 0x81) {
      length = in.byte();
    } else if (length == 0x82) {
      length = std::size_t{in.byte()} << 8;
      length |= in.byte();
    } else if (length > 0x80) {
      return std::nullopt;
    }
    items.emplace_back(platform::bytes::hexEncode(tag, true), in.take(length));
  }
  if (!in.finished()) return std::nullopt;
  return items;
}

std::optional<ByteView> firstVendorItem(const TlvItems& items, std::string_view tag) {
  const auto it =
      std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.first == tag; });
  if (it == items.end()) return std::nullopt;
  return it->second;
}

// The readers' key stream (reader_keys.h) undone.
std::string unscrambled(ByteView data) {
  std::string out;
  std::uint8_t key = keys::kFirstVendorStreamSeed;
  for (std::uint8_t b : data) {
    out.push_back(static_cast<char>(b ^ key));
    key = static_cast<std::uint8_t>(key * 5 + 1);
  }
  return out;
}

// The card's track-2-equivalent data, digits two to a byte with "D" for
// the separator and "F" filling an odd count, as the readers with old
// firmware send the card; nothing for other bytes. (Their earlier records,
// the number and expiry date alone, are still read, and prove no card.)
std::optional<CardReading> trackEquivalent(ByteView bcd, PinEntry entry) {
  const std::string digits = platform::bytes::hexEncode(bcd, true);
  if (digits.find('D') == std::string::npos ||
      digits.find_first_not_of("0123456789DF") != std::string::npos)
    return std::nullopt;
  const auto track = readTrack2(digits);
  if (!track) return std::nullopt;
  return withTrack(paidWith(track->cardNumber, entry), digits);
}

// Digits two to a byte with an "F" filling an odd count: the card number
// and its expiry date (YYMM), as the readers with old firmware send them.
// The filler stands after the card number or at the end. The card, its
// expiry date stated.
std::optional<CardReading> numberBeforeExpiry(ByteView bcd, PinEntry entry) {
  std::string digits = platform::bytes::hexEncode(bcd, true);
  if (digits.ends_with('F')) {
    digits.pop_back();
  } else if (digits.size() >= 5 && digits[digits.size() - 5] == 'F') {
    digits.erase(digits.size() - 5, 1);
  }
  if (digits.size() < 4) return std::nullopt;
  std::string number = digits.substr(0, digits.size() - 4);
  if (!isCardNumber(number) || !isDecimal(digits)) return std::nullopt;
  return withExpiry(paidWith(std::move(number), entry), digits.substr(digits.size() - 4));
}

// The EMV readers' swiped card: its masked number (C4) and its track 2,
// scrambled (CB).
std::optional<CardReading> emvSwipe(ByteView record, PinEntry entry) {
  const auto items = firstVendorTlv(record);
  const auto track = items ? firstVendorItem(*items, "CB") : std::nullopt;
  if (!track) return std::nullopt;
  const std::string text = unscrambled(*track);
  const auto number = track2CardNumber(text);
  if (!number) return refused("the track holds no card number");
  return withTrack(paidWith(*number, entry), text);
}

// The audio swiper's final message: 61 and two bytes of the reader's own,
// the three track lengths, the random number's, the key serial number's
// and the masked card number's lengths; then the tracks, the random and
// key serial numbers, the masked number in its characters ("X" for a
// hidden digit), the expiry date (4) and the MAC (8).
std::optional<CardReading> swiperMessage(ByteView record) {
  RecordCursor in(record);
  const ByteView head = in.take(9);
  if (!in.ok() || head[0] != 0x61) return std::nullopt;
  in.take(head[3]);
  // Track 2, encrypted under the swiper's key (zero-filled blocks).
  const ByteView track = in.take(head[4]);
  in.take(std::size_t{head[5]} + head[6] + head[7]);
  std::string masked = platform::bytes::toString(in.take(head[8]));
  const std::string expiry = platform::bytes::toString(in.take(4));
  in.take(8);
  if (!in.finished()) return std::nullopt;
  // The first six and the last four digits are shown, the others hidden.
  const std::size_t size = masked.size();
  if (size < 12 || size > 19 || !isDecimal(masked.substr(0, 6)) ||
      !isDecimal(masked.substr(size - 4)) || masked.find_first_not_of('X', 6) != size - 4)
    return refused("the masked card number is no card number");
  std::replace(masked.begin(), masked.end(), 'X', '*');
  CardReading reading{CardRecord{masked, PinEntry::Phone, std::nullopt, std::nullopt, expiry, false}, {}};
  if (!track.empty() && track.size() % 8 == 0) {
    if (const auto clear = platform::bytes::desDecrypt(keys::kFirstVendorSwiper, track))
      reading.card->track2 = withoutZeroFill(*clear);
  }
  return reading;
}

}  // namespace

CardReading readFirstVendorSwipe(ByteView record) {
  if (auto card = emvSwipe(record, PinEntry::Phone)) return *card;
  if (auto card = swiperMessage(record)) return *card;
  if (auto card = trackEquivalent(record, PinEntry::Phone)) return *card;
  if (auto card = numberBeforeExpiry(record, PinEntry::Phone)) return *card;
  return refused("no swiped card of the first vendor's readers");
}

CardReading readFirstVendorChip(ByteView record) {
  if (auto card = trackEquivalent(record, PinEntry::Phone)) return *card;
  if (auto card = numberBeforeExpiry(record, PinEntry::Phone)) return *card;
  // "5A=" and the card number, then ";" and further items, scrambled.
  const std::string text = unscrambled(record);
  if (!text.starts_with("5A=")) return refused("no chip card of the first vendor's readers");
  CardReading reading = paidWith(text.substr(3, text.find(';') - 3), PinEntry::Phone);
  // The expiry date, when the chip gave it: ";5F24=" and YYMM.
  if (const std::size_t at = text.find(";5F24="); at != std::string::npos)
    reading = withExpiry(std::move(reading), text.substr(at + 6, 4));
  // The track-2-equivalent data, when the chip gave it: ";57=" and its digits.
  if (const std::size_t at = text.find(";57="); at != std::string::npos) {
    const std::size_t from = at + 4;
    reading = withTrack(std::move(reading), text.substr(from, text.find(';', from) - from));
  }
  return reading;
}

CardReading readPadSwipe(ByteView record) {
  // The pad marks the PIN of a swiped card as taken and sends none.
  if (auto card = emvSwipe(record, PinEntry::NotSent)) return *card;
  // Old firmware: the card number and expiry date, then its 10-byte key
  // serial number.
  auto card = record.size() > 10 ? numberBeforeExpiry(record.first(record.size() - 10), PinEntry::NotSent)
                                 : std::nullopt;
  if (!card) return refused("no swiped card of the pad");
  return *card;
}

CardReading readPadChip(ByteView record) {
  // The card number (5A), the expiry date (5F24), the cryptogram (9F26)
  // and the PIN keyed on the pad: scrambled (DF28, "NOPIN" when none was
  // keyed) or, with old firmware, a PIN block of the pad's own (C1), which
  // the stand-in holds no key for.
  const auto items = firstVendorTlv(record);
  if (!items) return refused("no chip card of the pad");
  const auto cardNumber = firstVendorItem(*items, "5A");
  const auto pin = firstVendorItem(*items, "DF28");
  const bool pinBlock = firstVendorItem(*items, "C1").has_value();
  if (!cardNumber || !firstVendorItem(*items, "5F24") || !firstVendorItem(*items, "9F26") ||
      (!pin && !pinBlock))
    return refused("the pad's chip record lacks a field");
  std::string number = platform::bytes::hexEncode(*cardNumber, true);
  if (number.ends_with('F')) number.pop_back();
  // The expiry date (5F24): YYMMDD, or YYMM, two digits a byte.
  const std::string expiry = platform::bytes::hexEncode(*firstVendorItem(*items, "5F24"), true).substr(0, 4);
  // The chip's track-2-equivalent data (57), when the pad sends it.
  const auto equivalent = firstVendorItem(*items, "57");
  const auto read = [&](CardReading reading) {
    reading = withExpiry(std::move(reading), expiry);
    return equivalent ? withTrack(std::move(reading), platform::bytes::hexEncode(*equivalent, true))
                      : reading;
  };
  if (!pin) return read(paidWith(number, PinEntry::NotSent));
  const std::string keyed = unscrambled(*pin);
  if (keyed == "NOPIN") return read(paidWith(number, PinEntry::Reader));
  if (keyed.size() > 12 || !isDecimal(keyed)) return refused("the PIN is no PIN");
  return read(paidWith(number, PinEntry::Reader, keyed));
}

}  // namespace payserver::cards
