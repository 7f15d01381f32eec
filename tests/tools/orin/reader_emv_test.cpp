// A person in the app host with the simulated EMV audio reader: plug it in,
// choose it, and pay an order by a swiped card and by a chip card, typing
// the PIN on the phone and signing. The host runs on the real clock: its
// waits leave the exchanges on the jack (the reader's identification once
// it is chosen, above all) time to spare in the slowest (sanitizer) builds.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "platform/foundation/test_environment.h"
#include "platform/foundation/value.h"
#include "tests/support/payserver_process.h"
#include "tests/tools/child_process.h"

namespace {

class EmvHostTest : public ::testing::Test {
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
    const std::string file = env.dataRoot() + "/emv.txt";
    std::ofstream(file) << script;
    ChildProcess host(std::string(ORIN_HOST_PATH) + " --data " + env.dataRoot() + "/app --config " + config +
                      " --script " + file);
    const int status = host.finish();
    out = host.output;
    return status;
  }

  // Signs in, plugs the reader (`plug` the words after "reader plug"),
  // opens a payment of 12.50 and chooses the EMV reader; the card check
  // waits.
  static std::string upToTheCard(const std::string& plug = "emv") {
    return "sign-in 13800138000 demo123\n"
           "reader plug " + plug + "\n"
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
           "select \"ZEZUD 音频IC卡刷卡器\"\n"
           "wait 4\n"
           "bar 下一步\n"
           "wait 1\n";
  }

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

TEST_F(EmvHostTest, ASwipedCardPays) {
  std::string out;
  const int status = runHostScript(upToTheCard() +
                                       "reader card swipe 6222021234567890123\n"
                                       "wait 2\n"
                                       "type @psdTextField 123456\n"
                                       "bar Done\n"
                                       "wait 2\n"
                                       "sign\n"
                                       "tap Done\n"
                                       "wait 3\n"
                                       "quit\n",
                                   out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("alert \"交易成功\""), std::string::npos) << out;
  const auto payments = cardPayments();
  ASSERT_EQ(payments.size(), 1u) << out;
  EXPECT_EQ(platform::stringOf(payments[0]["fields"], "cardInfo").substr(0, 2), "FF");
}

TEST_F(EmvHostTest, AChipCardPays) {
  std::string out;
  const int status = runHostScript(upToTheCard() +
                                       "reader card insert 6217001234567890\n"
                                       "wait 3\n"
                                       "type @psdTextField 123456\n"
                                       "bar Done\n"
                                       "wait 3\n"
                                       "sign\n"
                                       "tap Done\n"
                                       "wait 3\n"
                                       "quit\n",
                                   out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("alert \"交易成功\""), std::string::npos) << out;
  const auto payments = cardPayments();
  ASSERT_EQ(payments.size(), 1u) << out;
  EXPECT_EQ(platform::stringOf(payments[0]["fields"], "cardInfo").substr(0, 2), "FC");
}

// The reader with old firmware serves the same payment over its one-byte
// protocol.
TEST_F(EmvHostTest, TheOldReaderPaysASwipedAndAChipCard) {
  struct Case {
    std::string card;
    std::string cardInfoKind;
  };
  for (const Case& c : {Case{"swipe 6222021234567890123", "FF"}, Case{"insert 6217001234567890", "FC"}}) {
    SCOPED_TRACE(c.card);
    std::string out;
    const int status = runHostScript(upToTheCard("emv old") +
                                         "reader card " + c.card + "\n"
                                         "wait 3\n"
                                         "type @psdTextField 123456\n"
                                         "bar Done\n"
                                         "wait 3\n"
                                         "sign\n"
                                         "tap Done\n"
                                         "wait 3\n"
                                         "quit\n",
                                     out);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("alert \"交易成功\""), std::string::npos) << out;
    const auto payments = cardPayments();
    ASSERT_FALSE(payments.empty()) << out;
    EXPECT_EQ(platform::stringOf(payments.back()["fields"], "cardInfo").substr(0, 2), c.cardInfoKind) << out;
  }
  EXPECT_EQ(cardPayments().size(), 2u);
}

