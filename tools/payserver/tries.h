// The bank's one counter of wrong tries: of a kind (what was tried: a
// login password, a text-message code, a card's PIN in one channel, a
// prepaid card's password) and a subject (whose: a mobile number, a card
// ...). Each kind has its limit and its window: the limit-th wrong try in
// a row locks the subject, every try is refused uncounted while it is
// locked, and wrong tries are forgotten the window after the last of them,
// so that a lock lasts that long. A right try clears the count. Subjects
// that are secrets (card numbers, holder's elements) are kept only as the
// bank's keyed digest of them (Model::keyedDigest), never in clear. The
// count itself is the tries book's (try_book.h).
#pragma once

#include <string_view>

namespace payserver {

enum class TryKind {
  // A number's login password; the subject is the mobile number.
  Password,
  // A number's text-message codes of one template; the subject is the
  // mobile number and the template, a space between.
  MobileMac,
  // The PINs keyed for a card at the cardholder's reader; the subject is
  // the card's whole number.
  CardAtReader,
  // The passwords of a card's card-not-present payments with the holder's
  // elements stated; the subject is the card's number with them. Used up,
  // they lock out whoever states those elements; a right one clears them.
  CardNotPresent,
  // All wrong passwords of a card's card-not-present payments, whatever
  // elements are stated; the subject is the card's whole number. Used up
  // (TryBook::kCardNotPresentTotalTries), they lock every card-not-present
  // try of the card, never the card at the reader. A right password does
  // not clear them: the stand-in bank knows no holder's elements to tell
  // the cardholder's right one from a stranger's lucky guess, so only the
  // window's end forgets them.
  CardNotPresentTotal,
  // A prepaid card's password at binding; the subject is its number.
  PrepaidCard,
  // Reader records sent from an account whose card's proof failed (a track
  // whose card verification value is not the issuer's, card_proof.h); the
  // subject is the sender's mobile number, never the card, so no stranger
  // can lock a cardholder out with records of his card. Used up
  // (kCardProofWrongTries), they refuse the account's reader payments of
  // the stand-in's cards until the window ends. A good proof does not
  // clear them: a sender's own card must not buy him further guesses.
  CardProof,
};

// How many failed card proofs an account may send in the card's window
// (TryBook::kCardLockSeconds): three guesses of a three-digit value a day.
inline constexpr int kCardProofWrongTries = 3;

struct TryRule {
  std::string_view name;  // the kind as the state keeps it
  int limit = 0;          // the limit-th wrong try in a row locks
  double seconds = 0;     // how long after the last wrong try they count
  bool secretSubject = false;  // the subject is kept as a keyed digest
};

const TryRule& tryRule(TryKind kind);

// A subject's count as it stands: the wrong tries that count now, and
// whether they lock it.
struct TryCount {
  int wrong = 0;
  bool locked = false;
};

// How a try went (TryBook::checkTry): Locked, whatever was given, once the
// wrong tries lock the subject.
enum class TryCheck { Right, Wrong, Locked };

}  // namespace payserver
