/*
 * Supports payment by scanning a QR code: it makes pay codes and their pictures, checks payment
 * requests, describes trades and their states, and carries out the control commands that play the
 * bank and the wallet. A trade ties a pay code to an order. The picture's address carries the
 * code, alipayPicture draws it only if a trade has it, and the "alipayScan" command then finds the
 * trade by the same code, settles its order and marks the trade paid. The order's own status takes
 * precedence over the trade's when a state is reported.
 */
#include "tools/payserver/remote_pay.h"

#include <png.h>
#include <qrencode.h>

#include <memory>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "tools/stand_in/https_server.h"

namespace payserver {

namespace {

constexpr std::string_view kBankIdPrefix = "NC";

HttpReply remotePayJson(int status, const platform::Value& body) {
  return HttpReply{status, body.dump(), "application/json; charset=UTF-8"};
}

HttpReply remotePayError(const std::string& message) {
  return remotePayJson(400, platform::Value{{"ok", false}, {"error", message}});
}

// "19.99" for 1999 fen.
std::string remotePayYuan(std::int64_t fen) {
  std::string cents = std::to_string(fen % 100);
  // A remainder below 10 needs its leading zero: 1905 fen gives "5" and must read "19.05", not
  // "19.5".
  if (cents.size() < 2) cents.insert(0, "0");
  return std::to_string(fen / 100) + "." + cents;
}

platform::Value tradeJson(const AlipayTrade& trade) {
  return platform::Value{{"orderId", trade.orderId},     {"state", static_cast<int>(trade.state)},
                         {"payCode", trade.payCode},     {"tradeDate", trade.tradeDate},
                         {"tradeTime", trade.tradeTime}, {"price", trade.price}};
}

}  // namespace

std::string bankIdOf(const std::string& orderId) { return std::string(kBankIdPrefix) + orderId; }

// The reverse of bankIdOf: "NC123" gives "123". An id without the prefix, or the prefix with
// nothing after it, names no order and gives nothing.
std::optional<std::string> orderOfBankId(const std::string& bankId) {
  if (!platform::text::hasPrefix(bankId, kBankIdPrefix) || bankId.size() == kBankIdPrefix.size())
    return std::nullopt;
  return bankId.substr(kBankIdPrefix.size());
}

std::string alipayStateText(int state) {
  static const char* const kTexts[] = {"新订单",   "预下单成功", "预下单失败",
                                       "支付成功", "支付失败",   "已撤销"};
  // States count from 1 while the array counts from 0, so state 4 reads kTexts[3], "支付成功". The
  // range test comes first because any other number, such as 0 or 7, would index outside the
  // array.
  if (state < 1 || state > 6) return "异常";
  return kTexts[state - 1];
}

AlipayState alipayStateOf(const Order& order, const std::optional<AlipayTrade>& trade) {
  // A paid order reports Paid whatever its trade says, and even without a trade, so one settled
  // another way is not shown as open. An unpaid order without a trade counts as New.
  if (order.status == "paid") return AlipayState::Paid;
  return trade ? trade->state : AlipayState::New;
}

platform::Value alipayOrderRow(const Order& order, const std::optional<AlipayTrade>& trade) {
  // Without a trade the date is taken from the first eight characters of the order id, and the
  // time and price stay empty. The total always comes from the order.
  return platform::Value{{"order_date", trade ? trade->tradeDate : order.orderId.substr(0, 8)},
                         {"order_time", trade ? trade->tradeTime : std::string()},
                         {"order_status", static_cast<int>(alipayStateOf(order, trade))},
                         {"out_trade_no", order.orderId},
                         {"price", trade ? trade->price : std::string()},
                         {"totalfee", remotePayYuan(order.realAmt)}};
}

// Returns the refusal to send, or nothing when the request may go on. In that case `order` has
// been filled by checkOrderFields and the caller may use it.
std::optional<Answer> checkAlipayRequest(const ActionContext& c, std::string_view tradeCode,
                                         std::optional<Order>& order) {
  std::int64_t orderAmt = 0;
  // This has to come first: the checks below dereference `order` and compare `orderAmt`, both of
  // which are filled here.
  if (auto refused = checkOrderFields(c, order, orderAmt)) return refused;
  if (c.field("TRADE_CODE") != tradeCode) return c.answer(codes::kBadField, "交易码错误");
  // The amount sent is compared with realAmt, and any difference refuses the request, whether too
  // much or too little.
  if (orderAmt != order->realAmt) return payRefused(c, PayRefusal::AmountMismatch);
  return std::nullopt;
}

std::string newPayCode() {
  // Twelve random bytes make 24 hex digits, so a code has 31 characters. They are letters, digits
  // and a hyphen, which is why alipayPictureUrl can put the code into the address without escaping
  // it.
  return "orinqr-" + platform::bytes::hexEncode(platform::bytes::randomBytes(12));
}

std::string alipayPictureUrl(const Model& model, const std::string& payCode) {
  return model.settings().remotePaySettings().pictureBase + std::string(kAlipayPicturePath) +
         "?code=" + payCode;
}

HttpReply alipayPicture(const Model& model, std::string_view target) {
  const auto question = target.find('?');
  std::string code;
  // The target may carry a query or not; without one the code stays empty and goes through the
  // same lookup. If "code" is given several times, the last one counts.
  if (question != std::string_view::npos) {
    for (const auto& [name, value] : standin::parseFormBody(target.substr(question + 1))) {
      if (name == "code") code = value;
    }
  }
  // Only the code of a known trade is drawn, so this cannot be used to make a picture of arbitrary
  // text.
  if (!model.alipay().alipayTradeByCode(code)) return HttpReply{404, "no such pay code\n", "text/plain"};
  auto png = qrCodePng(code);
  if (!png) return HttpReply{500, "the picture could not be made\n", "text/plain"};
  return HttpReply{200, std::move(*png), "image/png"};
}

// Tries the commands in turn and answers the first that fits, so a message with both "remotePay"
// and "alipayScan" only changes the settings. Nothing is returned when none of them fits.
std::optional<HttpReply> remotePayControl(Model& model, const platform::Value& c,
                                          const std::string& timeZone) {
  if (const auto* settings = platform::member(c, "remotePay")) {
    if (!settings->is_object()) return remotePayError("remotePay must be an object");
    // Starts from a copy of the current settings, so members left out keep their values. The copy
    // is stored only after every check has passed; a bad bankRefuses leaves a new bankHost in the
    // same message without effect.
    RemotePaySettings s = model.settings().remotePaySettings();
    for (auto [name, slot] :
         {std::pair{"bankHost", &s.bankHost}, std::pair{"bankRefuses", &s.bankRefuses}}) {
      if (const auto* v = platform::member(*settings, name)) {
        if (!v->is_string()) return remotePayError(std::string(name) + " must be a text");
        *slot = v->get<std::string>();
      }
    }
    if (!s.bankRefuses.empty() && s.bankRefuses != "NoCardPay" && s.bankRefuses != "NoCardNC0002")
      return remotePayError("bankRefuses must be NoCardPay, NoCardNC0002 or empty");
    model.settings().setRemotePaySettings(s);
    return remotePayJson(200, {{"ok", true}});
  }
  if (const auto* scan = platform::member(c, "alipayScan"); scan && scan->is_string()) {
    // The lookups, the settlement and the trade's new state belong to one transaction, and the
    // error returns below leave without committing it.
    Model::Transaction transaction(model);
    auto trade = model.alipay().alipayTradeByCode(scan->get<std::string>());
    if (!trade) return remotePayError("no trade has the pay code " + scan->get<std::string>());
    auto order = model.orders().order(trade->orderId);
    // Without an order no user is looked up, so one test on `payer` covers both a missing order
    // and a missing owner, and `order` may be dereferenced after it.
    auto payer = order ? model.users().user(order->mobileNo) : std::nullopt;
    if (!payer) return remotePayError("the trade's order is gone");
    // The wallet's payment is settled as every payment is, as a request of
    // the order's owner made now.
    const double now = model.now();
    // Settlement works on a request, so one is put together with the order's id and the current
    // date and time in the given time zone, for example "20240105" and "093000".
    Envelope paid;
    paid.action = "TivoxAlipay2";
    paid.fields = {{"orderId", order->orderId},
                   {"transDate", platform::formatDate(now, "yyyyMMdd", timeZone)},
                   {"transTime", platform::formatDate(now, "HHmmss", timeZone)}};
    ActionContext context{paid, model, payer, {}, std::nullopt};
    PayRefusal refusal = settlePayment(context, *order, order->orderAmt, false, "alipay");
    // The refusal is turned into the answer a client would get, and its text is reused as the
    // reason in the control reply.
    if (refusal != PayRefusal::None)
      return remotePayError("the order cannot be paid: " + payRefused(context, refusal).respDesc);
    // The trade is marked only after settlement has succeeded, and before the commit, so that the
    // paid order and the paid trade are stored together.
    trade->state = AlipayState::Paid;
    model.alipay().putAlipayTrade(*trade);
    transaction.commit();
    return remotePayJson(200, {{"ok", true}, {"orderId", order->orderId}});
  }
  if (platform::stringOf(c, "get") == "alipayTrades") {
    platform::Value trades = platform::Value::array();
    for (const auto& trade : model.alipay().alipayTrades()) trades.push_back(tradeJson(trade));
    return remotePayJson(200, {{"ok", true}, {"trades", trades}});
  }
  return std::nullopt;
}

std::optional<std::string> qrCodePng(std::string_view text) {
  // A QR code needs a light margin four modules wide for readers to find it. With 8 pixels to a
  // module, a code of 21 modules gives a picture of (21 + 8) * 8 = 232 pixels a side.
  constexpr int kQuiet = 4;
  constexpr int kScale = 8;
  // The library wants a zero-terminated string, which a string_view does not promise, hence the
  // copy.
  const std::string data(text);
  std::unique_ptr<QRcode, void (*)(QRcode*)> code(
      QRcode_encodeString(data.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
  if (!code) return std::nullopt;
  const int modules = code->width;
  const int side = (modules + 2 * kQuiet) * kScale;
  // The picture starts out all white, margin included, so the loops below only paint the dark
  // modules.
  std::vector<png_byte> pixels(static_cast<std::size_t>(side) * side, 255);
  for (int y = 0; y < modules; ++y) {
    for (int x = 0; x < modules; ++x) {
      // The lowest bit of a module's byte says whether it is dark; the other bits hold layout
      // information and must be masked off.
      if (!(code->data[y * modules + x] & 1)) continue;
      for (int py = 0; py < kScale; ++py) {
        // Module (0, 0) starts behind the margin, at pixel 4 * 8 = 32, and fills rows and columns
        // 32 to 39.
        png_byte* row = &pixels[static_cast<std::size_t>((kQuiet + y) * kScale + py) * side];
        for (int px = 0; px < kScale; ++px) row[(kQuiet + x) * kScale + px] = 0;
      }
    }
  }

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Covers the failure of either creation call, as `info` is null in both cases; the destroy
  // function accepts a null `png`.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return std::nullopt;
  }
  std::string out;
  std::vector<png_bytep> rows(static_cast<std::size_t>(side));
  for (int y = 0; y < side; ++y)
    rows[static_cast<std::size_t>(y)] = &pixels[static_cast<std::size_t>(y) * side];
  // libpng reports an error by jumping back to this point. `out` and `rows` are built before it so
  // that the jump does not skip their construction or destruction; keep new objects with
  // destructors above it too. What was written so far is dropped.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::nullopt;
  }
  // Sends the output into `out` in place of a file: the string's address travels as the io
  // pointer, and each piece is appended in the order it is made.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep bytes, png_size_t size) {
        static_cast<std::string*>(png_get_io_ptr(p))
            ->append(reinterpret_cast<const char*>(bytes), size);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(side), static_cast<png_uint_32>(side), 8,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace payserver
