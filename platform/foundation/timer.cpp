#include "platform/foundation/timer.h"

#include <algorithm>
#include <mutex>

#include "platform/foundation/clock.h"

namespace platform {

struct Timer::State {
  std::mutex mutex;
  bool valid = true;
  Callback callback;
  TaskId task = 0;
  TimeInterval deadline = 0;
};

Timer::Timer(std::shared_ptr<RunLoop> loop, TimeInterval interval, bool repeats, Callback callback)
    : s_(std::make_shared<State>()),
      loop_(loop),
      interval_(std::max(interval, 0.0)),
      repeats_(repeats) {
  s_->callback = std::move(callback);
}

Timer::~Timer() = default;

std::shared_ptr<Timer> Timer::scheduled(TimeInterval interval, bool repeats, Callback callback) {
  return scheduled(RunLoop::current(), interval, repeats, std::move(callback));
}

std::shared_ptr<Timer> Timer::scheduled(const std::shared_ptr<RunLoop>& loop,
                                        TimeInterval interval, bool repeats, Callback callback) {
  std::shared_ptr<Timer> timer(new Timer(loop, interval, repeats, std::move(callback)));
  timer->schedule(Clock::current().now() + timer->interval_);
  return timer;
}

void Timer::schedule(TimeInterval deadline) {
  auto loop = loop_.lock();
  if (!loop) return;
  // The run loop keeps a scheduled timer alive until it fires or is
  // invalidated.
  std::shared_ptr<Timer> self = shared_from_this();
  std::lock_guard lock(s_->mutex);
  if (!s_->valid) return;
  s_->deadline = deadline;
  TimeInterval delay = deadline - Clock::current().now();
  // A timer is a deadline, or a beat that goes on as long as it is kept:
  // no step that is sure to end, so its fire is not held as work under way.
  s_->task = loop->performAfter(timeOut(delay), [self] { self->scheduledFire(); }, s_.get(), "timer");
}

bool Timer::runCallback() {
  Callback callback;
  {
    std::lock_guard lock(s_->mutex);
    if (!s_->valid) return false;
    callback = s_->callback;
  }
  callback(*this);
  if (!repeats_) invalidate();
  return repeats_;
}

void Timer::fire() { runCallback(); }

void Timer::scheduledFire() {
  if (!runCallback()) return;
  TimeInterval now = Clock::current().now();
  TimeInterval next;
  {
    std::lock_guard lock(s_->mutex);
    if (!s_->valid) return;
    // Fires missed while the loop was busy are skipped, not replayed.
    TimeInterval step = std::max(interval_, 0.0001);
    next = s_->deadline + step;
    if (next <= now) next = now + step;
  }
  schedule(next);
}

void Timer::invalidate() {
  Callback dropped;
  TaskId task;
  {
    std::lock_guard lock(s_->mutex);
    if (!s_->valid) return;
    s_->valid = false;
    dropped = std::move(s_->callback);
    s_->callback = nullptr;
    task = s_->task;
  }
  if (auto loop = loop_.lock()) loop->cancel(task);
}

bool Timer::isValid() const {
  std::lock_guard lock(s_->mutex);
  return s_->valid;
}

TimeInterval Timer::fireDate() const {
  std::lock_guard lock(s_->mutex);
  return s_->deadline;
}

}  // namespace platform
