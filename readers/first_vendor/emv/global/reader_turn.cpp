#include "readers/first_vendor/emv/global/reader_turn.h"

#include <utility>

#include "platform/foundation/run_loop.h"

void ReaderTurn::whenFree(std::function<void()> then) {
  {
    std::lock_guard lock(waitersMutex_);
    waiters_.push_back(std::move(then));
  }
  mayBeFree();
}

void ReaderTurn::mayBeFree() {
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard lock(waitersMutex_);
    if (waiters_.empty()) return;
  }
  if (!waitsFor().empty()) return;
  {
    std::lock_guard lock(waitersMutex_);
    ready.swap(waiters_);
  }
  for (auto& then : ready) platform::RunLoop::main()->perform(std::move(then));
}
