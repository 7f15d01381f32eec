// scripts/run, the newcomer's way in: the build shown as it goes (and its
// failure with the compiler's messages), and runs that do not share ports
// or state.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/foundation/paths.h"
#include "platform/foundation/test_environment.h"
#include "tests/tools/child_process.h"

#ifndef ORIN_TEST_BUILD_DIR
#error "ORIN_TEST_BUILD_DIR must name the build directory of the tests"
#endif

namespace {

std::string runScript() { return platform::TestEnvironment::sourceRoot() + "/scripts/run"; }

// "payment server https://127.0.0.1:PORT (state FILE)" of a run's output.
struct RunPlaces {
  std::string port;
  std::string state;
};
RunPlaces placesOf(const std::string& output) {
  const std::string head = "run: payment server https://127.0.0.1:";
  auto at = output.find(head);
  if (at == std::string::npos) return {};
  at += head.size();
  auto space = output.find(" (state ", at);
  auto close = space == std::string::npos ? space : output.find(')', space);
  if (close == std::string::npos) return {};
  return {output.substr(at, space - at), output.substr(space + 8, close - space - 8)};
}

TEST(RunScriptTest, AFailedBuildShowsTheCompilersMessagesAndEndsTheRun) {
  platform::TestEnvironment env;
  // A cmake whose build fails the way a compiler error makes it fail.
  std::string bin = env.dataRoot() + "/bin";
  mkdir(bin.c_str(), 0755);
  std::ofstream(bin + "/cmake") << "#!/bin/sh\n"
                                   "[ \"$1\" = --build ] || exit 0\n"
                                   "echo '[1/3] Building CXX object app/CMakeFiles/app.dir/x.cpp.o'\n"
                                   "echo \"../app/x.cpp:3:1: error: expected ';' before '}' token\" >&2\n"
                                   "echo 'ninja: build stopped: subcommand failed.'\n"
                                   "exit 1\n";
  chmod((bin + "/cmake").c_str(), 0755);
  ChildProcess run("PATH=" + bin + ":$PATH ORIN_BUILD_DIR=" + env.dataRoot() + "/build " + runScript() +
                       " --script /dev/null");
  EXPECT_EQ(run.finish(), 1) << run.output;
  for (const char* shown : {"[1/3] Building CXX object", "../app/x.cpp:3:1: error: expected ';'",
                            "run: the build failed (the compiler's messages are above)"}) {
    EXPECT_NE(run.output.find(shown), std::string::npos) << shown << "\n" << run.output;
  }
  EXPECT_EQ(run.output.find("screen "), std::string::npos) << "no host ran\n" << run.output;
}

TEST(RunScriptTest, RunsAtTheSameTimeListenOnPortsOfTheirOwnWithStatesOfTheirOwn) {
  platform::TestEnvironment env;
  std::ofstream(env.dataRoot() + "/leave.txt") << "quit\n";
  // Without a script the host reads the run's input: the first run stays
  // until it is told to quit.
  auto command = [&](const std::string& name, const std::string& script, const std::string& extra) {
    return "ORIN_BUILD_DIR=" + std::string(ORIN_TEST_BUILD_DIR) + " " + runScript() + extra + " --data " +
           env.dataRoot() + "/" + name + (script.empty() ? "" : " --script " + env.dataRoot() + "/" + script);
  };

  // A run checks its build and starts two servers and the host: on a
  // loaded two-core machine, running beside the other host tests, that
  // has taken half a minute.
  ChildProcess first(command("first", "", ""), ChildProcess::Input::Pipe);
  ASSERT_TRUE(first.waitFor("tabs: [首页]", 120)) << first.output;
  ChildProcess second(command("second", "leave.txt", ""));
  EXPECT_EQ(second.finish(), 0) << second.output;
  first.send("quit");
  EXPECT_EQ(first.finish(), 0) << first.output;

  RunPlaces a = placesOf(first.output), b = placesOf(second.output);
  ASSERT_FALSE(a.port.empty()) << first.output;
  ASSERT_FALSE(b.port.empty()) << second.output;
  EXPECT_NE(a.port, b.port);
  EXPECT_NE(a.state, b.state);
  for (const auto* run : {&first, &second}) {
    EXPECT_NE(run->output.find("tabs: [首页]"), std::string::npos) << run->output;
  }

  // Told so, a run keeps its state where it is asked to.
  std::string kept = env.dataRoot() + "/kept.db";
  ChildProcess keeping(command("third", "leave.txt", " --state " + kept));
  EXPECT_EQ(keeping.finish(), 0) << keeping.output;
  EXPECT_EQ(placesOf(keeping.output).state, kept);
  EXPECT_TRUE(platform::readFile(kept).value_or("").starts_with("SQLite format 3"));
}

}  // namespace
