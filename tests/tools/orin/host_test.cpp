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

// Runs the real host with the script; answers its exit status and output.
int runHost(const platform::TestEnvironment& env, const std::string& script, const std::string& arguments,
            std::string& out) {
  std::string file = env.dataRoot() + "/script.txt";
  std::ofstream(file) << script;
  std::string command = std::string(ORIN_HOST_PATH) + " --data " + env.dataRoot() + "/app --config " +
                        env.dataRoot() + "/none.json --script " + file + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 4096> buf;
  while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HostProcessTest, RunsTheApplicationAndPrintsTheScreenAfterEachCommand) {
  platform::TestEnvironment env;
  std::string out;
  int status = runHost(env, "screen\ntab 我的账户\ntap Nowhere\nquit\nscreen\n", "", out);
  EXPECT_EQ(status, 1) << "a failed command makes the run fail\n" << out;

  EXPECT_NE(out.find("the servers are not configured"), std::string::npos)
      << "a missing configuration is told, and the application still runs\n" << out;
  EXPECT_NE(out.find("> screen\nscreen ShopViewController\n"), std::string::npos) << out;
  EXPECT_NE(out.find("tabs: [首页] 商城 生活 理财 我的账户\n"), std::string::npos) << out;
  EXPECT_NE(out.find("> tab 我的账户\nscreen LoginViewController\n"), std::string::npos)
      << "signed out, the account tab asks for sign-in\n" << out;
  EXPECT_NE(out.find("error: nothing on screen matches \"Nowhere\""), std::string::npos) << out;
  EXPECT_EQ(out.find("> screen\n", out.find("> quit")), std::string::npos)
      << "commands after quit ran\n" << out;
}

TEST(HostProcessTest, OpenedURLsEnterThroughTheApplicationsURLHandler) {
  platform::TestEnvironment env;
  std::string out;
  int status = runHost(env, "quit\n", "--open-url orinpay://shop.example/refund --open-url unknown://x", out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("> open-url orinpay://shop.example/refund\n> open-url"), std::string::npos)
      << "a URL of the application's scheme is taken\n" << out;
  EXPECT_NE(out.find("> open-url unknown://x\nthe URL was not handled"), std::string::npos) << out;
}

}  // namespace
