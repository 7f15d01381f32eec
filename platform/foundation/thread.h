// Worker threads that own a run loop, serial and concurrent queues, and a
// run-once guard.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/run_loop.h"

namespace platform {

// A thread running its own run loop until stopped. The destructor stops
// and joins it; tasks still queued are dropped.
class Thread {
 public:
  explicit Thread(std::string name);
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  void start();
  void stop();  // stops the loop and joins (not from the thread itself)
  bool isRunning() const;
  const std::shared_ptr<RunLoop>& runLoop() const { return loop_; }
  void perform(Task task) { loop_->perform(std::move(task)); }
  void performAndWait(Task task) { performOn(loop_, std::move(task), true); }

 private:
  std::string name_;
  std::shared_ptr<RunLoop> loop_;
  std::thread thread_;
  std::atomic<bool> running_{false};
};

// Tasks run one at a time, in order, on one worker thread started on the
// first dispatch.
class SerialQueue {
 public:
  explicit SerialQueue(std::string name);
  ~SerialQueue();
  void dispatch(Task task);
  void dispatchSync(Task task);
  // The run loop of the queue's thread (for timers of work on the queue).
  std::shared_ptr<RunLoop> runLoop();

 private:
  std::mutex mutex_;
  std::string name_;
  std::unique_ptr<Thread> thread_;
};

// Tasks run on a few worker threads (`width`), in no fixed order. A task
// is never queued behind a worker blocked in a Condition: when all are
// blocked, another worker starts.
class ConcurrentQueue {
 public:
  explicit ConcurrentQueue(std::string name, std::size_t width = 4);
  ~ConcurrentQueue();
  void dispatch(Task task);
  // The shared background queue.
  static std::shared_ptr<ConcurrentQueue> global();

 private:
  std::shared_ptr<RunLoop> startWorker();  // with mutex_ held
  std::mutex mutex_;
  std::string name_;
  std::size_t width_;
  std::size_t next_ = 0;
  std::vector<std::unique_ptr<Thread>> threads_;
};

// Runs `fn` exactly once for a given flag, however many threads ask.
class OnceFlag {
 public:
  void call(const std::function<void()>& fn);

 private:
  std::once_flag flag_;
};

}  // namespace platform
