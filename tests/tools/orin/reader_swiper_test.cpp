// A person in the app host with the simulated swiper: plug it in, pay an
// order by card, choosing the reader, swiping, typing the PIN, signing.
// The host runs on the real clock: its waits leave the audio time to spare.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "platform/foundation/test_environment.h"
#include "platform/foundation/value.h"
#include "tests/support/payserver_process.h"
#include "tests/tools/child_process.h"

namespace {

class SwiperHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PayServerProcess::pkiAvailable())
        << "no test PKI in " << PayServerProcess::pkiDir() << ": run scripts/setup to make it";
    PayServerProcess::Options options;
    // The host runs on the real clock.
    options.clock = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    ASSERT_TRUE(server.start(options)) << server.lastError();
    platform::Value user = {{"mobileNo", "13800138000"}, {"password", "demo123"}, {"balance", 100000}};
    ASSERT_TRUE(platform::boolOf(server.control({{"user", user}}), "ok"));
    const std::string pki = PayServerProcess::pkiDir();
    std::ofstream(config) << platform::Value{
        {"endpoint", server.baseUrl()},
        {"caFile", pki + "/ca.pem"},
        {"passwordKey", pki + "/password.pub.pem"},
        {"pinKey", pki + "/pin.pub.pem"},
        {"newsBaseUrl", "http://127.0.0.1:9"}}.dump();
  }

  int runHostScript(const std::string& script, std::string& out) {
    const std::string file = env.dataRoot() + "/swiper.txt";
    std::ofstream(file) << script;
    ChildProcess host(std::string(ORIN_HOST_PATH) + " --data " + env.dataRoot() + "/app --config " + config +
                      " --script " + file);
    const int status = host.finish();
    out = host.output;
    return status;
  }

  platform::TestEnvironment env;
  PayServerProcess server;
  std::string config = env.dataRoot() + "/server.json";
};

TEST_F(SwiperHostTest, PlugChooseSwipeTypeThePinAndSignPaysTheOrder) {
  std::string out;
  // A face-to-face payment, which the payer signs.
  const int status = runHostScript(
      "sign-in 13800138000 demo123\n"
      "reader plug swiper\n"
      "open PaymentViewController\n"
      "type @recvPhoneTxt 13800138000\n"
      "type @recvPhoneTxt2 13800138000\n"
      "type @moneyTxt 12.5\n"
      "wait 1\n"
      "tap @payTypeBtn\n"
      "wait 1\n"
      "tap Done\n"
      "wait 1\n"
      "tap 下一步\n"
      "alert 确定\n"
      "wait 2\n"
      "bar 下一步\n"
      "select \"ZEZUD 音频磁条刷卡器\"\n"
      "wait 3\n"
      "bar 下一步\n"
      "wait 3\n"
      "reader swipe 6222021234567890123 2512\n"
      "wait 3\n"
      "type @psdTextField 123456\n"
      "bar Done\n"
      "wait 2\n"
      "sign\n"
      "tap Done\n"
      "wait 3\n"
      "quit\n",
      out);
  EXPECT_EQ(status, 0) << out;
  const auto chooser = out.find("screen SelectPOSViewController");
  const auto prompt = out.find("nav \"请刷卡\"", chooser);
  const auto pin = out.find("screen PasswordInputViewController", prompt);
  const auto signature = out.find("drawing view \"1 stroke\"", pin);
  const auto paid = out.find("alert \"交易成功\": \"交易成功\" [确定]", signature);
  EXPECT_NE(chooser, std::string::npos) << "no reader known yet: the chooser\n" << out;
  EXPECT_NE(prompt, std::string::npos) << "the swiper detected, the swipe prompt\n" << out;
  EXPECT_NE(pin, std::string::npos) << "the card read, the PIN on the phone\n" << out;
  EXPECT_NE(signature, std::string::npos) << "the payer signs\n" << out;
  EXPECT_NE(paid, std::string::npos) << out;

  const platform::Value log = server.control({{"get", "log"}})["log"];
  int payments = 0;
  for (const auto& entry : log) {
    if (platform::stringOf(entry, "action") != "TivoxCardPay") continue;
    ++payments;
    EXPECT_EQ(platform::stringOf(entry["fields"], "cardInfo").substr(0, 4), "FF61") << entry.dump();
    EXPECT_EQ(platform::stringOf(entry, "respCode"), "0000");
  }
  EXPECT_EQ(payments, 1);
}

TEST_F(SwiperHostTest, ReaderAndSignCommandsSayWhatIsWrong) {
  std::string out;
  runHostScript(
      "reader swipe 6222021234567890123 2512\n"
      "reader plug nosuch\n"
      "reader plug swiper\n"
      "reader swipe 12 2512\n"
      "reader swipe-error 12\n"
      "reader swipe-error FEZ\n"
      "reader swipe-error FE\n"
      "reader unplug\n"
      "reader unplug\n"
      "sign\n"
      "help\n"
      "quit\n",
      out);
  for (const char* said :
       {"error: no reader is plugged in", "error: no reader family \"nosuch\"",
        "error: reader swipe needs the card number (13 to 19 digits) and its expiry as YYMM",
        "error: reader swipe-error takes F0, FD, FE or FF", "error: no signature pad is shown"}) {
    EXPECT_NE(out.find(said), std::string::npos) << said << "\n" << out;
  }
  const auto refusedFez = out.find("> reader swipe-error FEZ\n");
  ASSERT_NE(refusedFez, std::string::npos) << out;
  EXPECT_EQ(out.find("error: reader swipe-error takes", refusedFez), out.find('\n', refusedFez) + 1)
      << "a code with more after it is refused\n"
      << out;
  const auto swipeError = out.find("> reader swipe-error FE\n");
  ASSERT_NE(swipeError, std::string::npos) << out;
  EXPECT_NE(out.substr(swipeError, 40).find("screen"), std::string::npos) << "taken\n" << out;
  const auto secondUnplug = out.rfind("> reader unplug");
  EXPECT_NE(out.find("error: no reader is plugged in", secondUnplug), std::string::npos) << out;
  EXPECT_NE(out.find("reader plug FAMILY      a simulated card reader goes in (swiper"), std::string::npos)
      << "help lists the reader families\n" << out;
}

}  // namespace
