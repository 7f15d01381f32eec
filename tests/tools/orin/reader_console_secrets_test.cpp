// A tester drives the reader consoles in the app host with --verbose and a
// log file: card swipes on the EMV audio reader with old firmware (whose
// final message carries the number and the expiry), a chip card with the
// PIN typed into the audio console's alert, and the audio console's
// "Encrypt PIN" with its sample card. No test card's number (as digits, as
// ASCII hex or as BCD) and no PIN is in any console line, on any screen or
// in the log file; only the commands that play the card or type the PIN
// name them. The host runs on the real clock; no payment server is needed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/foundation/test_environment.h"
#include "tests/tools/orin/host_reader_test_support.h"

namespace {

// A card number's forms a reader or a dump may carry it in.
std::vector<std::string> cardNumberForms(const std::string& digits) {
  std::string ascii;
  for (char c : digits) ascii += "3" + std::string(1, c);
  std::string bcd = digits;
  if (bcd.size() % 2 != 0) bcd += "F";
  return {digits, ascii, bcd};
}

struct Secret {
  const char* what;
  std::string text;
};

class ConsoleSecretsHostTest : public host_reader_test::ServerlessHostTest {
 protected:
  // Runs the script with --verbose and a log file, and finds none of the
  // secrets outside the commands that name them.
  void expectNoSecret(const std::string& script, const std::vector<Secret>& secrets, const char* mustShow) {
    const std::string log = env.dataRoot() + "/orin.log";
    std::string out;
    ASSERT_EQ(run(script, out, " --verbose --log " + log), 0) << out;
    const std::string kept = platform::readFile(log).value_or("");
    ASSERT_NE(kept.find(mustShow), std::string::npos) << "the run reached the card\n" << kept;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("> ")) continue;  // the command itself
      for (const auto& secret : secrets)
        EXPECT_EQ(line.find(secret.text), std::string::npos) << secret.what << " on screen or in a console line: " << line;
    }
    for (const auto& secret : secrets)
      EXPECT_EQ(kept.find(secret.text), std::string::npos) << secret.what << " in the log file";
  }

  std::vector<Secret> card(const char* what, const std::string& digits) {
    std::vector<Secret> out;
    for (auto& form : cardNumberForms(digits)) out.push_back({what, form});
    return out;
  }
};

// The old reader's swipe on the unified and the audio console: the final
// message (the card's track-2-equivalent data) is masked with the number.
TEST_F(ConsoleSecretsHostTest, ASwipeOnTheOldAudioReader) {
  const std::string pan = "6212340000009971";
  auto secrets = card("the swiped card's number", pan);
  secrets.push_back({"the number with its expiry", pan + "4912"});
  secrets.push_back({"the card's track-2-equivalent data", pan + "D4912"});
  expectNoSecret("reader plug emv old\n"
                 "console emv\n"
                 "tap \"Check Card\"\n"
                 "reader card swipe " + pan + " 201\n"
                 "console audio\n"
                 "tap \"Check Card\"\n"
                 "reader card swipe " + pan + " 201\n"
                 "quit\n",
                 secrets, "finalMessage\":\"621234**********************0000\"");
}

// A chip card on the audio console with the PIN typed into its alert, then
// the console's "Encrypt PIN" with its sample card and PIN.
TEST_F(ConsoleSecretsHostTest, APinTypedOnTheAudioConsoleAndItsSamplePin) {
  const std::string pan = "6217001234567890";
  auto secrets = card("the inserted card's number", pan);
  for (auto& s : card("the sample card's number", "6217009876543210123")) secrets.push_back(s);
  secrets.push_back({"the typed PIN", "246813"});
  secrets.push_back({"the sample PIN", "908172635405"});
  expectNoSecret("reader plug emv\n"
                 "console audio\n"
                 "tap \"Check Card\"\n"
                 "reader card insert " + pan + "\n"
                 "type \"PIN, 4 to 12 digits\" 246813\n"
                 "screen\n"
                 "alert \"Send PIN\"\n"
                 "tap \"Encrypt PIN\"\n"
                 "quit\n",
                 secrets, "onReturnEncryptPinResult");
}

}  // namespace
