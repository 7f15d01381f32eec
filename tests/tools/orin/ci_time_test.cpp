// scripts/ci-time, CI's own figures: each step's seconds come with the
// machine's load average when the step began and ended, so that a slow
// figure says whether the machine was shared; a failed step fails the run
// and runs no step after it.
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
// says it configured a preset's directory (build-PRESET) and fails the
// build of the preset named in ORIN_FAIL_BUILD.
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
                 "[ \"$1\" = --build ] && [ \"$3\" = \"$ORIN_FAIL_BUILD\" ] && exit 1\n"
                 "exit 0\n");
    writeProgram(bin + "/ctest", "#!/bin/sh\necho 'Total Tests: 1'\n");
  }
  std::string command(const std::string& environment = "") const {
    return "PATH=" + bin + ":$PATH " + environment + root + "/scripts/ci-time";
  }
  std::string root, bin;
};

// "ci-time: ci-sanitize build    12s  0s  0s  -   0.52 -> 0.61  -"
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
  // Each build is a step of its own, with its tests.
  for (const char* phase : {"ci-plain", "ci-sanitize", "ci-tsan"}) {
    EXPECT_TRUE(reports(run.output, phase, "tests")) << phase << "\n" << run.output;
  }
}

TEST(CiTimeTest, AFailedBuildEndsTheRunAsAFailure) {
  struct Case {
    const char* failing;
    std::vector<const char*> tested, untested;
  };
  const Case cases[] = {
      {"ci-sanitize", {"ci-plain"}, {"ci-sanitize", "ci-tsan"}},
      {"ci-tsan", {"ci-plain", "ci-sanitize"}, {"ci-tsan"}},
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

}  // namespace
