// A person in the app host opens the unified reader console with the
// simulated EMV audio reader in the jack and starts audio. The host runs on
// the real clock; no payment server is needed.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/test_environment.h"
#include "tests/tools/orin/host_reader_test_support.h"

namespace {

using host_reader_test::outputOf;

TEST(ConsoleHostTest, TheUnifiedConsoleOpensAndStartsAudioWithTheReaderPlugged) {
  platform::TestEnvironment env;
  std::string out;
  const int status = host_reader_test::runHostScript(env,
                                                     "help\n"
                                                     "reader plug emv\n"
                                                     "console emv\n"
                                                     "tap \"Start Audio\"\n"
                                                     "tap \"Detect Device\"\n"
                                                     "console teller\n"
                                                     "console simulator on later\n"
                                                     "quit\n",
                                                     env.dataRoot() + "/none.json", out);
  EXPECT_EQ(status, 1) << "the unknown console fails the run\n" << out;
  EXPECT_NE(out.find("  console KIND "), std::string::npos) << "help lists it\n" << out;
  EXPECT_NE(outputOf(out, "console emv").find("screen EmvDevice_ViewController"), std::string::npos) << out;
  EXPECT_NE(outputOf(out, "console emv").find("v1.0.0"), std::string::npos) << "the version label\n" << out;
  EXPECT_NE(outputOf(out, "tap Start Audio").find("Audio function has been started."), std::string::npos) << out;
  EXPECT_NE(outputOf(out, "tap Detect Device").find("Device Plugged"), std::string::npos) << out;
  for (const char* refused : {"console teller", "console simulator on later"}) {
    EXPECT_NE(outputOf(out, refused).find(
                  "error: console takes emv, pinpad, audio or simulator on [approve|decline]|off"),
              std::string::npos)
        << refused << "\n"
        << out;
  }
  // The simulator server itself answers in the console transaction's test,
  // the one test that listens on its port.
}

}  // namespace
