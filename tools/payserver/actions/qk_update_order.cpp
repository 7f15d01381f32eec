// The buyer cancels a goods order that waits for payment: status 4.
#include "tools/payserver/actions/service_records.h"
#include "tools/payserver/actions/shop_records.h"

namespace payserver {

// Finds the order by number, checks its buyer and then its status, and only then stores a changed
// copy, so a refusal changes nothing.
Answer qkUpdateOrder(ActionContext& c) {
  auto order = goodsOrderNamed(c.model, c.field("orderId"));
  // The seller, too, is answered as if the order did not exist.
  if (!order || platform::stringOf(order->value, "buyersno") != c.user->mobileNo)
    return c.answer(codes::kUnknownOrder, "订单不存在");
  if (platform::stringOf(order->value, "orderstatus") != shop::kWaiting)
    return c.answer(codes::kOrderPaid, "订单不能取消");
  platform::Value cancelled = order->value;
  cancelled["orderstatus"] = shop::kCancelled;
  c.model.records().updateServiceRecord(shop::kGoodsOrder, order->id, cancelled);
  return shopAnswer(c, codes::kOk, "取消成功");
}

}  // namespace payserver
