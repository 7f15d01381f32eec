// A test environment (virtual clock, main run loop, fresh services, a data
// root of its own) for the whole of a fuzzing process, for harnesses whose
// parser keeps no state from one input to the next that matters, or whose
// harness brings that state back to a fresh world's after each input: made
// on first use and never torn down, because at exit the services' own
// statics go first and a teardown after them would reach into them. Only
// its data root is removed at exit.
//
// Such a harness proves its reset with a replay check (ORIN_FUZZ_CHECK_REPLAY
// set to anything but "" or "0"): each input runs once in the kept world and
// once in a fresh world of its own, in a helper process forked before any
// world exists, and the harness aborts when the two traces of what the input
// caused differ.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/foundation/internal_scheduler.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/test_environment.h"
#include "platform/foundation/value.h"

namespace fuzz {

inline platform::TestEnvironment& processEnvironment() {
  static platform::TestEnvironment* const env = [] {
    auto* made = new platform::TestEnvironment();
    platform::setLogLevel(platform::LogLevel::Off);
    static const std::string* const root = new std::string(made->dataRoot());
    std::atexit([] {
      std::error_code error;
      std::filesystem::remove_all(*root, error);
    });
    return made;
  }();
  return *env;
}

// Whether the replay check was asked for (ORIN_FUZZ_CHECK_REPLAY).
inline bool replayCheckAsked() {
  static const bool asked = [] {
    const char* value = std::getenv("ORIN_FUZZ_CHECK_REPLAY");
    return value && *value && std::string_view(value) != "0";
  }();
  return asked;
}

// What an input caused, one line an event, written from any thread. Only
// the replay check reads it: without the check it keeps nothing, and the
// harnesses leave out the looks they take just to note them (kept()).
class Trace {
 public:
  static bool kept() { return replayCheckAsked(); }
  void add(std::string_view line) {
    if (!kept()) return;
    std::lock_guard lock(mutex_);
    text_.append(line);
    text_.push_back('\n');
  }
  std::string text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// A value as a trace line shows it: text that is no UTF-8 (bytes of the
// reader taken as text) is written with replacement characters.
inline std::string traceText(const platform::Value& value) {
  return value.dump(-1, ' ', false, platform::Value::error_handler_t::replace);
}

// Cancels the delayed work aimed at `target` on every run loop, worker
// threads' included.
inline void cancelDelayedWorkEverywhere(const void* target) {
  for (const auto& loop : platform::detail::LoopSnapshot()) loop->cancelPrevious(target);
}

// The name of a run loop that still holds delayed work or a timer, or ""
// when none does, nor any thread waits for a deadline: nothing an input
// left can fire into the next one.
inline std::string loopWithPendingWork() {
  if (platform::detail::nextTimedWaitDeadline() >= 0) return "a timed wait";
  for (const auto& loop : platform::detail::LoopSnapshot()) {
    if (loop->nextDeadline() >= 0) return loop->name().empty() ? std::string("(unnamed)") : loop->name();
  }
  return {};
}

// The replay check's helper process: it runs each input it is sent in a
// world of its own and answers with the input's trace.
class FreshWorlds {
 public:
  using Run = std::function<std::string(const std::uint8_t* data, std::size_t size)>;

  // Call from LLVMFuzzerInitialize, before any world or thread exists: in
  // the check mode, forks the helper, which runs `fresh` for each input.
  static void startIfAsked(Run fresh) {
    if (!replayCheckAsked()) return;
    int toHelper[2];
    int fromHelper[2];
    if (pipe(toHelper) != 0 || pipe(fromHelper) != 0) fail("cannot make the replay check's pipes");
    const pid_t pid = fork();
    if (pid < 0) fail("cannot fork the replay check's helper");
    if (pid == 0) {
      close(toHelper[1]);
      close(fromHelper[0]);
      serve(toHelper[0], fromHelper[1], fresh);
    }
    close(toHelper[0]);
    close(fromHelper[1]);
    state().toHelper = toHelper[1];
    state().fromHelper = fromHelper[0];
  }
  static bool active() { return state().toHelper >= 0; }

  // In the check mode: aborts unless the input, run in a fresh world,
  // leaves the same trace as `kept`, its run in the kept world.
  static void check(const std::uint8_t* data, std::size_t size, const std::string& kept) {
    if (!active()) return;
    send(state().toHelper, std::string(reinterpret_cast<const char*>(data), size));
    std::string fresh;
    if (!receive(state().fromHelper, fresh)) fail("the replay check's helper ended");
    if (fresh == kept) return;
    std::fprintf(stderr, "replay check: the input's trace in the kept world differs from a fresh world's\n"
                         "---- fresh world\n%s---- kept world\n%s---- the input (%zu bytes)\n", fresh.c_str(),
                 kept.c_str(), size);
    for (std::size_t i = 0; i < size; ++i) std::fprintf(stderr, "%02x", data[i]);
    std::fprintf(stderr, "\n");
    std::abort();
  }

