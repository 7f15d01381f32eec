// The text-message codes of the stand-in payment server: a code authorises
// the requests of its template only, and is used up by the request it
// authorises; a number has one live code per template; wrong codes count
// per number and template, and five in a row void its codes for half an
// hour; a number is sent codes only so often; and the password actions a
// code authorises end the account's other sessions.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/foundation/value.h"
#include "server/models/model_user_info.h"
#include "tests/support/server_clock.h"
#include "tests/tools/payserver/secret_search.h"
#include "tests/tools/payserver/wallet_secrets_fixture.h"

namespace {

using payment_fixture::kMember;
using platform::Value;
using wallet_secrets::kNewcomer;

class OneTimeCodesTest : public wallet_secrets::WalletSecretsTest {
 protected:
  static std::string otherThan(const std::string& mac) { return mac == "000000" ? "111111" : "000000"; }
};

TEST_F(OneTimeCodesTest, ACodeIsUsedUpByTheRequestItAuthorises) {
  std::string password = payment_fixture::kPassword;
  struct Case {
    const char* appType;
    const char* mobileNo;
    std::function<Value(const std::string& mac)> request;
    const char* secondDesc;  // what the same request with the same code is told
  } cases[] = {
      {"TivoxAcctPay", kMember, [&](const std::string& mac) { return payOrder(mac); }, "短信验证码已使用，请重新获取"},
      // The second is another withdrawal (a repeat of the first would be
      // sent under its number, withdrawal_actions_test.cpp).
      {"TivoxCash", kMember, [&](const std::string& mac) { return withdraw(mac, password); },
       "短信验证码已使用，请重新获取"},
      {"UserUpdatePwd", kMember,
       [&](const std::string& mac) {
         const std::string fresh = password + "x";
         Value answer = changePassword(password, fresh, mac);
         if (platform::stringOf(answer, "respCode") == "0000") password = fresh;
         return answer;
       },
       "短信验证码已使用，请重新获取"},
      {"RetrievePassword", kMember,
       [&](const std::string& mac) {
         const std::string fresh = password + "y";
         Value answer = recoverPassword(fresh, mac);
         if (platform::stringOf(answer, "respCode") == "0000") password = fresh;
         return answer;
       },
       "短信验证码已使用，请重新获取"},
      // A registered number registers no more, whatever the code.
      {"UserRegister", kNewcomer, [&](const std::string& mac) { return registerNewcomer(mac); }, "该手机号码已注册"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.appType) + " " + c.secondDesc);
    signIn({{"mobileNo", kMember}, {"password", password}});
    const std::string mac = code(c.mobileNo, c.appType);
    Value first = c.request(mac);
    ASSERT_EQ(platform::stringOf(first, "respCode"), "0000") << first.dump();
    EXPECT_TRUE(platform::boolOf(codeState(c.mobileNo), "spent"));
    const Value after = books();
    Value second = c.request(mac);
    EXPECT_NE(platform::stringOf(second, "respCode"), "0000") << second.dump();
    EXPECT_EQ(platform::stringOf(second, "respDesc"), c.secondDesc);
    EXPECT_EQ(books(), after) << "the second request changed nothing";
  }
}

TEST_F(OneTimeCodesTest, ACodeAuthorisesOnlyTheRequestsOfItsTemplate) {
  const std::string payCode = code(kMember, "TivoxAcctPay");
  const std::string cashCode = code(kMember, "TivoxCash");
  struct Case {
    const char* name;
    std::function<Value()> request;
    const char* respCode;
    std::int64_t moved;  // fen out of the balance
    std::size_t withdrawals;
  } cases[] = {
      {"a payment code for a withdrawal", [&] { return withdraw(payCode); }, "0056", 0, 0},
      {"a withdrawal code for a payment", [&] { return payOrder(cashCode); }, "0056", 0, 0},
      {"a withdrawal code for a withdrawal", [&] { return withdraw(cashCode); }, "0000", 100, 1},
      {"a payment code for a payment", [&] { return payOrder(payCode); }, "0000", 200, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Value answer = c.request();
    EXPECT_EQ(platform::stringOf(answer, "respCode"), c.respCode) << answer.dump();
    const Value now = books();
    EXPECT_EQ(platform::int64Of(now[0], "balance"), payment_fixture::kBalance - c.moved);
    EXPECT_EQ(now[3].size(), c.withdrawals);
  }
}

TEST_F(OneTimeCodesTest, ACodeOfAnotherTemplateLeavesAPendingCodeLive) {
  struct Case {
    const char* appType;
    bool signedIn;  // a forgotten password is recovered signed out
  } cases[] = {{"RetrievePassword", false}, {"UserUpdatePwd", true}, {"TivoxCash", true}};
  const Value session = ModelUserInfo::getUserInfoDic();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.appType);
    const std::string payCode = code(kMember, "TivoxAcctPay");
    if (!c.signedIn) ModelUserInfo::ClearUserInfoDic();
    const std::string other = code(kMember, c.appType);
    ModelUserInfo::setUserInfoDic(session);
    EXPECT_EQ(platform::stringOf(codeState(kMember, "TivoxAcctPay"), "code"), payCode);
    EXPECT_EQ(platform::stringOf(codeState(kMember, c.appType), "code"), other);
    Value paid = payOrder(payCode);
    EXPECT_EQ(platform::stringOf(paid, "respCode"), "0000") << paid.dump();
  }
}

