// A signed-in member with a wallet balance, the two public keys configured
// so that passwords and PINs travel encrypted, and registered orders: the
// ground for the payment actions of the stand-in server, sent through the
// application's own connection.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "server/global_info.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "tests/support/payserver_process.h"

namespace payment_fixture {

inline constexpr const char* kMember = "13800138000";
inline constexpr const char* kPassword = "abc123";
inline constexpr std::int64_t kBalance = 50000;

class Answers : public PyConnRequestTarget {
 public:
  void requestFinished(const std::shared_ptr<net::Request>& r) override {
    answers.push_back(PyConn::parseRequest(r).value_or(platform::Value()));
  }
  std::vector<platform::Value> answers;
};

class PaymentTest : public PayServerTest {
 protected:
  void SetUp() override {
    PayServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    PyConn::setBaseUrl(server.baseUrl());
    PyConn::setSignKey("c03e7a1b92d85f46e0a4b7c21d963f58");
    auto pem = [](const char* file) {
      return platform::readFile(PayServerProcess::pkiDir() + "/" + file).value_or("");
    };
    ASSERT_TRUE(GlobalInfo::setPasswordPublicKey(pem("password.pub.pem")));
    ASSERT_TRUE(GlobalInfo::setCardPinPublicKey(pem("pin.pub.pem")));
    server.control({{"user", {{"mobileNo", kMember}, {"password", kPassword}, {"balance", kBalance}}}});
    auto token = server.control({{"signIn", kMember}});
    ModelUserInfo::setUserInfoDic(
        {{"mobileNo", kMember}, {"token", platform::stringOf(token, "token")}, {"userName", "z"}});
  }

  // One request; its answer (null when none came).
  platform::Value send(const platform::Value& params) {
    auto target = std::make_shared<Answers>();
    PyConn::AsyncRequest(target, PyConn::baseUrl(), params);
    env.runUntilIdle();
    return target->answers.empty() ? platform::Value() : target->answers[0];
  }

  // Registers an order of `fen` with the merchant; answers its number.
  std::string registerOrder(std::int64_t fen, const std::string& merchantId = "0001000001") {
    platform::Value answer = send({{"application", "RequestOrder"}, {"merchantId", merchantId},
                                   {"mobileNo", kMember}, {"productId", "0000000000"},
                                   {"orderAmt", std::to_string(fen)}, {"orderDesc", "d"},
                                   {"orderRemark", ""}, {"payTool", ""}});
    EXPECT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
    return platform::stringOf(answer, "orderId");
  }

  std::string orderStatus(const std::string& orderId) {
    platform::Value orders = server.control({{"get", "orders"}});
    for (const auto& o : orders["orders"]) {
      if (platform::stringOf(o, "orderId") == orderId) return platform::stringOf(o, "status");
    }
    return {};
  }

  std::int64_t balance() {
    return platform::int64Of(server.control({{"get", "user"}, {"mobile", kMember}})["user"], "balance");
  }

  platform::Value lastLog() {
    platform::Value log = server.control({{"get", "log"}})["log"];
    return log.empty() ? platform::Value() : log.back();
  }
};

}  // namespace payment_fixture