TEST_F(EmvHostTest, ThePadShowsTheAmountAndPaysAChipCardWithThePinOnItsKeypad) {
  std::string out;
  const int status = runHostScript(
      "reader pad on\n"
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
      "select \"DireRuz 蓝牙密码键盘\"\n"
      "wait 2\n"
      "select DireRuz-R360\n"
      "wait 4\n"
      "bar 下一步\n"
      "wait 2\n"
      "reader pad screen\n"
      "reader pad amount ok\n"
      "wait 2\n"
      "reader card insert 6217001234567890\n"
      "wait 2\n"
      "reader pad keys 123456\n"
      "wait 3\n"
      "sign\n"
      "tap Done\n"
      "wait 3\n"
      "quit\n",
      out);
  EXPECT_EQ(status, 0) << out;
  const auto screen = out.find("> reader pad screen\n");
  ASSERT_NE(screen, std::string::npos) << out;
  EXPECT_EQ(out.find("pad: 金额: ¥15.00", screen), out.find('\n', screen) + 1) << "the amount as the pad shows it\n"
                                                                                   << out;
  EXPECT_NE(out.find("alert \"交易成功\""), std::string::npos) << out;
  const auto payments = cardPayments();
  ASSERT_EQ(payments.size(), 1u) << out;
  EXPECT_EQ(platform::stringOf(payments[0]["fields"], "cardInfo").substr(0, 2), "FA");
  const platform::Value paid =
      server.control({{"order", platform::stringOf(payments[0]["fields"], "orderId")}})["order"];
  EXPECT_EQ(platform::stringOf(paid, "pinKind"), "reader") << "the pad took the PIN\n" << paid.dump();
}

TEST_F(EmvHostTest, ThePadWithOldFirmwarePaysAChipCardWithThePinItTakesItself) {
  std::string out;
  const int status = runHostScript(
      "reader pad on old\n"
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
      "select \"DireRuz 蓝牙密码键盘\"\n"
      "wait 2\n"
      "select DireRuz-P27\n"
      "wait 4\n"
      "bar 下一步\n"
      "wait 2\n"
      "reader card insert 6222021234567890123\n"
      "wait 3\n"
      "sign\n"
      "tap Done\n"
      "wait 3\n"
      "quit\n",
      out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("alert \"交易成功\""), std::string::npos) << out;
  const auto payments = cardPayments();
  ASSERT_EQ(payments.size(), 1u) << out;
  EXPECT_EQ(platform::stringOf(payments[0]["fields"], "cardInfo").substr(0, 2), "FA");
  const platform::Value paid =
      server.control({{"order", platform::stringOf(payments[0]["fields"], "orderId")}})["order"];
  EXPECT_EQ(platform::stringOf(paid, "pinKind"), "reader") << "the pad took the PIN\n" << paid.dump();
}

TEST_F(EmvHostTest, ThePadAndTheCardSayWhatIsWrong) {
  std::string out;
  runHostScript(
      "reader card swipe 6222021234567890123\n"
      "reader pad keys 1234\n"
      "reader pad on\n"
      "reader pad amount maybe\n"
      "reader card swipe 12\n"
      "reader plug emv new\n"
      "reader pad off\n"
      "reader pad on new\n"
      "reader pad on old\n"
      "reader pad keys 1234\n"
      "reader pad off\n"
      "help\n"
      "quit\n",
      out);
  for (const char* said : {"error: no EMV reader: reader plug emv, or reader pad on",
                           "error: the PIN pad is not on (reader pad on)", "error: reader pad amount takes ok or cancel",
                           "error: reader card takes swipe PAN, insert PAN (13 to 19 digits) or remove",
                           "error: reader plug emv takes old or no more words",
                           "error: reader pad on takes nothing, or old", "error: the old pad takes the PIN itself"}) {
    EXPECT_NE(out.find(said), std::string::npos) << said << "\n" << out;
  }
  EXPECT_NE(out.find("pad: DireRuz"), std::string::npos) << "the pad's display\n" << out;
}

}  // namespace
