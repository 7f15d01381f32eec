// A lock with a condition whose timed waits run on the one Clock, for a
// thread that blocks until another thread answers (a reader command waiting
// for its reply, a worker waiting for the next job).
//
// In tests a thread waiting here counts as quiescent: runUntilIdle() does
// not wait for it, and advance() wakes a timed wait at its deadline as it
// fires a timer there. A signal counts the waiter as busy again at once, so
// runUntilIdle() waits for what the woken thread does next.
//
// Use it like a mutex with std::unique_lock, and wait in a loop on the
// state it guards:
//   std::unique_lock lock(condition);
//   while (!answered) if (!condition.waitUntil(deadline)) break;
#pragma once

#include <memory>

#include "platform/foundation/clock.h"

namespace platform {

class Condition {
 public:
  Condition();
  ~Condition();
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;

  void lock();
  void unlock();
  bool try_lock();

  // With the lock held: releases it, waits for a signal and takes it again.
  void wait();
  // The same, until `deadline` (an instant of the one Clock). False when
  // the deadline came without a signal.
  bool waitUntil(TimeInterval deadline);
  bool waitFor(TimeInterval seconds) { return waitUntil(Clock::current().now() + seconds); }

  // Wakes the longest waiting thread, or every waiting thread. Callable
  // with or without the lock held.
  void signal();
  void broadcast();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace platform
