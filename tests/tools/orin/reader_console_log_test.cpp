// A tester runs a chip transaction and asks for the EMV card data on each
// reader console in the app host with --verbose and a log file: the
// consoles' lines are on standard error and in the file, and the test
// card's number is in neither, nor on any screen, in clear (the command
// that inserts the card names it, and is all that does). The host runs on
// the real clock; no payment server is needed. First, where the console
// lines go by the host's arguments.
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "platform/foundation/paths.h"
#include "platform/foundation/test_environment.h"
#include "tests/tools/orin/host_reader_test_support.h"

namespace {

const std::string kCardNumber = "6217001234567890";
// The number as the reader's ASCII fields carry it.
const std::string kCardNumberAscii = "36323137303031323334353637383930";
const std::string kInsertCommand = "> reader card insert " + kCardNumber;

class ConsoleLogHostTest : public host_reader_test::ServerlessHostTest {
 protected:
  // Runs the script with --verbose and a log file; the console lines must
  // be in both, and the card number in clear nowhere but in the command
  // that inserts the card.
  void expectTheConsoleLinesAndNoCardNumber(const std::string& script,
                                            std::initializer_list<const char*> consoleLines) {
    const std::string log = env.dataRoot() + "/orin.log";
    std::string out;
    ASSERT_EQ(run(script, out, " --verbose --log " + log), 0) << out;
    const std::string kept = platform::readFile(log).value_or("");
    for (const char* line : consoleLines) {
      const std::string logged = std::string("[info] Console: ") + line;
      EXPECT_NE(out.find(logged), std::string::npos) << "on standard error: " << logged << "\n" << out;
      EXPECT_NE(kept.find(logged), std::string::npos) << "in the log file: " << logged << "\n" << kept;
    }
    std::istringstream lines(out);
    bool inserted = false;
    for (std::string line; std::getline(lines, line);) {
      if (line == kInsertCommand) {
        inserted = true;
        continue;
      }
      EXPECT_EQ(line.find(kCardNumber), std::string::npos) << line;
      EXPECT_EQ(line.find(kCardNumberAscii), std::string::npos) << line;
    }
    EXPECT_TRUE(inserted) << out;
    EXPECT_EQ(kept.find(kCardNumber), std::string::npos) << kept;
    EXPECT_EQ(kept.find(kCardNumberAscii), std::string::npos) << kept;
    // The number did reach the console, masked.
    EXPECT_NE(kept.find("621700******7890"), std::string::npos) << kept;
  }

};

// Where the console lines go by the host's arguments: between the screens
// only with --verbose, in the file whenever there is one.
TEST_F(ConsoleLogHostTest, TheConsoleLinesGoWhereTheLogIsAskedFor) {
  struct Case {
    const char* arguments;
    bool onStandardError;
    bool inFile;
  } cases[] = {
      {"", false, false},
      {"--verbose", true, false},
      {"--log LOG", false, true},
      {"--log LOG --verbose", true, true},
  };
  const std::string opened = "[info] Console: viewWillAppear";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const std::string log = env.dataRoot() + "/orin.log";
    std::ofstream(log).flush();
    std::string arguments = c.arguments;
    if (auto at = arguments.find("LOG"); at != std::string::npos) arguments.replace(at, 3, log);
    std::string out;
    EXPECT_EQ(run("console emv\nquit\n", out, " " + arguments), 0) << out;
    EXPECT_EQ(out.find(opened) != std::string::npos, c.onStandardError) << out;
    const std::string kept = platform::readFile(log).value_or("");
    EXPECT_EQ(kept.find(opened) != std::string::npos, c.inFile) << kept;
  }
}

TEST_F(ConsoleLogHostTest, TheUnifiedConsole) {
  expectTheConsoleLinesAndNoCardNumber("reader plug emv\n"
                                       "console emv\n"
                                       "tap @switchIsAutoSetAmount\n"
                                       "tap @switchIsAutoSelectApplication\n"
                                       "tap @switchIsAutoEnterPin\n"
                                       "tap @switchIsAutoFinalConfirm\n"
                                       "tap \"Check Card\"\n"
                                       "reader card insert " +
                                           kCardNumber +
                                           "\n"
                                           "tap \"EMV Card Data\"\n"
                                           "quit\n",
                                       {"onEmvDeviceRequestOnlineProcess - tlv: ", "decodedTlvDict: ",
                                        "onEmvDeviceReturnTransactionResult - result:0", "Duration : ",
                                        "onEmvDeviceReturnEmvCardDataResult - tlv: ", "decodeTlv: "});
}

TEST_F(ConsoleLogHostTest, ThePinPadConsole) {
  expectTheConsoleLinesAndNoCardNumber(
      "reader pad on\n" + host_reader_test::kPinPadConsoleConnected +
          "tap \"Start EMV\"\n"
          "reader card insert " +
          kCardNumber +
          "\n"
          "reader pad keys 123456\n"
          "tap \"EMV Card Data\"\n"
          "quit\n",
      {"decodeTlv: ", "onDireRuzReturnTransactionResult - result:0",
       "onDireRuzReturnEmvCardDataResult - tlv: "});
}

TEST_F(ConsoleLogHostTest, TheAudioReaderConsole) {
  expectTheConsoleLinesAndNoCardNumber("reader plug emv\n"
                                       "console audio\n"
                                       "tap \"Check Card\"\n"
                                       "reader card insert " +
                                           kCardNumber +
                                           "\n"
                                           "type \"PIN, 4 to 12 digits\" 2468\n"
                                           "alert \"Send PIN\"\n"
                                           "tap \"EMV Card Data\"\n"
                                           "quit\n",
                                       {"onRequestOnlineProcess - tlv: ", "decodeTlv: ",
                                        "onReturnTransactionResult - result:0", "onReturnEmvCardDataResult: "});
}

}  // namespace
