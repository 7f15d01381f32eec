#include "platform/foundation/condition.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <list>
#include <mutex>

#include "platform/foundation/internal_scheduler.h"
#include "platform/foundation/run_loop.h"

namespace platform {

namespace {

constexpr TimeInterval kNoDeadline = std::numeric_limits<TimeInterval>::infinity();

}  // namespace

// Two locks: `lock` is the one users hold around the state they guard;
// `state` guards the waiters, so that signal() works whether or not the
// caller holds `lock`.
struct Condition::Impl {
  struct Waiter {
    std::condition_variable cv;
    bool woken = false;
    bool timedOut = false;
    // The run loop whose task waits here, counted as blocked while it does.
    std::shared_ptr<RunLoop> loop;
  };

  std::mutex lock;
  std::mutex state;
  std::list<std::shared_ptr<Waiter>> waiters;

  // With `state` held: ends `waiter`'s wait. Its loop counts as busy again
  // from here, before the waiter's thread even runs. Takes a copy: the
  // waiter leaves the list here.
  void wakeLocked(std::shared_ptr<Waiter> waiter, bool timedOut) {
    if (waiter->woken) return;
    waiter->woken = true;
    waiter->timedOut = timedOut;
    waiters.remove(waiter);
    if (waiter->loop) waiter->loop->setBlocked(false);
    waiter->cv.notify_one();
  }

  // With `lock` held by the caller: releases it, waits until woken or past
  // `deadline`, takes it again. Answers whether a signal woke it.
  static bool wait(const std::shared_ptr<Impl>& self, TimeInterval deadline) {
    auto waiter = std::make_shared<Waiter>();
    waiter->loop = RunLoop::currentIfAny();
    Clock& clock = Clock::current();
    const bool timed = deadline < kNoDeadline;
    if (timed && deadline <= clock.now()) return false;
    std::uint64_t timedWait = 0;

    std::unique_lock state(self->state);
    self->waiters.push_back(waiter);
    if (timed && clock.isVirtual()) {
      // The virtual clock wakes the wait when it reaches the deadline.
      std::weak_ptr<Impl> weakSelf = self;
      std::weak_ptr<Waiter> weakWaiter = waiter;
      timedWait = detail::addTimedWait(deadline, [weakSelf, weakWaiter] {
        auto impl = weakSelf.lock();
        auto w = weakWaiter.lock();
        if (!impl || !w) return;
        std::lock_guard guard(impl->state);
        impl->wakeLocked(w, true);
      });
      // Registered before the loop counts as blocked, so the test
      // environment sees the deadline before it moves the clock on.
    }
    if (waiter->loop) waiter->loop->setBlocked(true);
    self->lock.unlock();
    if (timed && !clock.isVirtual()) {
      while (!waiter->woken) {
        const TimeInterval left = deadline - clock.now();
        if (left <= 0) {
          self->wakeLocked(waiter, true);
          break;
        }
        waiter->cv.wait_for(state, std::chrono::duration<double>(std::min(left, 3600.0)));
      }
    } else {
      waiter->cv.wait(state, [&] { return waiter->woken; });
    }
    state.unlock();
    if (timedWait) detail::removeTimedWait(timedWait);
    self->lock.lock();
    return !waiter->timedOut;
  }
};

Condition::Condition() : impl_(std::make_shared<Impl>()) {}
Condition::~Condition() = default;

void Condition::lock() { impl_->lock.lock(); }
void Condition::unlock() { impl_->lock.unlock(); }
bool Condition::try_lock() { return impl_->lock.try_lock(); }

void Condition::wait() { Impl::wait(impl_, kNoDeadline); }

bool Condition::waitUntil(TimeInterval deadline) { return Impl::wait(impl_, deadline); }

void Condition::signal() {
  std::lock_guard state(impl_->state);
  if (!impl_->waiters.empty()) impl_->wakeLocked(impl_->waiters.front(), false);
}

void Condition::broadcast() {
  std::lock_guard state(impl_->state);
  while (!impl_->waiters.empty()) impl_->wakeLocked(impl_->waiters.front(), false);
}

}  // namespace platform
