/*
 * Answers a test's question about one order by joining two sources, the order list's entry and
 * what the card payment keeps, into one flat object. It only reads from the model.
 */
#include "tools/payserver/card_pay_control.h"

#include "platform/foundation/value.h"
#include "tools/payserver/actions/card_payments.h"

namespace payserver {

namespace {

HttpReply readCardPayOrder(const ControlContext& bank, const platform::Value& order,
                           const platform::Value&) {
  if (!order.is_string()) return controlError("order must be an order number");
  platform::Value answer = platform::Value();
  if (auto found = bank.model.orders().order(order.get<std::string>())) {
    answer = toJson(*found);
    if (auto payment = cardPaymentOf(bank.model, found->orderId)) {
      // Runs only for an order with a card payment; a key that both sides have ends up with the
      // payment's value.
      for (const auto& [key, value] : payment->items()) answer[key] = value;
    }
  }
  return controlReply(200, {{"ok", true}, {"order", answer}});
}

constexpr ControlCommand kCardPayCommands[] = {
    {"order", ControlTakes::Anything, {}, readCardPayOrder},
};

}  // namespace

std::span<const ControlCommand> cardPayCommands() { return kCardPayCommands; }

}  // namespace payserver
