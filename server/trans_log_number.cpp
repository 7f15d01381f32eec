#include "server/trans_log_number.h"

#include <cstdint>
#include <mutex>

#include "platform/foundation/format.h"
#include "platform/foundation/user_defaults.h"
#include "server/models/payments_in_doubt.h"

namespace {

constexpr const char* kTransLogNumberKey = "Trans_Logo";

std::mutex& transLogNumberLock() {
  static std::mutex lock;
  return lock;
}

std::string sixDigits(std::int64_t number) { return platform::format("%06ld", static_cast<long>(number)); }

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
    next = defaults->integerForKey(kTransLogNumberKey);
    // After 999999 the count starts again at 000001; a number whose
    // payment is still in doubt is passed over, so that the bank never
    // takes a new payment for the repeat of that one. (Far fewer numbers
    // than a million are in doubt at once, so the search ends.)
    for (std::int64_t tries = 0; tries < kTransLogNumberLimit; ++tries) {
      next = next >= kTransLogNumberLimit || next < 0 ? 1 : next + 1;
      if (!PaymentsInDoubt::transLogNumberInDoubt(sixDigits(next))) break;
    }
    defaults->setInteger(kTransLogNumberKey, next);
    defaults->synchronize();
  }
  return sixDigits(next);
}