 private:
  struct State {
    int toHelper = -1;
    int fromHelper = -1;
  };
  static State& state() {
    static State s;
    return s;
  }
  [[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "replay check: %s\n", what);
    std::abort();
  }
  static void send(int fd, const std::string& bytes) {
    const std::uint64_t size = bytes.size();
    if (!writeAll(fd, &size, sizeof size) || !writeAll(fd, bytes.data(), bytes.size())) {
      fail("cannot write to the other process");
    }
  }
  static bool receive(int fd, std::string& bytes) {
    std::uint64_t size = 0;
    if (!readAll(fd, &size, sizeof size)) return false;
    bytes.resize(size);
    return readAll(fd, bytes.data(), bytes.size());
  }
  static bool writeAll(int fd, const void* data, std::size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t n = write(fd, at, size);
      if (n < 0 && errno == EINTR) continue;  // libFuzzer's timer, say
      if (n <= 0) return false;
      at += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  static bool readAll(int fd, void* data, std::size_t size) {
    char* at = static_cast<char*>(data);
    while (size > 0) {
      const ssize_t n = read(fd, at, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  // The helper: until the fuzzer's process goes, an input in, its trace out.
  [[noreturn]] static void serve(int in, int out, const Run& fresh) {
    std::string input;
    while (receive(in, input)) {
      send(out, fresh(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
    }
    _exit(0);
  }
};

// A harness whose world is kept from one input to the next: `make` makes
// what every world holds before its first input, `run` runs one input in a
// world and answers the trace of what it caused. The reset after an input
// (resetKeptWorld) brings the kept world back to make's state in two
// steps: `quieten` ends what the input started in each of its objects (no
// delegate, its command, timers and delayed work ended), after which
// nothing may be left pending on any loop; then `renew` makes each of them
// as new again, in the order `make` makes them.
struct KeptWorld {
  void (*make)();
  void (*quieten)();
  void (*renew)();
  std::string (*run)(const std::uint8_t* data, std::size_t size, platform::TestEnvironment& env);
};

// Between the reset's two steps: whatever an earlier input left on a run
// loop would fire into the next one, so none may be left.
inline void requireQuiet(platform::TestEnvironment& env) {
  env.runUntilIdle();
  const std::string loop = loopWithPendingWork();
  if (loop.empty()) return;
  std::fprintf(stderr, "kept world: delayed work left on %s after the reset\n", loop.c_str());
  std::abort();
}

// The reset of the kept world after an input.
inline void resetKeptWorld(const KeptWorld& world, platform::TestEnvironment& env) {
  world.quieten();
  requireQuiet(env);
  world.renew();
  env.runUntilIdle();
}

// The harness's LLVMFuzzerInitialize: logs off and, in the check mode, the
// helper that runs each input in a fresh world of its own.
inline void initializeKeptWorld(const KeptWorld& world) {
  platform::setLogLevel(platform::LogLevel::Off);
  FreshWorlds::startIfAsked([world](const std::uint8_t* data, std::size_t size) {
    platform::TestEnvironment env;
    platform::setLogLevel(platform::LogLevel::Off);
    world.make();
    return world.run(data, size, env);
  });
}

// The harness's LLVMFuzzerTestOneInput: the input in the process's world,
// which is reset after it, and in the check mode in a fresh world as well.
//
// The reset ends the input rather than starting the next: what the input
// left behind is then freed within its own run. libFuzzer counts the
// allocations and frees of each run, and runs an input again to look for
// a leak whenever more were made than freed; a reset at the start would
// free the previous input's leftovers and so make about every other input
// look like a leak.
inline void runInKeptWorld(const KeptWorld& world, const std::uint8_t* data, std::size_t size) {
  static platform::TestEnvironment& env = [&world]() -> platform::TestEnvironment& {
    platform::TestEnvironment& made = processEnvironment();
    world.make();
    return made;
  }();
  const std::string trace = world.run(data, size, env);
  resetKeptWorld(world, env);
  FreshWorlds::check(data, size, trace);
}

}  // namespace fuzz

// A kept-world harness's libFuzzer entry points, for the KeptWorld `world`.
#define ORIN_FUZZ_KEPT_WORLD_ENTRY_POINTS(world)                                      \
  extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {              \
    fuzz::initializeKeptWorld(world);                                                 \
    return 0;                                                                         \
  }                                                                                   \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    fuzz::runInKeptWorld(world, data, size);                                          \
    return 0;                                                                         \
  }
