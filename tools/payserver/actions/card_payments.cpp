#include "tools/payserver/actions/card_payments.h"

#include "tools/payserver/cards/test_cards.h"

namespace payserver {

std::optional<cards::CardRecord> readPaidCard(const ActionContext& c) {
  cards::CardReading reading =
      cards::readCardRecord(c.field("cardInfo"), {c.field("transLogNo"), c.field("orderId")});
  if (c.log) {
    (*c.log)["card"] =
        reading.card
            ? platform::Value{{"number", cards::maskedCardNumber(reading.card->cardNumber)}}
            : platform::Value{{"problem", reading.problem}};
  }
  return reading.card;
}

std::optional<Answer> refuseLockedCard(const ActionContext& c, const std::string& card) {
  if (!c.model.cardLocked(card)) return std::nullopt;
  return c.answer(codes::kCardLocked, kCardLockedDesc);
}

std::optional<Answer> refuseLockedCard(const ActionContext& c, const cards::CardRecord& card) {
  const auto number = cards::testCardNumber(card.cardNumber);
  if (!number) return std::nullopt;
  auto refused = refuseLockedCard(c, *number);
  if (refused && c.log) (*c.log)["card"]["pin"] = "locked";
  return refused;
}

std::optional<Answer> refuseCardSecret(const ActionContext& c, const std::string& card, bool right,
                                       std::string_view wrongCode, std::string wrongDesc) {
  switch (c.model.checkCardSecret(card, right)) {
    case CardSecretCheck::Right:
      break;
    case CardSecretCheck::Wrong:
      return c.answer(wrongCode, std::move(wrongDesc));
    case CardSecretCheck::Locked:
      return c.answer(codes::kCardLocked, kCardLockedDesc);
  }
  return std::nullopt;
}

std::optional<Answer> refuseWrongPin(const ActionContext& c, const cards::CardRecord& card,
                                     const std::string& typedPin) {
  // Another bank's card: its PIN and its tries are its bank's.
  const auto number = cards::testCardNumber(card.cardNumber);
  if (!number) return std::nullopt;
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
  std::optional<Answer> refused =
      keyed ? refuseCardSecret(c, *number, *keyed == cards::testCardPin(*number), codes::kWrongPin, "密码错误")
            : refuseLockedCard(c, *number);
  const char* verdict = !refused ? (keyed ? "right" : "none")
                        : refused->respCode == codes::kCardLocked ? "locked"
                                                                  : "wrong";
  if (c.log) (*c.log)["card"]["pin"] = verdict;
  return refused;
}

void recordCardPayment(const ActionContext& c, const Order& order, const std::string& cardInfo,
                       const cards::CardRecord& card, const std::string& pin,
                       const std::string& printInfo) {
  c.model.addServiceRecord(kCardPaymentRecord, order.mobileNo, order.orderId,
                           {{"cardKind", std::string(cards::cardRecordKind(cardInfo))},
                            {"cardNumber", cards::maskedCardNumber(card.cardNumber)},
                            {"pinKind", pin == "000000" ? "reader" : "typed"},
                            {"printInfo", printInfo}});
}

std::optional<platform::Value> cardPaymentOf(const Model& model, const std::string& orderId) {
  if (orderId.empty()) return std::nullopt;
  auto records = model.serviceRecords(kCardPaymentRecord, {}, orderId);
  if (records.empty()) return std::nullopt;
  return records.back().value;
}

}  // namespace payserver
