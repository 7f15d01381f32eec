#include "platform/foundation/run_loop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/internal_scheduler.h"
#include "platform/foundation/work_in_progress.h"

namespace platform {

namespace detail {

Scheduler& scheduler() {
  static Scheduler* s = new Scheduler();  // lives for the whole process
  return *s;
}

void notifyChange() {
  Scheduler& s = scheduler();
  {
    std::lock_guard lock(s.mutex);
    ++s.generation;
  }
  s.changed.notify_all();
}

std::uint64_t generation() {
  Scheduler& s = scheduler();
  std::lock_guard lock(s.mutex);
  return s.generation;
}

namespace {

void takeLiveLoops(std::vector<std::shared_ptr<RunLoop>>& out) {
  Scheduler& s = scheduler();
  std::lock_guard lock(s.mutex);
  out.reserve(s.loops.size() + 1);
  if (s.main) out.push_back(s.main);
  auto it = s.loops.begin();
  while (it != s.loops.end()) {
    if (auto loop = it->lock()) {
      if (loop != s.main) out.push_back(std::move(loop));
      ++it;
    } else {
      it = s.loops.erase(it);
    }
  }
}

// The calling thread's buffer for its next snapshot (empty while one is
// taken: a snapshot taken inside another makes a buffer of its own).
std::vector<std::shared_ptr<RunLoop>>& spareSnapshotBuffer() {
  thread_local std::vector<std::shared_ptr<RunLoop>> spare;
  return spare;
}

}  // namespace

std::vector<std::shared_ptr<RunLoop>> liveLoops() {
  std::vector<std::shared_ptr<RunLoop>> out;
  takeLiveLoops(out);
  return out;
}

LoopSnapshot::LoopSnapshot() : loops_(std::move(spareSnapshotBuffer())) {
  loops_.clear();
  takeLiveLoops(loops_);
}

LoopSnapshot::~LoopSnapshot() {
  loops_.clear();
  spareSnapshotBuffer() = std::move(loops_);
}

namespace {

struct TimedWaits {
  std::mutex mutex;
  std::uint64_t nextId = 1;
  std::map<std::uint64_t, std::pair<double, std::function<void()>>> waits;
};

TimedWaits& timedWaits() {
  static auto* w = new TimedWaits();  // lives for the whole process
  return *w;
}

}  // namespace

std::uint64_t addTimedWait(double deadline, std::function<void()> wake) {
  auto& w = timedWaits();
  std::lock_guard lock(w.mutex);
  const std::uint64_t id = w.nextId++;
  w.waits.emplace(id, std::make_pair(deadline, std::move(wake)));
  return id;
}

void removeTimedWait(std::uint64_t id) {
  auto& w = timedWaits();
  std::lock_guard lock(w.mutex);
  w.waits.erase(id);
}

double nextTimedWaitDeadline() {
  auto& w = timedWaits();
  std::lock_guard lock(w.mutex);
  double next = -1;
  for (const auto& [id, wait] : w.waits) {
    if (next < 0 || wait.first < next) next = wait.first;
  }
  return next;
}

void wakeDueTimedWaits(double now) {
  std::vector<std::function<void()>> due;
  {
    auto& w = timedWaits();
    std::lock_guard lock(w.mutex);
    for (const auto& [id, wait] : w.waits) {
      if (wait.first <= now) due.push_back(wait.second);
    }
  }
  for (const auto& wake : due) wake();
}

}  // namespace detail

namespace {

std::atomic<TaskId> gNextTaskId{1};
thread_local std::shared_ptr<RunLoop> tCurrentLoop;

}  // namespace

struct RunLoop::State {
  struct Entry {
    TaskId id = 0;
    const void* target = nullptr;
    std::string selector;
    bool delayed = false;
    Task task;
    Work held;  // a delayed step's hold, ended once it ran or was dropped
  };

  mutable std::mutex mutex;
  std::condition_variable cv;
  std::deque<Entry> ready;
  // Delayed tasks by (deadline, posting sequence): equal deadlines keep
  // their posting order.
  std::map<std::pair<TimeInterval, std::uint64_t>, Entry> delayed;
  std::uint64_t sequence = 0;
  std::uint64_t wakeups = 0;
  std::thread::id owner;
  bool executing = false;
  int blocked = 0;  // the running task waits in a Condition
  bool running = false;  // inside run()
  bool stopped = false;
  bool retired = false;

