// scripts/ci-time, CI's own figures: each step's seconds come with the
// machine's load average when the step began and ended, so that a slow
// figure says whether the machine was shared; a failed step fails the run;
// a build beside the tests waits while the tests that keep every core busy
// run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/foundation/test_environment.h"
#include "tests/tools/child_process.h"

namespace {

void writeProgram(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  chmod(path.c_str(), 0755);
}

// The real scripts in a tree of their own, where the packages are taken as
// installed and cmake, ctest and the benches build and run nothing (cmake fails the
// build of a directory named in ORIN_FAIL_BUILD).
//
// With ORIN_PAUSE_MARKS=DIR, a sanitizer build beside tests runs until
// those tests let it go: their run of the tests that do not wait ends by
// writing DIR/released (the build then marks its tree built, DIR/build-*,
// and the tests' step builds it again at once); not let go within a
// minute, it fails. Each run of tests writes the states (ps) of every process
// of the build beside it to DIR/waits or DIR/others.
struct CiTree {
  explicit CiTree(platform::TestEnvironment& env) : root(env.dataRoot() + "/tree"), bin(env.dataRoot() + "/bin") {
    namespace fs = std::filesystem;
    fs::create_directories(root + "/scripts");
    for (const char* script : {"ci-time", "test", "plain-build.sh", "beside-build.sh"}) {
      fs::copy_file(platform::TestEnvironment::sourceRoot() + "/scripts/" + script, root + "/scripts/" + script);
    }
    writeProgram(root + "/scripts/setup", "#!/bin/sh\nexit 0\n");
    writeProgram(root + "/scripts/bench", "#!/bin/sh\nexit 0\n");
    fs::create_directories(bin);
    writeProgram(bin + "/cmake",
                 "#!/bin/sh\n"
                 "[ \"$1\" = --build ] && [ -n \"$ORIN_FAIL_BUILD\" ] && [ \"${2##*/}\" = \"$ORIN_FAIL_BUILD\" ] && exit 1\n"
                 "dir=${2##*/}\n"
                 "if [ \"$1\" = --build ] && [ -n \"$ORIN_PAUSE_MARKS\" ] && [ $dir != build ] && [ ! -f \"$ORIN_PAUSE_MARKS/$dir\" ]; then\n"
                 "  tries=0\n"
                 "  until [ -f \"$ORIN_PAUSE_MARKS/released\" ]; do\n"
                 "    tries=$((tries + 1)); [ $tries -le 1200 ] || exit 1\n"
                 "    sleep 0.05\n"
                 "  done\n"
                 "  rm \"$ORIN_PAUSE_MARKS/released\"\n"
                 "  touch \"$ORIN_PAUSE_MARKS/$dir\"\n"
                 "fi\n"
                 "exit 0\n");
    writeProgram(bin + "/ctest",
                 "#!/bin/sh\n"
                 "echo 'Total Tests: 1'\n"
                 "case \" $* \" in *' -N '*) exit 0 ;; *' -LE waits '*) step=others ;; *) step=waits ;; esac\n"
                 "if [ -n \"$ORIN_PAUSE_MARKS\" ] && [ -n \"$ORIN_BESIDE_BUILD\" ]; then\n"
                 "  all= next=$ORIN_BESIDE_BUILD\n"
                 "  while [ -n \"$next\" ]; do\n"
                 "    these=$next; next=\n"
                 "    for p in $these; do all=\"$all $p\"; next=\"$next $(pgrep -P $p)\"; done\n"
                 "    next=$(echo $next)\n"
                 "  done\n"
                 "  for p in $all; do ps -o stat= -p $p; done >> \"$ORIN_PAUSE_MARKS/$step\"\n"
                 "  [ $step = waits ] || touch \"$ORIN_PAUSE_MARKS/released\"\n"
                 "fi\n");
  }
  std::string command(const std::string& environment = "") const {
    return "PATH=" + bin + ":$PATH " + environment + root + "/scripts/ci-time";
  }
  std::string root, bin;
};

// "ci-time: sanitize  build    12s  0s  0s  -   0.52 -> 0.61  -"
bool reports(const std::string& output, const std::string& phase, const std::string& step) {
  const std::regex line("ci-time: " + phase + " +" + step +
                        " +[0-9]+s +[0-9]+s +[0-9]+s +(-|[0-9]+s) +[0-9]+\\.[0-9]+ -> [0-9]+\\.[0-9]+ ");
  return std::regex_search(output, line);
}

TEST(CiTimeTest, EveryStepReportsTheLoadAverageAtItsStartAndEnd) {
  platform::TestEnvironment env;
  CiTree tree(env);
  ChildProcess run(tree.command());
  ASSERT_EQ(run.finish(), 0) << run.output;
  // Each build is a step of its own (the sanitizer builds beside the tests
  // of the build before), and so are each build's tests.
  for (const char* phase : {"plain", "sanitize", "tsan"}) {
    EXPECT_TRUE(reports(run.output, phase, "build")) << phase << "\n" << run.output;
    EXPECT_TRUE(reports(run.output, phase, "tests")) << phase << "\n" << run.output;
  }
}

TEST(CiTimeTest, AFailedBuildEndsTheRunAsAFailure) {
  struct Case {
    const char* failing;
    std::vector<const char*> tested, untested;
  };
  const Case cases[] = {
      {"build-sanitize", {"plain"}, {"sanitize", "tsan"}},
      // Built beside the sanitizer build's tests, which still end.
      {"build-tsan", {"plain", "sanitize"}, {"tsan"}},
  };
  for (const Case& c : cases) {
    platform::TestEnvironment env;
    CiTree tree(env);
    ChildProcess run(tree.command(std::string("ORIN_FAIL_BUILD=") + c.failing + " "));
    EXPECT_NE(run.finish(), 0) << c.failing << "\n" << run.output;
    for (const char* phase : c.tested) EXPECT_TRUE(reports(run.output, phase, "tests")) << phase << "\n" << run.output;
    for (const char* phase : c.untested) {
      EXPECT_FALSE(reports(run.output, phase, "tests")) << phase << "\n" << run.output;
    }
  }
}

// The processes' states a fake ctest saw, one a line ("S", "T", "R+" ...).
std::vector<std::string> statesIn(const std::string& path) {
  std::vector<std::string> states;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    line.erase(0, line.find_first_not_of(' '));
    if (!line.empty()) states.push_back(line);
  }
  return states;
}

TEST(CiTimeTest, TheBuildBesideTheTestsWaitsWhileTheTestsThatKeepTheCoresBusyRun) {
  platform::TestEnvironment env;
  CiTree tree(env);
  const std::string marks = env.dataRoot() + "/marks";
  std::filesystem::create_directories(marks);
  ChildProcess run(tree.command("ORIN_PAUSE_MARKS=" + marks + " "));
  // Each build beside tests ends only once those tests let it go: the run
  // ends only if the build was let run again after its pause.
  ASSERT_EQ(run.finish(), 0) << run.output;
  // Beside the tests that wait, the build runs (sleeping or running).
  const auto waits = statesIn(marks + "/waits");
  ASSERT_FALSE(waits.empty());
  for (const auto& state : waits) EXPECT_NE(state[0], 'T') << state;
  // Beside the others, each of its processes is stopped (or has just ended).
  const auto others = statesIn(marks + "/others");
  ASSERT_FALSE(others.empty());
  for (const auto& state : others) EXPECT_TRUE(state[0] == 'T' || state[0] == 'Z') << state;
}

}  // namespace
