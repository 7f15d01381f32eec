// What the host's reader tests share: the host run with a script (on the
// real clock), the output of one of its commands, and a stand-in payment
// server with the demo member that the host is configured for.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/test_environment.h"
#include "platform/foundation/value.h"
#include "tests/support/payserver_process.h"
#include "tests/tools/child_process.h"

namespace host_reader_test {

// Runs the host with the script and the configuration; answers its status
// and output.
inline int runHostScript(const platform::TestEnvironment& env, const std::string& script, const std::string& config,
                         std::string& out) {
  const std::string file = env.dataRoot() + "/script.txt";
  std::ofstream(file) << script;
  ChildProcess host(std::string(ORIN_HOST_PATH) + " --data " + env.dataRoot() + "/app --config " + config +
                    " --script " + file);
  const int status = host.finish();
  out = host.output;
  return status;
}

// The output of the first `command` until the next command.
inline std::string outputOf(const std::string& out, const std::string& command) {
  auto at = out.find("> " + command + "\n");
  if (at == std::string::npos) return {};
  return out.substr(at, out.find("\n> ", at + 1) - at);
}

// The output of the command just before the first `command`.
inline std::string outputBefore(const std::string& out, const std::string& command) {
  const auto at = out.find("> " + command + "\n");
  if (at == std::string::npos || at == 0) return {};
  const auto previous = out.rfind("> ", at - 1);
  return previous == std::string::npos ? std::string() : out.substr(previous, at - previous);
}

// The payment server runs on the real clock, as the host does; the demo
// member has 1000.00 yuan.
class HostReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PayServerProcess::pkiAvailable())
        << "no test PKI in " << PayServerProcess::pkiDir() << ": run scripts/setup to make it";
    PayServerProcess::Options options;
    options.clock = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    ASSERT_TRUE(server.start(options)) << server.lastError();
    platform::Value user = {{"mobileNo", "13800138000"}, {"password", "demo123"}, {"balance", 100000}};
    ASSERT_TRUE(platform::boolOf(server.control({{"user", user}}), "ok"));
    const std::string pki = PayServerProcess::pkiDir();
    std::ofstream(config) << platform::Value{{"endpoint", server.baseUrl()},
                                             {"caFile", pki + "/ca.pem"},
                                             {"passwordKey", pki + "/password.pub.pem"},
                                             {"pinKey", pki + "/pin.pub.pem"},
                                             {"newsBaseUrl", "http://127.0.0.1:9"}}
                                 .dump();
  }

  int runHostScript(const std::string& script, std::string& out) {
    return host_reader_test::runHostScript(env, script, config, out);
  }

  // The server's card payments.
  std::vector<platform::Value> cardPayments() {
    std::vector<platform::Value> out;
    const platform::Value log = server.control({{"get", "log"}});
    for (const auto& entry : log["log"]) {
      if (platform::stringOf(entry, "action") == "TivoxCardPay") out.push_back(entry);
    }
    return out;
  }

  platform::TestEnvironment env;
  PayServerProcess server;
  std::string config = env.dataRoot() + "/server.json";
};

}  // namespace host_reader_test
