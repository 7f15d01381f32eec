// scripts/run as scripts and people end it: the host and the servers stop
// with the run whatever ends it, and every run keeps its logs in a
// directory of its own, the oldest beyond a number deleted.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/foundation/test_environment.h"
#include "tests/tools/child_process.h"

#ifndef ORIN_TEST_BUILD_DIR
#error "ORIN_TEST_BUILD_DIR must name the build directory of the tests"
#endif

namespace {

namespace fs = std::filesystem;

// The processes whose environment holds the mark: a run and everything it
// started.
std::vector<pid_t> markedProcesses(const std::string& mark) {
  std::vector<pid_t> found;
  const std::string wanted = "ORIN_RUN_TEST_MARK=" + mark;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::string environ = platform::readFile(entry.path().string() + "/environ").value_or("");
    std::size_t at = 0;
    while (at < environ.size()) {
      std::size_t end = environ.find('\0', at);
      if (end == std::string::npos) end = environ.size();
      if (environ.compare(at, end - at, wanted) == 0) {
        found.push_back(static_cast<pid_t>(std::stoi(name)));
        break;
      }
      at = end + 1;
    }
  }
  return found;
}

std::string commandOf(pid_t pid) {
  std::string comm = platform::readFile("/proc/" + std::to_string(pid) + "/comm").value_or("");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

// Waits (on the process's end, at most `seconds`) until it is gone; a
// process that is not a child of the test ends when it exits.
bool endsWithin(pid_t pid, int seconds) {
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return true;  // already gone
  pollfd p{fd, POLLIN, 0};
  bool ended = poll(&p, 1, seconds * 1000) > 0;
  close(fd);
  return ended;
}

// scripts/run with the test's build, runs directory and mark; its process
// id is written to `pidFile` (it leads a process group of its own, as a
// command run from a shell with job control does).
std::string runCommand(const platform::TestEnvironment& env, const std::string& mark, const std::string& script,
                       const std::string& pidFile, const std::string& extraEnvironment = "") {
  std::string run = platform::TestEnvironment::sourceRoot() + "/scripts/run";
  return "exec setsid sh -c 'echo $$ > " + pidFile + "; exec env ORIN_RUN_TEST_MARK=" + mark +
         " ORIN_BUILD_DIR=" + ORIN_TEST_BUILD_DIR + " ORIN_RUNS_DIR=" + env.dataRoot() + "/runs " +
         extraEnvironment + " " + run + " --data " + env.dataRoot() + "/app-" + mark + " --script " + script + "'";
}

pid_t pidIn(const std::string& file) { return std::stoi(platform::readFile(file).value_or("0")); }

// "run: the logs of this run are in DIR" of a run's output.
std::string keptRunDirectory(const std::string& output) {
  const std::string head = "run: the logs of this run are in ";
  auto at = output.find(head);
  if (at == std::string::npos) return {};
  at += head.size();
  return output.substr(at, output.find('\n', at) - at);
}

TEST(RunScriptEndingTest, TheHostAndTheServersStopWithTheRunWhateverEndsIt) {
  platform::TestEnvironment env;
  std::string script = env.dataRoot() + "/long.txt";
  // Longer than any guard below: a run that the ending did not end is
  // still waiting when the guard gives up on it.
  std::ofstream(script) << "wait 3000\nquit\n";
  struct Ending {
    const char* what;
    int signal;
    bool wholeGroup;    // as a terminal's Ctrl-C or a time-out's signal reach every process
    bool reportsItsLogs;  // the script itself ends its run
  } endings[] = {
      {"Ctrl-C", SIGINT, true, true},
      {"a time-out's SIGTERM", SIGTERM, true, true},
      {"SIGTERM to the script alone", SIGTERM, false, true},
      {"SIGHUP to the script alone", SIGHUP, false, true},
      {"SIGKILL to the script alone", SIGKILL, false, false},
  };
  // The runs go at once, each ended its way once its host runs.
  std::vector<std::unique_ptr<ChildProcess>> runs;
  for (std::size_t i = 0; i < std::size(endings); ++i) {
    std::string mark = std::to_string(getpid()) + "-" + std::to_string(i);
    runs.push_back(std::make_unique<ChildProcess>(
        runCommand(env, mark, script, env.dataRoot() + "/pid-" + std::to_string(i))));
  }
  for (std::size_t i = 0; i < std::size(endings); ++i) {
    const Ending& ending = endings[i];
    ChildProcess& run = *runs[i];
    SCOPED_TRACE(ending.what);
    ASSERT_TRUE(run.waitFor("> wait 3000", 300)) << run.output;
    std::string mark = std::to_string(getpid()) + "-" + std::to_string(i);
    std::vector<pid_t> started = markedProcesses(mark);
    std::set<std::string> programs;
    for (pid_t pid : started) programs.insert(commandOf(pid));
    for (const char* program : {"orin", "payserver", "newsserver"}) {
      EXPECT_TRUE(programs.count(program)) << program << " is not among the run's processes\n" << run.output;
    }

    pid_t runPid = pidIn(env.dataRoot() + "/pid-" + std::to_string(i));
    ASSERT_GT(runPid, 1);
    ASSERT_EQ(kill(ending.wholeGroup ? -runPid : runPid, ending.signal), 0);
    // The run's end and its processes' are awaited; the limits only guard
    // against a run the ending left going, which would wait on.
    run.finish(300);
    for (pid_t pid : started) {
      EXPECT_TRUE(endsWithin(pid, 300)) << commandOf(pid) << " (" << pid << ") outlived the run\n" << run.output;
    }
    EXPECT_TRUE(markedProcesses(mark).empty()) << run.output;
    if (ending.reportsItsLogs) {
      EXPECT_NE(keptRunDirectory(run.output), "") << run.output;
    }
  }
}

TEST(RunScriptEndingTest, ARunKeepsItsLogsAndStateAndTheOldestRunsBeyondTheLimitGo) {
  platform::TestEnvironment env;
  std::string runs = env.dataRoot() + "/runs";
  // Earlier runs; the one whose lock is held is still going.
  const char* earlier[] = {"20240101-080000-7", "20240102-080000-99", "20240102-080000-100",
                           "20240103-080000-5", "20240104-080000-6"};
  for (const char* name : earlier) fs::create_directories(runs + "/" + name);
  fs::create_directories(runs + "/notes");
  std::string going = runs + "/20240101-080000-7/.running";
  int lock = open(going.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);

  std::string script = env.dataRoot() + "/quit.txt";
  std::ofstream(script) << "quit\n";
  ChildProcess run(runCommand(env, "keep", script, env.dataRoot() + "/pid", "ORIN_KEEP_RUNS=3"));
  EXPECT_EQ(run.finish(), 0) << run.output;
  close(lock);

  std::string kept = keptRunDirectory(run.output);
  ASSERT_FALSE(kept.empty()) << run.output;
  EXPECT_EQ(fs::path(kept).parent_path(), fs::path(runs)) << run.output;
  EXPECT_NE(run.output.find("logs in " + kept), std::string::npos) << "told at the start too\n" << run.output;
  EXPECT_NE(platform::readFile(kept + "/payserver.log").value_or("").find("listening on "), std::string::npos);
  EXPECT_NE(platform::readFile(kept + "/newsserver.log").value_or("").find("listening on "), std::string::npos);
  EXPECT_TRUE(platform::readFile(kept + "/payserver.db").value_or("").starts_with("SQLite format 3"))
      << "the state of a run without --state stays with its logs";
  EXPECT_TRUE(platform::readFile(kept + "/server.json").value_or("").find("\"endpoint\"") != std::string::npos);
  // The system's log is kept with them by a host that writes one.
  ChildProcess usage(std::string(ORIN_HOST_PATH) + " --help");
  usage.finish();
  if (usage.output.find("--log ") != std::string::npos) {
    EXPECT_TRUE(fs::exists(kept + "/orin.log")) << usage.output;
  }

  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(runs)) left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{fs::path(kept).filename(), "20240104-080000-6", "20240103-080000-5",
                                         "20240101-080000-7", "notes"}))
      << "the newest three runs, the one still going and what is no run stay";
}

}  // namespace
