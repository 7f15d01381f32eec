// The text-message codes of the stand-in payment server: each is used up
// by the request it authorises, five wrong codes void it, and the password
// actions it authorises end the account's other sessions.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/foundation/value.h"
#include "server/models/model_user_info.h"
#include "tests/tools/payserver/payment_fixture.h"

namespace {

using payment_fixture::kMember;
using platform::Value;

constexpr const char* kCodesNewcomer = "13911112222";
constexpr const char* kCodesCertPid = "11010519491231002X";
constexpr const char* kCodesCashCard = "6222021234567890123";

class OneTimeCodesTest : public payment_fixture::PaymentTest {
 protected:
  void SetUp() override {
    PaymentTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    signIn({{"mobileNo", kMember}, {"realName", "张三"}, {"certPid", kCodesCertPid}, {"authenFlag", "3"}});
    Value card = server.control({{"bankCard", {{"accountNo", kCodesCashCard}}}, {"mobile", kMember}, {"bindType", "01"}});
    ASSERT_TRUE(platform::boolOf(card, "ok")) << card.dump();
    cardIdx = platform::stringOf(card, "cardIdx");
  }

  // Has a code sent to the number for the template; answers it.
  std::string code(const std::string& mobileNo, const std::string& appType) {
    env.advance(1);
    Value sent = send({{"application", "GetMobileMac"}, {"mobileNo", mobileNo}, {"appType", appType}});
    EXPECT_EQ(platform::stringOf(sent, "respCode"), "0000") << sent.dump();
    return platform::stringOf(server.control({{"mobileMac", mobileNo}}), "code");
  }
  Value codeState(const std::string& mobileNo) { return server.control({{"mobileMac", mobileNo}}); }

  // A balance payment of a new order of 100 fen.
  Value payOrder(const std::string& mac) {
    const std::string orderId = registerOrder(100);
    env.advance(1);
    return send({{"application", "TivoxAcctPay"}, {"mobileNo", kMember}, {"password", payment_fixture::kPassword},
                 {"mobileMac", mac}, {"merchantId", "0001000001"}, {"productId", "0000000000"},
                 {"orderAmt", "100"}, {"orderId", orderId}, {"acctType", "00"}, {"encodetype", "userpassword"}});
  }
  Value withdraw(const std::string& mac) {
    env.advance(1);
    return send({{"application", "TivoxCash"}, {"mobileNo", kMember}, {"cardIdx", cardIdx}, {"cardTag", "0123"},
                 {"cashAmt", "100"}, {"password", payment_fixture::kPassword}, {"mobileMac", mac}, {"encodetype", "userpassword"},
                 {"cashType", "0"}});
  }
  Value changePassword(const std::string& from, const std::string& to, const std::string& mac) {
    env.advance(1);
    return send({{"application", "UserUpdatePwd"}, {"mobileNo", kMember}, {"password", from},
                 {"newPassword", to}, {"mobileMac", mac}, {"encodetype", "userpassword"}});
  }
  Value recoverPassword(const std::string& to, const std::string& mac) {
    env.advance(1);
    return send({{"application", "RetrievePassword"}, {"mobileNo", kMember}, {"realName", "张三"},
                 {"certType", "01"}, {"certPid", kCodesCertPid}, {"newPassword", to}, {"mobileMac", mac},
                 {"encodetype", "userpassword"}});
  }
  Value registerNewcomer(const std::string& mac) {
    env.advance(1);
    return send({{"application", "UserRegister"}, {"userName", kCodesNewcomer}, {"mobileNo", kCodesNewcomer},
                 {"password", "secret1"}, {"certType", "01"}, {"mobileMac", mac}, {"token", "0001"},
                 {"phone", kCodesNewcomer}, {"encodetype", "userpassword"}, {"referrerMobileNo", ""}});
  }
  Value signInWith(const std::string& password) {
    env.advance(1);
    return send({{"application", "UserLogin"}, {"mobileNo", kMember}, {"password", password}, {"token", "0000"},
                 {"phone", kMember}, {"encodetype", "userpassword"}});
  }
  // Whether the application's stored session is still the server's.
  std::string sessionAnswer() {
    env.advance(1);
    return platform::stringOf(send({{"application", "QueryUserCash"}, {"mobileNo", kMember}}), "respCode");
  }

  // Balances, passwords, sessions and the paid orders.
  Value books() {
    const Value orders = server.control({{"get", "orders"}})["orders"];
    Value paid = Value::array();
    for (const auto& order : orders) {
      if (order["status"] == "paid") paid.push_back(order);
    }
    return {server.control({{"get", "user"}, {"mobile", kMember}})["user"],
            server.control({{"get", "user"}, {"mobile", kCodesNewcomer}})["user"], paid};
  }

  std::string cardIdx;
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
      {"TivoxAcctPay", kMember, [&](const std::string& mac) { return withdraw(mac); }, "短信验证码已使用，请重新获取"},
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
      {"UserRegister", kCodesNewcomer, [&](const std::string& mac) { return registerNewcomer(mac); }, "该手机号码已注册"},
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

TEST_F(OneTimeCodesTest, FiveWrongCodesVoidTheCode) {
  struct Case {
    int wrongTries;
    const char* respCode;
    const char* lastWrongDesc;
  } cases[] = {{4, "0000", "短信验证码错误"}, {5, "0056", "短信验证码错误次数过多，请重新获取"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wrongTries);
    const std::string mac = code(kMember, "TivoxAcctPay");
    const std::string wrong = mac == "000000" ? "111111" : "000000";
    const Value before = books();
    Value refused;
    for (int i = 0; i < c.wrongTries; ++i) {
      refused = payOrder(wrong);
      EXPECT_EQ(platform::stringOf(refused, "respCode"), "0056") << refused.dump();
    }
    EXPECT_EQ(platform::stringOf(refused, "respDesc"), c.lastWrongDesc);
    EXPECT_EQ(balance(), platform::int64Of(before[0], "balance")) << "no wrong code moved money";
    Value right = payOrder(mac);
    EXPECT_EQ(platform::stringOf(right, "respCode"), c.respCode) << right.dump();
    EXPECT_EQ(balance(), platform::int64Of(before[0], "balance") - (c.respCode == std::string("0000") ? 100 : 0));
  }
  Value fresh = payOrder(code(kMember, "TivoxAcctPay"));
  EXPECT_EQ(platform::stringOf(fresh, "respCode"), "0000") << "a new code pays: " << fresh.dump();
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

}  // namespace
