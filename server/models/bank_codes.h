// The bank's answer codes and what each says of a payment: one table, read
// by the app (which settles a payment only on an answer about it) and by
// the stand-in payment server (which answers with these codes and no
// others). A code that is not here is none the bank gives about a
// payment: an answer carrying it, or none, says nothing of the payment.
//
// Header only, with nothing but the standard library, so that the server
// and the app read the very same table.
#pragma once

#include <cstddef>
#include <string_view>

namespace bank_codes {

inline constexpr std::string_view kOk = "0000";
// The request carries no session, or one that is over: the app signs in
// again.
inline constexpr std::string_view kNoSession = "0001";
inline constexpr std::string_view kSessionExpired = "0002";
inline constexpr std::string_view kWrongPassword = "0004";
inline constexpr std::string_view kBadField = "0005";
inline constexpr std::string_view kUnknownOrder = "0011";
// The order is paid already; it does not say by which payment.
inline constexpr std::string_view kOrderPaid = "0012";
inline constexpr std::string_view kAmountMismatch = "0013";
inline constexpr std::string_view kBadCardData = "0014";
inline constexpr std::string_view kBadSignatureImage = "0015";
inline constexpr std::string_view kBadPayerCode = "0016";
inline constexpr std::string_view kOrderCancelled = "0017";  // never paid, and never to be
// The gift packs' answers give two of the codes names of their own.
inline constexpr std::string_view kUnknownPack = kBadPayerCode;
inline constexpr std::string_view kPackOpened = kOrderCancelled;
// A card's wrong PINs or passwords used up on one of its counts: refused
// till the count ends.
inline constexpr std::string_view kCardLocked = "0038";
// The card expired (its expiry month is past): refused as its bank
// refuses it, nothing moved.
inline constexpr std::string_view kCardExpired = "0054";
inline constexpr std::string_view kInsufficientBalance = "0051";
inline constexpr std::string_view kWrongPin = "0055";
inline constexpr std::string_view kWrongMobileMac = "0056";
inline constexpr std::string_view kCardRefused = "0057";  // the card's bank refused
inline constexpr std::string_view kAccountFrozen = "0062";
inline constexpr std::string_view kTooManyMobileMacs = "0065";  // codes asked for too often
inline constexpr std::string_view kPasswordLocked = "0075";     // too many wrong passwords
inline constexpr std::string_view kUnknownUser = "0077";
// The bound card named cannot be used: the bank can no longer read the
// number it kept of it. The member removes the card and binds it again;
// nothing moved.
inline constexpr std::string_view kCardToBindAgain = "0078";
// The card data cannot be shown to come from a reader (a reader's record
// that does not prove the card it names): nothing is counted against the
// card.
inline constexpr std::string_view kCardNotProven = "0082";
// An enquiry (the field `enquiry` "1") about a payment or withdrawal the
// bank never received: nothing was carried out, and its numbering is
// settled so (a first sending that arrives later gets this answer too).
inline constexpr std::string_view kNeverReceived = "0090";
// A payment or withdrawal sent again under its numbering that asks for
// something else than its first sending did (another amount, card, order
// or merchant): refused before anything of it is looked at.
inline constexpr std::string_view kRepeatDiffers = "0091";
// Its time (transDate, transTime) far from the bank's clock.
inline constexpr std::string_view kStaleRequest = "0092";
inline constexpr std::string_view kReplayedRequest = "0093";  // a request seen before
inline constexpr std::string_view kBadInnerSignature = "0094";
inline constexpr std::string_view kBadSecret = "0095";
inline constexpr std::string_view kBadSignature = "0096";
inline constexpr std::string_view kMalformed = "0097";
inline constexpr std::string_view kUnknownAction = "0098";
// The bank too crowded to take the request up (its books held elsewhere
// longer than it waits) answers as it answers an action it does not know:
// refused before it looked at the payment, nothing moved.
inline constexpr std::string_view kCrowded = kUnknownAction;

// What an answer with the code says of the payment its request names.
enum class ForPayment {
  // Carried out.
  Accepted,
  // Looked at and refused: nothing moved. The bank keeps it as the
  // payment's answer, and answers every repeat with it.
  Declined,
  // Refused because its order is paid already: nothing moved for this
  // request; which payment paid the order, the answer does not say.
  OrderPaid,
  // An enquiry's answer: the bank never received the payment; nothing
  // moved, and nothing ever will under its numbering.
  NeverReceived,
  // The request was refused before the bank looked at the payment it
  // names: it says nothing of the payment, and the bank keeps it as no
  // payment's answer.
  RequestRefused,
};

// Why the bank refused a request before it looked at the payment.
enum class Refusal {
  None,  // not a refusal of the request
  NoSession,
  SessionOver,
  RepeatDiffers,
  Stale,
  Replayed,
  // The request's form: it reached no payment (a payment's only sending
  // refused so moved nothing).
  ShopSignature,
  Signature,
  Malformed,
  UnknownAction,  // or the bank crowded (kCrowded)
};

struct Code {
  std::string_view code;
  ForPayment forPayment;
  Refusal refusal = Refusal::None;
};

inline constexpr Code kCodes[] = {
    {kOk, ForPayment::Accepted},
    {kNoSession, ForPayment::RequestRefused, Refusal::NoSession},
    {kSessionExpired, ForPayment::RequestRefused, Refusal::SessionOver},
    {kWrongPassword, ForPayment::Declined},
    {kBadField, ForPayment::Declined},
    {kUnknownOrder, ForPayment::Declined},
    {kOrderPaid, ForPayment::OrderPaid},
    {kAmountMismatch, ForPayment::Declined},
    {kBadCardData, ForPayment::Declined},
    {kBadSignatureImage, ForPayment::Declined},
    {kBadPayerCode, ForPayment::Declined},
    {kOrderCancelled, ForPayment::Declined},
    {kCardLocked, ForPayment::Declined},
    {kCardExpired, ForPayment::Declined},
    {kInsufficientBalance, ForPayment::Declined},
    {kWrongPin, ForPayment::Declined},
    {kWrongMobileMac, ForPayment::Declined},
    {kCardRefused, ForPayment::Declined},
    {kAccountFrozen, ForPayment::Declined},
    {kTooManyMobileMacs, ForPayment::Declined},
    {kPasswordLocked, ForPayment::Declined},
    {kUnknownUser, ForPayment::Declined},
    {kCardToBindAgain, ForPayment::Declined},
    {kCardNotProven, ForPayment::Declined},
    {kNeverReceived, ForPayment::NeverReceived},
    {kRepeatDiffers, ForPayment::RequestRefused, Refusal::RepeatDiffers},
    {kStaleRequest, ForPayment::RequestRefused, Refusal::Stale},
    {kReplayedRequest, ForPayment::RequestRefused, Refusal::Replayed},
    {kBadInnerSignature, ForPayment::RequestRefused, Refusal::ShopSignature},
    {kBadSecret, ForPayment::Declined},
    {kBadSignature, ForPayment::RequestRefused, Refusal::Signature},
    {kMalformed, ForPayment::RequestRefused, Refusal::Malformed},
    {kUnknownAction, ForPayment::RequestRefused, Refusal::UnknownAction},
};

// A code as an answer carries it, without the blanks around it.
constexpr std::string_view trimmed(std::string_view code) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = code.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return code.substr(first, code.find_last_not_of(kBlanks) - first + 1);
}

// The row of a code, compared without the blanks around it; nothing for
// no code, an empty one, or one the bank does not give.
constexpr const Code* find(std::string_view code) {
  const std::string_view bare = trimmed(code);
  for (const Code& row : kCodes) {
    if (row.code == bare) return &row;
  }
  return nullptr;
}

}  // namespace bank_codes
