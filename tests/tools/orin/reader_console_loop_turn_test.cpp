// A console's device-information loop and a single device-information
// request tapped while it runs: a tap the reader refuses does nothing (the
// loop goes on, and the refusal names the tap and the loop's request that
// waits, by the loop's button title), and a tap that acts is answered and
// ends the loop. The host runs on the real clock; no payment server is
// needed.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/orin/host_reader_test_support.h"

namespace {

using host_reader_test::outputOf;
using ConsoleLoopTurnHostTest = host_reader_test::ServerlessHostTest;

TEST_F(ConsoleLoopTurnHostTest, ADeviceInfoTappedDuringTheLoopIsRefusedByNameAndLeavesTheLoopOrEndsIt) {
  const struct {
    const char* name;
    std::string before;  // brings the console up with its reader
    const char* tap;     // the single device-information request
    const char* waits;   // what the refusal says waits
  } cases[] = {
      {"audio", "reader plug emv\nconsole audio\nwait until \"Device plugged\" 20\n", "Get Device Info",
       "Loop Device Info waits for the reader's answer"},
      {"old pad",
       "reader pad on old\nconsole pinpad\ntap \"Scan BTv4\"\nwait idle 20\ntap \"Connect 1\"\n"
       "wait until \"onBTv4Connected\" 20\n",
       "Device Info",
       "Loop Device Info waits for the pad's answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tap = c.tap;
    std::string out;
    run(c.before + "tap \"Loop Device Info\"\nwait until \"Success loop count: 2\" 20\ntap \"" + tap +
            "\"\ntap \"" + tap + "\"\nquit\n",
        out, " --idle-limit 0");
    EXPECT_EQ(out.find("refused \"Loop Device Info\""), std::string::npos) << "the loop keeps its request\n" << out;
    const std::string refused = "error: the reader's controller refused \"" + tap + "\": " + tap + " is refused: ";
    // Two taps at once: at most one acts; a refusal names the loop, or the
    // tap before it that acted.
    const bool loopRefusedIt = out.find(refused + c.waits) != std::string::npos;
    const bool firstActed = out.find(refused + tap + " waits for") != std::string::npos;
    EXPECT_TRUE(loopRefusedIt || firstActed) << out;
    const bool loopAtExit = out.find("runs its device-information loop until Stop Loop") != std::string::npos;
    // The loop ends only with a tap that acted.
    EXPECT_EQ(loopAtExit, !firstActed) << out;
    EXPECT_EQ(outputOf(out, "wait until Success loop count: 2 20").find("error:"), std::string::npos) << out;
  }
}

}  // namespace
