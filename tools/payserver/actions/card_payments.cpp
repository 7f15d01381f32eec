#include "tools/payserver/actions/card_payments.h"

namespace payserver {

void recordCardPayment(const ActionContext& c, const Order& order, const std::string& cardInfo, const std::string& pin) {
  c.model.addServiceRecord(kCardPaymentRecord, order.mobileNo, order.orderId,
                           {{"cardInfo", cardInfo}, {"pinKind", pin == "000000" ? "reader" : "typed"}});
}

std::optional<platform::Value> cardPaymentOf(const Model& model, const std::string& orderId) {
  if (orderId.empty()) return std::nullopt;
  auto records = model.serviceRecords(kCardPaymentRecord, {}, orderId);
  if (records.empty()) return std::nullopt;
  return records.back().value;
}

}  // namespace payserver
