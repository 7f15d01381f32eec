// Requests the stand-in payment server has seen before, and requests whose
// time is far from its clock.
//
// The checks run in this order: the signature, the request's time (within
// ten minutes of the server's clock), the session, then the memory of
// requests seen: a payment seen again gets the answer it had the first
// time (and nothing is charged again), any other request seen again is
// refused. A new request paying an order already paid is refused as such.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/value.h"
#include "tests/tools/payserver/raw_request_fixture.h"

namespace {

using platform::Value;
using raw_request::build;
using raw_request::Envelope;
using raw_request::kLoginMobile;
using raw_request::read;
using raw_request::Reply;

class ReplayTest : public raw_request::RawRequestTest {
 protected:
  Envelope balanceQuery(const std::string& token) {
    return withSession("TivoxAcctEnquiry", token, {{"mobileNo", kLoginMobile}, {"acctType", "00"}});
  }
};

TEST_F(ReplayTest, RequestTimesFarFromTheServersClockAreRefused) {
  addUser();
  std::string token = signIn();
  struct Case {
    const char* name;
    double serverAhead;  // seconds
    const char* respCode;
  };
  const Case cases[] = {
      {"the same time", 0, "0000"},
      {"the server nine minutes ahead", 9 * 60, "0000"},
      {"the server nine minutes behind", -9 * 60, "0000"},
      {"the server eleven minutes ahead", 11 * 60, "0092"},
      {"the server eleven minutes behind", -11 * 60, "0092"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    control({{"clock", env.now() + c.serverAhead}});
    Reply r = post(build(balanceQuery(token)));
    EXPECT_EQ(r.fields["respCode"], c.respCode) << r.body;
    if (std::string(c.respCode) == "0092") {
      EXPECT_NE(r.fields["respDesc"].find("10分钟"), std::string::npos) << r.fields["respDesc"];
      EXPECT_EQ(r.fields.count("availableAmt"), 0u);
    }
  }

  control({{"clock", env.now()}});
  for (const char* date : {"20240431", "2024056", ""}) {
    SCOPED_TRACE(date);
    Envelope e = balanceQuery(token);
    for (auto& [name, value] : e.fields) {
      if (name == "transDate") value = date;
    }
    EXPECT_EQ(post(build(e)).fields["respCode"], "0092") << "not a date";
  }
  // The clock is also set and read as text in the clients' zone.
  Value set = control({{"clock", "2024-05-06 10:00:00"}});
  EXPECT_EQ(set["text"], "2024-05-06 10:00:00");
  EXPECT_EQ(control({{"get", "clock"}})["text"].get<std::string>().substr(0, 13), "2024-05-06 10");
}

TEST_F(ReplayTest, ARequestSeenBeforeIsRefusedAndChangesNothing) {
  addUser();
  std::string loginText = build(login());
  Reply first = post(loginText);
  ASSERT_EQ(first.fields["respCode"], "0000") << first.body;
  Reply again = post(loginText);
  EXPECT_EQ(again.fields["respCode"], "0093");
  EXPECT_EQ(again.fields["respDesc"], "重复的请求，请重新发起交易");
  EXPECT_EQ(again.fields.count("token"), 0u);
  EXPECT_EQ(post(build(balanceQuery(first.fields["token"]))).fields["respCode"], "0000")
      << "the first session lives on";

  std::string orderText = build(order(first.fields["token"], "500"));
  EXPECT_EQ(post(orderText).fields["respCode"], "0000");
  EXPECT_EQ(post(orderText).fields["respCode"], "0093");
  EXPECT_EQ(control({{"get", "orders"}})["orders"].size(), 1u) << "one order, not two";

  // Later the same text is refused for its time, whatever is remembered.
  control({{"clock", env.now() + 11 * 60}});
  EXPECT_EQ(post(orderText).fields["respCode"], "0092");
  EXPECT_EQ(control({{"get", "orders"}})["orders"].size(), 1u);
}

TEST_F(ReplayTest, APaymentSeenAgainGetsItsFirstAnswerAndIsChargedOnce) {
  addUser();
  std::string token = signIn();
  struct Case {
    const char* name;
    bool fromBalance;
  };
  for (const Case& c : {Case{"card", false}, Case{"balance", true}}) {
    SCOPED_TRACE(c.name);
    std::int64_t before = balance();
    std::string orderId = registerOrder(token, "700");
    Envelope payment = c.fromBalance ? balancePayment(token, orderId, "700", requestCode(token))
                                     : cardPayment(token, orderId, "700");
    std::string text = build(payment);

    // Two copies at once, and one more after both were answered.
    auto one = start(text);
    auto two = start(text);
    env.runUntilIdle();
    Reply r1 = read(one), r2 = read(two), r3 = post(text);
    ASSERT_EQ(r1.fields["respCode"], "0000") << r1.body;
    EXPECT_EQ(r2.body, r1.body) << "the same answer, receipt included";
    EXPECT_EQ(r3.body, r1.body);
    EXPECT_EQ(orderStatus(orderId), "paid");
    EXPECT_EQ(balance(), before - (c.fromBalance ? 700 : 0)) << "charged once";

    // A new request to pay the paid order, with the same log number.
    Reply anew = post(build(writtenAnew(payment)));
    EXPECT_EQ(anew.fields["respCode"], "0012") << anew.body;
    EXPECT_EQ(anew.fields["respDesc"], "订单已支付，请勿重复支付");
    EXPECT_EQ(balance(), before - (c.fromBalance ? 700 : 0));

    int repeats = 0;
    Value log = control({{"get", "log"}})["log"];
    for (const auto& entry : log) {
      if (platform::stringOf(entry["fields"], "orderId") == orderId && platform::boolOf(entry, "repeat"))
        ++repeats;
    }
    EXPECT_EQ(repeats, 2);
  }
}

}  // namespace
