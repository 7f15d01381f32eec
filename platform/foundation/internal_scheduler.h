// Shared bookkeeping of all run loops, for the virtual clock and the test
// environment. Not part of the public interface.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
class RunLoop;
}

namespace platform::detail {

struct Scheduler {
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t generation = 0;  // bumped on every post, task end, activity change
  std::vector<std::weak_ptr<RunLoop>> loops;
  std::shared_ptr<RunLoop> main;
  std::thread::id mainThread;
};

Scheduler& scheduler();
// Something happened that a waiting test environment may care about.
void notifyChange();
std::uint64_t generation();
// Live loops (the main loop first).
std::vector<std::shared_ptr<RunLoop>> liveLoops();

// The same snapshot, for callers that take one at every step (the test
// environment, the virtual clock): it is made in a buffer the calling
// thread keeps from one snapshot to the next, and lets the loops go when
// it ends, so that it keeps no retired loop alive.
class LoopSnapshot {
 public:
  LoopSnapshot();
  ~LoopSnapshot();
  LoopSnapshot(const LoopSnapshot&) = delete;
  LoopSnapshot& operator=(const LoopSnapshot&) = delete;

  std::vector<std::shared_ptr<RunLoop>>& loops() { return loops_; }
  auto begin() const { return loops_.begin(); }
  auto end() const { return loops_.end(); }

 private:
  std::vector<std::shared_ptr<RunLoop>> loops_;
};

// Threads waiting in a Condition until a deadline on a virtual clock: the
// clock wakes them when it reaches the deadline, and the test environment
// advances to their deadlines as it does to timers. `wake` runs without
// the registry's lock and must do nothing for a wait that already ended.
std::uint64_t addTimedWait(double deadline, std::function<void()> wake);
void removeTimedWait(std::uint64_t id);
// The earliest deadline, or a negative value.
double nextTimedWaitDeadline();
void wakeDueTimedWaits(double now);

}  // namespace platform::detail
