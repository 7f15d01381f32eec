// What tells a card read by a reader from a record made up out of its
// number: a proof only the card or the reader holds, checked before a PIN
// is compared and counted against the card.
//  - The reader's own: a record encrypted or MACed by the reader under a
//    key of its own, which the bank holds and a stranger does not (the
//    ZF200 terminal's MAC over the payment, the Tavro readers' encryption
//    of the card number and tracks). Decoding such a record is its proof.
//  - The card's own: the card verification value the issuer wrote into
//    the card's track 2 (and a chip card's track-2-equivalent data),
//    computed under the issuer's card verification keys from the card
//    number, expiry date and service code. The first vendor's readers
//    scramble with one key stream for all of them, which any one record
//    gives away, so for them the card's value is the proof. Three digits
//    can be guessed: the failed ones are counted against whoever sends
//    them (card_payments.h), never against the card.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/payserver/cards/card_record.h"

namespace payserver::cards {

// The card verification value (three digits) of the card number, expiry
// date (YYMM) and service code under the two-key card verification key:
// the digits of DES-then-triple-DES over the zero-filled fields, decimal
// digits first, then A-F less ten.
std::string cardVerificationValue(std::string_view cvk, std::string_view cardNumber,
                                  std::string_view expiry, std::string_view serviceCode);

// The fields of a track 2 text, or of a chip's track-2-equivalent data as
// digits ("6222...D2512101123..."): the card number, "=" or "D", the expiry
// date, the service code and the issuer's discretionary data.
struct Track2 {
  std::string cardNumber;
  std::string expiry;
  std::string serviceCode;
  std::string discretionary;
};
std::optional<Track2> readTrack2(std::string_view text);

enum class CardProof {
  Reader,   // the reader's cryptography holds
  Card,     // the card's verification value holds
  Failed,   // the record carries a track whose value does not hold
  Absent,   // the record carries neither proof
};

// The proof of a record read for the test card `wholeNumber` (the issuer
// checks it; test_cards.h).
CardProof checkCardProof(const CardRecord& card, std::string_view wholeNumber);

}  // namespace payserver::cards
