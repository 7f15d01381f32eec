// "TivoxCardPay" of the stand-in payment server: the PIN block bound to the
// order number, one payment per order, and the receipt text.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/value.h"
#include "tests/support/card_data.h"
#include "tests/tools/payserver/payment_fixture.h"

namespace {

using payment_fixture::kMember;
using platform::Value;

// Card payments are sent through the fixture's server and judged by the answer, the logged request
// and the order as the server reports it afterwards. Each test registers an order first, because a
// payment names its order by number and must repeat its amount and merchant. The tests cover a
// payment, a second one of the same order, both PIN kinds, a merchant with another receipt format,
// and requests that must leave the order at "created".
constexpr const char* kCardInfo = test_card_data::kUnknownCard;

class TivoxCardPayTest : public payment_fixture::PaymentTest {
 protected:
  // The defaults make a valid payment, so a test passes only what it varies. The amount is in fen
  // and goes out as a decimal string: 2500 is sent as "2500" and printed on the receipt as 25.00.
  Value pay(const std::string& orderId, std::int64_t fen, const std::string& pin = "123456",
            const std::string& merchantId = "0001000001",
            const std::string& transLogNo = "000042") {
    return send({{"application", "TivoxCardPay"}, {"mobileNo", kMember}, {"cardInfo", kCardInfo},
                 {"cardPassword", pin}, {"merchantId", merchantId}, {"productId", "0000000000"},
                 {"orderAmt", std::to_string(fen)}, {"orderId", orderId},
                 {"transLogNo", transLogNo}, {"encodetype", "bankpassword"}});
  }
};

TEST_F(TivoxCardPayTest, PaysTheOrderOnceWithAReceipt) {
  server.control({{"keepSecrets", true}});  // the log shows the PIN that arrived
  std::string orderId = registerOrder(2500);
  Value answer = pay(orderId, 2500);
  ASSERT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
  EXPECT_EQ(platform::stringOf(answer, "application"), "TivoxCardPay");
  // The PIN is bound to the order, so the logged account must equal orderId, and the PIN must come
  // out as the digits given to pay().
  Value secret = lastLog()["secrets"]["cardPassword"];
  EXPECT_EQ(secret["mode"], "bankpassword") << secret.dump();
  EXPECT_EQ(secret["account"], orderId);
  EXPECT_EQ(secret["pin"], "123456");
  std::string receipt = platform::stringOf(answer, "printInfo");
  // The receipt is searched for fragments, not compared whole: terminal number, date and time are
  // checked by their labels only.
  for (const char* item : {"交易类型 消费", "终端编号 ", "日期 ", "时间 ", "持卡人卡号 ************6789",
                           "交易流水号 000042", "交易金额 25.00"})
    EXPECT_NE(receipt.find(item), std::string::npos) << item << " in " << receipt;
  EXPECT_EQ(orderStatus(orderId), "paid");
  EXPECT_EQ(balance(), payment_fixture::kBalance) << "a card payment leaves the wallet alone";

  // A new payment of the paid order (a payment sent again under its own
  // number is answered as the first time: the replay tests).
  Value again = pay(orderId, 2500, "123456", "0001000001", "000043");
  EXPECT_EQ(platform::stringOf(again, "respCode"), "0012") << again.dump();
  EXPECT_EQ(platform::stringOf(again, "respDesc"), "订单已支付，请勿重复支付");
}

TEST_F(TivoxCardPayTest, ReaderKeypadMarkerIsTakenAsThePin) {
  std::string orderId = registerOrder(100);
  // The marker passes where a typed PIN would; the difference shows only in the order's pinKind,
  // which the next test reads.
  EXPECT_EQ(platform::stringOf(pay(orderId, 100, "000000"), "respCode"), "0000");
}

TEST_F(TivoxCardPayTest, EachPaidOrderKeepsItsCardMaskedAndPinKind) {
  const std::string typed = registerOrder(100);
  const std::string onTheReader = registerOrder(200);
  // This order is never paid, so it shows that the card fields are filled by a payment and not by
  // registration.
  const std::string unpaid = registerOrder(300);
  ASSERT_EQ(platform::stringOf(pay(typed, 100), "respCode"), "0000");
  ASSERT_EQ(platform::stringOf(pay(onTheReader, 200, "000000"), "respCode"), "0000");
  // The old EMV reader's swipe record of 6225880123456789: its kind and
  // the number the bank read out of it, masked; never the record.
  const struct {
    const std::string& orderId;
    const char* status;
    // These are Value, not text, so that the unpaid row can expect null. The reads below fall back
    // to Value() for an absent key, so an absent key and a null one both match.
    Value cardKind;
    Value cardNumber;
    Value pinKind;
  } cases[] = {
      {typed, "paid", "FF", "************6789", "typed"},
      {onTheReader, "paid", "FF", "************6789", "reader"},
      {unpaid, "created", Value(), Value(), Value()},
  };
  for (const auto& c : cases) {
    const Value answer = server.control({{"order", c.orderId}});
    ASSERT_TRUE(platform::boolOf(answer, "ok")) << answer.dump();
    const Value order = answer["order"];
    EXPECT_EQ(platform::stringOf(order, "orderId"), c.orderId);
    EXPECT_EQ(platform::stringOf(order, "status"), c.status);
    EXPECT_EQ(order.value("cardKind", Value()), c.cardKind) << order.dump();
    EXPECT_EQ(order.value("cardNumber", Value()), c.cardNumber) << order.dump();
    EXPECT_EQ(order.value("pinKind", Value()), c.pinKind) << order.dump();
    EXPECT_FALSE(order.contains("cardInfo")) << order.dump();
  }
  // A number that no order has gives a null "order", while a number that is not a string makes the
  // call itself fail.
  EXPECT_TRUE(server.control({{"order", "2099010100000999"}})["order"].is_null());
  EXPECT_FALSE(platform::boolOf(server.control({{"order", 12}}), "ok"));
}

TEST_F(TivoxCardPayTest, ShoppingCardReceiptIsTrackDateAndTime) {
  // The merchant goes to both registerOrder() and pay(), because a payment under another merchant
  // than the order's is refused with 0005.
  std::string orderId = registerOrder(100, "0012000001");
  Value answer = pay(orderId, 100, "123456", "0012000001");
  ASSERT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
  // pay() sets neither transDate nor transTime, so the expected text takes both from the request
  // as logged.
  Value fields = lastLog()["fields"];
  EXPECT_EQ(platform::stringOf(answer, "printInfo"),
            "YS" + orderId + "#" + platform::stringOf(fields, "transDate") + "#" +
                platform::stringOf(fields, "transTime"));
}

TEST_F(TivoxCardPayTest, RefusalsLeaveTheOrderUnpaid) {
  struct Case {
    const char* name;
    // Laid over a valid request, so each row spoils one field and its code can be put down to that
    // field.
    Value change;
    const char* respCode;
  } cases[] = {
      {"amount differs", {{"orderAmt", "999"}}, "0013"},
      {"unknown order", {{"orderId", "2099010100000999"}}, "0011"},
      {"card data not hex", {{"cardInfo", "FE00-XYZ-123"}}, "0014"},
      {"terminal record longer than its count", {{"cardInfo", "FB000001A1B2"}}, "0014"},
      {"terminal count not hex", {{"cardInfo", "FB00000GA1B2"}}, "0014"},
      {"short PIN", {{"cardPassword", "1234"}}, "0055"},
      {"PIN sent in the clear", {{"encodetype", "none"}}, "0095"},
      {"no log number", {{"transLogNo", "42"}}, "0005"},
      {"another merchant", {{"merchantId", "0001000002"}}, "0005"},
  };
  // One order serves all rows. It must stay unpaid throughout, or later rows could meet the
  // refusal for a paid order instead of their own.
  std::string orderId = registerOrder(700);
  // Raised before use, so the rows count from 101 and the "000" prefix gives six digits, as in
  // "000101". The prefix fits only while the counter has three digits.
  int transLogNo = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each try is a payment of its own, with its own number.
    Value params = {{"application", "TivoxCardPay"}, {"mobileNo", kMember},
                    {"cardInfo", kCardInfo},          {"cardPassword", "123456"},
                    {"merchantId", "0001000001"},     {"productId", "0000000000"},
                    {"orderAmt", "700"},              {"orderId", orderId},
                    {"transLogNo", "000" + std::to_string(++transLogNo)},
                    {"encodetype", "bankpassword"}};
    for (const auto& [k, v] : c.change.items()) params[k] = v;
    // "none" is a mark of this table only: the key is removed, so the request goes out without an
    // encodetype.
    if (platform::stringOf(params, "encodetype") == "none") params.erase("encodetype");
    Value answer = send(params);
    EXPECT_EQ(platform::stringOf(answer, "respCode"), c.respCode) << answer.dump();
    EXPECT_FALSE(platform::stringOf(answer, "respDesc").empty());
    // Checked inside the loop, so a row that wrongly pays the order is named by its trace.
    EXPECT_EQ(orderStatus(orderId), "created");
  }
}

}  // namespace
