// Registers an order and gives it a number. Amounts are whole fen in
// 64 bits, written and read back as decimal text.
#include <cstdint>

#include "tools/payserver/actions/actions.h"
#include "tools/payserver/actions/gift_packs.h"
#include "tools/payserver/actions/wallet_records.h"

namespace payserver {

namespace {

// The product of orders made from a scanned three-part pay code.
constexpr std::string_view kThreePartCodeProduct = "00000000";

// A positive whole number of fen written in decimal digits only.
std::optional<std::int64_t> readAmount(const std::string& text) {
  const auto fen = readFen(text);
  if (!fen || *fen <= 0) return std::nullopt;
  return fen;
}

}  // namespace

Answer requestOrder(ActionContext& c) {
  // The client sends every field of the order, an empty text where it has
  // no value.
  for (const char* name :
       {"merchantId", "mobileNo", "productId", "orderAmt", "orderDesc", "orderRemark", "payTool"}) {
    if (!c.has(name)) return c.answer(codes::kBadField, std::string("缺少字段: ") + name);
  }
  std::string merchantId = c.field("merchantId");
  std::string productId = c.field("productId");
  if (!isDigits(merchantId, 10)) return c.answer(codes::kBadField, "商户号错误");
  // Ten digits, or the product of the three-part pay codes.
  if (!isDigits(productId, 10) && productId != kThreePartCodeProduct)
    return c.answer(codes::kBadField, "产品号错误");
  if (c.field("mobileNo") != c.user->mobileNo)
    return c.answer(codes::kBadField, "手机号码与登录用户不符");
  auto amount = readAmount(c.field("orderAmt"));
  if (!amount) return c.answer(codes::kBadField, "订单金额错误");
  // Paid from the merged account of prepaid cards ("03", which every user
  // has) or a prepaid card ("04"): the user must hold a card for that.
  if (c.field("payTool") == "04" && boundPrepaidCards(c.model, c.user->mobileNo).empty())
    return c.answer(codes::kBadField, "没有可用的预付卡");

  Order order;
  order.mobileNo = c.user->mobileNo;
  order.merchantId = merchantId;
  order.productId = productId;
  order.orderAmt = *amount;
  order.realAmt = *amount;
  order.orderDesc = c.field("orderDesc");
  order.orderRemark = c.field("orderRemark");
  order.payTool = c.field("payTool");
  // A gift pack that nobody could open is refused before it can be paid.
  if (PayRefusal refusal = giftRecipientRefusal(c.model, order); refusal != PayRefusal::None)
    return payRefused(c, refusal);
  std::string transDate = c.field("transDate");
  if (!isDigits(transDate, 8)) transDate = "00000000";
  order = c.model.orders().addOrder(order, transDate);

  Answer a = c.answer(codes::kOk, "订单请求成功");
  a.fields = {
      {"orderId", order.orderId},
      {"merchantId", order.merchantId},
      {"productId", order.productId},
      {"orderAmt", std::to_string(order.orderAmt)},
      {"realAmt", std::to_string(order.realAmt)},
  };
  return a;
}

}  // namespace payserver
