// How many requests the server works on at once: twice as many as it has
// cores for, the others waiting their turn in the order they came.
//
// The HTTPS server runs each request on a thread of its own (up to 32 by
// default, so that requests held by a test or sent by a slow client do not
// hold up the rest). Worked on all at once on a machine of two cores, the
// requests shared the cores in slices: the one holding the state's lock
// was often set aside for a slice while every other request waited for
// that lock, and the answers came late and unevenly (a p99 of 100 ms
// against a median of 17 ms under the load bench). Admitted in turn, each
// request is worked through while the rest wait without taking a core;
// two a core, so that a core has work while the other request reads or
// writes the state.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace payserver {

class WorkGate {
 public:
  // At most `capacity` (at least 1) admitted at once.
  explicit WorkGate(int capacity);
  WorkGate(const WorkGate&) = delete;
  WorkGate& operator=(const WorkGate&) = delete;

  // The turn of one request: held while it lives.
  class Turn {
   public:
    explicit Turn(WorkGate& gate) : gate_(gate) { gate_.enter(); }
    ~Turn() { gate_.leave(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    WorkGate& gate_;
  };

  int capacity() const { return capacity_; }

  // Twice the cores this process may run on (its CPU affinity).
  static int capacityForThisMachine();

 private:
  struct Waiter {
    std::condition_variable woken;
    bool admitted = false;
  };

  void enter();
  void leave();

  const int capacity_;
  std::mutex mutex_;
  int working_ = 0;
  std::deque<Waiter*> waiting_;  // first come, first admitted
};

}  // namespace payserver
