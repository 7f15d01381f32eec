// Process-wide services created on first use. In the app they live for the
// whole process; the test environment drops them between tests.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

// Registers a hook that drops a singleton; the test environment runs the
// hooks in reverse order of registration and forgets them.
void registerSingletonReset(std::function<void()> reset);
void resetSingletons();

// Usage:
//   std::shared_ptr<Foo> Foo::shared() {
//     static platform::Singleton<Foo> s;
//     return s.get([] { return std::make_shared<Foo>(); });
//   }
template <class T>
class Singleton {
 public:
  template <class Make>
  std::shared_ptr<T> get(Make make) {
    std::unique_lock lock(mutex_);
    while (!value_ && creating_) {
      // Asked again from inside its own factory: nothing, not a deadlock.
      if (creator_ == std::this_thread::get_id()) return nullptr;
      created_.wait(lock);
    }
    if (!value_) {
      creating_ = true;
      creator_ = std::this_thread::get_id();
      lock.unlock();
      std::shared_ptr<T> made = make();
      lock.lock();
      creating_ = false;
      value_ = std::move(made);
      if (!registered_) {
        registered_ = true;
        registerSingletonReset([this] { reset(); });
      }
      created_.notify_all();
    }
    return value_;
  }

  // The instance if it exists, without creating it.
  std::shared_ptr<T> peek() {
    std::lock_guard lock(mutex_);
    return value_;
  }

  void reset() {
    std::shared_ptr<T> old;
    {
      std::lock_guard lock(mutex_);
      old.swap(value_);
      registered_ = false;
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable created_;
  std::shared_ptr<T> value_;
  std::thread::id creator_;
  bool creating_ = false;
  bool registered_ = false;
};

}  // namespace platform
