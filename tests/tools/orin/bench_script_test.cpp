// scripts/bench, the brief run of every benchmark after the tests: stand-in
// programs in a build directory of their own show that it passes benchmarks
// that run to their end and fails, naming them, those that report an error
// in a case (while exiting 0, as the benchmark library's programs do), exit
// with an error, or hang.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/foundation/test_environment.h"
#include "tests/tools/child_process.h"

namespace {

// A benchmark program's stand-in: it insists on the brief run's minimal
// time per case and writes its report where it is asked to.
std::string standInReport(const std::string& cases) {
  return "#!/bin/sh\n"
         "brief=no report=\n"
         "for a in \"$@\"; do\n"
         "  case $a in\n"
         "    --benchmark_min_time=0.001) brief=yes ;;\n"
         "    --benchmark_out=*) report=${a#--benchmark_out=} ;;\n"
         "  esac\n"
         "done\n"
         "[ $brief = yes ] && [ -n \"$report\" ] || { echo 'not a brief run'; exit 2; }\n"
         "echo 'BM_Decode/2   1000 ns   1000 ns   1000'\n"
         "printf '%s\\n' '{' '  \"context\": {' '    \"host_name\": \"ci\"' '  },' '  \"benchmarks\": [' " +
         cases +
         " '  ]' '}' > \"$report\"\n";
}

const std::string kGoodCase = "'    {' '      \"name\": \"BM_Decode/2\",' '      \"iterations\": 1000' '    }'";
const std::string kErrorCase =
    "'    {' '      \"name\": \"BM_Decode/3\",' '      \"error_occurred\": true,' "
    "'      \"error_message\": \"answers were lost\",' '      \"iterations\": 1' '    }'";

struct BenchStandIn {
  const char* name;
  std::string script;
};

const BenchStandIn kGood = {"bench_good", standInReport(kGoodCase)};
const BenchStandIn kErring = {"bench_erring", standInReport(kGoodCase + " " + kErrorCase)};
const BenchStandIn kFailing = {"bench_failing", "#!/bin/sh\necho 'the books are not exact'\nexit 3\n"};
const BenchStandIn kHanging = {"bench_hanging", "#!/bin/sh\necho 'starting'\nexec sleep 30\n"};

struct BenchRunCase {
  const char* what;
  std::vector<BenchStandIn> programs;
  const char* timeout;
  int status;
  std::vector<std::string> shown;
};

TEST(BenchScriptTest, PassesBenchmarksThatEndWellAndFailsThoseThatErrOrHang) {
  // The time limits are generous where a program is to end by itself
  // (they only guard against a hang), and short only for the one that
  // never ends.
  const BenchRunCase cases[] = {
      {"good", {kGood}, "60", 0, {"bench: bench_good ok", "bench: all 1 benchmarks ran"}},
      {"a case with an error",
       {kGood, kErring},
       "60",
       1,
       {"bench: bench_good ok", "bench: FAILED: bench_erring: a case ended with an error:",
        "  bench_erring BM_Decode/3: answers were lost", "bench: some benchmarks failed"}},
      {"an exit with an error",
       {kFailing},
       "60",
       1,
       {"bench: FAILED: bench_failing failed with exit status 3", "  | the books are not exact"}},
      {"a hang",
       {kHanging},
       "0.3",
       1,
       {"bench: FAILED: bench_hanging hung: it did not end within 0.3 s", "  | starting"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::TestEnvironment env;
    const std::string build = env.dataRoot() + "/build";
    mkdir(build.c_str(), 0755);
    mkdir((build + "/bench").c_str(), 0755);
    for (const auto& program : c.programs) {
      const std::string path = build + "/bench/" + program.name;
      std::ofstream(path) << program.script;
      chmod(path.c_str(), 0755);
    }
    ChildProcess run("ORIN_BENCH_TIMEOUT=" + std::string(c.timeout) + " " +
                     platform::TestEnvironment::sourceRoot() + "/scripts/bench " + build);
    EXPECT_EQ(run.finish(120), c.status) << run.output;
    for (const auto& shown : c.shown) EXPECT_NE(run.output.find(shown), std::string::npos) << shown << "\n" << run.output;
    // Every program's output is kept in the build directory.
    for (const auto& program : c.programs) {
      EXPECT_TRUE(platform::readFile(build + "/bench-logs/" + program.name + ".log").has_value()) << program.name;
    }
  }
}

TEST(BenchScriptTest, ABuildWithoutBenchmarksFails) {
  platform::TestEnvironment env;
  ChildProcess run(platform::TestEnvironment::sourceRoot() + "/scripts/bench " + env.dataRoot());
  EXPECT_EQ(run.finish(120), 1) << run.output;
  EXPECT_NE(run.output.find("bench: no benchmark in " + env.dataRoot() + "/bench"), std::string::npos) << run.output;
}

// --help shows the script's whole header comment, however long it grows:
// every comment line after the first line, without its "# ".
TEST(BenchScriptTest, HelpShowsTheWholeHeaderComment) {
  const std::string script = platform::TestEnvironment::sourceRoot() + "/scripts/bench";
  const auto text = platform::readFile(script);
  ASSERT_TRUE(text.has_value()) << script;
  std::string header;
  std::size_t at = text->find('\n') + 1;
  while (at < text->size() && (*text)[at] == '#') {
    const std::size_t end = text->find('\n', at);
    std::string line = text->substr(at + 1, end - at);
    if (!line.empty() && line[0] == ' ') line.erase(0, 1);
    header += line;
    at = end + 1;
  }
  ASSERT_GT(std::count(header.begin(), header.end(), '\n'), 10) << header;
  ChildProcess help(script + " --help");
  EXPECT_EQ(help.finish(120), 0) << help.output;
  EXPECT_EQ(help.output, header);
}

}  // namespace
