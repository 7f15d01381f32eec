// A tester in the app host presses the consoles' buttons that the host's
// reader commands answer: the pad's cancel key on phone-number entry and a
// card check that fails on the PIN pad's console; the contactless field and
// a card that does not respond on the audio reader's console with the
// reader of old firmware; a card that declines after the server on the
// unified console; and the commands that a reader has no such part for are
// refused. The host runs on the real clock; no payment server is
// needed.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/orin/host_reader_test_support.h"

namespace {

using host_reader_test::outputOf;

class ConsoleFunctionsHostTest : public host_reader_test::ServerlessHostTest {};

TEST_F(ConsoleFunctionsHostTest, ThePadsCancelKeyAndAFailedHeadReachThePinPadConsole) {
  std::string out;
  run("reader pad on\n" + host_reader_test::kPinPadConsoleConnected +
          "tap \"Get Phone\"\n"
          "reader pad cancel\n"
          "reader pad bypass\n"
          "tap \"Check Card\"\n"
          "reader card head-failure\n"
          "reader card no-response\n"
          "quit\n",
      out);
  host_reader_test::expectEachShows(
      out, {{"reader pad cancel", "result: 3\\nphoneNumber: "},
            {"reader pad bypass", "the PIN pad takes no PIN or phone number now"},
            {"reader card head-failure", "Reader hardware error"},
            {"reader card no-response",
             "the EMV readers with current firmware report no card that does not respond"}});
}

TEST_F(ConsoleFunctionsHostTest, TheOldAudioReadersFieldAndSilentCardReachTheAudioConsole) {
  const std::string out = runToTheEnd(
      "reader plug emv old\n"
      "console audio\n"
      "tap \"Power On NFC\"\n"
      "tap \"Check Card\"\n"
      "reader card no-response\n"
      "quit\n");
  host_reader_test::expectEachShows(
      out, {{"tap Power On NFC", "PowerOnNfc success.\\nResponse: 1201010107019511310E"},
            {"reader card no-response", "CheckCardResult_NoResponse"}});
}

// A chip card that declines what the simulator's server approved, on the
// unified console: the reader leaves a reversal, and the result is a
// decline.
TEST_F(ConsoleFunctionsHostTest, ACardThatDeclinesAfterTheServerLeavesAReversalOnTheUnifiedConsole) {
  const std::string out = runToTheEnd(
      "console emv\n"
      "reader plug emv\n"
      "tap @switchIsAutoSetAmount\n"
      "tap @switchIsAutoSelectApplication\n"
      "tap @switchIsAutoEnterPin\n"
      "tap @switchIsAutoFinalConfirm\n"
      "tap \"Check Card\"\n"
      "reader card insert 6217001234567890 declines\n"
      "quit\n");
  const std::string shown = outputOf(out, "reader card insert 6217001234567890 declines");
  EXPECT_NE(shown.find("EmvDeviceTransactionResult_Declined"), std::string::npos) << out;
  EXPECT_NE(shown.find("onRequestDisplayText: PROCESSING"), std::string::npos) << out;
  EXPECT_NE(shown.find("~~~ onReturnReversalData ~~~"), std::string::npos) << out;
}

}  // namespace
