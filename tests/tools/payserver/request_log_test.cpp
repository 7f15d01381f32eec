// The stand-in payment server's log of decoded requests: bounded, and
// without the secrets it decrypts unless a test asks for them.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/value.h"
#include "tests/tools/payserver/raw_request_fixture.h"

namespace {

using platform::Value;
using raw_request::build;
using raw_request::Envelope;
using raw_request::kPassword;
using raw_request::Reply;

class RequestLogTest : public raw_request::RawRequestTest {};

TEST_F(RequestLogTest, TheLogKeepsTheLastRequestsAndLongFieldsByTheirSize) {
  PayServerProcess::Options options;
  options.extraArguments = {"--log-size", "3"};
  ASSERT_TRUE(server.start(options)) << server.lastError();
  for (int n = 1; n <= 5; ++n) {
    Envelope e;
    e.action = "FooBar";
    e.fields = {{"n", std::to_string(n)},
                {"pad", std::string(n == 5 ? 100000 : 10, 'A')},
                {"transDate", transDate()},
                {"transTime", transTime()}};
    post(build(e));
  }
  Value log = control({{"get", "log"}})["log"];
  ASSERT_EQ(log.size(), 3u) << log.dump();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(log[i]["seq"], i + 3);
    EXPECT_EQ(log[i]["fields"]["n"], std::to_string(i + 3));
  }
  EXPECT_EQ(log[1]["fields"]["pad"], std::string(10, 'A'));
  EXPECT_EQ(log[2]["fields"]["pad"], "(100000 bytes)");
}

TEST_F(RequestLogTest, FieldsThatCarryCardsOrCodesAreLoggedMaskedUnlessATestAsks) {
  struct Case {
    const char* field;
    std::string value;
    std::string logged;
  };
  const Case cases[] = {
      {"cardInfo", "FF62220212345678901232512F", "FF(26 bytes)"},  // a reader's record
      {"cardInfo", "q83vEjRWeJq83vEjRWeJ+w==", "(24 bytes)"},       // an encrypted card text
      {"cardNo", "8800111122223333", "************3333"},
      {"accountNo", "6222021234567890123", "************0123"},
      {"orderDesc", "6222021234567890", "************7890"},  // the card a repayment pays
      {"orderDesc", "13800138000", "13800138000"},            // the number a top-up tops up
      {"cardPassword", std::string(256, 'a'), "(256 bytes)"},
      {"mobileMac", "246810", "******"},
  };
  for (bool keep : {false, true}) {
    control({{"keepSecrets", keep}});
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.field) + (keep ? " kept" : ""));
      Envelope e;
      e.action = "FooBar";
      e.fields = {{c.field, c.value}, {"transDate", transDate()}, {"transTime", transTime()}};
      post(build(e));
      EXPECT_EQ(lastLog()["fields"][c.field], keep ? c.value : c.logged);
    }
  }
}

TEST_F(RequestLogTest, ASessionsTokenIsLoggedByItsLastFour) {
  addUser();
  const std::string token = signIn();
  ASSERT_EQ(token.size(), 32u);
  post(build(withSession("QueryUserCash", token, {{"mobileNo", raw_request::kLoginMobile}})));
  EXPECT_EQ(lastLog()["attributes"]["token"], "****" + token.substr(28));
  EXPECT_EQ(control({{"get", "log"}}).dump().find(token), std::string::npos);
}

TEST_F(RequestLogTest, DecryptedSecretsStayOutOfTheLogUnlessATestAsks) {
  addUser();
  std::string token = signIn();
  std::string orderId = registerOrder(token, "100");
  Reply paid = post(build(cardPayment(token, orderId, "100", "135790")));
  ASSERT_EQ(paid.fields["respCode"], "0000") << paid.body;

  Value log = control({{"get", "log"}})["log"];
  std::string text = log.dump();
  for (const std::string& secret : {std::string(kPassword), std::string("135790"),
                                    "FFFFFFFF" + orderId + "135790"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
  }
  Value login = log[0]["secrets"]["password"];
  EXPECT_EQ(login["ok"], true) << login.dump();
  EXPECT_FALSE(login.contains("matchesUser")) << "whether a password matched is never logged";
  Value pin = log.back()["secrets"]["cardPassword"];
  EXPECT_EQ(pin["ok"], true) << pin.dump();
  EXPECT_EQ(pin["mode"], "bankpassword");
  EXPECT_EQ(pin["pinLength"], 6);
  EXPECT_EQ(pin["accountIsOrder"], true);

  control({{"keepSecrets", true}});
  signIn();
  EXPECT_EQ(lastLog()["secrets"]["password"]["password"], kPassword) << "kept while asked";
  control({{"keepSecrets", false}});
  signIn();
  EXPECT_FALSE(lastLog()["secrets"]["password"].contains("password"));
}

}  // namespace
