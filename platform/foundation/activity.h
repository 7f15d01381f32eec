// Outstanding outside work (a transfer, a device exchange) that will post
// to a run loop when it completes: an entry of work in flight in the
// register of work in progress ("a request is in flight"), which the test
// environment waits for before it calls the application idle.
#pragma once

#include "platform/foundation/work_in_progress.h"

namespace platform {

class Activity {
 public:
  Activity() : work_(Work::inFlight("a request is in flight")) {}  // begins
  // Ends when it goes, or at end().
  void end() { work_.end(); }

 private:
  Work work_;
};

}  // namespace platform
