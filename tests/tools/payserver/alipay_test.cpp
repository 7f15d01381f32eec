// The Alipay trades of the stand-in payment server: the QR pre-order and
// its picture, the payer-code payment, the payer's wallet scanning the
// picture, and the order state, list and detail queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/device/barcode_decoder.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/value.h"
#include "platform/net/http_client.h"
#include "platform/ui/image.h"
#include "tests/tools/payserver/payment_fixture.h"

namespace {

using payment_fixture::kMember;
using platform::Value;

// Each test registers an order, sends an Alipay request for it through the app's protocol, and
// then checks the outcome from two sides. The app's side is the answer itself, the picture behind
// its address and the state, list and detail queries. The other side is the server's control
// interface, which lists the trades it holds and plays the wallet that scans a picture. An order
// and its trade are separate things here: an order can exist with no trade, and a failed payment
// leaves the order as it was created.
class AlipayServerTest : public payment_fixture::PaymentTest {
 protected:
  // The Alipay pay request of an order of `fen`, as the app sends it.
  Value alipayRequest(const std::string& action, const std::string& orderId, std::int64_t fen) {
    // Integer division drops the fen, so 1999 gives "19" and 111 gives "1"; the exact amount
    // travels in orderAmt.
    const std::string yuan = std::to_string(fen / 100);
    // The trade code has to go with the action, and dynamicId starts out as the order number;
    // tests that need a mismatch or a payer code overwrite single fields of the result.
    return {{"application", action},
            {"productId", "0000000000"},
            {"merchantId", "0001000001"},
            {"TRADE_CODE", action == "TivoxAlipay2" ? "HL0002" : "HL0001"},
            {"subject", "手机充值"},
            {"totalFee", "1"},
            {"price", yuan},
            {"goodsDetail", "手机充值|1|支付宝支付|" + yuan + "|" + kMember + "|0001000001|" +
                                kMember + "|0001000001"},
            {"dynamicId", orderId},
            {"orderAmt", std::to_string(fen)},
            {"orderId", orderId},
            {"mobileNo", kMember},
            {"orderDesc", "13900139000"}};
  }

  // Searches the trades the server reports and gives null when none belongs to the order, which is
  // how a test can show that a refused request left no trade.
  Value trade(const std::string& orderId) {
    Value trades = server.control({{"get", "alipayTrades"}});
    for (const auto& t : trades["trades"]) {
      if (platform::stringOf(t, "orderId") == orderId) return t;
    }
    return nullptr;
  }

  // The status stays 0 when the request could not be started, so a comparison with 200 or 404
  // fails plainly.
  struct Fetched {
    long status = 0;
    std::string type;
    std::string body;
  };
  static Fetched fetch(const std::string& url) {
    auto request = net::Request::create(url);
    Fetched out;
    if (!request->startSynchronous()) return out;
    out.status = request->status();
    out.type = request->response().header("Content-Type").value_or("");
    out.body = request->body();
    return out;
  }

