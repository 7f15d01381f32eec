// Models that talk to the stand-in payment server: PyConn pointed at it, a
// signed-in session whose token the server knows, and the shell's progress
// indicator and sign-in recorded.
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "server/shell_services.h"
#include "tests/support/payserver_process.h"

class ModelRequestTest : public PayServerTest {
 protected:
  static constexpr const char* kMobile = "13800138000";
  static constexpr const char* kToken = "5f0c3a9e2b7d41c6a8e93f1d0b6c2a47";

  // What the shell was asked, in order: "start:<text>", "stop",
  // "show:<text>", "login".
  std::vector<std::string> shell;

  void SetUp() override {
    PayServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    PyConn::setBaseUrl(server.baseUrl());
    PyConn::setSignKey("c03e7a1b92d85f46e0a4b7c21d963f58");
    PyConn::setAppUser("orin");
    PyConn::setClientVersion("2.1.0");
    ShellServices s;
    s.startHUDmessage = [this](const std::string& t) { shell.push_back("start:" + t); };
    s.stopHUDmessage = [this] { shell.push_back("stop"); };
    s.showHUDmessage = [this](const std::string& t) { shell.push_back("show:" + t); };
    s.openLoginViewController = [this] { shell.push_back("login"); };
    s.connectdFail = [](const std::shared_ptr<PyConnRequestTarget>&) {};
    installShellServices(s);
    putUser(platform::Value::object());
    signIn();
  }

  // Adds or changes the server's user; the live session token is kToken.
  void putUser(const platform::Value& extra) {
    platform::Value user = {{"mobileNo", kMobile},
                            {"password", "abc123"},
                            {"token", kToken},
                            {"realName", "张三"},
                            {"balance", 100000},
                            {"cashBalance", 80000},
                            {"userIdentify", "UID7f3e9a01c2d4"}};
    for (const auto& [k, v] : extra.items()) user[k] = v;
    platform::Value answer = server.control({{"user", user}});
    ASSERT_TRUE(platform::boolOf(answer, "ok")) << answer.dump();
  }

  // The session a sign-in with the server's user leaves.
  static void signIn() {
    ModelUserInfo::userDidLogin({{"authenFlag", "0"},
                                 {"certPid", ""},
                                 {"certType", ""},
                                 {"email", ""},
                                 {"mobileNo", kMobile},
                                 {"realName", "张三"},
                                 {"userName", kMobile},
                                 {"userType", "0"},
                                 {"token", kToken}});
  }

  // The requests the server has seen.
  platform::Value serverLog() { return server.control({{"get", "log"}})["log"]; }
};
