// The host's reader commands with the Tavro audio readers: a payment made
// with the simulated reader in the jack, from a script, in real time.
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
int runTavroHost(const platform::TestEnvironment& env, const std::string& script, const std::string& config,
                 std::string& out) {
  const std::string file = env.dataRoot() + "/tavro.txt";
  std::ofstream(file) << script;
  ChildProcess host(std::string(ORIN_HOST_PATH) + " --data " + env.dataRoot() + "/app --config " + config +
                    " --script " + file);
  const int status = host.finish();
  out = host.output;
  return status;
}

// The output of the command until the next one.
std::string tavroAfterCommand(const std::string& out, const std::string& command) {
  auto at = out.find("> " + command + "\n");
  if (at == std::string::npos) return {};
  return out.substr(at, out.find("\n> ", at + 1) - at);
}

TEST(HostTavroReaderTest, TheTavroWordsSayWhatIsWrong) {
  platform::TestEnvironment env;
  std::string out;
  const int status = runTavroHost(env,
                                  "reader plug tavro 9\n"
                                  "reader plug tavro\n"
                                  "reader plug tavro 2\n"
                                  "reader swipe 6222021234567890\n"
                                  "reader swipe 62220212345X7890 2512\n"
                                  "reader pin\n"
                                  "reader printout\n"
                                  "reader swipe-error FF\n"
                                  "help\n"
                                  "quit\n",
                                  env.dataRoot() + "/none.json", out);
  EXPECT_EQ(status, 1) << out;
  struct Case {
    const char* command;
    const char* shown;
  } cases[] = {
      {"reader plug tavro 9", "error: a Tavro audio reader is model 1, 2 or 17"},
      {"reader plug tavro", "error: a Tavro audio reader is model 1, 2 or 17"},
      {"reader plug tavro 2", "screen "},
      {"reader swipe 6222021234567890", "error: reader swipe needs the card number (13 to 19 digits) and its expiry as YYMM"},
      {"reader swipe 62220212345X7890 2512", "error: reader swipe needs the card number"},
      {"reader pin", "error: reader pin needs the digits"},
      {"reader printout", "error: the reader printed nothing"},
      {"reader swipe-error FF", "error: the Tavro reader does not know \"swipe-error\""},
      {"help", "reader plug tavro MODEL        model 1 (plain), 2 (keypad) or 17 (keypad and printer)"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(tavroAfterCommand(out, c.command).find(c.shown), std::string::npos) << c.command << "\n" << out;
  }
  EXPECT_EQ(tavroAfterCommand(out, "reader plug tavro 2").find("error"), std::string::npos) << out;
}

TEST(HostTavroReaderTest, APaymentWithThePrintingReaderFromAScript) {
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
  // The host and the reader run on the real clock: the waits leave room
  // for a loaded machine (ThreadSanitizer runs this too).
  const int status = runTavroHost(
      env,
      "reader plug tavro 17\n"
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
      "select \"Tavro 打印刷卡器\"\n"
      "wait 3\n"
      "bar 下一步\n"
      "wait 5\n"
      "reader swipe 6222021234567890 2512\n"
      "reader pin 123456\n"
      "wait 4.5\n"
      "sign\n"
      "tap Done\n"
      "wait 3\n"
      "wait 6\n"
      "reader printout\n"
      "quit\n",
      config, out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(tavroAfterCommand(out, "wait 5").find("nav \"请刷卡\""), std::string::npos) << out;
  // The reader took the PIN: the phone asks for none, only the signature.
  EXPECT_NE(tavroAfterCommand(out, "wait 4.5").find("drawing view \"empty\""), std::string::npos) << out;
  EXPECT_NE(tavroAfterCommand(out, "sign").find("drawing view \"1 stroke\""), std::string::npos) << out;
  EXPECT_NE(out.find("alert \"交易成功\": \"交易成功\""), std::string::npos) << out;
  const std::string printout = tavroAfterCommand(out, "reader printout");
  EXPECT_NE(printout.find("printout (2 copies):\n  [db] 易类型 消费\n"), std::string::npos) << out;
  EXPECT_NE(printout.find("易金额 15.00"), std::string::npos) << out;

  platform::Value log = server.control({{"get", "log"}})["log"];
  int paid = 0;
  for (const auto& entry : log) {
    if (platform::stringOf(entry, "action") != "TivoxCardPay") continue;
    ++paid;
    EXPECT_EQ(entry["respCode"], "0000") << entry.dump();
    EXPECT_TRUE(platform::stringOf(entry["fields"], "cardInfo").starts_with("FD00")) << entry.dump();
  }
  EXPECT_EQ(paid, 1) << out;
}

}  // namespace
