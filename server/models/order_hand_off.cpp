#include "server/models/order_hand_off.h"

#include "server/models/model_qk_order.h"

std::shared_ptr<ModelQKOrder> handOffOrder(const OrderHandOff& handOff) {
  ModelQKOrder::clearOrder();
  auto order = ModelQKOrder::shareModelOrder();
  order->setOrderType(handOff.orderType);
  order->setMerchantId(handOff.merchantId);
  order->setMerchantName(handOff.merchantName);
  order->setProductId(handOff.productId);
  order->setMobileNo(handOff.mobileNo);
  order->setOrderAmount(handOff.orderAmount);
  order->setOrderDesc(handOff.orderDesc);
  order->setOrderRemark(handOff.orderRemark);
  order->setBlesstype(handOff.blesstype);
  // Setting a number marks the order as registered-to-be; a cleared order
  // stays marked as cleared without one.
  if (!handOff.orderId.empty()) order->setOrderId(handOff.orderId);
  order->setNeedHandsign(handOff.needHandsign);
  order->setPayTypeDics(handOff.payTypeDics);
  return order;
}
