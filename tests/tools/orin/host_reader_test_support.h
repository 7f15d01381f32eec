// What the host's tests share: the host run with a script (on the real
// clock), the output of one of its commands, parts of the scripts that pay
// an order, and a stand-in payment server with the demo member that the
// host is configured for.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/foundation/test_environment.h"
#include "platform/foundation/value.h"
#include "tests/support/payserver_process.h"
#include "tests/tools/child_process.h"

namespace host_reader_test {

// Runs the host with the script and the configuration (and `more`
// arguments); answers its status and output.
inline int runHostScript(const platform::TestEnvironment& env, const std::string& script, const std::string& config,
                         std::string& out, const std::string& more = {}) {
  const std::string file = env.dataRoot() + "/script.txt";
  std::ofstream(file) << script;
  ChildProcess host(std::string(ORIN_HOST_PATH) + " --data " + env.dataRoot() + "/app --config " + config +
                    " --script " + file + more);
  const int status = host.finish();
  out = host.output;
  return status;
}

// The host on its own, pointed at no payment server: for the reader
// consoles, which talk only to the simulated readers.
class ServerlessHostTest : public ::testing::Test {
 protected:
  virtual int run(const std::string& script, std::string& out, const std::string& more = {}) {
    return runHostScript(env, script, env.dataRoot() + "/none.json", out, more);
  }
  // Runs a script that must end well (status 0); answers the host's output.
  std::string runToTheEnd(const std::string& script) {
    std::string out;
    EXPECT_EQ(run(script, out), 0) << out;
    return out;
  }
  // Runs a script whose commands go on at once, one after the other (an
  // idle limit of 0), with the host's log kept: its status and the log.
  struct LoggedRun {
    int status;
    std::string log;
  };
  LoggedRun runLogged(const std::string& script, std::string& out) {
    const std::string file = env.dataRoot() + "/logged-run.log";
    std::remove(file.c_str());
    const int status = run(script, out, " --idle-limit 0 --log " + file);
    return {status, platform::readFile(file).value_or("")};
  }
  platform::TestEnvironment env;
};

// Writes the deployment settings that point the host at a stand-in
// payment server listening on `port`, with the test PKI's keys.
inline void writeHostConfig(const std::string& file, int port) {
  const std::string pki = PayServerProcess::pkiDir();
  std::ofstream(file) << platform::Value{{"endpoint", "https://127.0.0.1:" + std::to_string(port) + "/unifiedAction.do"},
                                         {"caFile", pki + "/ca.pem"},
                                         {"passwordKey", pki + "/password.pub.pem"},
                                         {"pinKey", pki + "/pin.pub.pem"},
                                         {"noCardKey", pki + "/nocard.pub.pem"},
                                         {"newsBaseUrl", "http://127.0.0.1:9"}}
                             .dump();
}

// How many times `part` stands in `text`, none overlapping.
inline std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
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

// What the output of a command of a script shows.
struct CommandShows {
  const char* command;
  const char* shown;
};

// Checks that the output of each command shows what it should.
inline void expectEachShows(const std::string& out, const std::vector<CommandShows>& cases) {
  for (const auto& c : cases) {
    EXPECT_NE(outputOf(out, c.command).find(c.shown), std::string::npos) << c.command << "\n"
                                                                         << out;
  }
}

// ---- Pieces of scripts ----

// With a PIN pad on ("reader pad on", "reader pad on old"): the PIN pad's
// console comes up, scans and connects the first pad it lists.
inline const std::string kPinPadConsoleConnected =
    "console pinpad\n"
    "tap \"Scan BTv4\"\n"
    "tap \"Connect 1\"\n";

// The demo member signs in.
inline const std::string kSignIn = "sign-in 13800138000 demo123\n";

// A payment of 12.50 to the member's phone by card, confirmed: "下一步"
// then brings the reader chooser.
inline const std::string kPhonePaymentUpToTheChooser =
    "open PaymentViewController\n"
    "type @recvPhoneTxt 13800138000\n"
    "type @recvPhoneTxt2 13800138000\n"
    "type @moneyTxt 12.5\n"
    "tap @payTypeBtn\n"
    "tap Done\n"
    "tap 下一步\n"
    "alert 确定\n"
    "bar 下一步\n";

// A payment of 15.00 of the member's own by card, with its reason,
// confirmed: "下一步" then brings the reader chooser.
inline const std::string kOwnPaymentUpToTheChooser =
    "open PaymentViewController\n"
    "tap 本人\n"
    "type @moneyTxt 15.00\n"
    "tap @reasonBtn\n"
    "tap Done\n"
    "tap @payTypeBtn\n"
    "tap Done\n"
    "tap 下一步\n"
    "alert 确定\n"
    "bar 下一步\n";

// Once the reader chosen is connected, the order is back with its amount.
// Connecting takes a few seconds, longer than the short idle limits some
// tests run with, so the script waits for the order by its own limit.
inline const std::string kUntilTheOrderIsBack = "wait until 订单金额 20\n";

// With the terminal on and the member signed in, the host hands an order
// of 20.50 to the checkout; "下一步" opens the chooser, the terminal is
// chosen and connected, and "下一步" starts the card read on it.
inline const std::string kTerminalOrderUpToTheCard =
    "order 2050 0000000\n"
    "bar 下一步\n"
    "select \"ZF200 蓝牙终端\"\n"
    "select ZF200M-9012345\n" +
    kUntilTheOrderIsBack + "bar 下一步\n";

// With the chooser shown and the Tavro Bluetooth reader BT-0001 in range:
// the reader is chosen, found by the scan and connected, and "下一步"
// starts the card read on it.
inline const std::string kTavroBluetoothUpToTheCard =
    "select \"Tavro 蓝牙刷卡器\"\n"
    "select BT-0001\n" +
    kUntilTheOrderIsBack + "bar 下一步\n";

// The PIN typed on the phone.
inline const std::string kPinOnThePhone =
    "type @psdTextField 123456\n"
    "bar Done\n";

// The payer signs; the host waits for the payment's outcome.
inline const std::string kSignature =
    "sign\n"
    "tap Done\n";

// The host in front of a stand-in payment server, which runs on the real
// clock as the host does, with the demo member (1000.00 yuan): `member`, to
// which a fixture may add before this set-up runs. `config` points the host
// at the server.
class ServerHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PayServerProcess::pkiAvailable())
        << "no test PKI in " << PayServerProcess::pkiDir() << ": run scripts/setup to make it";
    PayServerProcess::Options options;
    options.clock = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    ASSERT_TRUE(server.start(options)) << server.lastError();
    ASSERT_TRUE(platform::boolOf(server.control({{"user", member}}), "ok"));
    writeHostConfig(config, server.port());
  }

  int run(const std::string& script, std::string& out) {
    return runHostScript(env, script, config, out);
  }

  // The requests of `action` the server answered, in their order.
  std::vector<platform::Value> requestsOf(const std::string& action) {
    std::vector<platform::Value> found;
    const platform::Value log = server.control({{"get", "log"}});
    for (const auto& entry : log["log"]) {
      if (platform::stringOf(entry, "action") == action) found.push_back(entry);
    }
    return found;
  }

  platform::Value member = {
      {"mobileNo", "13800138000"}, {"password", "demo123"}, {"balance", 100000}};
  platform::TestEnvironment env;
  PayServerProcess server;
  std::string config = env.dataRoot() + "/server.json";
};

