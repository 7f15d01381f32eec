// The one clock everything waits on: the system clock when the app runs,
// a virtual clock in tests that only moves when the test advances it.
#pragma once

#include <memory>

namespace platform {

using TimeInterval = double;  // seconds; instants count from 1970-01-01 UTC

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeInterval now() const = 0;
  virtual bool isVirtual() const = 0;

  // The clock of the process. The system clock unless a test installed a
  // virtual one (before any thread or run loop started waiting).
  static Clock& current();
  static void install(std::shared_ptr<Clock> clock);
};

class SystemClock final : public Clock {
 public:
  TimeInterval now() const override;
  bool isVirtual() const override { return false; }
};

class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(TimeInterval start);
  TimeInterval now() const override;
  bool isVirtual() const override { return true; }
  // Moves the clock to `instant` (never backwards) and wakes every run
  // loop with a timer or delayed task now due, so that it fires.
  void set(TimeInterval instant);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Seconds since 1970 on the current clock.
inline TimeInterval now() { return Clock::current().now(); }

}  // namespace platform
