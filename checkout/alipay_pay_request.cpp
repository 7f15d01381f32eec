/*
 * Builds the request fields from the shared current order and the signed-in user, posts them for a
 * screen, and reads members out of the answers. The order must be filled before the fields are
 * built, because they are taken as they stand at that moment.
 */
#include "checkout/alipay_pay_request.h"

#include "platform/foundation/format.h"
#include "platform/foundation/value.h"
#include "platform/net/http_client.h"
#include "server/models/model_qk_order.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"

using platform::Value;

namespace {

// An empty value leaves its key out altogether, so the server sees a missing field instead of a
// blank one.
void putAlipayField(Value& params, const char* key, const std::string& value) {
  if (!value.empty()) params[key] = value;
}

}  // namespace

Value alipayPayRequest(const std::string& application, const std::string& tradeCode,
                       const std::string& dynamicId) {
  auto order = ModelQKOrder::shareModelOrder();
  const long long fen = order->realAmount();
  // Integer division drops the odd fen: 12345 gives the price "123", while orderAmt keeps "12345".
  const long long yuan = fen / 100;
  Value params = {{"application", application}};
  putAlipayField(params, "productId", order->productId());
  putAlipayField(params, "merchantId", order->merchantId());
  params["TRADE_CODE"] = tradeCode;
  putAlipayField(params, "subject", order->merchantName());
  params["totalFee"] = "1";
  params["price"] = platform::format("%d", yuan);
  params["goodsDetail"] = platform::format("%@|1|支付宝支付|%d|%@|%@|%@|%@", order->merchantName(),
                                           yuan, order->mobileNo(), order->merchantId(),
                                           order->mobileNo(), order->merchantId());
  params["dynamicId"] = dynamicId;
  params["orderAmt"] = platform::format("%d", fen);
  putAlipayField(params, "orderId", order->orderId());
  putAlipayField(params, "mobileNo",
                 ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or(""));
  putAlipayField(params, "orderDesc", order->orderDesc());
  params["obj_loading"] = kAlipayLoadingText;
  return params;
}

std::shared_ptr<net::Request> sendAlipayRequest(const std::shared_ptr<PyConnRequestTarget>& screen,
                                                const Value& params) {
  auto request = PyConn::AsyncRequest(screen, PyConn::baseUrl(), params);
  // Without a request there is nothing to time out, and the null goes back to the caller.
  if (request) request->setTimeout(kAlipayRequestSeconds);
  return request;
}

const Value& answerMember(const Value& dictionary, std::string_view key) {
  // Static, so the reference returned for a missing key outlives the call; a found member needs
  // its dictionary kept alive.
  static const Value none;
  const Value* found = platform::member(dictionary, key);
  return found ? *found : none;
}