TEST_F(OneTimeCodesTest, FiveWrongCodesVoidTheCodesOfTheTemplateForHalfAnHour) {
  struct Case {
    int wrongTries;
    const char* respCode;
    const char* lastWrongDesc;
  } cases[] = {{4, "0000", "短信验证码错误"}, {5, "0056", "短信验证码错误次数过多，请30分钟后重新获取"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wrongTries);
    const std::string mac = code(kMember, "TivoxAcctPay");
    const Value before = books();
    Value refused;
    for (int i = 0; i < c.wrongTries; ++i) {
      refused = payOrder(otherThan(mac));
      EXPECT_EQ(platform::stringOf(refused, "respCode"), "0056") << refused.dump();
    }
    EXPECT_EQ(platform::stringOf(refused, "respDesc"), c.lastWrongDesc);
    EXPECT_EQ(balance(), platform::int64Of(before[0], "balance")) << "no wrong code moved money";
    Value right = payOrder(mac);
    EXPECT_EQ(platform::stringOf(right, "respCode"), c.respCode) << right.dump();
    EXPECT_EQ(balance(), platform::int64Of(before[0], "balance") - (c.respCode == std::string("0000") ? 100 : 0));
  }
  // No new code while the wrong tries hold; another template's codes go on.
  Value held = askCode(kMember, "TivoxAcctPay");
  EXPECT_EQ(platform::stringOf(held, "respCode"), "0056") << held.dump();
  EXPECT_EQ(platform::stringOf(held, "respDesc"), "短信验证码错误次数过多，请30分钟后重新获取");
  EXPECT_EQ(platform::stringOf(askCode(kMember, "TivoxCash"), "respCode"), "0000");

  server_clock::moveOn(env, server, 29 * 60);
  EXPECT_EQ(platform::stringOf(askCode(kMember, "TivoxAcctPay"), "respCode"), "0056");
  server_clock::moveOn(env, server, 60);
  Value fresh = payOrder(code(kMember, "TivoxAcctPay"));
  EXPECT_EQ(platform::stringOf(fresh, "respCode"), "0000") << "half an hour on, a new code pays: " << fresh.dump();
}

TEST_F(OneTimeCodesTest, WrongCodesCountOnAcrossANewCode) {
  const std::string first = code(kMember, "TivoxAcctPay");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(platform::stringOf(payOrder(otherThan(first)), "respCode"), "0056");
  server_clock::moveOn(env, server, 60);
  const std::string second = code(kMember, "TivoxAcctPay");
  EXPECT_EQ(platform::intOf(codeState(kMember, "TivoxAcctPay"), "wrongTries"), 3);
  EXPECT_EQ(platform::stringOf(payOrder(otherThan(second)), "respDesc"), "短信验证码错误");
  Value fifth = payOrder(otherThan(second));
  EXPECT_EQ(platform::stringOf(fifth, "respDesc"), "短信验证码错误次数过多，请30分钟后重新获取") << fifth.dump();
  Value right = payOrder(second);
  EXPECT_EQ(platform::stringOf(right, "respCode"), "0056") << right.dump();
  EXPECT_EQ(balance(), payment_fixture::kBalance);
}

