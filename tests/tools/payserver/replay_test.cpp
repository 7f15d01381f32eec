// Requests the stand-in payment server has seen before, and requests whose
// time is far from its clock.
//
// The checks run in this order: the signature, the request's time (within
// ten minutes of the server's clock), the session, then the memory of
// requests seen. A payment made again (the same user paying the same order
// with the same transaction log number by the same action, however it is
// signed) gets the answer it had the first time, a refusal too, and
// nothing is charged again; any other request seen again is refused. A new
// payment (another number) of an order already paid is refused as such.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "tests/tools/payserver/raw_request_fixture.h"

namespace {

using platform::Value;
using raw_request::build;
using raw_request::Envelope;
using raw_request::kLoginMobile;
using raw_request::kPassword;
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

// The request's time is read in the server's zone, here one whose clocks
// go forward and back an hour a year: a time they show twice as the later
// of the two, a time they skip as no time at all. The session is bogus: a
// time taken is refused for the session (0002), one not taken for its time
// (0092).
TEST_F(ReplayTest, RequestTimesAreReadInTheServersZoneAcrossItsClockChanges) {
  server.stop();
  PayServerProcess::Options options;
  options.extraArguments = {"--time-zone", "Europe/Berlin"};
  ASSERT_TRUE(server.start(options)) << server.lastError();
  struct Case {
    const char* name;
    double serverClock;  // seconds since the epoch
    const char* transDate;
    const char* transTime;
    const char* respCode;
  };
  // 2024-03-31 02:00 CET became 03:00 CEST; 2024-10-27 03:00 CEST became
  // 02:00 CET.
  const Case cases[] = {
      {"summer time", 1718000000, "20240610", "081320", "0002"},          // 06:13:20 UTC
      {"the later of a time shown twice", 1729992600, "20241027", "023000", "0002"},  // 01:30 UTC
      {"the earlier of a time shown twice", 1729989000, "20241027", "023000", "0092"},  // 00:30 UTC
      {"a time the clocks skip", 1711846800, "20240331", "023000", "0092"},  // 01:00 UTC
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    control({{"clock", c.serverClock}});
    Envelope e = balanceQuery("ffffffffffffffffffffffffffffffff");
    for (auto& [name, value] : e.fields) {
      if (name == "transDate") value = c.transDate;
      if (name == "transTime") value = c.transTime;
    }
    Reply r = post(build(e));
    EXPECT_EQ(r.fields["respCode"], c.respCode) << r.body;
  }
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

TEST_F(ReplayTest, APaymentMadeAgainGetsItsFirstAnswerAndIsChargedOnce) {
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

    // Two copies at once, one more after both were answered, and one sent
    // again as the application does, signed anew with a later time.
    auto one = start(text);
    auto two = start(text);
    env.runUntilIdle();
    Reply r1 = read(one), r2 = read(two), r3 = post(text);
    ASSERT_EQ(r1.fields["respCode"], "0000") << r1.body;
    EXPECT_EQ(r2.body, r1.body) << "the same answer, receipt included";
    EXPECT_EQ(r3.body, r1.body);
    env.advance(90);
    Reply r4 = post(build(writtenAnew(payment)));
    EXPECT_EQ(r4.body, r1.body);
    EXPECT_EQ(orderStatus(orderId), "paid");
    EXPECT_EQ(balance(), before - (c.fromBalance ? 700 : 0)) << "charged once";

    // A new payment of the paid order, under another number.
    Envelope anew = writtenAnew(payment);
    for (auto& [name, value] : anew.fields) {
      if (name == "transLogNo") value = nextLogNumber();
    }
    Reply refused = post(build(anew));
    EXPECT_EQ(refused.fields["respCode"], "0012") << refused.body;
    EXPECT_EQ(refused.fields["respDesc"], "订单已支付，请勿重复支付");
    EXPECT_EQ(balance(), before - (c.fromBalance ? 700 : 0));

    int repeats = 0;
    Value log = control({{"get", "log"}})["log"];
    for (const auto& entry : log) {
      if (platform::stringOf(entry["fields"], "orderId") == orderId && platform::boolOf(entry, "repeat"))
        ++repeats;
    }
    EXPECT_EQ(repeats, 3);
  }
}

// The same order and number paid by another user or by another action is
// no repeat: it is decided as a payment of its own.
TEST_F(ReplayTest, OnlyTheSameUserActionOrderAndNumberMakeARepeat) {
  addUser();
  const std::string other = "13900139000";
  control({{"user", {{"mobileNo", other}, {"password", kPassword}, {"balance", 5000}}}});
  std::string otherToken = platform::stringOf(control({{"signIn", other}}), "token");
  std::string token = signIn();
  std::string orderId = registerOrder(token, "700");
  Envelope payment = cardPayment(token, orderId, "700");
  ASSERT_EQ(post(build(payment)).fields["respCode"], "0000");

  Envelope byOther = writtenAnew(payment);
  byOther.phone = other;
  byOther.token = otherToken;
  for (auto& [name, value] : byOther.fields) {
    if (name == "mobileNo") value = other;
  }
  std::string number;
  for (const auto& [name, value] : payment.fields) {
    if (name == "transLogNo") number = value;
  }
  Envelope byBalance = balancePayment(token, orderId, "700", requestCode(token));
  for (auto& [name, value] : byBalance.fields) {
    if (name == "transLogNo") value = number;
  }
  struct Case {
    const char* name;
    Envelope envelope;
    const char* respCode;
  };
  const Case cases[] = {
      {"another user", byOther, "0011"},
      {"another pay action", byBalance, "0012"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply r = post(build(c.envelope));
    EXPECT_EQ(r.fields["respCode"], c.respCode) << r.body;
    EXPECT_FALSE(platform::boolOf(lastLog(), "repeat"));
  }
  EXPECT_EQ(balance(), 12345) << "the member's wallet is untouched";
}

// A payment made again is known by who pays which order under which
// number, none of it secret: it is answered before its password or PIN
// block is decrypted or compared, so that a repeat costs the bank no
// private-key or password work, whatever the block holds now. The same
// block in a new payment is decrypted; a repeat without the member's
// session is refused as any request without one.
TEST_F(ReplayTest, APaymentMadeAgainIsAnsweredBeforeItsSecretsAreRead) {
  addUser();
  std::string token = signIn();
  auto privateKeyUses = [&] {
    return platform::int64Of(control({{"get", "privateKeyUses"}}), "privateKeyUses");
  };
  // Cipher text of the right form that no key made.
  const std::string garbage(256, 'a');
  struct Kind {
    const char* name;
    bool fromBalance;
    const char* secretField;
  };
  for (const Kind& kind : {Kind{"card", false, "cardPassword"}, Kind{"balance", true, "password"}}) {
    SCOPED_TRACE(kind.name);
    std::string orderId = registerOrder(token, "700");
    Envelope payment = kind.fromBalance ? balancePayment(token, orderId, "700", requestCode(token))
                                        : cardPayment(token, orderId, "700");
    Reply first = post(build(payment));
    ASSERT_EQ(first.fields["respCode"], "0000") << first.body;

    Envelope garbled = payment, without = payment, sessionless = payment;
    for (auto& [name, value] : garbled.fields) {
      if (name == kind.secretField) value = garbage;
    }
    std::erase_if(without.fields, [&](const auto& field) { return field.first == kind.secretField; });
    sessionless.token = "ffffffffffffffffffffffffffffffff";
    struct Case {
      const char* name;
      Envelope envelope;
      const char* respCode;  // nothing: the first answer
    };
    const Case cases[] = {
        {"its block now garbage", garbled, nullptr},
        {"its block left out", without, nullptr},
        {"without the member's session", sessionless, "0002"},
    };
    const std::int64_t uses = privateKeyUses();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      env.advance(1);  // sent again later, signed anew
      Reply r = post(build(c.envelope));
      if (!c.respCode) {
        EXPECT_EQ(r.body, first.body);
        EXPECT_TRUE(platform::boolOf(lastLog(), "repeat"));
        EXPECT_FALSE(lastLog().contains("secrets")) << lastLog().dump();
        EXPECT_EQ(privateKeyUses(), uses) << "nothing decrypted";
      } else {
        EXPECT_EQ(r.fields["respCode"], c.respCode) << r.body;
        EXPECT_FALSE(platform::boolOf(lastLog(), "repeat"));
      }
    }
    EXPECT_EQ(orderStatus(orderId), "paid");

    // The garbage in a payment of its own (a new number) is decrypted.
    Envelope anew = garbled;
    for (auto& [name, value] : anew.fields) {
      if (name == "transLogNo") value = nextLogNumber();
    }
    const std::int64_t before = privateKeyUses();
    Reply refused = post(build(anew));
    EXPECT_NE(refused.fields["respCode"], "0000") << refused.body;
    EXPECT_GT(privateKeyUses(), before);
    EXPECT_FALSE(platform::boolOf(lastLog(), "repeat"));
  }
}

// A refused payment made again is refused again, as a bank answers a
// repeated transmission with the outcome the transaction had; a new try,
// under a new number, is decided anew.
TEST_F(ReplayTest, ARefusedPaymentMadeAgainKeepsItsRefusal) {
  addUser();
  std::string token = signIn();
  std::string orderId = registerOrder(token, "700");
  Envelope wrongPin = cardPayment(token, orderId, "700", "12345");
  Reply first = post(build(wrongPin));
  ASSERT_EQ(first.fields["respCode"], "0055") << first.body;

  // Even with the right PIN this time: one number, one outcome.
  env.advance(30);
  Reply again = post(build(writtenAnew(wrongPin)));
  EXPECT_EQ(again.body, first.body);
  EXPECT_TRUE(platform::boolOf(lastLog(), "repeat"));
  EXPECT_EQ(orderStatus(orderId), "created");

  Reply newTry = post(build(cardPayment(token, orderId, "700")));
  EXPECT_EQ(newTry.fields["respCode"], "0000") << newTry.body;
  EXPECT_EQ(orderStatus(orderId), "paid");
}

}  // namespace
