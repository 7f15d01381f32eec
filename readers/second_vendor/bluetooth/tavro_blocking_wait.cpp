/*
 * Blocks a thread on a condition until a predicate holds or an absolute deadline passes, turning
 * the main run loop between waits when the caller is the main thread.
 */
#include "readers/second_vendor/bluetooth/tavro_blocking_wait.h"

#include <algorithm>

#include "platform/foundation/run_loop.h"

namespace {
// The longest wait between two turns of the main run loop.
constexpr platform::TimeInterval kMainLoopTurn = 1.0;
}  // namespace

bool TavroBlockingWait::waitUntil(platform::TimeInterval deadline, const std::function<bool()>& done) {
  const bool onMain = platform::RunLoop::isMainThread();
  const auto loop = onMain ? platform::RunLoop::main() : nullptr;
  for (;;) {
    // Tasks run before the lock is taken, because a task may call update(), which needs that lock.
    if (loop) loop->runReadyTasks();
    std::unique_lock lock(condition_);
    // The predicate is tested before the deadline, so a state reached at the last moment still
    // answers true.
    if (done()) return true;
    const platform::TimeInterval now = platform::now();
    if (now >= deadline) return false;
    platform::TimeInterval until = deadline;
    if (loop) {
      until = std::min(until, now + kMainLoopTurn);
      const platform::TimeInterval timer = loop->nextDeadline();
      // A negative value means no timer is pending.
      if (timer >= 0) until = std::min(until, timer);
      if (until <= now) continue;  // a timer is due: run it first
    }
    condition_.waitUntil(until);
  }
}

void TavroBlockingWait::pause(platform::TimeInterval seconds) {
  waitUntil(platform::now() + seconds, [] { return false; });
}

void TavroBlockingWait::update(const std::function<void()>& change) {
  {
    std::lock_guard lock(condition_);
    change();
  }
  condition_.broadcast();
}
