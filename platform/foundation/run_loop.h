// A run loop per thread: tasks run in posting order, delayed tasks in
// deadline order and never before their time on the process clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

using TimeInterval = double;
using Task = std::function<void()>;
using TaskId = std::uint64_t;

// How long a delayed task waits, and what the wait is.
//
// A step (the default: a plain number of seconds converts to one) is work
// the application is at: from its post until it has run, or was dropped
// unrun (cancelled, or its loop ended), it is held as work under way in the
// register of work in progress, said as `words`, or else by its loop and
// selector. Whoever waits for the application to settle waits for it.
//
// A time-out (timeOut: a deadline that ends an operation if nothing came)
// and a person's wait (personsWait: a hint shown for a while, a screen that
// waits for a tap, a poll for what a person does) are not held: they end
// nothing that is sure to come, and the application is idle while they
// wait. Nor is a task of a loop that carries no work of the
// application's (RunLoop::setCarriesNoWork).
struct Delay {
  enum class Kind { Step, TimeOut, PersonsWait };

  Delay(TimeInterval seconds) : seconds(seconds) {}  // NOLINT(google-explicit-constructor): a step
  Delay(TimeInterval seconds, std::string words) : seconds(seconds), words(std::move(words)) {}

  TimeInterval seconds = 0;
  Kind kind = Kind::Step;
  std::string words;  // a step's, for a person to read; "" names the loop and selector
};

// A deadline that ends an operation if nothing came: not held.
Delay timeOut(TimeInterval seconds);
// A wait for a person: not held.
Delay personsWait(TimeInterval seconds);

class RunLoop : public std::enable_shared_from_this<RunLoop> {
 public:
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // The main run loop: bound to the thread that first asks for it (the
  // process entry or the test), or explicitly by bindMainToCurrentThread.
  static std::shared_ptr<RunLoop> main();
  // The run loop of the calling thread, created on first use.
  static std::shared_ptr<RunLoop> current();
  static bool isMainThread();
  // Makes the calling thread the main thread, with a fresh main run loop.
  static void bindMainToCurrentThread();

  // Posts a task; safe from any thread. Tasks posted to a loop whose
  // thread has ended are dropped (answers false).
  bool perform(Task task);
  // Runs the task `delay` seconds from now (a negative delay is 0). The
  // target and selector name identify the request for cancelPrevious. A
  // step is held as work under way until it has run or was dropped; a
  // time-out and a person's wait are not (see Delay).
  TaskId performAfter(Delay delay, Task task, const void* target = nullptr,
                      std::string_view selector = {});
  void cancel(TaskId id);
  // Cancels the delayed tasks of `target` (and, in the second form, only
  // those posted with `selector`) on this loop.
  void cancelPrevious(const void* target);
  void cancelPrevious(const void* target, std::string_view selector);
  // What a synchronous hop to this loop that cancels `target`'s requests of
  // each selector there would do, done from the calling thread, but only
  // while the loop has nothing to do: its thread runs it and no task of it
  // is ready, running or due. The hop would then run next, with nothing
  // before it, so the outcome is the same without the round trip. False,
  // with nothing cancelled, when the loop is busy (the caller hops then).
  bool cancelPreviousIfIdle(const void* target, std::initializer_list<std::string_view> selectors);

  // Runs tasks until stop(); waits for work or the next deadline. A loop
  // stopped before it runs returns at once.
  void run();
  void stop();
  // Runs every task that is ready now, including delayed tasks that are
  // due; answers whether any ran.
  bool runReadyTasks();

  bool isCurrent() const;
  const std::string& name() const { return name_; }

  // For the test environment: no task ready or running, or the running
  // task's thread is blocked in a Condition (it can do nothing until
  // another thread or the clock wakes it).
  bool isIdle() const;
  // No task ready or running at all: a worker free to take a task.
  bool isFree() const;
  // The task running on this loop waits in a Condition.
  bool isBlocked() const;
  // Some thread is running this loop with run().
  bool isRunning() const;
  // The loop's tasks are no work of the application's (the cycles of an
  // audio unit, which run as long as it does, sound or silence; a
  // watcher's polls): the register of work in progress does not count
  // them. Any thread.
  void setCarriesNoWork(bool none) { carriesNoWork_ = none; }
  bool carriesNoWork() const { return carriesNoWork_; }
  // Earliest deadline of a pending delayed task, or a negative value.
  TimeInterval nextDeadline() const;
  // Wakes a loop waiting for work (the clock moved).
  void wake();

 private:
  friend class Thread;
  friend class TestEnvironment;
  friend class Condition;
  struct State;
  explicit RunLoop(std::string name);
  static std::shared_ptr<RunLoop> create(std::string name);
  void adoptCurrentThread();
  static void unbindMain();  // the next main() binds afresh
  void markRunning();  // a thread is about to run this loop
  void retire();  // the owning thread ended: drop tasks, refuse new ones
  bool runOne();
  // The loop of the calling thread, if it has one (none is made).
  static std::shared_ptr<RunLoop> currentIfAny();
  // Counts the loop's thread into and out of a Condition wait.
  void setBlocked(bool blocked);
  std::unique_ptr<State> s_;
  std::string name_;
  std::atomic<bool> carriesNoWork_{false};
};

// Perform on the run loop of the calling thread, with cancel-previous.
TaskId performAfterDelay(const void* target, std::string_view selector, Delay delay, Task task);
void cancelPreviousPerformRequests(const void* target);
void cancelPreviousPerformRequests(const void* target, std::string_view selector);

// Posts to the main run loop.
void performOnMain(Task task);
// Runs on the given loop; with `wait` the caller blocks until the task ran
// (at once, inline, when the loop is the caller's own).
void performOn(const std::shared_ptr<RunLoop>& loop, Task task, bool wait);
void performOnMain(Task task, bool wait);

}  // namespace platform
