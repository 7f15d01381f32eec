/*
 * Keeps a list of handlers under string names and calls those matching a posted name, in the order
 * they were added. A mutex guards the list, but the handlers run outside it.
 */
#include "platform/foundation/notification_center.h"

#include "platform/foundation/singleton.h"

namespace platform {

std::shared_ptr<NotificationCenter> NotificationCenter::defaultCenter() {
  static Singleton<NotificationCenter> s;
  return s.get([] { return std::make_shared<NotificationCenter>(); });
}

void NotificationCenter::addObserver(const void* observer, std::string_view name,
                                     Handler handler) {
  std::lock_guard lock(mutex_);
  // The same observer and name added twice give two entries, and so two calls per post.
  entries_.push_back({observer, std::string(name), std::make_shared<Handler>(std::move(handler))});
}

void NotificationCenter::removeObserver(const void* observer) {
  std::vector<Entry> removed;
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& e) { return e.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, std::string_view name) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& e) { return e.observer == observer && e.name == name; });
}

void NotificationCenter::post(std::string_view name, const void* sender, const Value* userInfo) {
  // Shared copies keep a handler alive though its entry is removed meanwhile. Calling them after
  // the lock is released lets a handler add, remove or post without deadlock.
  std::vector<std::shared_ptr<Handler>> handlers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_) {
      if (e.name == name) handlers.push_back(e.handler);
    }
  }
  Notification n{std::string(name), sender, userInfo};
  for (const auto& h : handlers) (*h)(n);
}

}  // namespace platform
