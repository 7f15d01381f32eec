// A tester in the app host tries the reader consoles' device functions on
// the simulated readers: the unified console reads the EMV audio reader's
// device information, and the PIN pad's console prints its two receipts on
// the PIN pad with old firmware. The buttons stand on the consoles' later
// pages: the host's tap reaches them by their titles. A chip transaction
// left waiting for the console's alert is said at exit. The host runs on
// the real clock; no payment server is needed.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/test_environment.h"
#include "tests/tools/orin/host_reader_test_support.h"

namespace {

using host_reader_test::outputOf;

class ConsoleDeviceHostTest : public host_reader_test::ServerlessHostTest {
 protected:
  // Runs the script, which waits for the app only by the host's own idle
  // wait: no command may run on because the host gave up waiting.
  int run(const std::string& script, std::string& out, const std::string& more = {}) override {
    const int status = ServerlessHostTest::run(script, out, more);
    EXPECT_EQ(out.find("\nbusy: "), std::string::npos) << "a command ran on past a busy host\n" << out;
    return status;
  }
};

// The console is opened with the reader already in the jack: it says it is
// plugged, and the reader answers.
TEST_F(ConsoleDeviceHostTest, TheUnifiedConsoleShowsTheAudioReadersDeviceInformation) {
  const std::string out = runToTheEnd(
      "reader plug emv\n"
      "console emv\n"
      "tap \"Device Info\"\n"
      "quit\n");
  const std::string opened = outputOf(out, "console emv");
  EXPECT_NE(opened.find("label \"Device plugged\""), std::string::npos) << out;
  EXPECT_EQ(opened.find("Device unplugged"), std::string::npos) << out;
  const std::string shown = outputOf(out, "tap Device Info");
  for (const char* line : {"Success loop count: 1", "BootL.:1.0.0, FW Ver: 3.40", "Charge: 0, Batt: 3.700V (42%)",
                           " HW Ver: DR-HW2, Track: T1,T2,T3"}) {
    EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << out;
  }
}

// The phone number keyed on the current PIN pad, asked for by the PIN pad's
// console: a mobile number, then one too short.
TEST_F(ConsoleDeviceHostTest, ThePinPadConsoleTakesThePhoneNumberKeyedOnThePad) {
  const std::string out =
      runToTheEnd("reader pad on\n" + host_reader_test::kPinPadConsoleConnected +
                  "tap \"Get Phone\"\n"
                  "reader pad screen\n"
                  "reader pad keys 13800138000\n"
                  "tap \"Get Phone\"\n"
                  "reader pad keys 123\n"
                  "quit\n");
  host_reader_test::expectEachShows(out, {{"reader pad screen", "pad: 请输入手机号"},
                                          {"reader pad keys 13800138000", "result: 0\\nphoneNumber: 13800138000"},
                                          {"reader pad keys 123", "result: 2\\nphoneNumber: 123"}});
}

// The PIN pad's console prints its two receipts on the pad with old
// firmware, right after connecting and after "Device Info". That pad
// answers "Device Info" only after a while (the phone first tries the
// current protocol): the host waits for the answer, so the "Print" that
// follows at once is not refused and prints.
TEST_F(ConsoleDeviceHostTest, ThePinPadConsolePrintsItsReceiptsOnThePadWithOldFirmware) {
  const struct {
    const char* name;
    const char* before;  // the commands between connecting and "Print"
    host_reader_test::CommandShows shows;
  } cases[] = {
      {"at once", "", {"tap Connect 1", "onBTv4Connected"}},
      {"after the device information",
       "tap \"Device Info\"\n",
       {"tap Device Info", "BootL.:2.03, FW Ver: 3.34.0A0B0C"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out =
        runToTheEnd("reader pad on old\n" + host_reader_test::kPinPadConsoleConnected + c.before +
                    "tap Print\nquit\n");
    host_reader_test::expectEachShows(out,
                                      {c.shows, {"tap Print", "onDireRuzPrinterOperationEnd"}});
    EXPECT_EQ(out.find("IllegalStateException"), std::string::npos) << out;
  }
}

// A host that does not wait for the reader's answers (an idle limit of 0)
// runs "Get KSN" during the device-information loop ("Loop Info"): a tap
// that finds the loop's request waiting is refused by name, naming what
// waits, and the script fails; one that finds the reader free is answered
// and the loop waits its turn. With the host waiting for nothing, the
// script's own waits on the real clock pace it: the reader detected, the
// loop under way before "Get KSN", the loop stopped before the quit.
TEST_F(ConsoleDeviceHostTest, ACommandTheControllerRefusesFailsTheScript) {
  std::string out;
  const int status = ServerlessHostTest::run(
      // The requests are tapped at once, while the loop's or the first's
      // answer is still to come.
      "console emv\n"
      "reader plug emv\n"
      "wait until \"Device plugged\" 20\n"
      "tap \"Loop Info\"\n"
      "wait until \"Success loop count: 1\" 20\n"
      "tap \"Get KSN\"\n"
      "tap \"Get KSN\"\n"
      "tap \"Get KSN\"\n"
      "tap \"Stop Loop\"\n"
      "quit\n",
      out, " --idle-limit 0");
  // Three taps at once cannot all be taken: one at most is answered, the
  // others are refused naming the request refused, the tester's own, and
  // what waits.
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("error: the reader's controller refused \"Get KSN\": Get KSN is refused: "), std::string::npos)
      << out;
  EXPECT_EQ(out.find("refused \"Loop Info\""), std::string::npos) << "the loop waits its turn\n" << out;
  EXPECT_EQ(out.find("error: wait until"), std::string::npos) << out;
}

// Two requests tapped at once after the reader is plugged, with the host
// waiting for nothing: the first waits for the reader to be identified and
// is answered; the second is refused by its name, and the script fails.
TEST_F(ConsoleDeviceHostTest, ASecondRequestTappedWhileTheFirstWaitsForTheReaderIsRefusedByName) {
  std::string out;
  const int status = ServerlessHostTest::run(
      "console emv\n"
      "reader plug emv\n"
      "tap \"Device Info\"\n"
      "tap \"Get KSN\"\n"
      "wait until \"FW Ver: 3.40\" 20\n"
      "quit\n",
      out, " --idle-limit 0");
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(outputOf(out, "tap Get KSN")
                .find("error: the reader's controller refused \"Get KSN\": Get KSN is refused: Device Info waits for "
                      "the reader to answer Init"),
            std::string::npos)
      << out;
  EXPECT_EQ(outputOf(out, "wait until FW Ver: 3.40 20").find("error:"), std::string::npos)
      << "the first request is answered\n"
      << out;
  EXPECT_EQ(out.find("refused \"Device Info\""), std::string::npos) << out;
}

// "quit" while a console's card check waits for a card says so, for the
// reader in the jack and for each PIN pad.
TEST_F(ConsoleDeviceHostTest, QuitSaysWhichReaderStillWaitedForACard) {
  const std::string padCheck =
      host_reader_test::kPinPadConsoleConnected + "tap \"Check Card\"\nquit\n";
  const struct {
    std::string script;
    const char* said;
  } cases[] = {
      {"reader plug emv\nconsole emv\ntap \"Check Card\"\nquit\n", "at exit: the EMV reader waits for a card"},
      {"reader pad on\n" + padCheck, "at exit: the PIN pad waits for a card"},
      {"reader pad on old\n" + padCheck, "at exit: the PIN pad waits for a card"},
  };
  for (const auto& c : cases) {
    const std::string out = runToTheEnd(c.script);
    EXPECT_NE(outputOf(out, "quit").find(c.said), std::string::npos) << c.script << "\n" << out;
  }
}

// "quit" while a chip transaction on the unified console waits for its
// alert says what the alert waits for: the amount with every switch off,
// the PIN (the reader's wait for it, which the alert takes) once the
// switches answer the amount and the application, the final confirmation
// once they answer the PIN too.
TEST_F(ConsoleDeviceHostTest, QuitSaysWhatTheConsolesAlertStillWaitedFor) {
  const std::string chipCard = "tap \"Check Card\"\nreader card insert 6217001234567890\nquit\n";
  const struct {
    std::string script;
    const char* alert;
    const char* said;
  } cases[] = {
      {"reader plug emv\nconsole emv\n" + chipCard, "alert \"Enter amount\"",
       "at exit: the console's alert waits for the amount\n"},
      {"reader plug emv\nconsole emv\ntap @switchIsAutoSetAmount\ntap @switchIsAutoSelectApplication\n" + chipCard,
       "alert \"Enter PIN\"", "at exit: the EMV reader waits for the PIN on the phone\n"},
      {"reader plug emv\nconsole emv\ntap @switchIsAutoSetAmount\ntap @switchIsAutoSelectApplication\n"
       "tap @switchIsAutoEnterPin\n" +
           chipCard,
       "alert \"Final confirmation\"", "at exit: the console's alert waits for the final confirmation\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const std::string out = runToTheEnd(c.script);
    EXPECT_NE(outputOf(out, "reader card insert 6217001234567890").find(c.alert), std::string::npos) << out;
    const std::string quit = outputOf(out, "quit");
    EXPECT_NE(quit.find(c.said), std::string::npos) << out;
    EXPECT_EQ(quit.find("at exit:"), quit.rfind("at exit:")) << "one wait, said once\n" << out;
  }
}

}  // namespace
