/*
 * Describes a goods payment in an OrderHandOff, passes it to handOffOrder, and completes the order
 * that comes back.
 */
#include "shop/goods_payment_order.h"

#include "server/models/model_qk_order.h"
#include "server/models/order_hand_off.h"
#include "shop/shop_request.h"

void fillGoodsPaymentOrder(std::int64_t amount, const std::string& sellerPhone,
                           const std::string& goodsOrderNo) {
  OrderHandOff handOff;
  handOff.orderType = 1;
  handOff.mobileNo = shopSessionValue("mobileNo");
  handOff.merchantName = "商品支付";
  handOff.merchantId = kGoodsMerchantId;
  handOff.productId = kGoodsProductId;
  // In fen, and set again below as the real amount: 3990 stands for ￥39.90 in both.
  handOff.orderAmount = amount;
  handOff.orderDesc = sellerPhone;
  handOff.orderRemark = "商品支付";
  handOff.needHandsign = true;
  handOff.payTypeDics = {{"0000000", "刷卡支付"}};
  auto order = handOffOrder(handOff);
  order->setRealAmount(amount);
  order->setCardPayType("01");
  order->setC2corderid(goodsOrderNo);
}
