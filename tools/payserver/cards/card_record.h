// The card of a card payment, read out of the card-data string the phone
// sends (`cardInfo`) as an acquiring bank reads it: the kind prefix names
// the reader family and the card interface, the reader's record follows in
// hex, and what the reader encrypted is decrypted with its keys
// (reader_keys.h). The record also tells where the PIN was keyed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace payserver::cards {

enum class PinEntry {
  // Typed on the phone: it travels in the request's own PIN block.
  Phone,
  // Keyed on the reader, whose record carries its PIN block.
  Reader,
  // Keyed on a reader whose record carries no PIN block the stand-in can
  // read (the first vendor's pad with a swiped card, and its pad with old
  // firmware): the PIN is not checked.
  NotSent,
};

struct CardRecord {
  // The card number's digits; the digits a reader hides (the audio swiper
  // sends its masked number only) are '*'.
  std::string cardNumber;
  PinEntry pinEntry = PinEntry::Phone;
  // Reader: the PIN the cardholder keyed, nothing when none was keyed.
  std::optional<std::string> readerPin;
  // The card's track 2, or its chip's track-2-equivalent data, as the
  // record carries it (card_proof.h); nothing when it carries none.
  std::optional<std::string> track2;
  // The expiry date (YYMM) the record states in a field of its own, beside
  // a track or in place of one; nothing when it states none. A track's own
  // comes first (card_standing.h).
  std::optional<std::string> expiry;
  // The reader's cryptography under a key of its own (its MAC, its
  // encryption of the card) holds for the record (card_proof.h).
  bool readerProven = false;
};

// What a record is bound to: the request's transaction log number (six
// digits) and order number. The terminal's keys and MAC depend on them.
struct PaymentBinding {
  std::string transLogNo;
  std::string orderId;
};

// The card, or the reason why the text is no card record.
struct CardReading {
  std::optional<CardRecord> card;
  std::string problem;
};

// Reads a card-data string of any reader family. Malformed, truncated or
// unknown records give a problem, never a crash.
CardReading readCardRecord(std::string_view cardInfo, const PaymentBinding& binding);

// The kind prefix of a card-data string ("FF00", "FB" ...), which names
// the reader family and the card interface; empty when it has none known.
// It tells nothing of the card.
std::string_view cardRecordKind(std::string_view cardInfo);

// "************" and the card number's last four digits, as receipts and
// transaction records show a card.
std::string maskedCardNumber(std::string_view cardNumber);

}  // namespace payserver::cards
