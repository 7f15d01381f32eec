/*
 * Hands out test faults to requests and tracks the requests in flight, with every member guarded
 * by one mutex. A test arms a fault with set(), and take() spends it one matching request at a
 * time. A held request needs the mark from enter() before it calls hang(), and release() or
 * shutdown() wakes it through a condition variable. Each enter() must be paired with one leave(),
 * or waitInFlight() counts wrongly.
 */
#include "tools/payserver/faults.h"

#include <chrono>

namespace payserver {

const char* faultName(Fault fault) {
  switch (fault) {
    case Fault::None:
      return "none";
    case Fault::Http500:
      return "http500";
    case Fault::MalformedXml:
      return "malformedXml";
    case Fault::Hang:
      return "hang";
    case Fault::Raw:
      return "raw";
  }
  return "none";
}

// Compares against faultName(), so the spelling lives in one place; a new enumerator must also
// join this list to be found.
std::optional<Fault> faultNamed(const std::string& name) {
  for (Fault f : {Fault::None, Fault::Http500, Fault::MalformedXml, Fault::Hang, Fault::Raw}) {
    if (name == faultName(f)) return f;
  }
  return std::nullopt;
}

void Faults::set(Fault fault, int count, std::vector<std::string> rawBodies, std::string action) {
  std::lock_guard lock(mutex_);
  rawBodies_.assign(rawBodies.begin(), rawBodies.end());
  // take() reads front() for a Raw fault, so the deque must hold at least one body, even an empty
  // one.
  if (rawBodies_.empty()) rawBodies_.emplace_back();
  faultAction_ = std::move(action);
  fault_ = count > 0 ? fault : Fault::None;
  faultCount_ = fault_ == Fault::None ? 0 : count;
}

TakenFault Faults::take(const std::string& action) {
  std::lock_guard lock(mutex_);
  if (fault_ == Fault::None || faultCount_ <= 0) return {};
  // A request of another action passes unharmed and does not use up the count.
  if (!faultAction_.empty() && faultAction_ != action) return {};
  TakenFault taken{fault_, {}};
  if (fault_ == Fault::Raw) {
    taken.rawBody = rawBodies_.front();
    // The last body stays: bodies A and B with a count of 4 answer A, B, B, B.
    if (rawBodies_.size() > 1) rawBodies_.pop_front();
  }
  if (--faultCount_ == 0) fault_ = Fault::None;
  return taken;
}

bool Faults::hang(std::uint64_t entered) {
  std::unique_lock lock(mutex_);
  // Compares a counter, not a flag: with entered 4 and releases_ already 5, the wait ends at once.
  hangs_.wait(lock, [&] { return shuttingDown_ || releases_ != entered; });
  return !shuttingDown_;
}

void Faults::release() {
  {
    std::lock_guard lock(mutex_);
    ++releases_;
  }
  hangs_.notify_all();
}

void Faults::shutdown() {
  {
    std::lock_guard lock(mutex_);
    shuttingDown_ = true;
  }
  hangs_.notify_all();
  flights_.notify_all();
}

std::uint64_t Faults::enter() {
  std::uint64_t mark = 0;
  {
    std::lock_guard lock(mutex_);
    ++inFlight_;
    if (inFlight_ > maxInFlight_) maxInFlight_ = inFlight_;
    mark = releases_;
  }
  flights_.notify_all();
  return mark;
}

void Faults::leave() {
  {
    std::lock_guard lock(mutex_);
    --inFlight_;
  }
  flights_.notify_all();
}

int Faults::waitInFlight(int count, double seconds) {
  std::unique_lock lock(mutex_);
  flights_.wait_for(lock, std::chrono::duration<double>(seconds),
                    [&] { return inFlight_ == count || shuttingDown_; });
  return inFlight_;
}

int Faults::maxInFlight() const {
  std::lock_guard lock(mutex_);
  return maxInFlight_;
}

}  // namespace payserver
