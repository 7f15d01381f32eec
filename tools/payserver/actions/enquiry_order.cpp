// Looks up one of the user's registered orders by its number. The outcome
// is in the JSON data's `result`; an order found and still open comes with
// its `resultBean`. Another user's order is answered as one that does not
// exist: its number tells nothing of it.
#include <string>

#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"

namespace payserver {

Answer enquiryOrder(ActionContext& c) {
  if (c.field("orderId").empty()) return c.answer(codes::kBadField, "缺少字段: orderId");
  auto order = c.model.orders().order(c.field("orderId"));
  auto refused = [](std::string_view code, const char* message) {
    return platform::Value{{"result", {{"resultCode", std::string(code)}, {"message", message}}}};
  };
  platform::Value data;
  if (!order || order->mobileNo != c.user->mobileNo) {
    data = refused(codes::kUnknownOrder, "订单不存在");
  } else if (order->status == "paid") {
    data = refused(codes::kOrderPaid, "订单已支付");
  } else {
    data = {{"result", {{"resultCode", "0000"}, {"message", "查询成功"}}},
            {"resultBean",
             {{"merchantId", order->merchantId},
              {"productId", order->productId},
              {"orderAmt", std::to_string(order->orderAmt)},
              {"orderId", order->orderId},
              {"orderDesc", order->orderDesc}}}};
  }
  Answer a = c.answer(codes::kOk, "查询成功");
  a.jsonData = data.dump();
  return a;
}

}  // namespace payserver
