// The system's log of a host run: in the run's log file (appended), not
// between the screens, unless asked for on standard error too.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/foundation/paths.h"
#include "platform/foundation/test_environment.h"
#include "tests/tools/child_process.h"

namespace {

// Not configured, the host cannot send the sign-in: the request layer logs
// a warning, and the command fails.
const char* kLoggedLine = "[warning] PyConn: request not sent";

TEST(HostLogTest, TheLogGoesToTheLogFileAndOnStandardErrorOnlyWhenVerbose) {
  struct Case {
    const char* arguments;
    bool inFile;
    bool inOutput;
  } cases[] = {
      {"", false, true},  // no log file: standard error
      {"--log LOG", true, false},
      {"--log LOG --verbose", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    platform::TestEnvironment env;
    const std::string log = env.dataRoot() + "/orin.log";
    std::ofstream(log) << "an earlier run\n";
    std::string arguments = c.arguments;
    if (auto at = arguments.find("LOG"); at != std::string::npos) arguments.replace(at, 3, log);
    std::ofstream(env.dataRoot() + "/script.txt") << "sign-in 13800138000 demo123\nquit\n";
    ChildProcess host(std::string(ORIN_HOST_PATH) + " --data " + env.dataRoot() + "/app --config " + env.dataRoot() +
                      "/none.json --script " + env.dataRoot() + "/script.txt " + arguments);
    EXPECT_EQ(host.finish(), 1) << host.output;
    EXPECT_NE(host.output.find("error: 网络连接失败"), std::string::npos) << host.output;
    EXPECT_EQ(host.output.find(kLoggedLine) != std::string::npos, c.inOutput) << host.output;
    const std::string kept = platform::readFile(log).value_or("");
    EXPECT_TRUE(kept.starts_with("an earlier run\n")) << "the file is appended to\n" << kept;
    EXPECT_EQ(kept.find(kLoggedLine) != std::string::npos, c.inFile) << kept;
  }
}

TEST(HostLogTest, ALogFileThatCannotBeWrittenEndsTheHostBeforeTheLaunch) {
  platform::TestEnvironment env;
  ChildProcess host(std::string(ORIN_HOST_PATH) + " --data " + env.dataRoot() + "/app --config " + env.dataRoot() +
                    "/none.json --script /dev/null --log " + env.dataRoot() + "/missing/dir/orin.log");
  EXPECT_EQ(host.finish(), 2) << host.output;
  EXPECT_NE(host.output.find("orin: cannot write the log " + env.dataRoot() + "/missing/dir/orin.log"),
            std::string::npos)
      << host.output;
  EXPECT_EQ(host.output.find("tabs:"), std::string::npos) << "no application ran\n" << host.output;
}

}  // namespace
