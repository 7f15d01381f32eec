/*
 * Judges the card of a payment request and keeps a trace of the payment. readPaidCard turns the
 * request's text into a card record; the refusal functions then test that record or a stated card
 * number, returning an answer to send back, or nothing when the payment may go on. Wrong secrets
 * are counted in the model's try book under a kind and a subject, so a lock reached through one
 * function is seen by others that ask for the same pair. For reader cards the proof is tested
 * before the PIN. Findings go under "card" in the request's log, if it has one.
 */
#include "tools/payserver/actions/card_payments.h"

#include "platform/foundation/date_format.h"
#include "tools/payserver/cards/card_proof.h"
#include "tools/payserver/cards/test_cards.h"

namespace payserver {

// The log number and order id are handed over with the text because the record is read as bound to
// them.
std::optional<cards::CardRecord> readPaidCard(const ActionContext& c) {
  cards::CardReading reading =
      cards::readCardRecord(c.field("cardInfo"), {c.field("transLogNo"), c.field("orderId")});
  // Replaces the whole "card" entry, so this has to run before the checks that add "proof",
  // "standing" or "pin" to it; run later, it would wipe their findings. Only the masked number is
  // logged.
  if (c.log) {
    (*c.log)["card"] =
        reading.card
            ? platform::Value{{"number", cards::maskedCardNumber(reading.card->cardNumber)}}
            : platform::Value{{"problem", reading.problem}};
  }
  return reading.card;
}

namespace {

// Shared by the reader and prepaid counts, so a lock gives the same code and text wherever it is
// met.
Answer lockedCard(const ActionContext& c) { return c.answer(codes::kCardLocked, kCardLockedDesc); }

// The card-not-present counter's subject: the card's number with the
// elements stated (an identity number's final letter in either case is
// the same identity).
std::string notPresentSubject(const std::string& cardNumber, const StatedHolder& holder) {
  // Card "62", name "A" and identity "1x" give "62|A|1X". Counting and lock lookup both build the
  // subject here; a key built differently elsewhere would miss the count.
  std::string identity = holder.identityNumber;
  for (char& ch : identity) ch = ch == 'x' ? 'X' : ch;
  return cardNumber + "|" + holder.name + "|" + identity;
}

// Checks a secret on the counter of the kind and subject (TryBook::checkTry).
std::optional<Answer> refuseCardSecret(const ActionContext& c, TryKind kind, const std::string& subject,
                                       bool right, std::string_view wrongCode, std::string wrongDesc) {
  // The caller has already compared the secret, and only the outcome comes in. The wrong code and
  // text serve the Wrong case alone; a lock answers with its own.
  switch (c.model.tries().checkTry(kind, subject, right)) {
    case TryCheck::Right:
      break;
    case TryCheck::Wrong:
      return c.answer(wrongCode, std::move(wrongDesc));
    case TryCheck::Locked:
      return lockedCard(c);
  }
  return std::nullopt;
}

// Whether the record proves the test card `number`.
bool proves(const cards::CardRecord& card, const std::string& number) {
  // Either kind of proof will do. Nothing is counted here, so asking again after
  // refuseUnprovenCard does not charge the sender twice for one failed proof.
  const cards::CardProof proof = cards::checkCardProof(card, number);
  return proof == cards::CardProof::Reader || proof == cards::CardProof::Card;
}

// The words written to the log. Absent leaves the switch for the last return, which also gives the
// function a value on all paths.
const char* proofName(cards::CardProof proof) {
  switch (proof) {
    case cards::CardProof::Reader:
      return "reader";
    case cards::CardProof::Card:
      return "card";
    case cards::CardProof::Failed:
      return "failed";
    case cards::CardProof::Absent:
      break;
  }
  return "absent";
}

}  // namespace

std::optional<Answer> refuseUnprovenCard(const ActionContext& c, const cards::CardRecord& card) {
  const auto number = cards::testCardNumber(card.cardNumber);
  // Another bank's card, or a record without a PIN to check, passes before the sender is looked
  // at; beyond this point a signed-in user is required.
  if (!number || card.pinEntry == cards::PinEntry::NotSent) return std::nullopt;
  const std::string& sender = c.user->mobileNo;
  // Asked before the proof is computed: once the sender's count is used up even a sound proof is
  // refused, so further guesses learn nothing from the answer.
  if (c.model.tries().locked(TryKind::CardProof, sender)) {
    if (c.log) (*c.log)["card"]["proof"] = "sender locked";
    return c.answer(codes::kCardNotProven, kCardProofsLockedDesc);
  }
  const cards::CardProof proof = cards::checkCardProof(card, *number);
  if (c.log) (*c.log)["card"]["proof"] = proofName(proof);
  // Only Failed is counted, and the failure that uses up the count already gets the lock's text.
  // An absent proof is refused without a count, as no value was guessed.
  switch (proof) {
    case cards::CardProof::Reader:
    case cards::CardProof::Card:
      return std::nullopt;
    case cards::CardProof::Failed:
      // A guess of the card's value: the sender's, never the card's.
      if (c.model.tries().countWrong(TryKind::CardProof, sender).locked)
        return c.answer(codes::kCardNotProven, kCardProofsLockedDesc);
      break;
    case cards::CardProof::Absent:
      break;
  }
  return c.answer(codes::kCardNotProven, kCardNotProvenDesc);
}

int bankMonthNow(const ActionContext& c) {
  // March 2031 becomes 203103. As plain integers such months sort by calendar across a year's end:
  // 203012 is less than 203101. The zone matters because the month turns in Shanghai eight hours
  // before it does in UTC.
  return std::stoi(platform::formatDate(c.model.now(), "yyyyMM", platform::kShanghaiTimeZone));
}

std::optional<Answer> refuseCardOutOfStanding(const ActionContext& c, cards::CardStanding standing) {
  const char* verdict = nullptr;
  std::optional<Answer> refused;
  // Good returns at once, so past the switch both the verdict and the refusal are set, and a card
  // in good standing leaves no "standing" in the log.
  switch (standing) {
    case cards::CardStanding::Good:
      return std::nullopt;
    case cards::CardStanding::Expired:
      verdict = "expired";
      refused = c.answer(codes::kCardExpired, "卡片已过期");
      break;
    case cards::CardStanding::NoSuchExpiry:
      verdict = "no such expiry date";
      refused = c.answer(codes::kBadCardData, "卡片有效期有误");
      break;
    case cards::CardStanding::NoSuchServiceCode:
      verdict = "no such service code";
      refused = c.answer(codes::kBadCardData, "卡片服务代码有误");
      break;
  }
  if (c.log) (*c.log)["card"]["standing"] = verdict;
  return refused;
}

std::optional<Answer> refuseCardOutOfStanding(const ActionContext& c, const cards::CardRecord& card) {
  // Reads the clock at the moment of the call; a caller that already has a standing uses the other
  // overload.
  return refuseCardOutOfStanding(c, cards::cardStanding(card, bankMonthNow(c)));
}

std::optional<Answer> refuseLockedCard(const ActionContext& c, const cards::CardRecord& card) {
  const auto number = cards::testCardNumber(card.cardNumber);
  // Looks up the same kind and number that refuseWrongPin counts on, but counts nothing itself, so
  // it can be asked before a PIN is at hand.
  if (!number || !c.model.tries().locked(TryKind::CardAtReader, *number)) return std::nullopt;
  if (c.log) (*c.log)["card"]["pin"] = "locked";
  return lockedCard(c);
}

std::optional<Answer> refuseLockedNotPresent(const ActionContext& c, const std::string& cardNumber,
                                             const StatedHolder& holder) {
  // From the widest lock to the narrowest: the reader's lock stops the card everywhere, the total
  // stops it for all stated holders, the last for these elements only. When several hold, the
  // widest is told.
  if (c.model.tries().locked(TryKind::CardAtReader, cardNumber)) return lockedCard(c);
  if (c.model.tries().locked(TryKind::CardNotPresentTotal, cardNumber))
    return c.answer(codes::kCardLocked, kNotPresentPausedDesc);
  if (c.model.tries().locked(TryKind::CardNotPresent, notPresentSubject(cardNumber, holder)))
    return c.answer(codes::kCardLocked, kNotPresentStatedPausedDesc);
  return std::nullopt;
}

std::optional<Answer> refuseNotPresentPassword(const ActionContext& c, const std::string& cardNumber,
                                               const StatedHolder& holder, bool right) {
  // Locked on any count: refused uncounted, the password not compared.
  if (auto refused = refuseLockedNotPresent(c, cardNumber, holder)) return refused;
  const std::string stated = notPresentSubject(cardNumber, holder);
  if (right) {
    // Clears the stater's own count only; the card's total stands (tries.h).
    c.model.tries().clearTries(TryKind::CardNotPresent, stated);
    return std::nullopt;
  }
  // Both counts are raised before either answer is chosen. Joining the two calls with a
  // short-circuiting "or" would skip the card's total whenever the elements' count locks, and the
  // total would fall behind the wrong passwords given.
  const bool statedLocked = c.model.tries().countWrong(TryKind::CardNotPresent, stated).locked;
  const bool cardLocked = c.model.tries().countWrong(TryKind::CardNotPresentTotal, cardNumber).locked;
  // If one try uses up both counts, the card-wide pause is told, as it is the one that still holds
  // with other elements.
  if (cardLocked) return c.answer(codes::kCardLocked, kNotPresentPausedDesc);
  if (statedLocked) return c.answer(codes::kCardLocked, kNotPresentStatedPausedDesc);
  return c.answer(codes::kWrongPin, "密码错误");
}

std::optional<Answer> refusePrepaidCardPassword(const ActionContext& c, const std::string& cardNo, bool right,
                                                std::string_view wrongCode, std::string wrongDesc) {
  // The kind is part of the key, so the same number counted here and as a bank card keeps two
  // separate counts.
  return refuseCardSecret(c, TryKind::PrepaidCard, cardNo, right, wrongCode, std::move(wrongDesc));
}

std::optional<Answer> refuseWrongPin(const ActionContext& c, const cards::CardRecord& card,
                                     const std::string& typedPin) {
  // Another bank's card: its PIN and its tries are its bank's.
  const auto number = cards::testCardNumber(card.cardNumber);
  if (!number) return std::nullopt;
  // Never a PIN counted against a card its record does not prove.
  if (card.pinEntry != cards::PinEntry::NotSent && !proves(card, *number))
    return c.answer(codes::kCardNotProven, kCardNotProvenDesc);
  // An optional tells "nothing to check" from "an empty PIN": an empty typedPin from the phone is
  // still compared and counted.
  std::optional<std::string> keyed;
  switch (card.pinEntry) {
    case cards::PinEntry::Phone:
      keyed = typedPin;
      break;
    case cards::PinEntry::Reader:
      keyed = card.readerPin;
      break;
    case cards::PinEntry::NotSent:
      break;
  }
  // A PIN the reader does not send, or none keyed, leaves nothing to check
  // or count; a locked card is refused all the same.
  std::optional<Answer> refused;
  if (keyed)
    refused = refuseCardSecret(c, TryKind::CardAtReader, *number, *keyed == cards::testCardPin(*number),
                               codes::kWrongPin, "密码错误");
  else if (c.model.tries().locked(TryKind::CardAtReader, *number))
    refused = lockedCard(c);
  // Taken from the refusal's code, not from the PIN: "locked" covers a lock found with or without
  // a PIN keyed, and "none" means that no PIN was there to check and the card was not locked.
  const char* verdict = !refused ? (keyed ? "right" : "none")
                        : refused->respCode == codes::kCardLocked ? "locked"
                                                                  : "wrong";
  if (c.log) (*c.log)["card"]["pin"] = verdict;
  return refused;
}

// Filed under the payer's number and the order id; cardPaymentOf finds it again by the order id
// alone. The PIN serves only to choose the "pinKind" word and is not stored.
void recordCardPayment(const ActionContext& c, const Order& order, const std::string& cardInfo,
                       const cards::CardRecord& card, const std::string& pin,
                       const std::string& printInfo) {
  c.model.records().addServiceRecord(kCardPaymentRecord, order.mobileNo, order.orderId,
                           {{"cardKind", std::string(cards::cardRecordKind(cardInfo))},
                            {"cardNumber", cards::maskedCardNumber(card.cardNumber)},
                            {"pinKind", pin == "000000" ? "reader" : "typed"},
                            {"printInfo", printInfo}});
}

std::optional<platform::Value> cardPaymentOf(const Model& model, const std::string& orderId) {
  if (orderId.empty()) return std::nullopt;
  auto records = model.records().serviceRecords(kCardPaymentRecord, {}, orderId);
  if (records.empty()) return std::nullopt;
  // The last record in the list is taken when an order has several; the test above is needed
  // because back() on an empty list is undefined.
  return records.back().value;
}

}  // namespace payserver
