// "TivoxAcctPay" of the stand-in payment server: the login password, the
// text-message code and the balance.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/value.h"
#include "tests/tools/payserver/payment_fixture.h"

namespace {

using payment_fixture::kBalance;
using payment_fixture::kMember;
using platform::Value;

class TivoxAcctPayTest : public payment_fixture::PaymentTest {
 protected:
  // Asks for a code as the client does, then reads it through the control channel in place of the
  // phone that would receive the message.
  std::string code() {
    Value sent = send({{"application", "GetMobileMac"}, {"mobileNo", kMember}, {"appType", "TivoxAcctPay"}});
    EXPECT_EQ(platform::stringOf(sent, "respCode"), "0000") << sent.dump();
    return platform::stringOf(server.control({{"mobileMac", kMember}}), "code");
  }
  // Builds a payment that is valid when the order, amount and code are; the refusal test changes
  // one field of it at a time.
  Value params(const std::string& orderId, std::int64_t fen, const std::string& mac) {
    return {{"application", "TivoxAcctPay"}, {"mobileNo", kMember},     {"password", payment_fixture::kPassword},
            {"mobileMac", mac},              {"merchantId", "0001000001"}, {"productId", "0000000000"},
            {"orderAmt", std::to_string(fen)}, {"orderId", orderId},     {"acctType", "00"},
            {"encodetype", "userpassword"}};
  }
};

TEST_F(TivoxAcctPayTest, BalanceGoesDownByTheAmountOnce) {
  std::string orderId = registerOrder(1234);
  std::string mac = code();
  Value answer = send(params(orderId, 1234, mac));
  ASSERT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
  EXPECT_NE(platform::stringOf(answer, "printInfo").find("交易类型 余额支付"), std::string::npos);
  EXPECT_EQ(balance(), kBalance - 1234);
  EXPECT_EQ(orderStatus(orderId), "paid");
  Value enquiry = send({{"application", "TivoxAcctEnquiry"}, {"mobileNo", kMember}, {"acctType", "00"}});
  // The enquiry must show the same reduced balance to the client as the control side does.
  EXPECT_EQ(platform::int64Of(enquiry, "availableAmt"), kBalance - 1234);
  EXPECT_EQ(platform::int64Of(enquiry, "cashAvailableAmt"), kBalance - 1234);

  // The same order and code sent again are refused with "0012", and the amount is not taken a
  // second time.
  Value again = send(params(orderId, 1234, mac));
  EXPECT_EQ(platform::stringOf(again, "respCode"), "0012") << again.dump();
  EXPECT_EQ(balance(), kBalance - 1234);
}

TEST_F(TivoxAcctPayTest, BalanceEqualToTheAmountIsEnoughAndOneFenMoreIsNot) {
  std::string over = registerOrder(kBalance + 1);
  // One code serves both payments: a refusal for too little balance does not use it up, so the
  // exact payment below still passes with it.
  std::string mac = code();
  Value refused = send(params(over, kBalance + 1, mac));
  EXPECT_EQ(platform::stringOf(refused, "respCode"), "0051") << refused.dump();
  EXPECT_EQ(platform::stringOf(refused, "respDesc"), "账户余额不足");
  EXPECT_EQ(balance(), kBalance);
  EXPECT_EQ(orderStatus(over), "created");

  std::string exact = registerOrder(kBalance);
  EXPECT_EQ(platform::stringOf(send(params(exact, kBalance, mac)), "respCode"), "0000");
  EXPECT_EQ(balance(), 0);
}

TEST_F(TivoxAcctPayTest, RefusalsLeaveTheBalance) {
  std::string orderId = registerOrder(300);
  std::string mac = code();
  // The real code could happen to be "000000"; then "111111" is sent, so the wrong code is wrong
  // on every run.
  std::string wrongMac = mac == "000000" ? "111111" : "000000";
  // Each row overwrites one field of a valid payment. In the last, 301 is sent for an order
  // registered at 300.
  struct Case {
    const char* name;
    Value change;
    const char* respCode;
  } cases[] = {
      {"wrong password", {{"password", "abc124"}}, "0004"},
      {"wrong code", {{"mobileMac", wrongMac}}, "0056"},
      {"password in the clear", {{"encodetype", "none"}}, "0095"},
      {"other account type", {{"acctType", "01"}}, "0005"},
      {"amount differs", {{"orderAmt", "301"}}, "0013"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Value p = params(orderId, 300, mac);
    for (const auto& [k, v] : c.change.items()) p[k] = v;
    // "none" only marks the row: the field is removed before sending, so the server gets a request
    // without encodetype.
    if (platform::stringOf(p, "encodetype") == "none") p.erase("encodetype");
    Value answer = send(p);
    EXPECT_EQ(platform::stringOf(answer, "respCode"), c.respCode) << answer.dump();
    // Checked after each row because all rows share one order and one code; a payment that slipped
    // through would spoil the rows after it.
    EXPECT_EQ(balance(), kBalance);
    EXPECT_EQ(orderStatus(orderId), "created");
  }
}

}  // namespace