TEST_F(OneTimeCodesTest, ANumberIsSentCodesOnlySoOften) {
  const std::string first = code(kMember, "TivoxAcctPay");
  struct Case {
    const char* name;
    double later;  // seconds after the last code sent
    const char* appType;
    const char* respCode;
    const char* respDesc;
  } cases[] = {
      {"again at once", 0, "TivoxAcctPay", "0065", "获取验证码过于频繁，请60秒后再试"},
      {"again within the minute", 55, "TivoxAcctPay", "0065", "获取验证码过于频繁，请60秒后再试"},
      {"another template", 0, "TivoxCash", "0000", nullptr},
      {"a minute on", 5, "TivoxAcctPay", "0000", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_clock::moveOn(env, server, c.later);
    Value answer = askCode(kMember, c.appType);
    EXPECT_EQ(platform::stringOf(answer, "respCode"), c.respCode) << answer.dump();
    if (c.respDesc) {
      EXPECT_EQ(platform::stringOf(answer, "respDesc"), c.respDesc);
      EXPECT_EQ(platform::stringOf(codeState(kMember, c.appType), "code"), first) << "the live code stays";
    }
  }
  // A used code holds nothing back.
  ASSERT_EQ(platform::stringOf(payOrder(platform::stringOf(codeState(kMember, "TivoxAcctPay"), "code")),
                               "respCode"),
            "0000");
  EXPECT_EQ(platform::stringOf(askCode(kMember, "TivoxAcctPay"), "respCode"), "0000");

  // Thirty unused codes of a template in an hour, each a minute after the
  // last: the two above, and 28 more.
  for (int i = 0; i < 28; ++i) {
    server_clock::moveOn(env, server, 60);
    ASSERT_EQ(platform::stringOf(askCode(kMember, "TivoxAcctPay"), "respCode"), "0000") << i;
  }
  server_clock::moveOn(env, server, 60);
  Value capped = askCode(kMember, "TivoxAcctPay");
  EXPECT_EQ(platform::stringOf(capped, "respCode"), "0065") << capped.dump();
  EXPECT_EQ(platform::stringOf(capped, "respDesc"), "获取验证码次数过多，请1小时后再试");
  EXPECT_EQ(platform::stringOf(askCode(kMember, "TivoxCash"), "respCode"), "0000")
      << "another template has its own budget";
  server_clock::moveOn(env, server, 31 * 60);
  EXPECT_EQ(platform::stringOf(askCode(kMember, "TivoxAcctPay"), "respCode"), "0000")
      << "the first codes are an hour old";
}

// Codes asked without a session come one every six minutes, with no
// hourly budget: a stranger asking a member's recovery and registration
// codes for an hour spends nothing of the member's payment codes, and the
// member holds a live recovery code or waits at most a minute for one.
TEST_F(OneTimeCodesTest, AStrangersCodeRequestsSpendNothingOfTheMembers) {
  struct Ask {
    const char* appType;
    const char* respCode;
    const char* respDesc;
  };
  int sent = 0;
  for (int minute = 0; minute < 60; ++minute) {
    SCOPED_TRACE(minute);
    // The stranger: no session, every minute, both session-less templates
    // and the password change's (which is the signed-in member's own).
    for (const Ask& ask : {Ask{"RetrievePassword", minute % 6 == 0 ? "0000" : "0065",
                               minute % 6 == 0 ? nullptr : "获取验证码过于频繁，请6分钟后再试"},
                           Ask{"UserUpdatePwd", "0002", nullptr}}) {
      env.advance(1);
      Value answer = send({{"application", "GetMobileMac"}, {"mobileNo", kMember}, {"appType", ask.appType},
                           {"token", "0000"}, {"phone", "13700137000"}});
      EXPECT_EQ(platform::stringOf(answer, "respCode"), ask.respCode) << ask.appType << answer.dump();
      if (ask.respDesc) {
        EXPECT_EQ(platform::stringOf(answer, "respDesc"), ask.respDesc);
      }
      if (platform::stringOf(answer, "respCode") == "0000") ++sent;
    }
    server_clock::moveOn(env, server, 60);
  }
  EXPECT_EQ(sent, 10) << "at most ten messages an hour reach the member's phone";
  // The member's own codes of a payment and a withdrawal are sent and pay.
  const std::string payCode = code(kMember, "TivoxAcctPay");
  EXPECT_EQ(platform::stringOf(payOrder(payCode), "respCode"), "0000");
  EXPECT_EQ(platform::stringOf(askCode(kMember, "TivoxCash"), "respCode"), "0000");
  // Six minutes after the stranger's last, the member's own recovery code
  // is sent and recovers the password.
  Value recovered = recoverPassword("newpass1", code(kMember, "RetrievePassword"));
  EXPECT_EQ(platform::stringOf(recovered, "respCode"), "0000") << recovered.dump();
}

TEST_F(OneTimeCodesTest, ARecoveredPasswordEndsTheAccountsSessions) {
  const Value stored = ModelUserInfo::getUserInfoDic();
  ASSERT_EQ(sessionAnswer(), "0000");
  // Recovered on another phone, where nobody is signed in.
  ModelUserInfo::ClearUserInfoDic();
  Value recovered = recoverPassword("newpass1", code(kMember, "RetrievePassword"));
  ASSERT_EQ(platform::stringOf(recovered, "respCode"), "0000") << recovered.dump();

  ModelUserInfo::setUserInfoDic(stored);
  EXPECT_EQ(sessionAnswer(), "0002") << "the session signed in before the recovery has ended";
  EXPECT_EQ(platform::stringOf(signInWith(payment_fixture::kPassword), "respCode"), "0004");
  EXPECT_EQ(platform::stringOf(signInWith("newpass1"), "respCode"), "0000");
}

TEST_F(OneTimeCodesTest, AChangedPasswordKeepsTheSessionThatChangedIt) {
  Value changed = changePassword(payment_fixture::kPassword, "newpass1", code(kMember, "UserUpdatePwd"));
  ASSERT_EQ(platform::stringOf(changed, "respCode"), "0000") << changed.dump();
  EXPECT_EQ(sessionAnswer(), "0000");
  EXPECT_EQ(platform::stringOf(signInWith(payment_fixture::kPassword), "respCode"), "0004");
}

// The codes a member is sent are kept hashed and logged masked: after a
// code of every template was used, one left live and a wrong one given,
// no code is in the request log, any cell of the state or its file.
class CodesAtRestTest : public OneTimeCodesTest {
 protected:
  PayServerProcess::Options serverOptions() override {
    PayServerProcess::Options options;
    options.stateFile = stateFile;
    return options;
  }
  std::string stateFile = env.dataRoot() + "/codes.db";
};

TEST_F(CodesAtRestTest, NeitherTheStateNorTheLogHoldsACode) {
  std::vector<secret_search::Secret> codes;
  auto sent = [&](const std::string& mobileNo, const std::string& appType) {
    const std::string mac = code(mobileNo, appType);
    EXPECT_EQ(mac.size(), 6u) << appType;
    codes.push_back(secret_search::textMessageCode(mac));
    return mac;
  };
  auto respCode = [](const Value& answer) { return platform::stringOf(answer, "respCode"); };
  EXPECT_EQ(respCode(payOrder(sent(kMember, "TivoxAcctPay"))), "0000");
  EXPECT_EQ(respCode(withdraw(sent(kMember, "TivoxCash"))), "0000");
  EXPECT_EQ(respCode(changePassword(payment_fixture::kPassword, "newpass1", sent(kMember, "UserUpdatePwd"))),
            "0000");
  server_clock::moveOn(env, server, 60);
  const std::string live = sent(kMember, "TivoxAcctPay");
  EXPECT_EQ(respCode(payOrder(otherThan(live), "newpass1")), "0056");
  EXPECT_EQ(respCode(recoverPassword("newpass2", sent(kMember, "RetrievePassword"))), "0000");
  EXPECT_EQ(respCode(registerNewcomer(sent(kNewcomer, "UserRegister"))), "0000");

  const Value log = server.control({{"get", "log"}});
  ASSERT_TRUE(platform::boolOf(log, "ok")) << log.dump();
  EXPECT_EQ(secret_search::findSecrets({{"the request log", log.dump()}}, codes), std::vector<std::string>());
  server.stop();
  std::string error;
  std::vector<secret_search::Place> places = secret_search::stateCells(stateFile, &error);
  ASSERT_TRUE(error.empty()) << error;
  for (auto& bytes : secret_search::stateFileBytes(stateFile)) places.push_back(std::move(bytes));
  EXPECT_EQ(secret_search::findSecrets(places, codes), std::vector<std::string>());
}

}  // namespace
