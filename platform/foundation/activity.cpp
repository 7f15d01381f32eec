/*
 * Counts outside work in flight, pairing a process-wide atomic counter with a work entry for each
 * activity. Beginning and ending both announce a change to the scheduler.
 */
#include "platform/foundation/activity.h"

#include <atomic>
#include <utility>

#include "platform/foundation/internal_scheduler.h"

namespace platform {

namespace {
std::atomic<std::int64_t> gOutstanding{0};
}

Activity::Activity() : active_(true), work_(Work::underWay("a request is in flight")) {
  ++gOutstanding;
  detail::notifyChange();
}

Activity::~Activity() { end(); }

Activity::Activity(Activity&& other) noexcept : active_(other.active_), work_(std::move(other.work_)) {
  // The count passes to the new object, so the moved-from one's destructor must not lower it
  // again.
  other.active_ = false;
}

Activity& Activity::operator=(Activity&& other) noexcept {
  if (this != &other) {
    end();
    active_ = other.active_;
    other.active_ = false;
    work_ = std::move(other.work_);
  }
  return *this;
}

void Activity::end() {
  // Makes a second end, or the destructor after end(), do nothing.
  if (!active_) return;
  active_ = false;
  work_.end();
  --gOutstanding;
  detail::notifyChange();
}

std::int64_t Activity::outstanding() { return gOutstanding.load(); }

}  // namespace platform
