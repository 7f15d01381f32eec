// The host's reader commands with the Tavro audio readers: a payment made
// with the simulated reader in the jack, from a script, in real time.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/orin/host_reader_test_support.h"

namespace {

using host_reader_test::expectEachShows;
using host_reader_test::kOwnPaymentUpToTheChooser;
using host_reader_test::kSignature;
using host_reader_test::kSignIn;
using host_reader_test::outputBefore;
using host_reader_test::outputOf;

TEST(HostTavroReaderTest, TheTavroWordsSayWhatIsWrong) {
  platform::TestEnvironment env;
  std::string out;
  const int status = host_reader_test::runHostScript(env,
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
  expectEachShows(
      out,
      {{"reader plug tavro 9", "error: a Tavro audio reader is model 1, 2 or 17"},
       {"reader plug tavro", "error: a Tavro audio reader is model 1, 2 or 17"},
       {"reader plug tavro 2", "screen "},
       {"reader swipe 6222021234567890",
        "error: reader swipe needs the card number (13 to 19 digits) and its expiry as YYMM"},
       {"reader swipe 62220212345X7890 2512", "error: reader swipe needs the card number"},
       {"reader pin", "error: reader pin needs the digits"},
       {"reader printout", "error: the reader printed nothing"},
       {"reader swipe-error FF", "error: the Tavro reader does not know \"swipe-error\""},
       {"help",
        "reader plug tavro MODEL        model 1 (plain), 2 (keypad) or 17 (keypad and printer)"}});
  EXPECT_EQ(outputOf(out, "reader plug tavro 2").find("error"), std::string::npos) << out;
}

using HostTavroPaymentTest = host_reader_test::HostReaderTest;

TEST_F(HostTavroPaymentTest, APaymentWithThePrintingReaderFromAScript) {
  std::string out;
  const int status = runHostScript("reader plug tavro 17\n" + kSignIn + kOwnPaymentUpToTheChooser +
                                       "select \"Tavro 打印刷卡器\"\n"
                                       "bar 下一步\n"
                                       "reader swipe 6222021234567890 2512\n"
                                       "reader pin 123456\n" +
                                       kSignature +
                                       "reader printout\n"
                                       "quit\n",
                                   out);
  EXPECT_NE(outputBefore(out, "reader swipe 6222021234567890 2512").find("nav \"请刷卡\""), std::string::npos)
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

}  // namespace
