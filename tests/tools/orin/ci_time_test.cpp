// scripts/ci-time, CI's own figures: each step's seconds come with the
// machine's load average when the step began and ended, so that a slow
// figure says whether the machine was shared; a failed step fails the run;
// a build beside the tests leaves the tests the cores.
#include <gmock/gmock.h>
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
// installed and cmake, ctest and the benches build and run nothing: cmake
// says it configured a preset's directory (build-PRESET), fails the build of
// the preset named in ORIN_FAIL_BUILD, and writes a line for each build to
// builds.txt: the preset, its scheduling policy and the arguments that went
// on to the build tool.
struct CiTree {
  explicit CiTree(platform::TestEnvironment& env) : root(env.dataRoot() + "/tree"), bin(env.dataRoot() + "/bin") {
    namespace fs = std::filesystem;
    fs::create_directories(root + "/scripts");
    for (const char* script : {"ci-time", "test", "configure"}) {
      fs::copy_file(platform::TestEnvironment::sourceRoot() + "/scripts/" + script, root + "/scripts/" + script);
    }
    writeProgram(root + "/scripts/setup", "#!/bin/sh\nexit 0\n");
    writeProgram(root + "/scripts/bench", "#!/bin/sh\nexit 0\n");
    fs::create_directories(bin);
    writeProgram(bin + "/cmake",
                 "#!/bin/sh\n"
                 "if [ \"$1\" = --preset ]; then echo \"-- Build files have been written to: $PWD/build-$2\"; exit 0; fi\n"
                 "[ \"$1\" = --build ] && [ \"$2\" = --preset ] || exit 0\n"
                 "preset=$3; shift 3\n"
                 "policy=$(chrt -p $$ | sed -n 's/.*scheduling policy: //p')\n"
                 "echo \"$preset $policy $*\" >> " + root + "/builds.txt\n"
                 "[ \"$preset\" != \"$ORIN_FAIL_BUILD\" ]\n");
    writeProgram(bin + "/ctest", "#!/bin/sh\necho 'Total Tests: 1'\n");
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
  for (const char* phase : {"ci-plain", "sanitize", "tsan"}) {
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
      {"sanitize", {"ci-plain"}, {"sanitize", "tsan"}},
      // Built beside the sanitizer build's tests, which still end.
      {"tsan", {"ci-plain", "sanitize"}, {"tsan"}},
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

// The lines of a file.
std::vector<std::string> linesOf(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CiTimeTest, TheBuildsBesideTheTestsRunAtIdlePriorityAndStartNothingWhileTheCoresAreBusy) {
  platform::TestEnvironment env;
  CiTree tree(env);
  ChildProcess run(tree.command());
  ASSERT_EQ(run.finish(), 0) << run.output;
  ChildProcess cores("nproc");
  ASSERT_EQ(cores.finish(), 0);
  const std::string limit = "-- -l " + cores.output.substr(0, cores.output.find('\n'));
  // The plain build runs alone and at full speed; the two built beside the
  // tests, at idle priority and with a load limit of the cores. Each step
  // of tests builds its tree first (nothing is left to build by then). A
  // build beside tests runs at the same time as they do: the order of the
  // lines is not known.
  const std::vector<std::string> expected = {
      "ci-plain SCHED_OTHER ", "sanitize SCHED_IDLE " + limit, "ci-plain SCHED_OTHER ",
      "sanitize SCHED_OTHER ", "tsan SCHED_IDLE " + limit,     "tsan SCHED_OTHER "};
  EXPECT_THAT(linesOf(tree.root + "/builds.txt"), ::testing::UnorderedElementsAreArray(expected)) << run.output;
}

}  // namespace
