#include "tools/orin/host.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/foundation/paths.h"
#include "platform/foundation/test_environment.h"

namespace {

TEST(HostCommandTest, SplitsWordsAndQuotedText) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"tap 下一步", {"tap", "下一步"}},
      {"  type   @amount  12.5 ", {"type", "@amount", "12.5"}},
      {R"(alert "知道 了")", {"alert", "知道 了"}},
      {R"(type "#3" "say \"hi\" \\ ok")", {"type", "#3", R"(say "hi" \ ok)"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(orin::splitCommand(c.line), c.words) << c.line;
}

TEST(HostCommandTest, RejectsUnknownArguments) {
  std::ostringstream err;
  const char* argv[] = {"orin", "--bogus"};
  EXPECT_FALSE(orin::parseHostOptions(2, const_cast<char**>(argv), err));
  EXPECT_NE(err.str().find("bad argument"), std::string::npos);
  const char* ok[] = {"orin", "--data", "/tmp/x", "--open-url", "app://pay?a=1"};
  auto options = orin::parseHostOptions(5, const_cast<char**>(ok), err);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->dataRoot, "/tmp/x");
  EXPECT_EQ(options->openURLs, std::vector<std::string>{"app://pay?a=1"});
}

// The real host process with a short script.
TEST(HostProcessTest, RunsAScriptAndPrintsTheScreenAfterEachCommand) {
  platform::TestEnvironment env;
  std::string script = env.dataRoot() + "/script.txt";
  std::ofstream(script) << "screen\ntap About\nalert OK\ntap Nowhere\nquit\nscreen\n";
  std::string command = std::string(ORIN_HOST_PATH) + " --data " + env.dataRoot() +
                        "/app --script " + script + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  std::array<char, 4096> buf;
  while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "a failed command makes the run fail\n" << out;

  EXPECT_NE(out.find("screen PlaceholderScreen\nnav \"Orin\"\nlabel \"The application is starting up.\"\n"
                     "button \"About\"\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("> tap About\n"), std::string::npos) << out;
  EXPECT_NE(out.find("alert \"Orin\": \"A mobile point of sale and wallet.\" [OK]"), std::string::npos)
      << out;
  EXPECT_NE(out.find("> alert OK\nscreen PlaceholderScreen"), std::string::npos) << out;
  EXPECT_NE(out.find("error: nothing on screen matches \"Nowhere\""), std::string::npos) << out;
  EXPECT_EQ(out.find("> screen\n", out.find("> quit")), std::string::npos)
      << "commands after quit ran\n" << out;
}

}  // namespace
