// The host's reader commands with the Tavro Bluetooth reader: a payment
// made with the simulated reader in range, from a script, in real time.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "platform/foundation/test_environment.h"
#include "platform/foundation/value.h"
#include "tests/support/payserver_process.h"
#include "tests/tools/child_process.h"

namespace {

// Runs the host with the script and the configuration; answers its status
// and output.
int runTavroBleHost(const platform::TestEnvironment& env, const std::string& script, const std::string& config,
                    std::string& out) {
  const std::string file = env.dataRoot() + "/tavro-ble.txt";
  std::ofstream(file) << script;
  ChildProcess host(std::string(ORIN_HOST_PATH) + " --data " + env.dataRoot() + "/app --config " + config +
                    " --script " + file);
  const int status = host.finish();
  out = host.output;
  return status;
}

// The output of the command until the next one.
std::string tavroBleAfterCommand(const std::string& out, const std::string& command) {
  auto at = out.find("> " + command + "\n");
  if (at == std::string::npos) return {};
  return out.substr(at, out.find("\n> ", at + 1) - at);
}

// The output of the command just before the first `command`.
std::string tavroBleBefore(const std::string& out, const std::string& command) {
  const auto at = out.find("> " + command + "\n");
  if (at == std::string::npos || at == 0) return {};
  const auto previous = out.rfind("> ", at - 1);
  return previous == std::string::npos ? std::string() : out.substr(previous, at - previous);
}

TEST(HostTavroBleReaderTest, TheBluetoothWordsSayWhatIsWrong) {
  platform::TestEnvironment env;
  std::string out;
  const int status = runTavroBleHost(env,
                                     "reader insert\n"
                                     "reader ble add tavro\n"
                                     "reader ble add nosuch BT-1\n"
                                     "reader ble\n"
                                     "reader ble remove\n"
                                     "reader ble add tavro BT-0001\n"
                                     "reader swipe 6222021234567890\n"
                                     "reader insert now\n"
                                     "reader pin 123456\n"
                                     "reader ble remove\n"
                                     "help\n"
                                     "quit\n",
                                     env.dataRoot() + "/none.json", out);
  EXPECT_EQ(status, 1) << out;
  struct Case {
    const char* command;
    const char* shown;
  } cases[] = {
      {"reader insert", "error: no reader is plugged in"},
      {"reader ble add tavro", "error: a Tavro Bluetooth reader needs its module's name"},
      {"reader ble add nosuch BT-1", "error: no Bluetooth reader family \"nosuch\""},
      {"reader ble", "error: reader ble needs add FAMILY or remove"},
      {"reader ble remove", "error: no Bluetooth reader is in range"},
      {"reader swipe 6222021234567890", "error: reader swipe needs the card number (13 to 19 digits)"},
      {"reader insert now", "error: reader insert takes no more words"},
      {"reader pin 123456", "error: the Tavro Bluetooth reader does not know \"pin\""},
      {"help", "reader ble add FAMILY   a simulated Bluetooth reader comes in range (tavro)"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(tavroBleAfterCommand(out, c.command).find(c.shown), std::string::npos) << c.command << "\n" << out;
  }
  EXPECT_EQ(tavroBleAfterCommand(out, "reader ble add tavro BT-0001").find("error"), std::string::npos) << out;
}

TEST(HostTavroBleReaderTest, APaymentWithTheBluetoothReaderFromAScript) {
  ASSERT_TRUE(PayServerProcess::pkiAvailable())
      << "no test PKI in " << PayServerProcess::pkiDir() << ": run scripts/setup to make it";
  platform::TestEnvironment env;
  PayServerProcess server;
  PayServerProcess::Options options;
  // The host runs on the real clock.
  options.clock = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  ASSERT_TRUE(server.start(options)) << server.lastError();
  platform::Value user = {{"mobileNo", "13800138000"}, {"password", "demo123"}, {"balance", 100000}};
  ASSERT_TRUE(platform::boolOf(server.control({{"user", user}}), "ok"));
  const std::string pki = PayServerProcess::pkiDir();
  const std::string config = env.dataRoot() + "/server.json";
  std::ofstream(config) << platform::Value{
      {"endpoint", "https://127.0.0.1:" + std::to_string(server.port()) + "/unifiedAction.do"},
      {"caFile", pki + "/ca.pem"},
      {"passwordKey", pki + "/password.pub.pem"},
      {"pinKey", pki + "/pin.pub.pem"},
      {"newsBaseUrl", "http://127.0.0.1:9"}}.dump();

  std::string out;
  // The waits leave room for a loaded machine.
  const int status = runTavroBleHost(env,
                                     "reader ble add tavro BT-0001\n"
                                     "sign-in 13800138000 demo123\n"
                                     "open PaymentViewController\n"
                                     "tap 本人\n"
                                     "wait 1\n"
                                     "type @moneyTxt 15.00\n"
                                     "tap @reasonBtn\n"
                                     "tap Done\n"
                                     "tap @payTypeBtn\n"
                                     "tap Done\n"
                                     "tap 下一步\n"
                                     "alert 确定\n"
                                     "wait 2\n"
                                     "bar 下一步\n"
                                     "select \"Tavro 蓝牙刷卡器\"\n"
                                     "wait 1\n"
                                     "select BT-0001\n"
                                     "wait 4\n"
                                     "bar 下一步\n"
                                     "wait 1\n"
                                     "reader swipe 6222021234567890 2512\n"
                                     "wait 2\n"
                                     "sign\n"
                                     "tap Done\n"
                                     "wait 3\n"
                                     "quit\n",
                                     config, out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(tavroBleBefore(out, "reader swipe 6222021234567890 2512").find("请刷卡"), std::string::npos) << out;
  // The reader took the PIN: the phone asks for none, only the signature.
  EXPECT_NE(tavroBleBefore(out, "sign").find("drawing view \"empty\""), std::string::npos) << out;
  EXPECT_NE(out.find("alert \"交易成功\": \"交易成功\""), std::string::npos) << out;

  platform::Value log = server.control({{"get", "log"}})["log"];
  int paid = 0;
  for (const auto& entry : log) {
    if (platform::stringOf(entry, "action") != "TivoxCardPay") continue;
    ++paid;
    EXPECT_EQ(entry["respCode"], "0000") << entry.dump();
    EXPECT_TRUE(platform::stringOf(entry["fields"], "cardInfo").starts_with("FB00")) << entry.dump();
  }
  EXPECT_EQ(paid, 1) << out;
}

}  // namespace
