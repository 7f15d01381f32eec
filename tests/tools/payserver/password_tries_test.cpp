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

// A password block is decrypted only by an action that takes a password,
// and compared only as a counted try: guesses sent under an action that
// does not exist or takes none tell nothing, in the answer or the log, and
// count nothing.
TEST_F(PasswordTriesTest, APasswordInAnActionThatTakesNoneIsNeitherComparedNorCounted) {
  for (const char* action : {"NoSuchAction", "GetPublicNotice", "QueryUserCash"}) {
    for (const char* guess : {"wrong1", "wrong2", "wrong3", "wrong4", "wrong5", "wrong6",
                              payment_fixture::kPassword}) {
      env.advance(1);
      Value answer = send({{"application", action},
                           {"mobileNo", kMember},
                           {"password", guess},
                           {"encodetype", "userpassword"}});
      EXPECT_NE(platform::stringOf(answer, "respCode"), "0075") << action << answer.dump();
    }
  }
  const Value log = server.control({{"get", "log"}})["log"];
  ASSERT_FALSE(log.empty());
  for (const auto& entry : log) {
    SCOPED_TRACE(entry.dump().substr(0, 200));
    EXPECT_FALSE(entry.contains("secrets")) << "no block was decrypted";
    EXPECT_EQ(entry.dump().find("matchesUser"), std::string::npos);
  }
  // None of the 21 counted: four wrong sign-ins lock nothing, the fifth does.
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(platform::stringOf(signInWith("wrong1"), "respCode"), i < 5 ? "0004" : "0075") << i;
  }
}

// Five wrong sign-ins lock the password and recovery unlocks it. A
// stranger who does not know the member's identity number cannot lock
// recovery too: wrong codes count only with the member's identity, and a
// wrong identity and a wrong code are answered alike.
TEST_F(PasswordTriesTest, AStrangerWithoutTheIdentityCannotLockTheMemberOutOfRecovery) {
  constexpr const char* kWrongDesc = "证件号码、姓名或短信验证码有误";
  for (int i = 0; i < 5; ++i) signInWith("wrong1");
  ASSERT_EQ(platform::stringOf(signInWith(payment_fixture::kPassword), "respCode"), "0075");
  const std::string live = code(kMember, "RetrievePassword");

  auto recoverAs = [&](const char* certPid, const std::string& mac) {
    env.advance(1);
    return send({{"application", "RetrievePassword"},
                 {"mobileNo", kMember},
                 {"certType", "01"},
                 {"certPid", certPid},
                 {"newPassword", "stolen1"},
                 {"mobileMac", mac},
                 {"encodetype", "userpassword"}});
  };
  // The stranger: twelve guesses with another identity, the live code
  // among them (which it does not know it holds).
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const std::string mac = i == 7 ? live : (i % 2 ? "000000" : "123456");
    Value refused = recoverAs("110105199001019999", mac);
    EXPECT_EQ(platform::stringOf(refused, "respCode"), "0056") << refused.dump();
    EXPECT_EQ(platform::stringOf(refused, "respDesc"), kWrongDesc);
  }
  Value state = codeState(kMember, "RetrievePassword");
  EXPECT_EQ(platform::intOf(state, "wrongTries"), 0) << state.dump();
  EXPECT_FALSE(platform::boolOf(state, "spent")) << "the live code was not used up";

  // The member recovers with the live code, and signs in.
  Value recovered = recoverPassword("newpass1", live);
  ASSERT_EQ(platform::stringOf(recovered, "respCode"), "0000") << recovered.dump();
  EXPECT_EQ(platform::stringOf(signInWith("newpass1"), "respCode"), "0000");

  // Whoever gives the member's identity counts: the fifth wrong code voids
  // the recovery codes, as before.
  server_clock::moveOn(env, server, 6 * 60);
  const std::string next = code(kMember, "RetrievePassword");
  for (int i = 1; i <= 5; ++i) {
    Value refused = recoverAs(wallet_secrets::kCertPid, next == "000000" ? "111111" : "000000");
    EXPECT_EQ(platform::stringOf(refused, "respDesc"),
              i < 5 ? kWrongDesc : "短信验证码错误次数过多，请30分钟后重新获取")
        << i;
  }
}

}  // namespace
