// A tester in the app host runs a console's device-information loop: the
// loop runs until "Stop Loop", so the host waits neither for it nor for the
// requests it keeps sending. Each command during it returns with its own
// answer, "Stop Loop" too, once the application is idle but for the loop
// (a command that waited for the loop would wait out the idle limit and
// say "busy:"), and quit during the loop names it. The host runs on the
// real clock; no payment server is needed.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/orin/host_reader_test_support.h"

namespace {

using host_reader_test::outputOf;
using ConsoleLoopHostTest = host_reader_test::ServerlessHostTest;

TEST_F(ConsoleLoopHostTest, CommandsDuringTheLoopReturnWithTheirAnswers) {
  std::string out;
  run("reader pad on\n" + host_reader_test::kPinPadConsoleConnected +
          "tap \"Loop Device Info\"\n"
          "tap \"Stop Loop\"\n"
          "tap \"Device Info\"\n"
          "quit\n",
      out);
  EXPECT_EQ(out.find("\nbusy: "), std::string::npos) << "a command waited for the loop\n" << out;
  // Each command shows its answer: the loop's count so far, the last
  // answer the stopped loop counted, then a request of its own.
  host_reader_test::expectEachShows(out, {{"tap Loop Device Info", "label \"Success loop count: "},
                                          {"tap Stop Loop", "label \"Success loop count: "},
                                          {"tap Device Info", "label \"Success loop count: 1\\nBootL."}});
  EXPECT_EQ(out.find("at exit: still under way"), std::string::npos) << out;
  EXPECT_EQ(out.find("device-information loop"), std::string::npos) << "the loop was stopped\n" << out;
}

TEST_F(ConsoleLoopHostTest, QuitDuringTheLoopNamesIt) {
  std::string out;
  run("reader pad on\n" + host_reader_test::kPinPadConsoleConnected +
          "tap \"Loop Device Info\"\n"
          "quit\n",
      out);
  EXPECT_EQ(out.find("\nbusy: "), std::string::npos) << out;
  EXPECT_NE(out.find("at exit: the PIN pad's console runs its device-information loop until Stop Loop\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("at exit: still under way"), std::string::npos) << "the loop's requests are its own\n" << out;
}

}  // namespace