  // Moves the delayed tasks that are due into the ready queue.
  void promoteDue(TimeInterval now) {
    while (!delayed.empty() && delayed.begin()->first.first <= now) {
      ready.push_back(std::move(delayed.begin()->second));
      delayed.erase(delayed.begin());
    }
  }
  bool hasDue(TimeInterval now) const {
    return !delayed.empty() && delayed.begin()->first.first <= now;
  }
  // Moves the delayed requests that `matches` (those waiting for their
  // time and those already due) into `dropped`, for the caller to destroy
  // (their tasks, and their holds ended) once it has let the lock go.
  template <class Matches>
  void takeRequests(const Matches& matches, std::vector<Entry>& dropped) {
    for (auto it = delayed.begin(); it != delayed.end();) {
      if (matches(it->second)) {
        dropped.push_back(std::move(it->second));
        it = delayed.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = ready.begin(); it != ready.end();) {
      if (it->delayed && matches(*it)) {
        dropped.push_back(std::move(*it));
        it = ready.erase(it);
      } else {
        ++it;
      }
    }
  }
};

RunLoop::RunLoop(std::string name) : s_(std::make_unique<State>()), name_(std::move(name)) {}

RunLoop::~RunLoop() = default;

std::shared_ptr<RunLoop> RunLoop::create(std::string name) {
  std::shared_ptr<RunLoop> loop(new RunLoop(std::move(name)));
  auto& s = detail::scheduler();
  std::lock_guard lock(s.mutex);
  s.loops.push_back(loop);
  return loop;
}

void RunLoop::adoptCurrentThread() {
  {
    std::lock_guard lock(s_->mutex);
    s_->owner = std::this_thread::get_id();
  }
  tCurrentLoop = shared_from_this();
}

void RunLoop::retire() {
  std::deque<State::Entry> ready;
  std::map<std::pair<TimeInterval, std::uint64_t>, State::Entry> delayed;
  {
    std::lock_guard lock(s_->mutex);
    s_->retired = true;
    ready.swap(s_->ready);
    delayed.swap(s_->delayed);
  }
  // The dropped tasks (and what they captured) die outside the lock.
  ready.clear();
  delayed.clear();
  detail::notifyChange();
}

std::shared_ptr<RunLoop> RunLoop::main() {
  auto& s = detail::scheduler();
  {
    std::lock_guard lock(s.mutex);
    if (s.main) return s.main;
  }
  bindMainToCurrentThread();
  std::lock_guard lock(s.mutex);
  return s.main;
}

std::shared_ptr<RunLoop> RunLoop::current() {
  if (tCurrentLoop) {
    std::lock_guard lock(tCurrentLoop->s_->mutex);
    if (tCurrentLoop->s_->retired) tCurrentLoop.reset();
  }
  if (!tCurrentLoop) {
    auto loop = create("thread");
    loop->adoptCurrentThread();
  }
  return tCurrentLoop;
}

bool RunLoop::isMainThread() {
  auto& s = detail::scheduler();
  std::lock_guard lock(s.mutex);
  return s.main && s.mainThread == std::this_thread::get_id();
}

void RunLoop::unbindMain() {
  std::shared_ptr<RunLoop> previous;
  {
    auto& s = detail::scheduler();
    std::lock_guard lock(s.mutex);
    previous = std::move(s.main);
    s.mainThread = {};
  }
  if (previous) previous->retire();
}

void RunLoop::bindMainToCurrentThread() {
  auto loop = create("main");
  std::shared_ptr<RunLoop> previous;
  {
    auto& s = detail::scheduler();
    std::lock_guard lock(s.mutex);
    previous = std::move(s.main);
    s.main = loop;
    s.mainThread = std::this_thread::get_id();
  }
  if (previous) previous->retire();
  loop->adoptCurrentThread();
}

bool RunLoop::perform(Task task) {
  task = WorkForLoop::carried(std::move(task));
  {
    std::lock_guard lock(s_->mutex);
    if (s_->retired) return false;
    State::Entry e;
    e.id = gNextTaskId++;
    e.task = std::move(task);
    s_->ready.push_back(std::move(e));
  }
  s_->cv.notify_all();
  detail::notifyChange();
  return true;
}

namespace {

// The words a step is held as when its poster gave none.
std::string stepWords(const std::string& loop, std::string_view selector, TimeInterval seconds) {
  char after[32];
  std::snprintf(after, sizeof after, "%g", seconds);
  std::string words = "the " + loop + " run loop's step";
  if (!selector.empty()) words += " \"" + std::string(selector) + "\"";
  return words + " due " + after + " s after its post";
}

}  // namespace

Delay timeOut(TimeInterval seconds) {
  Delay delay(seconds);
  delay.kind = Delay::Kind::TimeOut;
  return delay;
}

Delay personsWait(TimeInterval seconds) {
  Delay delay(seconds);
  delay.kind = Delay::Kind::PersonsWait;
  return delay;
}

TaskId RunLoop::performAfter(Delay delay, Task task, const void* target, std::string_view selector) {
  const TimeInterval seconds = delay.seconds < 0 ? 0 : delay.seconds;
  // The hold is registered before the post (outside the loop's lock), so
  // that nobody sees the step posted and not yet held; posted to a loop
  // that has ended, the step is dropped and its hold ends on return.
  Work held;
  if (delay.kind == Delay::Kind::Step && !carriesNoWork()) {
    held = Work::underWay(delay.words.empty() ? stepWords(name_, selector, seconds) : std::move(delay.words));
  }
  task = WorkForLoop::carried(std::move(task));
  TaskId id = gNextTaskId++;
  TimeInterval deadline = Clock::current().now() + seconds;
  {
    std::lock_guard lock(s_->mutex);
    if (s_->retired) return 0;
    State::Entry e;
    e.id = id;
    e.target = target;
    e.selector = std::string(selector);
    e.delayed = true;
    e.task = std::move(task);
    e.held = std::move(held);
    s_->delayed.emplace(std::make_pair(deadline, s_->sequence++), std::move(e));
    // A loop waiting without a deadline must look at the new one.
    ++s_->wakeups;
  }
  s_->cv.notify_all();
  detail::notifyChange();
  return id;
}

void RunLoop::cancel(TaskId id) {
  std::vector<State::Entry> dropped;  // destroyed after the lock is let go
  std::lock_guard lock(s_->mutex);
  s_->takeRequests([id](const State::Entry& e) { return e.id == id; }, dropped);
}

void RunLoop::cancelPrevious(const void* target) {
  std::vector<State::Entry> dropped;  // destroyed after the lock is let go
  std::lock_guard lock(s_->mutex);
  s_->takeRequests([&](const State::Entry& e) { return e.target == target; }, dropped);
}

void RunLoop::cancelPrevious(const void* target, std::string_view selector) {
  std::vector<State::Entry> dropped;
  std::lock_guard lock(s_->mutex);
  s_->takeRequests([&](const State::Entry& e) { return e.target == target && e.selector == selector; }, dropped);
}

bool RunLoop::cancelPreviousIfIdle(const void* target, std::initializer_list<std::string_view> selectors) {
  std::vector<State::Entry> dropped;
  std::lock_guard lock(s_->mutex);
  if (!s_->running || s_->stopped || s_->retired || s_->executing || !s_->ready.empty() ||
      s_->hasDue(Clock::current().now())) {
    return false;
  }
  s_->takeRequests(
      [&](const State::Entry& e) {
        return e.target == target && std::find(selectors.begin(), selectors.end(), e.selector) != selectors.end();
      },
      dropped);
  return true;
}

bool RunLoop::runOne() {
  Task task;
  Work held;
  {
    std::lock_guard lock(s_->mutex);
    if (s_->stopped || s_->retired) return false;
    s_->promoteDue(Clock::current().now());
    if (s_->ready.empty()) return false;
    task = std::move(s_->ready.front().task);
    held = std::move(s_->ready.front().held);
    s_->ready.pop_front();
    s_->executing = true;
  }
  struct Done {
    State* s;
    ~Done() {
      std::lock_guard lock(s->mutex);
      s->executing = false;
    }
  };
  {
    Done done{s_.get()};
    if (task) task();
    task = nullptr;  // captured state dies before the loop counts as idle
    // A step's hold ends once it ran: what it set going is held by then.
    held.end();
  }
  detail::notifyChange();
  return true;
}

bool RunLoop::runReadyTasks() {
  bool any = false;
  while (runOne()) any = true;
  return any;
}

void RunLoop::run() {
  {
    std::lock_guard lock(s_->mutex);
    s_->running = true;
  }
  struct NotRunning {
    State* s;
    ~NotRunning() {
      std::lock_guard lock(s->mutex);
      s->running = false;
    }
  } notRunning{s_.get()};
  for (;;) {
    if (runOne()) continue;
    std::unique_lock lock(s_->mutex);
    if (s_->stopped || s_->retired) return;
    Clock& clock = Clock::current();
    TimeInterval now = clock.now();
    if (!s_->ready.empty() || s_->hasDue(now)) continue;
    std::uint64_t seen = s_->wakeups;
    auto woken = [&] { return s_->stopped || !s_->ready.empty() || s_->wakeups != seen; };
    if (!s_->delayed.empty() && !clock.isVirtual()) {
      TimeInterval wait = s_->delayed.begin()->first.first - now;
      s_->cv.wait_for(lock, std::chrono::duration<double>(std::min(wait, 3600.0)), woken);
    } else {
      // With a virtual clock time moves only when the clock is set, which
      // wakes every loop with a task then due.
      s_->cv.wait(lock, woken);
    }
  }
}

void RunLoop::stop() {
  {
    std::lock_guard lock(s_->mutex);
    s_->stopped = true;
  }
  s_->cv.notify_all();
}

void RunLoop::wake() {
  {
    std::lock_guard lock(s_->mutex);
    ++s_->wakeups;
  }
  s_->cv.notify_all();
}

bool RunLoop::isCurrent() const {
  std::lock_guard lock(s_->mutex);
  return s_->owner == std::this_thread::get_id();
}

void RunLoop::markRunning() {
  std::lock_guard lock(s_->mutex);
  s_->running = true;
}

bool RunLoop::isRunning() const {
  std::lock_guard lock(s_->mutex);
  return s_->running;
}

bool RunLoop::isIdle() const {
  std::lock_guard lock(s_->mutex);
  if (s_->retired) return true;
  if (s_->executing && s_->blocked > 0) return true;
  return s_->ready.empty() && !s_->executing && !s_->hasDue(Clock::current().now());
}

bool RunLoop::isFree() const {
  std::lock_guard lock(s_->mutex);
  if (s_->retired) return false;
  return s_->ready.empty() && !s_->executing;
}

bool RunLoop::isBlocked() const {
  std::lock_guard lock(s_->mutex);
  return s_->executing && s_->blocked > 0;
}

std::shared_ptr<RunLoop> RunLoop::currentIfAny() { return tCurrentLoop; }

void RunLoop::setBlocked(bool blocked) {
  {
    std::lock_guard lock(s_->mutex);
    s_->blocked += blocked ? 1 : -1;
  }
  detail::notifyChange();
}

TimeInterval RunLoop::nextDeadline() const {
  std::lock_guard lock(s_->mutex);
  if (s_->retired || s_->delayed.empty()) return -1;
  return s_->delayed.begin()->first.first;
}

TaskId performAfterDelay(const void* target, std::string_view selector, Delay delay, Task task) {
  return RunLoop::current()->performAfter(delay, std::move(task), target, selector);
}

void cancelPreviousPerformRequests(const void* target) {
  RunLoop::current()->cancelPrevious(target);
}

void cancelPreviousPerformRequests(const void* target, std::string_view selector) {
  RunLoop::current()->cancelPrevious(target, selector);
}

void performOnMain(Task task) { RunLoop::main()->perform(std::move(task)); }

void performOn(const std::shared_ptr<RunLoop>& loop, Task task, bool wait) {
  if (!loop) return;
  if (!wait) {
    loop->perform(std::move(task));
    return;
  }
  if (loop->isCurrent()) {
    task();
    return;
  }
  // The promise is kept by a guard inside the posted task, so it is also
  // fulfilled when the task is dropped unrun (the loop's thread ended).
  struct Signal {
    std::promise<void> promise;
    ~Signal() { promise.set_value(); }
  };
  auto signal = std::make_shared<Signal>();
  std::future<void> finished = signal->promise.get_future();
  bool posted = loop->perform([task = std::move(task), signal = std::move(signal)]() mutable {
    task();
    signal.reset();
  });
  if (posted) finished.wait();
}

void performOnMain(Task task, bool wait) { performOn(RunLoop::main(), std::move(task), wait); }

}  // namespace platform
