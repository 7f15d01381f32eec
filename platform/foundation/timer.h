// One-shot and repeating timers on the run loop that schedules them.
#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/run_loop.h"

namespace platform {

class Timer : public std::enable_shared_from_this<Timer> {
 public:
  using Callback = std::function<void(Timer&)>;

  // Schedules on the current thread's run loop. A repeating timer fires
  // every `interval` seconds until invalidated; a one-shot timer fires once.
  static std::shared_ptr<Timer> scheduled(TimeInterval interval, bool repeats, Callback callback);
  static std::shared_ptr<Timer> scheduled(const std::shared_ptr<RunLoop>& loop,
                                          TimeInterval interval, bool repeats, Callback callback);
  ~Timer();

  // Stops the timer and releases its callback. Safe from any thread.
  void invalidate();
  bool isValid() const;
  // Runs the callback now; a one-shot timer is then invalidated.
  void fire();
  TimeInterval interval() const { return interval_; }
  TimeInterval fireDate() const;

 private:
  Timer(std::shared_ptr<RunLoop> loop, TimeInterval interval, bool repeats, Callback callback);
  void schedule(TimeInterval deadline);
  bool runCallback();  // answers whether the timer repeats and is still valid
  void scheduledFire();

  struct State;
  std::shared_ptr<State> s_;
  std::weak_ptr<RunLoop> loop_;
  TimeInterval interval_;
  bool repeats_;
};

}  // namespace platform
