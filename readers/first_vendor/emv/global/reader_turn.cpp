/*
 * Queues callbacks until a reader core is free, then hands them to the main run loop, and records
 * refusals while at least one ReaderRefusalsHeard lives.
 */
#include "readers/first_vendor/emv/global/reader_turn.h"

#include <atomic>
#include <utility>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/work_in_progress.h"

namespace {

std::atomic<int> refusalsHeard{0};

}  // namespace

ReaderRefusalsHeard::ReaderRefusalsHeard() { refusalsHeard.fetch_add(1); }

ReaderRefusalsHeard::~ReaderRefusalsHeard() { refusalsHeard.fetch_sub(1); }

std::string ReaderTurn::refused(const ReaderRefusal& refusal) {
  std::string words = refusal.words();
  if (refusalsHeard.load() > 0) platform::WorkInProgress::refused({refusal.request, words, refusal.waitsFor});
  return words;
}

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
  // Asked with waitersMutex_ released, since waitsFor is the core's own code and may take the
  // core's lock.
  if (!waitsFor().empty()) return;
  {
    std::lock_guard lock(waitersMutex_);
    // Emptying the queue under the lock keeps two threads that arrive together from running one
    // callback twice.
    ready.swap(waiters_);
  }
  for (auto& then : ready) platform::RunLoop::main()->perform(std::move(then));
}
