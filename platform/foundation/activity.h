// Outstanding outside work (a transfer, a device exchange) that will post
// to a run loop when it completes. The test environment waits for it
// before it calls the system idle; the register of work in progress
// holds it as "a request is in flight".
#pragma once

#include <cstdint>

#include "platform/foundation/work_in_progress.h"

namespace platform {

class Activity {
 public:
  Activity();  // begins
  ~Activity();  // ends
  Activity(const Activity&) = delete;
  Activity& operator=(const Activity&) = delete;
  Activity(Activity&& other) noexcept;
  Activity& operator=(Activity&& other) noexcept;
  void end();

  static std::int64_t outstanding();

 private:
  bool active_;
  Work work_;
};

}  // namespace platform
