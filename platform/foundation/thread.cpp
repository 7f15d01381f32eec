#include "platform/foundation/thread.h"

#include "platform/foundation/singleton.h"

namespace platform {

Thread::Thread(std::string name) : name_(std::move(name)), loop_(RunLoop::create(name_)) {}

Thread::~Thread() { stop(); }

void Thread::start() {
  if (running_.exchange(true)) return;
  auto loop = loop_;
  // Counted as running from now, so work posted before the thread gets
  // going is waited for.
  loop->markRunning();
  thread_ = std::thread([loop] {
    loop->adoptCurrentThread();
    loop->run();
    loop->retire();
  });
}

void Thread::stop() {
  loop_->stop();
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();  // stopped from its own task: it ends by itself
    } else {
      thread_.join();
    }
  }
  running_ = false;
}

bool Thread::isRunning() const { return running_; }

SerialQueue::SerialQueue(std::string name) : name_(std::move(name)) {}

SerialQueue::~SerialQueue() {
  std::unique_ptr<Thread> thread;
  {
    std::lock_guard lock(mutex_);
    thread.swap(thread_);
  }
}

std::shared_ptr<RunLoop> SerialQueue::runLoop() {
  std::lock_guard lock(mutex_);
  if (!thread_) {
    thread_ = std::make_unique<Thread>(name_);
    thread_->start();
  }
  return thread_->runLoop();
}

void SerialQueue::dispatch(Task task) { runLoop()->perform(std::move(task)); }

void SerialQueue::dispatchSync(Task task) { performOn(runLoop(), std::move(task), true); }

ConcurrentQueue::ConcurrentQueue(std::string name, std::size_t width)
    : name_(std::move(name)), width_(width == 0 ? 1 : width) {}

ConcurrentQueue::~ConcurrentQueue() {
  std::vector<std::unique_ptr<Thread>> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
}

void ConcurrentQueue::dispatch(Task task) {
  std::shared_ptr<RunLoop> loop;
  {
    std::lock_guard lock(mutex_);
    // Prefer a worker with nothing to do; start another while below width.
    // A worker blocked in a Condition may stay so for long (a command
    // waiting for its answer): nothing is queued behind it, and when every
    // worker is blocked another one starts beyond the width.
    for (auto& t : threads_) {
      if (t->runLoop()->isFree()) {
        loop = t->runLoop();
        break;
      }
    }
    if (!loop && threads_.size() < width_) {
      loop = startWorker();
    }
    for (std::size_t i = 0; !loop && i < threads_.size(); ++i) {
      auto& candidate = threads_[next_++ % threads_.size()];
      if (!candidate->runLoop()->isBlocked()) loop = candidate->runLoop();
    }
    if (!loop) loop = startWorker();
  }
  loop->perform(std::move(task));
}

std::shared_ptr<RunLoop> ConcurrentQueue::startWorker() {
  threads_.push_back(std::make_unique<Thread>(name_ + "." + std::to_string(threads_.size())));
  threads_.back()->start();
  return threads_.back()->runLoop();
}

std::shared_ptr<ConcurrentQueue> ConcurrentQueue::global() {
  static Singleton<ConcurrentQueue> s;
  return s.get([] { return std::make_shared<ConcurrentQueue>("global", 4); });
}

void OnceFlag::call(const std::function<void()>& fn) { std::call_once(flag_, fn); }

}  // namespace platform