// The host's reader tests against the payment server.
class HostReaderTest : public ServerHostTest {
 protected:
  int runHostScript(const std::string& script, std::string& out) { return run(script, out); }

  // The server's card payments.
  std::vector<platform::Value> cardPayments() { return requestsOf("TivoxCardPay"); }

  // Checks that the script ended well, with the success alert, after one
  // card payment, answered "0000", whose card data is of the kind
  // `cardInfoStart` (the log shows a record's kind prefix and size) and
  // whose card the server read; answers that payment (null when there was
  // not exactly one).
  platform::Value expectPaidOnce(int status, const std::string& out,
                                 const std::string& cardInfoStart) {
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("alert \"交易成功\""), std::string::npos) << out;
    const auto payments = cardPayments();
    EXPECT_EQ(payments.size(), 1u) << out;
    if (payments.size() != 1) return nullptr;
    const platform::Value& payment = payments[0];
    EXPECT_EQ(platform::stringOf(payment, "respCode"), "0000") << payment.dump();
    EXPECT_TRUE(platform::stringOf(payment["fields"], "cardInfo").starts_with(cardInfoStart))
        << payment.dump();
    EXPECT_FALSE(platform::stringOf(payment["card"], "number").empty()) << payment.dump();
    return payment;
  }

  // The server's record of the order that a card payment paid.
  platform::Value paidOrder(const platform::Value& payment) {
    return server.control({{"order", platform::stringOf(payment["fields"], "orderId")}})["order"];
  }
};

}  // namespace host_reader_test
