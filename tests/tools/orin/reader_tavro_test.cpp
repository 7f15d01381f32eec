// The host's reader commands with the second vendor's Tavro readers: the
// words each reader family refuses, and a payment made from a script, in
// real time, with the printing audio reader in the jack and with the
// Bluetooth reader in range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/orin/host_reader_test_support.h"

namespace {

using host_reader_test::CommandShows;
using host_reader_test::expectEachShows;
using host_reader_test::kOwnPaymentUpToTheChooser;
using host_reader_test::kSignature;
using host_reader_test::kSignIn;
using host_reader_test::outputBefore;
using host_reader_test::outputOf;

using HostTavroReaderTest = host_reader_test::ServerlessHostTest;

// Each script fails (status 1) with an error for each word wrong, and none
// for the command that is right.
TEST_F(HostTavroReaderTest, TheReadersWordsSayWhatIsWrong) {
  const struct {
    const char* name;
    std::string script;
    std::vector<CommandShows> errors;
    const char* accepted;
  } cases[] = {
      {"the audio readers",
       "reader plug tavro 9\n"
       "reader plug tavro\n"
       "reader plug tavro 2 fast\n"
       "reader plug tavro 2\n"
       "reader swipe 6222021234567890\n"
       "reader swipe 62220212345X7890 4912\n"
       "reader pin\n"
       "reader printout\n"
       "reader swipe-error FF\n"
       "help\n"
       "quit\n",
       {{"reader plug tavro 9", "error: a Tavro audio reader is model 1, 2 or 17"},
        {"reader plug tavro", "error: a Tavro audio reader is model 1, 2 or 17"},
        {"reader plug tavro 2 fast", "error: reader plug tavro MODEL takes nothing more, or slow"},
        {"reader plug tavro 2", "screen "},
        {"reader swipe 6222021234567890",
         "error: reader swipe needs the card number (13 to 19 digits) and its expiry as YYMM"},
        {"reader swipe 62220212345X7890 4912", "error: reader swipe needs the card number"},
        {"reader pin", "error: reader pin needs the digits"},
        {"reader printout", "error: the reader printed nothing"},
        {"reader swipe-error FF", "error: the Tavro reader does not know \"swipe-error\""},
        {"help",
         "  reader plug tavro MODEL  model 1 (plain), 2 (keypad) or 17 (keypad and printer)"}},
       "reader plug tavro 2"},
      {"the Bluetooth reader",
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
       {{"reader insert", "error: no reader is plugged in"},
        {"reader ble add tavro", "error: a Tavro Bluetooth reader needs its module's name"},
        {"reader ble add nosuch BT-1", "error: no Bluetooth reader family \"nosuch\""},
        {"reader ble", "error: reader ble needs add FAMILY or remove"},
        {"reader ble remove", "error: no Bluetooth reader is in range"},
        {"reader swipe 6222021234567890",
         "error: reader swipe needs the card number (13 to 19 digits)"},
        {"reader insert now", "error: reader insert takes no more words"},
        {"reader pin 123456", "error: the Tavro Bluetooth reader does not know \"pin\""},
        {"help", "  reader ble add FAMILY  a simulated Bluetooth reader comes in range (tavro)"}},
       "reader ble add tavro BT-0001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    EXPECT_EQ(run(c.script, out), 1) << out;
    expectEachShows(out, c.errors);
    EXPECT_EQ(outputOf(out, c.accepted).find("error"), std::string::npos) << out;
  }
}

using HostTavroPaymentTest = host_reader_test::HostReaderTest;

TEST_F(HostTavroPaymentTest, APaymentWithThePrintingReaderFromAScript) {
  std::string out;
  const int status = runHostScript("reader plug tavro 17\n" + kSignIn + kOwnPaymentUpToTheChooser +
                                       "select \"Tavro 打印刷卡器\"\n"
                                       "bar 下一步\n"
                                       "reader swipe 6222021234567890 4912\n"
                                       "reader pin 123456\n" +
                                       kSignature +
                                       "reader printout\n"
                                       "quit\n",
                                   out);
  EXPECT_NE(outputBefore(out, "reader swipe 6222021234567890 4912").find("nav \"请刷卡\""), std::string::npos)
      << out;
  // The reader took the PIN: the phone asks for none, only the signature.
  EXPECT_NE(outputOf(out, "reader pin 123456").find("drawing view \"empty\""), std::string::npos) << out;
  EXPECT_NE(outputOf(out, "sign").find("drawing view \"1 stroke\""), std::string::npos) << out;
  EXPECT_NE(out.find("alert \"交易成功\": \"交易成功\""), std::string::npos) << out;
  // Each line of the receipt whole, in the plain print format.
  const std::string printout = outputOf(out, "reader printout");
  EXPECT_NE(printout.find("printout (2 copies):\n  [00] 交易类型 消费\n  [00] 终端编号 ORIN0001\n"), std::string::npos)
      << out;
  EXPECT_NE(printout.find("\n  [00] 持卡人卡号 ************7890\n"), std::string::npos) << out;
  EXPECT_NE(printout.find("\n  [00] 交易金额 15.00\n"), std::string::npos) << out;

  expectPaidOnce(status, out, "FD00");
}

// A PIN keyed before the swipe is one the reader has not asked for: the
// host refuses it by name and the reader keeps nothing, so the PIN keyed
// once the card is read pays.
TEST_F(HostTavroPaymentTest, APinKeyedBeforeTheSwipeIsRefusedAndTheOneAfterItPays) {
  std::string out;
  const int status = runHostScript("reader plug tavro 17\n" + kSignIn + kOwnPaymentUpToTheChooser +
                                       "select \"Tavro 打印刷卡器\"\n"
                                       "bar 下一步\n"
                                       "reader pin 654321\n"
                                       "reader swipe 6222021234567890 4912\n"
                                       "reader pin 123456\n" +
                                       kSignature + "quit\n",
                                   out);
  EXPECT_EQ(status, 1) << "a command of the script failed\n" << out;
  EXPECT_NE(outputOf(out, "reader pin 654321")
                .find("error: reader pin: nothing was waiting for it (the Tavro 17 asks for no PIN now)"),
            std::string::npos)
      << out;
  EXPECT_EQ(outputOf(out, "reader pin 123456").find("error"), std::string::npos) << out;
  EXPECT_EQ(out.find("密码错误"), std::string::npos) << out;
  const auto payments = cardPayments();
  ASSERT_EQ(payments.size(), 1u) << out;
  EXPECT_EQ(platform::stringOf(payments[0], "respCode"), "0000") << payments[0].dump();
}

// The reader answers each command a second late, the phone's and the
// person's alike: the host has no quiet window to cover that, only the
// register, and each command still shows what its answer brought.
TEST_F(HostTavroPaymentTest, AReaderThatAnswersASecondLateIsWaitedFor) {
  std::string out;
  const int status = runHostScript("reader plug tavro 17 slow\n" + kSignIn + kOwnPaymentUpToTheChooser +
                                       "select \"Tavro 打印刷卡器\"\n"
                                       "bar 下一步\n"
                                       "reader swipe 6222021234567890 4912\n"
                                       "reader pin 123456\n" +
                                       kSignature + "quit\n",
                                   out);
  EXPECT_EQ(out.find("\nbusy: "), std::string::npos) << out;
  EXPECT_NE(outputBefore(out, "reader swipe 6222021234567890 4912").find("nav \"请刷卡\""), std::string::npos)
      << out;
  EXPECT_NE(outputOf(out, "reader pin 123456").find("drawing view \"empty\""), std::string::npos) << out;
  EXPECT_NE(out.find("alert \"交易成功\": \"交易成功\""), std::string::npos) << out;
  expectPaidOnce(status, out, "FD00");
}

TEST_F(HostTavroPaymentTest, APaymentWithTheBluetoothReaderFromAScript) {
  std::string out;
  const int status =
      runHostScript("reader ble add tavro BT-0001\n" + kSignIn + kOwnPaymentUpToTheChooser +
                        host_reader_test::kTavroBluetoothUpToTheCard +
                        "reader swipe 6222021234567890 4912\n" + kSignature + "quit\n",
                    out);
  EXPECT_NE(outputBefore(out, "reader swipe 6222021234567890 4912").find("请刷卡"),
            std::string::npos)
      << out;
  // The reader took the PIN: the phone asks for none, only the signature.
  EXPECT_NE(outputBefore(out, "sign").find("drawing view \"empty\""), std::string::npos) << out;
  EXPECT_NE(out.find("alert \"交易成功\": \"交易成功\""), std::string::npos) << out;
  expectPaidOnce(status, out, "FB00");
}

}  // namespace
