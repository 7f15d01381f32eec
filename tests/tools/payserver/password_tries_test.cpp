// The login password at the stand-in payment server: five wrong passwords
// in a row, at sign-in, balance payment, withdrawal or password change,
// lock the account's password for half an hour; a recovered password
// unlocks it; a number without an account is answered and locked as a
// wrong password is; and no control answer carries a password.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "tests/support/server_clock.h"
#include "tests/tools/payserver/wallet_secrets_fixture.h"

namespace {

using payment_fixture::kMember;
using platform::Value;

constexpr const char* kPasswordLockedDesc = "密码错误次数过多，请30分钟后再试或找回密码";
constexpr const char* kNoAccountMobile = "13700137000";

class PasswordTriesTest : public wallet_secrets::WalletSecretsTest {};

TEST_F(PasswordTriesTest, FiveWrongSignInsLockThePasswordForHalfAnHour) {
  for (int i = 1; i <= 10; ++i) {
    SCOPED_TRACE(i);
    Value refused = signInWith("wrong1");
    EXPECT_EQ(platform::stringOf(refused, "respCode"), i < 5 ? "0004" : "0075") << refused.dump();
    EXPECT_EQ(platform::stringOf(refused, "respDesc"),
              i < 5 ? "手机号码或登录密码错误" : kPasswordLockedDesc);
  }
  Value locked = signInWith(payment_fixture::kPassword);
  EXPECT_EQ(platform::stringOf(locked, "respCode"), "0075")
      << "even the right password: " << locked.dump();
  server_clock::moveOn(env, server, 29 * 60);
  EXPECT_EQ(platform::stringOf(signInWith(payment_fixture::kPassword), "respCode"), "0075");
  server_clock::moveOn(env, server, 60);
  Value open = signInWith(payment_fixture::kPassword);
  EXPECT_EQ(platform::stringOf(open, "respCode"), "0000")
      << "half an hour after the fifth: " << open.dump();

  // The right password clears the count: four and four wrong lock nothing.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(platform::stringOf(signInWith("wrong1"), "respCode"), "0004");
    EXPECT_EQ(platform::stringOf(signInWith(payment_fixture::kPassword), "respCode"), "0000")
        << round;
  }
}

TEST_F(PasswordTriesTest, ARecoveredPasswordIsNotLocked) {
  for (int i = 0; i < 5; ++i) signInWith("wrong1");
  ASSERT_EQ(platform::stringOf(signInWith(payment_fixture::kPassword), "respCode"), "0075");
  Value recovered = recoverPassword("newpass1", code(kMember, "RetrievePassword"));
  ASSERT_EQ(platform::stringOf(recovered, "respCode"), "0000") << recovered.dump();
  Value signedIn = signInWith("newpass1");
  EXPECT_EQ(platform::stringOf(signedIn, "respCode"), "0000") << signedIn.dump();
}

TEST_F(PasswordTriesTest, SignInPaymentWithdrawalAndChangeShareTheCount) {
  const std::string payCode = code(kMember, "TivoxAcctPay");
  const std::string cashCode = code(kMember, "TivoxCash");
  const std::string changeCode = code(kMember, "UserUpdatePwd");
  std::function<Value(const std::string&)> requests[] = {
      [&](const std::string& password) { return signInWith(password); },
      [&](const std::string& password) { return payOrder(payCode, password); },
      [&](const std::string& password) { return withdraw(cashCode, password); },
      [&](const std::string& password) { return changePassword(password, "newpass1", changeCode); },
  };
  const Value before = books();
  struct Try {
    int request;  // sign-in, balance payment, withdrawal, password change
    const char* password;
    const char* respCode;
  } tries[] = {
      {0, "wrong1", "0004"},
      {1, "wrong1", "0004"},
      {2, "wrong1", "0004"},
      {3, "wrong1", "0004"},
      {1, "wrong1", "0075"},  // the fifth in a row
      {0, payment_fixture::kPassword, "0075"},
      {1, payment_fixture::kPassword, "0075"},
      {2, payment_fixture::kPassword, "0075"},
      {3, payment_fixture::kPassword, "0075"},
  };
  for (const auto& t : tries) {
    SCOPED_TRACE(std::to_string(t.request) + " " + t.password);
    Value answer = requests[t.request](t.password);
    EXPECT_EQ(platform::stringOf(answer, "respCode"), t.respCode) << answer.dump();
  }
  EXPECT_EQ(books(), before) << "nothing moved";
  EXPECT_FALSE(platform::boolOf(codeState(kMember, "TivoxAcctPay"), "spent"));
}

TEST_F(PasswordTriesTest, ANumberWithoutAnAccountIsAnsweredAsAWrongPassword) {
  for (int i = 1; i <= 6; ++i) {
    SCOPED_TRACE(i);
    Value member = signInWith("wrong1", kMember);
    Value nobody = signInWith("wrong1", kNoAccountMobile);
    EXPECT_EQ(nobody, member);
    EXPECT_EQ(platform::stringOf(nobody, "respCode"), i < 5 ? "0004" : "0075") << nobody.dump();
  }
}

TEST_F(PasswordTriesTest, NoControlAnswerCarriesAPassword) {
  const std::string password = "Pw4711secret";
  Value seeded = server.control({{"user", {{"mobileNo", kMember}, {"password", password}}}});
  ASSERT_EQ(platform::stringOf(signInWith(password), "respCode"), "0000");
  code(kMember, "RetrievePassword");
  const Value commands[] = {
      {{"get", "user"}, {"mobile", kMember}},
      {{"signIn", kMember}},
      {{"get", "log"}},
      {{"mobileMac", kMember}},
      {{"get", "orders"}},
  };
  std::vector<Value> answers = {seeded};
  for (const auto& command : commands) answers.push_back(server.control(command));
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.dump().substr(0, 80));
    EXPECT_TRUE(platform::boolOf(answer, "ok"));
    EXPECT_EQ(answer.dump().find(password), std::string::npos);
    EXPECT_EQ(answer.dump().find("pbkdf2"), std::string::npos) << "nor its hash";
  }
}

}  // namespace
