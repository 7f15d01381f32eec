// The Alipay pay request of the current order, shared by the QR pre-order
// ("TivoxAlipay2") and the payer-code payment ("TivoxAlipay1"): the order's
// codes, its real amount as whole yuan (`price`) and in fen (`orderAmt`),
// the goods-detail text and the signed-in user's number. Fields whose value
// is missing are left out.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/value_fwd.h"

namespace net {
class Request;
}
class PyConnRequestTarget;

// The loading text of the Alipay screens' requests.
inline constexpr const char* kAlipayLoadingText = "发送请求中,请稍候...";
// How long the Alipay screens wait for an answer.
inline constexpr double kAlipayRequestSeconds = 30;

// The request's fields for the action, its trade code and the dynamic id.
platform::Value alipayPayRequest(const std::string& application, const std::string& tradeCode,
                                 const std::string& dynamicId);

// Posts the fields with the screen as target and the Alipay time-out.
std::shared_ptr<net::Request> sendAlipayRequest(const std::shared_ptr<PyConnRequestTarget>& screen,
                                                const platform::Value& params);

// A member of an answer's dictionary, or null when there is none.
const platform::Value& answerMember(const platform::Value& dictionary, std::string_view key);