  Value state(const std::string& orderId) {
    return send({{"application", "HomeLifeHL0005"}, {"outTradeNo", orderId}});
  }
};

TEST_F(AlipayServerTest, ThePreOrdersPictureIsTheQRCodeOfItsPayCode) {
  std::string orderId = registerOrder(1999);
  Value answer = send(alipayRequest("TivoxAlipay2", orderId, 1999));
  ASSERT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
  EXPECT_EQ(platform::stringOf(answer, "application"), "TivoxAlipay2");
  // Taken from the server's own trade and not from the answer, so the address and the decoded
  // picture are both checked against a separate source.
  std::string payCode = platform::stringOf(trade(orderId), "payCode");
  ASSERT_FALSE(payCode.empty());
  EXPECT_EQ(
      platform::stringOf(answer, "pic_url"),
      "https://127.0.0.1:" + std::to_string(server.port()) + "/alipay/qr.png?code=" + payCode);

  Fetched picture = fetch(platform::stringOf(answer, "pic_url"));
  ASSERT_EQ(picture.status, 200);
  EXPECT_EQ(picture.type, "image/png");
  auto image = ui::Image::withData(platform::bytes::view(picture.body));
  ASSERT_TRUE(image);
  auto symbols = decodeBarcodes(*image, BarcodeSymbologies::QRCodeOnly);
  // Must stop the test on a mismatch, because the next line reads the first symbol.
  ASSERT_EQ(symbols.size(), 1u);
  EXPECT_EQ(symbols[0].text, payCode);

  // Cutting the base address before "/unifiedAction.do" leaves the server's root, to which the
  // picture's path is added.
  EXPECT_EQ(fetch(server.baseUrl().substr(0, server.baseUrl().find("/unifiedAction.do")) +
                  "/alipay/qr.png?code=orinqr-unknown")
                .status,
            404);
  // Fetching the picture pays nothing: the trade is still only a pre-order.
  EXPECT_EQ(platform::stringOf(state(orderId)["resultBean"], "RESULT_MSG"), "预下单成功");
}

TEST_F(AlipayServerTest, TheWalletThatScansThePicturePaysTheOrder) {
  std::string orderId = registerOrder(500);
  // The state query also answers for an order that has no trade yet, with a text of its own.
  EXPECT_EQ(platform::stringOf(state(orderId)["resultBean"], "RESULT_MSG"), "新订单");
  send(alipayRequest("TivoxAlipay2", orderId, 500));
  Value scanned = server.control({{"alipayScan", platform::stringOf(trade(orderId), "payCode")}});
  ASSERT_TRUE(platform::boolOf(scanned, "ok")) << scanned.dump();
  EXPECT_EQ(orderStatus(orderId), "paid");
  Value answer = state(orderId);
  EXPECT_EQ(platform::stringOf(answer["resultBean"], "RESULT_MSG"), "支付成功");
  EXPECT_EQ(platform::stringOf(answer, "transDate").size(), 8u) << answer.dump();
  EXPECT_EQ(platform::stringOf(answer, "transTime").size(), 6u);
  EXPECT_FALSE(platform::boolOf(server.control({{"alipayScan", "orinqr-unknown"}}), "ok"));
}

TEST_F(AlipayServerTest, AnEighteenDigitPayerCodePaysAndAnythingElseIsRefused) {
  // The refused codes are one of 17 digits, one of 18 characters with a letter among them, and an
  // empty one, so neither the length nor the digits alone are enough.
  struct Case {
    const char* code;
    const char* respCode;
    const char* status;
    const char* stateText;
  } cases[] = {
      {"28763443825664394", "0016", "created", "支付失败"},
      {"2876344382566439A1", "0016", "created", "支付失败"},
      {"", "0016", "created", "支付失败"},
      {"287634438256643941", "0000", "paid", "支付成功"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // A fresh order for each case keeps one case's payment or failure out of the next.
    std::string orderId = registerOrder(1200);
    Value request = alipayRequest("TivoxAlipay1", orderId, 1200);
    // Replaces the order number that alipayRequest put here with the payer's code.
    request["dynamicId"] = c.code;
    request["flag"] = "2";
    Value answer = send(request);
    EXPECT_EQ(platform::stringOf(answer, "respCode"), c.respCode) << answer.dump();
    if (std::string(c.respCode) == "0000") {
      EXPECT_EQ(platform::stringOf(answer, "respDesc"), "支付成功");
    }
    // After a refusal the order stays "created" while the state query reports the payment as
    // failed.
    EXPECT_EQ(orderStatus(orderId), c.status);
    EXPECT_EQ(platform::stringOf(state(orderId)["resultBean"], "RESULT_MSG"), c.stateText);
  }
}

TEST_F(AlipayServerTest, RequestsThatDoNotFitTheOrderAreRefused) {
  std::string orderId = registerOrder(1999);
  struct Case {
    const char* name;
    Value change;
    const char* respCode;
  } cases[] = {
      {"another trade code", {{"TRADE_CODE", "HL0001"}}, "0005"},
      {"another amount", {{"orderAmt", "1900"}}, "0013"},
      {"unknown order", {{"orderId", "2099010100000999"}}, "0011"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Value request = alipayRequest("TivoxAlipay2", orderId, 1999);
    // Only the named field changes, so the response code can be put down to that one mismatch.
    for (const auto& [k, v] : c.change.items()) request[k] = v;
    EXPECT_EQ(platform::stringOf(send(request), "respCode"), c.respCode);
  }
  // All the cases share one order, and none of them may have left a trade on it.
  EXPECT_TRUE(trade(orderId).is_null());
}

TEST_F(AlipayServerTest, OrderListsAndDetailsShowTheTradesOfANumber) {
  std::vector<std::string> orders;
  // Twelve orders of 100 to 111 fen: one full page of ten and two left over for the next.
  for (int i = 0; i < 12; ++i) {
    orders.push_back(registerOrder(100 + i));
    send(alipayRequest("TivoxAlipay2", orders.back(), 100 + i));
  }
  registerOrder(999);  // no trade: not an Alipay order

  Value first =
      send({{"application", "HomeLifeHL0006"}, {"cmobile", kMember}, {"flag", "0"}, {"page", "0"}});
  ASSERT_EQ(platform::stringOf(first, "respCode"), "0000") << first.dump();
  const Value& rows = first["resultBean"]["orderList"];
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0]["out_trade_no"], orders.back()) << "newest first";
  EXPECT_EQ(rows[0]["order_status"], 2);
  EXPECT_EQ(rows[0]["price"], "1");
  // The newest order is the one of 111 fen, shown here as exact yuan, while price above keeps only
  // the whole yuan.
  EXPECT_EQ(rows[0]["totalfee"], "1.11");
  EXPECT_EQ(platform::stringOf(rows[0], "order_date").size(), 8u);
  EXPECT_EQ(platform::stringOf(rows[0], "order_time").size(), 6u);
  Value second =
      send({{"application", "HomeLifeHL0006"}, {"cmobile", kMember}, {"flag", "0"}, {"page", "1"}});
  EXPECT_EQ(second["resultBean"]["orderList"].size(), 2u) << second.dump();
  // Asked before any order for this number exists, so the single row found later can only be the
  // top-up.
  Value other = send({{"application", "HomeLifeHL0006"},
                      {"cmobile", "13700137000"},
                      {"flag", "0"},
                      {"page", "0"}});
  EXPECT_TRUE(other["resultBean"]["orderList"].empty());
  // The number an order was for (its description) finds it too.
  Value topUp = send({{"application", "RequestOrder"},
                      {"merchantId", "0001000001"},
                      {"mobileNo", kMember},
                      {"productId", "0000000000"},
                      {"orderAmt", "3000"},
                      {"orderDesc", "13700137000"},
                      {"orderRemark", ""},
                      {"payTool", ""}});
  // The pay request carries a different orderDesc, 13900139000, so the match on 13700137000 below
  // comes from the description given when the order was registered.
  send(alipayRequest("TivoxAlipay2", platform::stringOf(topUp, "orderId"), 3000));
  Value forNumber = send({{"application", "HomeLifeHL0006"},
                          {"cmobile", "13700137000"},
                          {"flag", "0"},
                          {"page", "0"}});
  ASSERT_EQ(forNumber["resultBean"]["orderList"].size(), 1u) << forNumber.dump();
  EXPECT_EQ(forNumber["resultBean"]["orderList"][0]["out_trade_no"],
            platform::stringOf(topUp, "orderId"));

  Value detail =
      send({{"application", "HomeLifeHL0007"}, {"outTradeNo", orders[0]}, {"flag", "1"}});
  ASSERT_EQ(detail["resultBean"]["order"].size(), 1u) << detail.dump();
  EXPECT_EQ(detail["resultBean"]["order"][0]["out_trade_no"], orders[0]);
  // The first order was of 100 fen; whole yuan still show two decimals.
  EXPECT_EQ(detail["resultBean"]["order"][0]["totalfee"], "1.00");
  Value unknown =
      send({{"application", "HomeLifeHL0007"}, {"outTradeNo", "2099010100000999"}, {"flag", "1"}});
  EXPECT_EQ(platform::stringOf(unknown, "respCode"), "0011");
}

}  // namespace
