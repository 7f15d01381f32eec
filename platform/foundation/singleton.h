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
//
// A singleton is never destroyed with the process's statics: its instance
// lives until the process ends (or a reset drops it), whether or not main
// calls resetSingletons(). Destroyed at exit, in whatever order the statics
// go, an instance would reach services already gone from its destructor,
// and a thread still running would find its mutex gone.
template <class T>
class Singleton {
 public:
  Singleton() : state_(new State) {}
  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;

  template <class Make>
  std::shared_ptr<T> get(Make make) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    while (!s.value && s.creating) {
      // Asked again from inside its own factory: nothing, not a deadlock.
      if (s.creator == std::this_thread::get_id()) return nullptr;
      s.created.wait(lock);
    }
    if (!s.value) {
      s.creating = true;
      s.creator = std::this_thread::get_id();
      lock.unlock();
      std::shared_ptr<T> made = make();
      lock.lock();
      s.creating = false;
      s.value = std::move(made);
      if (!s.registered) {
        s.registered = true;
        registerSingletonReset([this] { reset(); });
      }
      s.created.notify_all();
    }
    return s.value;
  }

  // The instance if it exists, without creating it.
  std::shared_ptr<T> peek() {
    std::lock_guard lock(state_->mutex);
    return state_->value;
  }

  void reset() {
    std::shared_ptr<T> old;
    {
      std::lock_guard lock(state_->mutex);
      old.swap(state_->value);
      state_->registered = false;
    }
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable created;
    std::shared_ptr<T> value;
    std::thread::id creator;
    bool creating = false;
    bool registered = false;
  };
  // Owned for the whole process, and so never freed: the Singleton itself
  // has nothing to destroy at exit.
  State* const state_;
};

}  // namespace platform
