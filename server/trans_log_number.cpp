#include "server/trans_log_number.h"

#include <cstdint>
#include <mutex>

#include "platform/foundation/format.h"
#include "platform/foundation/user_defaults.h"

namespace {

constexpr const char* kTransLogNumberKey = "Trans_Logo";

std::mutex& transLogNumberLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void setTransLogNumber(long number) {
  std::lock_guard lock(transLogNumberLock());
  auto defaults = platform::UserDefaults::standard();
  defaults->setInteger(kTransLogNumberKey, number);
  defaults->synchronize();
}

std::string nextTransLogNumber() {
  std::int64_t next;
  {
    std::lock_guard lock(transLogNumberLock());
    auto defaults = platform::UserDefaults::standard();
    next = defaults->integerForKey(kTransLogNumberKey) + 1;
    defaults->setInteger(kTransLogNumberKey, next);
    defaults->synchronize();
  }
  return platform::format("%06ld", static_cast<long>(next));
}
