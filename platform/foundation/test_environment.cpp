#include "platform/foundation/test_environment.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/foundation/application_state.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/internal_scheduler.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/source_tree.h"
#include "platform/foundation/work_in_progress.h"

namespace platform {

namespace {

TestEnvironment* gCurrent = nullptr;

std::string makeTempRoot() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/orin-test-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("cannot create a temporary data root");
  return buf.data();
}

// Loops whose work the environment waits for: the main loop, driven here,
// and every loop some worker thread is running.
class DrivenLoops : public detail::LoopSnapshot {
 public:
  DrivenLoops() {
    auto main = RunLoop::main();
    std::erase_if(loops(), [&](const auto& loop) { return loop != main && !loop->isRunning(); });
  }
};

}  // namespace

TestEnvironment::TestEnvironment() : TestEnvironment(Options{}) {}

TestEnvironment::TestEnvironment(Options options) : keepDataRoot_(options.keepDataRoot) {
  if (gCurrent) throw std::logic_error("only one TestEnvironment at a time");
  gCurrent = this;
  resetSingletons();
  clock_ = std::make_shared<VirtualClock>(options.start);
  Clock::install(clock_);
  RunLoop::bindMainToCurrentThread();
  dataRoot_ = makeTempRoot();
  setDataRoot(dataRoot_);
  bundleRoot_ = options.bundleRoot.empty() ? sourceRoot() + "/resources" : options.bundleRoot;
  Bundle::setMainBundleRoot(bundleRoot_);
  setApplicationState(ApplicationState::Active);
}

TestEnvironment::~TestEnvironment() {
  // Pending main-loop tasks go first (what they hold may still talk to the
  // services), then the services themselves, then what their teardown posted.
  RunLoop::main()->retire();
  resetSingletons();
  RunLoop::unbindMain();
  Clock::install(std::make_shared<SystemClock>());
  if (!keepDataRoot_) removeItem(dataRoot_);
  gCurrent = nullptr;
}

TestEnvironment* TestEnvironment::current() { return gCurrent; }

std::string TestEnvironment::sourceRoot() { return sourceTree(); }

TimeInterval TestEnvironment::now() const { return clock_->now(); }

void TestEnvironment::runUntilIdle() {
  using steady = std::chrono::steady_clock;
  auto main = RunLoop::main();
  auto& sched = detail::scheduler();
  auto lastProgress = steady::now();
  std::uint64_t seen = detail::generation();
  for (;;) {
    const std::uint64_t before = detail::generation();
    if (main->runReadyTasks()) {
      lastProgress = steady::now();
      seen = detail::generation();
      continue;
    }
    // The register's rule, as the clock standing still sees it: every loop
    // a worker runs, whatever it carries, and outside work in flight; not
    // the rest of the work under way (a controller waiting for its
    // reader's answer ends when the virtual clock moves).
    constexpr auto kStill = WorkInProgress::Watcher::StillClock;
    if (WorkInProgress::busyWith(kStill).empty()) {
      // A worker may have posted to the main loop after it was looked at
      // and then blocked in a Condition: look again.
      if (detail::generation() != before) continue;
      return;
    }

    std::unique_lock lock(sched.mutex);
    bool changed = sched.changed.wait_for(lock, std::chrono::milliseconds(50),
                                          [&] { return sched.generation != seen; });
    seen = sched.generation;
    lock.unlock();
    if (changed) {
      lastProgress = steady::now();
    } else if (WorkInProgress::loopsAtWork(kStill).empty()) {
      // Only outside work remains, and it has made no progress: a peer
      // that hangs on purpose. Leave it outstanding.
      double stalled = std::chrono::duration<double>(steady::now() - lastProgress).count();
      if (stalled >= stallLimit_) return;
    }
  }
}

bool TestEnvironment::runUntil(const std::function<bool()>& done, double realSeconds) {
  using steady = std::chrono::steady_clock;
  auto main = RunLoop::main();
  auto& sched = detail::scheduler();
  auto deadline = steady::now() + std::chrono::duration_cast<steady::duration>(
                                      std::chrono::duration<double>(realSeconds));
  for (;;) {
    std::uint64_t seen = detail::generation();
    while (main->runReadyTasks()) {
    }
    if (done()) return true;
    if (steady::now() >= deadline) return false;
    // Woken by any change; outside state the condition reads may change
    // unannounced, so it is looked at again every few milliseconds too.
    std::unique_lock lock(sched.mutex);
    sched.changed.wait_for(lock, std::chrono::milliseconds(5),
                           [&] { return sched.generation != seen; });
  }
}

void TestEnvironment::advance(TimeInterval seconds) {
  TimeInterval target = clock_->now() + (seconds > 0 ? seconds : 0);
  for (;;) {
    runUntilIdle();
    TimeInterval next = detail::nextTimedWaitDeadline();
    for (const auto& loop : DrivenLoops()) {
      TimeInterval d = loop->nextDeadline();
      if (d >= 0 && (next < 0 || d < next)) next = d;
    }
    if (next < 0 || next > target) break;
    if (next > clock_->now()) clock_->set(next);
    else {
      // Already due: wake the loops and waits so their owners run it.
      detail::wakeDueTimedWaits(clock_->now());
      for (const auto& loop : DrivenLoops()) loop->wake();
    }
  }
  clock_->set(target);
  runUntilIdle();
}

}  // namespace platform
