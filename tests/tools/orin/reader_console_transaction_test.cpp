// A tester in the app host runs a card transaction on a reader console:
// the simulated readers' commands play the card (a chip card inserted, a
// card swiped with its service code, an amount and a PIN keyed on the PIN
// pad) and the screen commands press the console's buttons and switches.
// The host runs on the real clock; no payment server is needed.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/test_environment.h"
#include "tests/tools/orin/host_reader_test_support.h"

namespace {

using host_reader_test::outputOf;

// The unified console with the EMV audio reader in the jack, each request
// of the reader answered by the console's switches.
const std::string kUnifiedConsoleAnswering =
    "reader plug emv\n"
    "console emv\n"
    "tap @switchIsAutoSetAmount\n"
    "tap @switchIsAutoSelectApplication\n"
    "tap @switchIsAutoEnterPin\n"
    "tap @switchIsAutoFinalConfirm\n";

class ConsoleTransactionHostTest : public host_reader_test::ServerlessHostTest {};

TEST_F(ConsoleTransactionHostTest, TheUnifiedConsoleApprovesAChipCardByItself) {
  const std::string out = runToTheEnd(kUnifiedConsoleAnswering +
                                      "tap \"Check Card\"\n"
                                      "reader card insert 6217001234567890\n"
                                      "quit\n");
  const std::string inserted = outputOf(out, "reader card insert 6217001234567890");
  EXPECT_NE(inserted.find("======== EmvDeviceTransactionResult_Approved ========"), std::string::npos) << out;
  EXPECT_NE(inserted.find("Transaction Result - 0"), std::string::npos) << out;
}

// The tester cancels the amount or the PIN at the unified console's alert:
// the reader ends the transaction with its cancel result, the console
// shows it and is idle again, and the next card, every request answered by
// the switches, is approved.
TEST_F(ConsoleTransactionHostTest, ACancelAtTheUnifiedConsolesAlertEndsTheTransactionAndTheNextPays) {
  const struct {
    const char* switches;  // those on: the others' requests wait for an alert
    const char* cancel;    // the alert's cancel button
    const char* result;    // the transaction's result, as the console names it
    const char* number;
    const char* rest;  // the switches turned on for the next card
  } cases[] = {
      {"tap @switchIsAutoSelectApplication\ntap @switchIsAutoEnterPin\ntap @switchIsAutoFinalConfirm\n",
       "Cancel amount", "EmvDeviceTransactionResult_SetAmountCancelOrTimeout", "Transaction Result - 3",
       "tap @switchIsAutoSetAmount\n"},
      {"tap @switchIsAutoSetAmount\ntap @switchIsAutoSelectApplication\ntap @switchIsAutoFinalConfirm\n",
       "Cancel PIN", "EmvDeviceTransactionResult_Terminated", "Transaction Result - 1",
       "tap @switchIsAutoEnterPin\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cancel);
    const std::string out = runToTheEnd(std::string("reader plug emv\nconsole emv\n") + c.switches +
                                        "tap \"Check Card\"\n"
                                        "reader card insert 6217001234567890\n"
                                        "alert \"" + c.cancel + "\"\n"
                                        "reader card remove\n" +
                                        c.rest +
                                        "tap \"Check Card\"\n"
                                        "reader card insert 6217001234567890\n"
                                        "quit\n");
    const std::string cancelled = outputOf(out, std::string("alert ") + c.cancel);
    EXPECT_NE(cancelled.find(std::string("======== ") + c.result + " ========"), std::string::npos) << out;
    EXPECT_NE(cancelled.find(c.number), std::string::npos) << out;
    EXPECT_EQ(outputOf(out, "reader card remove").find("IccCardRemoved"), std::string::npos)
        << "ended by the cancel, not by the card pulled\n"
        << out;
    const std::string quit = outputOf(out, "quit");
    EXPECT_EQ(quit.find("at exit:"), std::string::npos) << "the console is idle\n" << out;
    const std::string next = out.substr(out.rfind("> reader card insert 6217001234567890"));
    EXPECT_NE(next.find("======== EmvDeviceTransactionResult_Approved ========"), std::string::npos) << out;
  }
}

// The unified console's amount alert takes its own field as a field under
// no alert: typed, emptied, its return key, typed again, and the amount
// sent is the one it holds; the console's fields under the alert stay out
// of reach.
TEST_F(ConsoleTransactionHostTest, TheAmountAlertsOwnFieldIsReachedWhileTheScreenUnderItIsNot) {
  std::string out;
  EXPECT_EQ(run("reader plug emv\n"
                "console emv\n"
                "tap @switchIsAutoSelectApplication\n"
                "tap @switchIsAutoEnterPin\n"
                "tap @switchIsAutoFinalConfirm\n"
                "tap \"Check Card\"\n"
                "reader card insert 6217001234567890\n"
                "type \"Amount\" 15\n"
                "clear \"Amount\"\n"
                "type \"Amount\" 2\n"
                "return \"Amount\"\n"
                "type \"Amount\" 5\n"
                "type @txtDeviceNo 1\n"
                "alert \"Send amount\"\n"
                "quit\n",
                out),
            1)
      << out;
  for (const char* command : {"type Amount 15", "clear Amount", "type Amount 2", "return Amount", "type Amount 5"}) {
    EXPECT_EQ(outputOf(out, command).find("error"), std::string::npos) << command << "\n" << out;
  }
  EXPECT_NE(outputOf(out, "type @txtDeviceNo 1").find("error: an alert covers the screen"), std::string::npos)
      << out;
  const std::string sent = outputOf(out, "alert Send amount");
  EXPECT_NE(sent.find("label \"Amount: ¥ 25\""), std::string::npos) << out;
  EXPECT_NE(sent.find("======== EmvDeviceTransactionResult_Approved ========"), std::string::npos) << out;
}

// The simulator server answers the online step (the console's link to it
// on), declining; it is the one test of the host that listens on its port.
TEST_F(ConsoleTransactionHostTest, TheSimulatorServerDeclinesTheUnifiedConsolesChipCard) {
  const std::string out = runToTheEnd("console simulator on decline\n" + kUnifiedConsoleAnswering +
                                      "tap @switchIsConnectToSimulatorServer\n"
                                      "tap \"Check Card\"\n"
                                      "reader card insert 6217001234567890\n"
                                      "console simulator off\n"
                                      "quit\n");
  const std::string inserted = outputOf(out, "reader card insert 6217001234567890");
  EXPECT_NE(inserted.find("======== EmvDeviceTransactionResult_Declined ========"), std::string::npos) << out;
  EXPECT_EQ(inserted.find("EmvDeviceTransactionResult_Approved"), std::string::npos) << out;
}

// The PIN-pad console: a chip card paid with the PIN keyed on the pad puts
// the pad into amount entry; the amount keyed there starts the card check,
// and a swiped card whose service code asks for a PIN gets the pad to ask
// for it.
TEST_F(ConsoleTransactionHostTest, ThePinPadConsoleTakesTheAmountKeyedOnThePadAndAsksTheSwipedCardsPin) {
  const std::string out =
      runToTheEnd("reader pad on\n" + host_reader_test::kPinPadConsoleConnected +
                  "tap \"Start EMV\"\n"
                  "reader card insert 6217001234567890\n"
                  "reader pad keys 123456\n"
                  "reader card remove\n"
                  "reader pad keys 12345\n"
                  "reader card swipe 6222021234567890123 220\n"
                  "reader pad screen\n"
                  "reader pad keys 2468\n"
                  "quit\n");
  // The chip card approved: its result shows, unless the pad's answer to
  // the amount entry that the console starts next has taken its place.
  const std::string keyed = outputOf(out, "reader pad keys 123456");
  EXPECT_TRUE(keyed.find("Transaction Result - 0\\n") != std::string::npos ||
              keyed.find("onDireRuzReturnEnableInputAmountResult - isSuccess: 1") != std::string::npos)
      << out;
  host_reader_test::expectEachShows(
      out, {
               // The pad takes the next amount.
               {"reader card remove", "pad: 请输入金额"},
               {"reader pad keys 12345", "onDireRuzReturnAmount - amount: 123.45, currencyCode: 840"},
               {"reader pad screen", "pad: 请输入密码"},
               {"reader pad keys 2468", "onReturnPinEntryResult result:0"},
           });
}

}  // namespace
