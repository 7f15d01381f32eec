// Tests that talk to the stand-in payment server through the application's
// own connection: PyConn is pointed at the server with the signing key, and
// answers are collected by a recording target.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "server/global_info.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "tests/support/payserver_process.h"

// Keeps every answer it hears, parsed (null for an unreadable one).
class AnswerRecorder : public PyConnRequestTarget {
 public:
  void requestFinished(const std::shared_ptr<net::Request>& request) override {
    answers.push_back(PyConn::parseRequest(request).value_or(platform::Value()));
  }
  std::vector<platform::Value> answers;
};

class ConnectedPayServerTest : public PayServerTest {
 protected:
  static constexpr const char* kSignKey = "c03e7a1b92d85f46e0a4b7c21d963f58";

  void SetUp() override {
    PayServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    PyConn::setBaseUrl(server.baseUrl());
    PyConn::setSignKey(kSignKey);
    PyConn::setClientVersion("2.1.0");
  }

  // The server's two public keys from the test PKI, so that passwords and
  // PINs can be encrypted for it.
  void useServerKeys() {
    auto pem = [](const char* file) {
      return platform::readFile(PayServerProcess::pkiDir() + "/" + file).value_or("");
    };
    ASSERT_TRUE(GlobalInfo::setPasswordPublicKey(pem("password.pub.pem")));
    ASSERT_TRUE(GlobalInfo::setCardPinPublicKey(pem("pin.pub.pem")));
  }

  // Makes `user` (its "mobileNo" and other fields) known to the server and
  // signed in, on the server and in the application's session.
  void signIn(const platform::Value& user) {
    auto stored = server.control({{"user", user}});
    EXPECT_TRUE(platform::boolOf(stored, "ok")) << stored.dump();
    std::string mobileNo = platform::stringOf(user, "mobileNo");
    auto token = server.control({{"signIn", mobileNo}});
    EXPECT_TRUE(platform::boolOf(token, "ok")) << token.dump();
    ModelUserInfo::setUserInfoDic(
        {{"mobileNo", mobileNo}, {"token", platform::stringOf(token, "token")}, {"userName", "z"}});
  }

  // Sends one action and answers what came back (null when nothing did).
  platform::Value send(const platform::Value& params) {
    auto target = std::make_shared<AnswerRecorder>();
    PyConn::AsyncRequest(target, PyConn::baseUrl(), params);
    env.runUntilIdle();
    return target->answers.empty() ? platform::Value() : target->answers.front();
  }
};
