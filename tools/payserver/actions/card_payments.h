// The card of a card payment and what the payment leaves behind: the card
// read out of its record, the PIN checked as the card's bank would, the
// wrong PINs and card passwords counted per card and channel, and, for the books and
// tests to read, what each paid order keeps of its card payment: the
// record's kind, the card number masked, how its PIN was taken, "typed" on
// the phone or on the reader's own keypad ("reader": the marker "000000"),
// and the receipt text. The record itself (`cardInfo`), which for several
// reader families holds the card number and expiry, is not kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"
#include "tools/payserver/cards/card_record.h"
#include "tools/payserver/cards/card_standing.h"

namespace payserver {

inline constexpr const char* kCardPaymentRecord = "cardPayment";

// What a card locked by its wrong PINs at a reader is told
// (codes::kCardLocked): it is stopped everywhere.
inline constexpr const char* kCardLockedDesc = "密码错误次数超限，该卡已暂停使用，请24小时后再试";
// What a card-not-present try is told once the card's card-not-present
// passwords are used up, by whoever gave them (codes::kCardLocked): the
// cardholder may have typed nothing wrong, and the reader still pays.
inline constexpr const char* kNotPresentPausedDesc =
    "该卡近期无卡支付密码错误次数过多，无卡支付已暂停24小时；刷卡支付不受影响";
// The same for the holder's elements stated, once their count is used up.
inline constexpr const char* kNotPresentStatedPausedDesc =
    "以所填持卡人信息进行的无卡支付密码错误次数过多，已暂停24小时；刷卡支付不受影响";
// A record whose card's proof is missing or does not hold
// (codes::kCardNotProven): nothing is counted against the card.
inline constexpr const char* kCardNotProvenDesc = "无法确认卡片信息来自读卡器，请重新刷卡或插卡";
// The same once the account's failed proofs are used up
// (TryKind::CardProof).
inline constexpr const char* kCardProofsLockedDesc = "卡片校验失败次数过多，本账户的刷卡交易已暂停24小时";

// The card of the request's `cardInfo`, bound to its log number and order;
// nothing (the log says why) when it is no card record.
std::optional<cards::CardRecord> readPaidCard(const ActionContext& c);

// Before a test card's PIN is compared at a reader, its record must prove
// the card (card_proof.h): a record made up from the card's number proves
// nothing and is refused (codes::kCardNotProven) without a count against
// the card, so whoever knows no more than the number cannot use up the
// card's PIN tries. Failed card verification values are guesses, counted
// against the sender's account (TryKind::CardProof).
//
// A card's wrong secrets are counted per channel, as an issuer counts them:
//  - at a reader the cardholder holds (the reader payment, the balance
//    enquiry): the PINs keyed for a card the reader read, one count per
//    card. Used up, they block the card everywhere, card-not-present
//    payments among them, as an issuer blocks a card whose PIN tries are
//    used up.
//  - card-not-present (the form's card text): the passwords given with the
//    holder's elements the request states (name and identity number), on
//    two counts. One per card and elements: used up, it refuses further
//    card-not-present tries with those elements; a right password clears
//    it. One per card, whatever the elements: made-up elements cost
//    nothing, so this total bounds the guesses of the card's password
//    (TryBook::kCardNotPresentTotalTries a day); used up, it refuses every
//    card-not-present try of the card, the cardholder's among them, until
//    the window ends, and a right password does not clear it. Neither
//    count ever stops the card at the reader: whoever knows no more than
//    the card's number cannot lock the cardholder out there. The stand-in
//    bank keeps no holder's elements of its test cards, so the
//    cardholder's own card-not-present tries are counted like anyone's.

// The refusal of a reader record of a test card, with a PIN to check, that
// does not prove the card (card_proof.h), before anything of the card is
// counted or told: the proof is absent or fails (a failed one counted
// against the sender's account, TryKind::CardProof), or the sender's
// failed proofs are used up. Nothing when the record proves its card, or
// the card is not the stand-in's, or no PIN is sent.
std::optional<Answer> refuseUnprovenCard(const ActionContext& c, const cards::CardRecord& card);

// The refusal of a card that its own data shows expired, or stating an
// expiry date or service code no card carries (card_standing.h), by the
// bank's month now in its zone: refused as its bank refuses it, whoever
// its bank, before any PIN is compared or counted, nothing moved. An
// expired card is told so (codes::kCardExpired); the other is no card its
// bank issued, its data wrong (codes::kBadCardData). Nothing when the card
// stands.
std::optional<Answer> refuseCardOutOfStanding(const ActionContext& c, cards::CardStanding standing);
std::optional<Answer> refuseCardOutOfStanding(const ActionContext& c, const cards::CardRecord& card);
// The bank's month now, YYYYMM, in its zone.
int bankMonthNow(const ActionContext& c);

// The refusal of a card whose wrong PINs at a reader lock it now
// (TryKind::CardAtReader), whatever is given; nothing when it is not locked.
// Only the test cards' PINs are checked here, so only they are counted and
// locked.
std::optional<Answer> refuseLockedCard(const ActionContext& c, const cards::CardRecord& card);
// The bank's refusal when the card is a test card and the PIN keyed for it
// at the reader (`typedPin`, or the one in the reader's record) is not its
// PIN, counted; or when the test card is locked. A record that does not
// prove the card is refused uncounted (refuseUnprovenCard comes first).
std::optional<Answer> refuseWrongPin(const ActionContext& c, const cards::CardRecord& card,
                                     const std::string& typedPin);

// The holder's elements a card-not-present request states.
struct StatedHolder {
  std::string name;
  std::string identityNumber;
};
// The refusal of a card-not-present try of the test card `cardNumber`
// (its whole number) with the stated elements: the card is locked at the
// reader, or its card-not-present total or the elements' count is used up.
std::optional<Answer> refuseLockedNotPresent(const ActionContext& c, const std::string& cardNumber,
                                             const StatedHolder& holder);
// Counts a card-not-present password of the test card with the stated
// elements (whether it was `right`), on both counts: nothing when it was
// right (the elements' count cleared), a wrong PIN's refusal when it was
// wrong, and the lock's refusal, uncounted, once either count is used up
// or the card is locked at the reader (and for the wrong one that uses a
// count up).
std::optional<Answer> refuseNotPresentPassword(const ActionContext& c, const std::string& cardNumber,
                                               const StatedHolder& holder, bool right);

// Counts a check of a prepaid card's password at binding, apart from the
// bank cards' counts (a bank card's number given there locks no bank
// card): nothing when it was `right`, the refusal `wrongCode` with
// `wrongDesc` when it was wrong, and the lock's refusal once it is locked.
std::optional<Answer> refusePrepaidCardPassword(const ActionContext& c, const std::string& cardNo, bool right,
                                                std::string_view wrongCode, std::string wrongDesc);

// Keeps the card payment of the order (tivox_card_pay.cpp): of its record
// (`cardInfo`), its kind and the card read out of it, masked.
void recordCardPayment(const ActionContext& c, const Order& order, const std::string& cardInfo,
                       const cards::CardRecord& card, const std::string& pin,
                       const std::string& printInfo);
// {"cardKind", "cardNumber", "pinKind", "printInfo"} of the order's card
// payment; nothing when it was not paid by card. (A payment kept by an
// earlier version whose record could not be read when the state was
// converted has "cardData" instead of "cardNumber":
// ServiceRecordBook::maskKeptCardData.)
std::optional<platform::Value> cardPaymentOf(const Model& model, const std::string& orderId);

}  // namespace payserver
