// The stand-in payment server's log of decoded requests: bounded, and
// without the secrets it decrypts unless a test asks for them.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "server/crypto/rsa_enc.h"
#include "tests/tools/payserver/raw_request_fixture.h"
#include "tests/tools/payserver/secret_search.h"

namespace {

using platform::Value;
using raw_request::build;
using raw_request::Envelope;
using raw_request::kLoginMobile;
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

TEST_F(RequestLogTest, FieldsThatCarryCardsCodesOrIdentitiesAreLoggedMaskedUnlessATestAsks) {
  struct Case {
    const char* action;
    const char* field;
    std::string value;
    std::string logged;
  };
  const Case cases[] = {
      {"FooBar", "cardInfo", "FF62220212345678901232512F", "FF(26 bytes)"},  // a reader's record
      {"FooBar", "cardInfo", "q83vEjRWeJq83vEjRWeJ+w==", "(24 bytes)"},       // an encrypted card text
      {"FooBar", "cardNo", "8800111122223333", "************3333"},
      {"FooBar", "accountNo", "6222021234567890123", "************0123"},
      {"FooBar", "orderDesc", "6222021234567890", "************7890"},  // the card a repayment pays
      {"FooBar", "orderDesc", "13800138000", "13800138000"},            // the number a top-up tops up
      {"FooBar", "cardPassword", std::string(256, 'a'), "(256 bytes)"},
      {"FooBar", "mobileMac", "246810", "******"},
      {"RetrievePassword", "certPid", "31010119900101123X", "**************123X"},
      {"FooBar", "certPid", "310101199001011234", "**************1234"},
      {"FooBar", "certPid", "一二三四五六", "**三四五六"},  // cut between characters
      // The payer's code is the payer's secret; the QR pre-order's
      // `dynamicId` is its order number.
      {"TivoxAlipay1", "dynamicId", "287634438256643941", "******"},
      {"TivoxAlipay2", "dynamicId", "2024050600000007", "2024050600000007"},
  };
  for (bool keep : {false, true}) {
    control({{"keepSecrets", keep}});
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.action) + " " + c.field + (keep ? " kept" : ""));
      Envelope e;
      e.action = c.action;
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

// After a sign-in, payments of every kind (by card, from the balance,
// card-not-present, by the payer's code) and a recovery of the password,
// the log holds none of the secrets they carried.
TEST_F(RequestLogTest, AfterPaymentsOfEveryKindAndARecoveryTheLogHoldsNoSecret) {
  addUser();
  const std::string token = signIn();
  const std::string identity = "310101199001011234";  // addUser's
  const std::string noCardIdentity = "110101199003071234";
  const std::string payerCode = "287634438256643941";
  const std::string newPassword = "n3wPass9";
  auto expectOk = [](Reply r) { EXPECT_EQ(r.fields["respCode"], "0000") << r.body; };
  auto orderFields = [&](const std::string& orderId) {
    return raw_request::Fields{{"mobileNo", kLoginMobile}, {"merchantId", "0001000001"},
                               {"productId", "0000000000"}, {"orderAmt", "100"}, {"orderId", orderId}};
  };

  expectOk(post(build(cardPayment(token, registerOrder(token, "100"), "100", "135790"))));
  const std::string balanceCode = requestCode(token);
  expectOk(post(build(balancePayment(token, registerOrder(token, "100"), "100", balanceCode))));
  auto pem = platform::readFile(PayServerProcess::pkiDir() + "/nocard.pub.pem");
  ASSERT_TRUE(pem) << PayServerProcess::missingPkiText();
  raw_request::Fields noCard = orderFields(registerOrder(token, "100"));
  noCard.emplace_back("cardInfo", server::crypto::RSAEnc::encryptString(
                                      "13800138000|张三|" + noCardIdentity + "|1|6222021234567890|123456", *pem)
                                      .value_or(""));
  expectOk(post(build(withSession("HXNoCardPay", token, noCard))));
  raw_request::Fields alipay = orderFields(registerOrder(token, "100"));
  alipay.insert(alipay.end(), {{"TRADE_CODE", "HL0001"}, {"price", "1"}, {"dynamicId", payerCode}});
  expectOk(post(build(withSession("TivoxAlipay1", token, alipay))));

  // The recovery, without a session: its password block is made for the
  // phone "0000".
  Envelope askCode = withSession("GetMobileMac", "0000", {{"mobileNo", kLoginMobile}, {"appType", "RetrievePassword"}});
  askCode.phone = "0000";
  expectOk(post(build(askCode)));
  const std::string recoveryCode =
      platform::stringOf(control({{"mobileMac", kLoginMobile}, {"appType", "RetrievePassword"}}), "code");
  Envelope recovery = withSession(
      "RetrievePassword", "0000",
      {{"mobileNo", kLoginMobile}, {"certPid", identity}, {"realName", "张三"}, {"mobileMac", recoveryCode},
       {"newPassword", raw_request::encryptHex(pki("password.pub.pem"), passwordBlock(newPassword, "0000"))}});
  recovery.phone = "0000";
  expectOk(post(build(recovery)));

  const std::vector<secret_search::Secret> secrets = {
      secret_search::cardNumber("6225880123456789"),
      secret_search::cardNumber("6222021234567890"),
      {"identity number", {{"text", identity}}},
      {"the card-not-present text's identity number", {{"text", noCardIdentity}}},
      {"payer code", {{"text", payerCode}}},
      {"password", {{"text", kPassword}}},
      {"new password", {{"text", newPassword}}},
      secret_search::textMessageCode(balanceCode),
      secret_search::textMessageCode(recoveryCode),
      secret_search::textMessageCode("135790"),
      {"token", {{"text", token}}},
  };
  const Value log = control({{"get", "log"}})["log"];
  ASSERT_GE(log.size(), 12u) << log.dump();
  EXPECT_EQ(secret_search::findSecrets({{"the request log", log.dump()}}, secrets), std::vector<std::string>());
}

}  // namespace
