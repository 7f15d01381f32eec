// Registers an order and gives it a number.
#include <charconv>
#include <cstdint>
#include <limits>

#include "tools/payserver/actions/actions.h"

namespace payserver {

namespace {

bool isDigits(const std::string& s, std::size_t length) {
  return s.size() == length && s.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

Answer requestOrder(ActionContext& c) {
  std::string merchantId = c.field("merchantId");
  std::string productId = c.field("productId");
  std::string amountText = c.field("orderAmt");
  if (!isDigits(merchantId, 10)) return c.answer(codes::kBadField, "商户号错误");
  if (!isDigits(productId, 10)) return c.answer(codes::kBadField, "产品号错误");
  std::int64_t amount = 0;
  auto [end, ec] =
      std::from_chars(amountText.data(), amountText.data() + amountText.size(), amount);
  bool wellFormed = ec == std::errc() && end == amountText.data() + amountText.size();
  // The app reads the amount back as a 32-bit number.
  if (!wellFormed || amount <= 0 || amount > std::numeric_limits<std::int32_t>::max())
    return c.answer(codes::kBadField, "订单金额错误");

  Order order;
  order.mobileNo = c.user->mobileNo;
  order.merchantId = merchantId;
  order.productId = productId;
  order.orderAmt = amount;
  order.realAmt = amount;
  order.orderDesc = c.field("orderDesc");
  order.orderRemark = c.field("orderRemark");
  order.payTool = c.field("payTool");
  std::string transDate = c.field("transDate");
  if (!isDigits(transDate, 8)) transDate = "00000000";
  order = c.model.addOrder(order, transDate);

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
