// "GetMobileMac" of the stand-in payment server, sent through the
// application's own connection by a signed-in member.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "tests/support/connected_payserver.h"
#include "tests/tools/payserver/wallet_secrets_fixture.h"

namespace {

using platform::Value;

using payment_fixture::kMember;
using payment_fixture::kOtherMember;
using wallet_secrets::kNewcomer;

// Asks the server for codes by number and purpose, then reads back what it holds for that number.
// Requests go through the application's connection as a member would send them, while the check
// looks into the server over its control channel, so a test can set the answer against the
// server's own record. Setting up leaves kMember signed in and registers kOtherMember as a second
// account. Refused requests are also checked to leave no code behind.
class GetMobileMacTest : public ConnectedPayServerTest {
 protected:
  void SetUp() override {
    ConnectedPayServerTest::SetUp();
    // An ASSERT or a skip inside the base SetUp returns from that function alone; without this
    // check the lines below would go on with a server that may not be running.
    if (IsSkipped() || HasFatalFailure()) return;
    // With an account of its own, kOtherMember is refused for being another member (0005) and not
    // for being unknown (0077).
    ASSERT_TRUE(platform::boolOf(server.control({{"user", {{"mobileNo", kOtherMember}}}}), "ok"));
    signIn({{"mobileNo", kMember}});
  }

  Value ask(const std::string& mobileNo, const std::string& appType) {
    return send({{"application", "GetMobileMac"}, {"mobileNo", mobileNo}, {"appType", appType}});
  }
  Value sent(const std::string& mobileNo) { return server.control({{"mobileMac", mobileNo}}); }
};

TEST_F(GetMobileMacTest, SendsASixDigitCodeThatTheServerRemembersPerNumber) {
  struct Case {
    const char* mobileNo;
    const char* appType;
  } cases[] = {
      {kNewcomer, "UserRegister"},
      {kMember, "RetrievePassword"},
      {kMember, "UserUpdatePwd"},
      {kMember, "TivoxAcctPay"},
      {kMember, "TivoxCash"},
  };
  // Four of the cases share kMember, so comparing appType also shows that a later code takes the
  // place of the earlier one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.appType);
    Value answer = ask(c.mobileNo, c.appType);
    EXPECT_EQ(platform::stringOf(answer, "application"), "GetMobileMac");
    ASSERT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
    Value code = sent(c.mobileNo);
    ASSERT_TRUE(platform::boolOf(code, "ok")) << code.dump();
    EXPECT_EQ(platform::stringOf(code, "appType"), c.appType) << "the latest code";
    std::string digits = platform::stringOf(code, "code");
    EXPECT_EQ(digits.size(), 6u);
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;
    EXPECT_EQ(answer.dump().find(digits), std::string::npos) << "the code is not in the answer";
  }
  EXPECT_FALSE(platform::boolOf(sent("13700000000"), "ok")) << "nothing sent to that number";
}

TEST_F(GetMobileMacTest, RefusesBadNumbersTemplatesAndAccountsThatDoNotFit) {
  struct Case {
    const char* mobileNo;
    const char* appType;
    const char* respCode;
  } cases[] = {
      {"1380013800", "UserRegister", "0005"},   // ten digits
      {"23800138000", "UserRegister", "0005"},  // not a mobile number
      {"1380013800a", "UserRegister", "0005"},
      {kNewcomer, "", "0005"},
      {kNewcomer, "Lottery", "0005"},
      {kMember, "UserRegister", "0005"},        // already has an account
      {kNewcomer, "RetrievePassword", "0077"},  // has no account
      {kNewcomer, "TivoxAcctPay", "0077"},
      {kOtherMember, "TivoxAcctPay", "0005"},  // a payment code for another member's number
      {kOtherMember, "TivoxCash", "0005"},     // a withdrawal code likewise
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mobileNo) + " " + c.appType);
    Value answer = ask(c.mobileNo, c.appType);
    EXPECT_EQ(platform::stringOf(answer, "respCode"), c.respCode) << answer.dump();
    EXPECT_FALSE(platform::stringOf(answer, "respDesc").empty());
  }
  // The three well-formed numbers are looked up after all the refusals, so one that still stored a
  // code would show here.
  EXPECT_FALSE(platform::boolOf(sent(kNewcomer), "ok"));
  EXPECT_FALSE(platform::boolOf(sent(kMember), "ok"));
  EXPECT_FALSE(platform::boolOf(sent(kOtherMember), "ok"));
}

TEST_F(GetMobileMacTest, APaymentOrWithdrawalCodeNeedsASession) {
  ModelUserInfo::ClearUserInfoDic();
  for (const char* appType : {"TivoxAcctPay", "TivoxCash"}) {
    Value answer = ask(kMember, appType);
    EXPECT_EQ(platform::stringOf(answer, "respCode"), "0002") << answer.dump();
  }
  // Has to come before the next request, which succeeds for the same number.
  EXPECT_FALSE(platform::boolOf(sent(kMember), "ok"));
  EXPECT_EQ(platform::stringOf(ask(kMember, "RetrievePassword"), "respCode"), "0000")
      << "a forgotten password is recovered without one";
}

}  // namespace
