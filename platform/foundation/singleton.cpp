#include "platform/foundation/singleton.h"

#include <type_traits>
#include <vector>

namespace platform {

namespace {

std::mutex& hooksMutex() {
  static std::mutex* m = new std::mutex();
  return *m;
}

std::vector<std::function<void()>>& hooks() {
  static auto* h = new std::vector<std::function<void()>>();
  return *h;
}

}  // namespace

void registerSingletonReset(std::function<void()> reset) {
  std::lock_guard lock(hooksMutex());
  hooks().push_back(std::move(reset));
}

void resetSingletons() {
  // A singleton's destructor may create or drop others: repeat until none
  // is left.
  for (;;) {
    std::vector<std::function<void()>> pending;
    {
      std::lock_guard lock(hooksMutex());
      pending.swap(hooks());
    }
    if (pending.empty()) return;
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) (*it)();
  }
}

}  // namespace platform

namespace platform {

// Nothing of a singleton runs when the process's statics go.
static_assert(std::is_trivially_destructible_v<Singleton<int>>);

}  // namespace platform
