#include "tools/payserver/work_gate.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace payserver {

namespace {

// Requests admitted per core: one computing while another reads or writes
// the state (or waits for its lock).
constexpr int kRequestsPerCore = 2;

}  // namespace

WorkGate::WorkGate(int capacity) : capacity_(std::max(capacity, 1)) {}

int WorkGate::capacityForThisMachine() {
  int cores = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
  if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::max(cores, 1) * kRequestsPerCore;
}

void WorkGate::enter() {
  std::unique_lock lock(mutex_);
  if (working_ < capacity_ && waiting_.empty()) {
    ++working_;
    return;
  }
  Waiter me;
  waiting_.push_back(&me);
  me.woken.wait(lock, [&] { return me.admitted; });
}

void WorkGate::leave() {
  std::lock_guard lock(mutex_);
  if (waiting_.empty()) {
    --working_;
    return;
  }
  // The turn passes to the first waiting, which counts as working from now.
  Waiter* next = waiting_.front();
  waiting_.pop_front();
  next->admitted = true;
  next->woken.notify_one();
}

}  // namespace payserver
