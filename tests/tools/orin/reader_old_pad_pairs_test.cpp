// A tester at the PIN pad's console taps two buttons quickly (0 to 0.3 s
// apart) on the pad with old firmware, right after the pad was handed over
// to its old core and later, after a first answer. The host waits for
// nothing (an idle limit of 0): each request is answered, or refused by its
// own name with the request the pad still answers named too; a print that
// goes ends with its end callback, and nothing is answered twice. The host
// runs on the real clock; no payment server is needed.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/paths.h"
#include "tests/tools/orin/host_reader_test_support.h"

namespace {

struct OldPadPair {
  const char* first;
  const char* second;
  const char* gap;  // seconds between the taps
};

// What the console logs when each request is answered.
std::string answerLogged(const std::string& request) {
  return request == "Print" ? "Console: onDireRuzPrinterOperationEnd\n" : "Console: onDireRuzReturnDeviceInfo\n";
}

using host_reader_test::occurrences;

class OldPadPairsHostTest : public host_reader_test::ServerlessHostTest {
 protected:
  // Connects the pad, runs `before`, taps the pair and lets the pad finish;
  // checks that each request was answered or refused by name.
  void tapPair(const std::string& before, const OldPadPair& pair) {
    SCOPED_TRACE(std::string(pair.first) + " then " + pair.second + " " + pair.gap + " s apart");
    std::string out;
    const auto [status, logged] = runLogged("reader pad on old\n"
                           "console pinpad\n"
                           "tap \"Scan BTv4\"\n"
                           "wait until \"[1] DireRuz\" 20\n"
                           "tap \"Connect 1\"\n"
                           "wait until onBTv4Connected 20\n" +
                               before + "tap \"" + pair.first + "\"\nwait " + pair.gap + "\ntap \"" + pair.second +
                               "\"\nwait idle 20\nquit\n",
                           out);
    ASSERT_FALSE(logged.empty()) << out;
    for (const std::string request : {pair.first, pair.second}) {
      const std::string other = request == pair.first ? pair.second : pair.first;
      const std::size_t taps = request == other ? 2 : 1;
      // The answers to the pair's taps: those to the taps before it aside.
      const std::size_t answered =
          occurrences(logged, answerLogged(request)) - occurrences(before, "tap \"" + request + "\"");
      const std::string refusal = "error: the reader's controller refused \"" + request + "\": ";
      const std::size_t refused = occurrences(out, refusal);
      // Refused, it names what the pad still answers.
      if (refused > 0) {
        // In the words a tester reads: no internal kind of error.
        EXPECT_NE(out.find(refusal + request + " is refused: " + other + " waits for the pad"), std::string::npos)
            << out;
        EXPECT_EQ(out.find("ErrorType_"), std::string::npos) << out;
      }
      EXPECT_EQ(answered + refused, taps) << request << " answered " << answered << ", refused " << refused << "\n"
                                          << out << "\n"
                                          << logged;
      if (request == other) break;
    }
    EXPECT_EQ(status, out.find("error: ") != std::string::npos ? 1 : 0) << out;
    // The print is never left half-way: asked for its receipts, it ends.
    EXPECT_EQ(occurrences(logged, "onDireRuzRequestPrinterData - index: 1") > 0,
              occurrences(logged, "Console: onDireRuzPrinterOperationEnd\n") > 0)
        << logged;
    EXPECT_EQ(out.find("is refused: the receipt data"), std::string::npos) << out;
  }
};

const OldPadPair kOldPadPairs[] = {
    {"Print", "Device Info", "0"}, {"Print", "Device Info", "0.1"}, {"Print", "Device Info", "0.3"},
    {"Device Info", "Print", "0.1"}, {"Print", "Print", "0"},        {"Device Info", "Device Info", "0"},
};

TEST_F(OldPadPairsHostTest, RightAfterTheHandOverEachRequestIsAnsweredOrRefusedByName) {
  for (const OldPadPair& pair : kOldPadPairs) tapPair("", pair);
}

TEST_F(OldPadPairsHostTest, AfterAFirstAnswerEachRequestIsAnsweredOrRefusedByName) {
  for (const OldPadPair& pair : kOldPadPairs) tapPair("tap \"Device Info\"\nwait until \"FW Ver: 3.34\" 20\n", pair);
}

}  // namespace
