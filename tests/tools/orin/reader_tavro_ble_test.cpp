// The host's reader commands with the Tavro Bluetooth reader: a payment
// made with the simulated reader in range, from a script, in real time.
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

TEST(HostTavroBleReaderTest, TheBluetoothWordsSayWhatIsWrong) {
  platform::TestEnvironment env;
  std::string out;
  const int status = host_reader_test::runHostScript(env,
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
  expectEachShows(
      out,
      {{"reader insert", "error: no reader is plugged in"},
       {"reader ble add tavro", "error: a Tavro Bluetooth reader needs its module's name"},
       {"reader ble add nosuch BT-1", "error: no Bluetooth reader family \"nosuch\""},
       {"reader ble", "error: reader ble needs add FAMILY or remove"},
       {"reader ble remove", "error: no Bluetooth reader is in range"},
       {"reader swipe 6222021234567890",
        "error: reader swipe needs the card number (13 to 19 digits)"},
       {"reader insert now", "error: reader insert takes no more words"},
       {"reader pin 123456", "error: the Tavro Bluetooth reader does not know \"pin\""},
       {"help", "reader ble add FAMILY   a simulated Bluetooth reader comes in range (tavro)"}});
  EXPECT_EQ(outputOf(out, "reader ble add tavro BT-0001").find("error"), std::string::npos) << out;
}

using HostTavroBlePaymentTest = host_reader_test::HostReaderTest;

TEST_F(HostTavroBlePaymentTest, APaymentWithTheBluetoothReaderFromAScript) {
  std::string out;
  const int status =
      runHostScript("reader ble add tavro BT-0001\n" + kSignIn + kOwnPaymentUpToTheChooser +
                        host_reader_test::kTavroBluetoothUpToTheCard +
                        "reader swipe 6222021234567890 2512\n" +
                        kSignature + "quit\n",
                    out);
  EXPECT_NE(outputBefore(out, "reader swipe 6222021234567890 2512").find("请刷卡"), std::string::npos) << out;
  // The reader took the PIN: the phone asks for none, only the signature.
  EXPECT_NE(outputBefore(out, "sign").find("drawing view \"empty\""), std::string::npos) << out;
  EXPECT_NE(out.find("alert \"交易成功\": \"交易成功\""), std::string::npos) << out;
  expectPaidOnce(status, out, "FB00");
}

}  // namespace
