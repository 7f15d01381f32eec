// Outstanding outside work (a transfer, a device exchange) that will post
// to a run loop when it completes. The test environment waits for it
// before it calls the system idle.
#pragma once

#include <cstdint>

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
};

}  // namespace platform
