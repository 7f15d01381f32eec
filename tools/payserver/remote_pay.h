// The payments without a card reader: the bank's card-not-present step and
// the Alipay trades. What their actions share, the control commands that
// play the outside parties (the bank, the payer's wallet) and the QR
// pictures the server serves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value_fwd.h"
#include "tools/payserver/actions/actions.h"
#include "tools/payserver/model.h"
#include "tools/stand_in/http_reply.h"

namespace payserver {

using standin::HttpReply;

// Where the server serves the QR picture of a pay code: GET with the code
// in the query ("?code=...").
inline constexpr std::string_view kAlipayPicturePath = "/alipay/qr.png";

// The bank's identifier of an order's card-not-present payment, and the
// order an identifier stands for.
std::string bankIdOf(const std::string& orderId);
std::optional<std::string> orderOfBankId(const std::string& bankId);

// "新订单", "预下单成功" ... for the states 1 to 6, "异常" for any other.
std::string alipayStateText(int state);
// The state an order is in for Alipay: paid (by any means), else its
// trade's, else new.
AlipayState alipayStateOf(const Order& order, const std::optional<AlipayTrade>& trade);
// An order as the order lists show it: order_date, order_time,
// order_status, out_trade_no, price (whole yuan of the trade) and totalfee
// (the order's amount in yuan).
platform::Value alipayOrderRow(const Order& order, const std::optional<AlipayTrade>& trade);

// The Alipay pay request's fields: those of every payment, TRADE_CODE and
// the amount of the order. The refusal, or nothing with the order.
std::optional<Answer> checkAlipayRequest(const ActionContext& c, std::string_view tradeCode,
                                         std::optional<Order>& order);

// A fresh pay code for a trade's QR picture, and the picture's address.
std::string newPayCode();
std::string alipayPictureUrl(const Model& model, const std::string& payCode);

// The PNG of the pay code's QR picture (GET kAlipayPicturePath?code=...):
// 404 for a code no trade has.
HttpReply alipayPicture(const Model& model, std::string_view target);

// The control commands of these payments; nothing for any other command.
//   {"remotePay": {"bankHost": HOST, "bankRefuses": "NoCardPay" | "NoCardNC0002" | ""}}
//   {"alipayScan": PAYCODE}: the payer's wallet pays the trade of the code
//     (the clients' time zone `timeZone` dates the payment)
//   {"get": "alipayTrades"}
std::optional<HttpReply> remotePayControl(Model& model, const platform::Value& command,
                                          const std::string& timeZone);

// The QR code (ISO/IEC 18004) of the text as a PNG: dark modules on white,
// with a quiet zone of four modules; nothing when the text cannot be
// encoded.
std::optional<std::string> qrCodePng(std::string_view text);

}  // namespace payserver
