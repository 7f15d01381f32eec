// Named notifications delivered synchronously on the posting thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value_fwd.h"

namespace platform {

// Lives on the stack of post() for the length of the calls: a handler that wants the name later
// must copy it, and the pointers stay the poster's.
struct Notification {
  std::string name;
  const void* sender;
  const Value* userInfo;  // may be null
};

class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;

  static std::shared_ptr<NotificationCenter> defaultCenter();

  // `observer` identifies the registration for removal.
  void addObserver(const void* observer, std::string_view name, Handler handler);
  // Removing does not wait: a post that has already copied its handlers still calls them after
  // this returns.
  void removeObserver(const void* observer);
  void removeObserver(const void* observer, std::string_view name);
  void post(std::string_view name, const void* sender = nullptr, const Value* userInfo = nullptr);

 private:
  struct Entry {
    const void* observer;
    std::string name;
    std::shared_ptr<Handler> handler;
  };
  std::mutex mutex_;
  // Read and changed only with mutex_ held.
  std::vector<Entry> entries_;
};

}  // namespace platform
