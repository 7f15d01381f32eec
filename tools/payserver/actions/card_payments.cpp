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

std::optional<Answer> refuseWrongPin(const ActionContext& c, const cards::CardRecord& card,
                                     const std::string& typedPin) {
  const auto pin = cards::testCardPin(card.cardNumber);
  if (!pin) return std::nullopt;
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
  // A PIN the reader does not send, or none keyed, leaves nothing to check.
  const char* verdict = !keyed ? "none" : *keyed == *pin ? "right" : "wrong";
  if (c.log) (*c.log)["card"]["pin"] = verdict;
  if (!keyed || *keyed == *pin) return std::nullopt;
  return c.answer(codes::kWrongPin, "密码错误");
}

void recordCardPayment(const ActionContext& c, const Order& order, const std::string& cardInfo,
                       const std::string& pin, const std::string& printInfo) {
  c.model.addServiceRecord(kCardPaymentRecord, order.mobileNo, order.orderId,
                           {{"cardInfo", cardInfo},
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
