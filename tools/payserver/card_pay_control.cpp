#include "tools/payserver/card_pay_control.h"

#include "platform/foundation/value.h"
#include "tools/payserver/actions/card_payments.h"

namespace payserver {

std::optional<HttpReply> cardPayControl(Model& model, const platform::Value& c) {
  const platform::Value* order = platform::member(c, "order");
  if (!order) return std::nullopt;
  if (!order->is_string()) {
    return HttpReply{400, platform::Value{{"ok", false}, {"error", "order must be an order number"}}.dump(),
                     "application/json; charset=UTF-8"};
  }
  platform::Value answer = platform::Value();
  if (auto found = model.order(order->get<std::string>())) {
    answer = Model::toJson(*found);
    if (auto payment = cardPaymentOf(model, found->orderId)) {
      for (const auto& [key, value] : payment->items()) answer[key] = value;
    }
  }
  return HttpReply{200, platform::Value{{"ok", true}, {"order", answer}}.dump(), "application/json; charset=UTF-8"};
}

}  // namespace payserver
