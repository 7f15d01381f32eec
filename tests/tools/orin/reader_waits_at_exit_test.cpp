// What the host says at exit of the second vendor's readers and the
// terminal left waiting for the person, as the application registered
// those waits; and the reader and terminal commands that would do nothing,
// refused with what is wrong.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/orin/host_reader_test_support.h"

namespace {

using host_reader_test::expectEachShows;

// The member's own payment of 15.00 by card, from the sign-in to the
// reader chooser; the host waits for the application after each command.
const std::string kWaitsOwnPaymentUpToTheChooser =
    host_reader_test::kSignIn + host_reader_test::kOwnPaymentUpToTheChooser;

// The name ends up in the test's own name, so it may hold only letters, digits and underscores and
// must differ from case to case. The script stops short of the step the reader is waiting for and
// leaves out "quit", which the test adds. The atExit text is what follows "at exit: " up to the
// end of that line.
struct WaitAtExitCase {
  const char* name;
  std::string script;
  const char* atExit;
};

class HostWaitAtExitTest : public host_reader_test::HostReaderTest,
                           public ::testing::WithParamInterface<WaitAtExitCase> {};

// Quitting straight after the script's last command leaves the reader's wait open, so the host has
// something to report. The expected text is matched together with its closing newline, so a line
// that goes on with further words fails.
TEST_P(HostWaitAtExitTest, TheHostSaysWhatTheReaderWaitsFor) {
  const WaitAtExitCase& c = GetParam();
  std::string out;
  runHostScript(c.script + "quit\n", out);
  EXPECT_NE(out.find(std::string("at exit: ") + c.atExit + "\n"), std::string::npos) << out;
  // A recorded payment would mean that the script had gone past the wait it is meant to stop in.
  EXPECT_TRUE(cardPayments().empty()) << out;
}

// Each script ends one step early: the Tavro 17 has its card but no PIN, the Tavro 1 has no card,
// and the terminal has its card number confirmed but no PIN digits. The lambda names the cases, so
// a failure reads as TheTavro17AtItsPin and not as an index.
INSTANTIATE_TEST_SUITE_P(
    Waits, HostWaitAtExitTest,
    ::testing::Values(
        WaitAtExitCase{"TheTavro17AtItsPin",
                       "reader plug tavro 17\n" + kWaitsOwnPaymentUpToTheChooser +
                           "select \"Tavro 打印刷卡器\"\n"
                           "bar 下一步\n"
                           "reader swipe 6222021234567890 4912\n",
                       "the Tavro 17 waits for a card and the PIN on its keypad"},
        WaitAtExitCase{"TheTavro1ForACard",
                       "reader plug tavro 1\n" + kWaitsOwnPaymentUpToTheChooser +
                           "select \"Tavro 音频刷卡器\"\n"
                           "bar 下一步\n",
                       "the reader waits for a card"},
        WaitAtExitCase{"TheTerminalAtItsPin",
                       "terminal on\n"
                       "sign-in 13800138000 demo123\n"
                       "order 2050 0000000\n"
                       "bar 下一步\n"
                       "select \"ZF200 蓝牙终端\"\n"
                       "select ZF200M-9012345\n"
                       "bar 下一步\n"
                       "terminal swipe\n"
                       "terminal keys confirm\n",
                       "the terminal waits for its PIN"}),
    [](const ::testing::TestParamInfo<WaitAtExitCase>& info) { return std::string(info.param.name); });

TEST(HostReaderRefusalsTest, ACommandThatWouldDoNothingSaysWhy) {
  platform::TestEnvironment env;
  std::string out;
  // The order matters, since each refusal depends on the reader present at that moment. With the
  // keypad reader, 2 and 13 digits fall just outside the 4 to 12 allowed. The later 1234 has a
  // good length, so only the Tavro 1's lack of a keypad can refuse it.
  const int status = host_reader_test::runHostScript(env,
                                                     "terminal foo\n"
                                                     "reader plug tavro 17\n"
                                                     "reader pin 12\n"
                                                     "reader pin 1234567890123\n"
                                                     "reader cancel\n"
                                                     "reader plug tavro 1\n"
                                                     "reader pin 1234\n"
                                                     "reader unplug\n"
                                                     "reader ble add tavro BT-0001\n"
                                                     "reader cancel\n"
                                                     "quit\n",
                                                     env.dataRoot() + "/none.json", out);
  EXPECT_EQ(status, 1) << out;
  expectEachShows(
      out, {{"terminal foo", "error: unknown terminal command foo (on, off, swipe, insert, remove, keys or screen)"},
            {"reader pin 12", "error: a PIN is 4 to 12 digits"},
            {"reader pin 1234567890123", "error: a PIN is 4 to 12 digits"},
            {"reader cancel", "error: reader cancel: nothing was waiting for it (the Tavro 17 reads no card now)"},
            {"reader pin 1234", "error: the Tavro 1 has no keypad: its PIN is typed on the phone"}});
  // The second cancel, to the Bluetooth reader that came last.
  const auto ble = out.find("> reader ble add tavro BT-0001\n");
  // "reader cancel" stands twice in the script, so the search for the second refusal starts where
  // the Bluetooth reader was added.
  ASSERT_NE(ble, std::string::npos) << out;
  EXPECT_NE(out.find("error: reader cancel: nothing was waiting for it (the Tavro Bluetooth reader reads no card now)",
                     ble),
            std::string::npos)
      << out;
}

}  // namespace
