#include "platform/foundation/clock.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "platform/foundation/internal_scheduler.h"
#include "platform/foundation/run_loop.h"

namespace platform {

namespace {

std::mutex gClockMutex;
std::atomic<Clock*> gClock{nullptr};

// The installed clock's owner is never destroyed: a worker thread may still
// read the clock while the process exits, after the statics are gone.
std::shared_ptr<Clock>& clockOwner() {
  static auto* const owner = new std::shared_ptr<Clock>();
  return *owner;
}

Clock& systemClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace

Clock& Clock::current() {
  Clock* c = gClock.load(std::memory_order_acquire);
  return c ? *c : systemClock();
}

void Clock::install(std::shared_ptr<Clock> clock) {
  std::lock_guard lock(gClockMutex);
  gClock.store(clock.get(), std::memory_order_release);
  clockOwner() = std::move(clock);  // the previous clock stays alive until here
}

TimeInterval SystemClock::now() const {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

struct VirtualClock::State {
  std::atomic<TimeInterval> now;
};

VirtualClock::VirtualClock(TimeInterval start) : state_(std::make_shared<State>()) {
  state_->now.store(start);
}

TimeInterval VirtualClock::now() const { return state_->now.load(); }

void VirtualClock::set(TimeInterval instant) {
  TimeInterval current = state_->now.load();
  if (instant <= current) return;
  state_->now.store(instant);
  detail::wakeDueTimedWaits(instant);
  // Only a loop with a task now due has anything to do: waking the others
  // would cost each worker thread a round trip for nothing at every step.
  // A task posted while the clock moves wakes its loop itself.
  for (const auto& loop : detail::LoopSnapshot()) {
    const TimeInterval due = loop->nextDeadline();
    if (due >= 0 && due <= instant) loop->wake();
  }
  detail::notifyChange();
}

}  // namespace platform
