// Shared bookkeeping of all run loops, for the virtual clock and the test
// environment. Not part of the public interface.
#pragma once

#include <condition_variable>
#include <cstdint>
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

}  // namespace platform::detail
