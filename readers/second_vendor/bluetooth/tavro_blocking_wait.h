// The wait of a thread that blocks until the Tavro link answers (an open,
// a close, a driver-API operation). It waits on the one Clock, so tests
// drive it with advance, until the state it watches says done or its
// deadline passes; whoever changes that state does so through update(),
// which wakes it. On the main thread the main run loop keeps turning while
// it waits, since the link's answers arrive there: its tasks and due timers
// run between waits of at most a second.
#pragma once

#include <functional>
#include <mutex>

#include "platform/foundation/clock.h"
#include "platform/foundation/condition.h"

class TavroBlockingWait {
 public:
  // Blocks until done() holds (checked under the wait's lock) or the
  // deadline passes; answers done().
  bool waitUntil(platform::TimeInterval deadline, const std::function<bool()>& done);
  // Blocks for the seconds on the one Clock.
  void pause(platform::TimeInterval seconds);
  // Changes the watched state under the wait's lock and wakes every waiter.
  void update(const std::function<void()>& change);
  void wake() { condition_.broadcast(); }

 private:
  platform::Condition condition_;
};
