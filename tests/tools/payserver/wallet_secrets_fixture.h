// A member with a verified name, a withdrawal card and a wallet balance,
// and the requests that the member's login password and text-message codes
// confirm (sign-in, balance payment, withdrawal, password change and
// recovery, registration of a newcomer), sent through the application's
// own connection; with the books they change.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/date_format.h"
#include "platform/foundation/value.h"
#include "tests/tools/payserver/payment_fixture.h"

namespace wallet_secrets {

inline constexpr const char* kNewcomer = "13911112222";
inline constexpr const char* kCertPid = "11010519491231002X";
inline constexpr const char* kCashCard = "6222021234567890123";
inline constexpr const char* kCashCardTag = "0123";

class WalletSecretsTest : public payment_fixture::PaymentTest {
 protected:
  void SetUp() override {
    PaymentTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    signIn({{"mobileNo", payment_fixture::kMember},
            {"realName", "张三"},
            {"certPid", kCertPid},
            {"authenFlag", "3"}});
    platform::Value card = server.control({{"bankCard", {{"accountNo", kCashCard}}},
                                           {"mobile", payment_fixture::kMember},
                                           {"bindType", "01"}});
    ASSERT_TRUE(platform::boolOf(card, "ok")) << card.dump();
    cardIdx = platform::stringOf(card, "cardIdx");
  }

  // Asks for a code to the number for the template; the answer.
  platform::Value askCode(const std::string& mobileNo, const std::string& appType) {
    env.advance(1);
    return send({{"application", "GetMobileMac"}, {"mobileNo", mobileNo}, {"appType", appType}});
  }
  // Has a code sent to the number for the template; answers it.
  std::string code(const std::string& mobileNo, const std::string& appType) {
    platform::Value sent = askCode(mobileNo, appType);
    EXPECT_EQ(platform::stringOf(sent, "respCode"), "0000") << sent.dump();
    return platform::stringOf(codeState(mobileNo, appType), "code");
  }
  // The code last sent to the number (for the template, when given).
  platform::Value codeState(const std::string& mobileNo, const std::string& appType = {}) {
    platform::Value command = {{"mobileMac", mobileNo}};
    if (!appType.empty()) command["appType"] = appType;
    return server.control(command);
  }

  // A balance payment of a new order of 100 fen.
  platform::Value payOrder(const std::string& mac,
                           const std::string& password = payment_fixture::kPassword) {
    const std::string orderId = registerOrder(100);
    env.advance(1);
    return send({{"application", "TivoxAcctPay"},
                 {"mobileNo", payment_fixture::kMember},
                 {"password", password},
                 {"mobileMac", mac},
                 {"merchantId", "0001000001"},
                 {"productId", "0000000000"},
                 {"orderAmt", "100"},
                 {"orderId", orderId},
                 {"acctType", "00"},
                 {"encodetype", "userpassword"}});
  }
  // A new withdrawal of `fen` to the withdrawal card (the connection's next
  // log number, first sent now); without the password when `password` is
  // empty.
  platform::Value withdraw(const std::string& mac,
                           const std::string& password = payment_fixture::kPassword,
                           const std::string& fen = "100") {
    env.advance(1);
    platform::Value params = {{"application", "TivoxCash"},
                              {"mobileNo", payment_fixture::kMember},
                              {"cardIdx", cardIdx},
                              {"cardTag", kCashCardTag},
                              {"cashAmt", fen},
                              {"mobileMac", mac},
                              {"cashType", "0"},
                              {"firstSentAt", platform::formatDate(env.now(), "yyyyMMddHHmmss")}};
    if (!password.empty()) {
      params["password"] = password;
      params["encodetype"] = "userpassword";
    }
    return send(params);
  }
  platform::Value changePassword(const std::string& from, const std::string& to,
                                 const std::string& mac) {
    env.advance(1);
    return send({{"application", "UserUpdatePwd"},
                 {"mobileNo", payment_fixture::kMember},
                 {"password", from},
                 {"newPassword", to},
                 {"mobileMac", mac},
                 {"encodetype", "userpassword"}});
  }
  platform::Value recoverPassword(const std::string& to, const std::string& mac) {
    env.advance(1);
    return send({{"application", "RetrievePassword"},
                 {"mobileNo", payment_fixture::kMember},
                 {"realName", "张三"},
                 {"certType", "01"},
                 {"certPid", kCertPid},
                 {"newPassword", to},
                 {"mobileMac", mac},
                 {"encodetype", "userpassword"}});
  }
  platform::Value registerNewcomer(const std::string& mac) {
    env.advance(1);
    return send({{"application", "UserRegister"},
                 {"userName", kNewcomer},
                 {"mobileNo", kNewcomer},
                 {"password", "secret1"},
                 {"certType", "01"},
                 {"mobileMac", mac},
                 {"token", "0001"},
                 {"phone", kNewcomer},
                 {"encodetype", "userpassword"},
                 {"referrerMobileNo", ""}});
  }
  platform::Value signInWith(const std::string& password,
                             const std::string& mobileNo = payment_fixture::kMember) {
    env.advance(1);
    return send({{"application", "UserLogin"},
                 {"mobileNo", mobileNo},
                 {"password", password},
                 {"token", "0000"},
                 {"phone", mobileNo},
                 {"encodetype", "userpassword"}});
  }
  // Whether the application's stored session is still the server's.
  std::string sessionAnswer() {
    env.advance(1);
    return platform::stringOf(
        send({{"application", "QueryUserCash"}, {"mobileNo", payment_fixture::kMember}}),
        "respCode");
  }

  // Balances, sessions, the paid orders and the withdrawals.
  platform::Value books() {
    const platform::Value orders = server.control({{"get", "orders"}})["orders"];
    platform::Value paid = platform::Value::array();
    for (const auto& order : orders) {
      if (order["status"] == "paid") paid.push_back(order);
    }
    return {server.control({{"get", "user"}, {"mobile", payment_fixture::kMember}})["user"],
            server.control({{"get", "user"}, {"mobile", kNewcomer}})["user"], paid,
            server.control(
                {{"get", "withdrawals"}, {"mobile", payment_fixture::kMember}})["withdrawals"]};
  }

  std::string cardIdx;
};

}  // namespace wallet_secrets
