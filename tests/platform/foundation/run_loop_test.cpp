/*
 * Exercises run loops, worker threads, timers and queues, mainly on a test environment whose clock
 * moves only when told to. Work is posted to a loop, at once or with a delay; runUntilIdle carries
 * out what is due, and advance moves the clock on, stopping at deadlines on the way. That makes
 * order and timing exact without sleeping. The last tests look at the system clock, at what is
 * left when an environment ends, and at process exit.
 */
#include "platform/foundation/run_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/activity.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/internal_scheduler.h"
#include "platform/foundation/thread.h"
#include "platform/foundation/timer.h"
#include "tests/support/orin_test.h"

using namespace platform;

namespace {

class RunLoopTest : public OrinTest {
 protected:
  std::vector<std::string> order;
  // The closure holds a pointer to the fixture and appends without a lock, so it is meant for
  // tasks on the main loop.
  std::function<void()> note(std::string what) {
    return [this, what] { order.push_back(what); };
  }
};

TEST_F(RunLoopTest, TasksRunInPostingOrder) {
  auto main = RunLoop::main();
  main->perform(note("a"));
  main->perform([this] {
    order.push_back("b");
    RunLoop::main()->perform(note("d"));  // posted while running: after c
  });
  main->perform(note("c"));
  EXPECT_TRUE(order.empty()) << "nothing runs before the loop does";
  env.runUntilIdle();
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(RunLoopTest, DelayedTasksFireInDeadlineOrderAndNotEarly) {
  auto main = RunLoop::main();
  main->performAfter(0.5, note("half"));
  main->performAfter(0.2, note("fifth"));
  main->performAfter(0.5, note("half-again"));  // same deadline: posting order
  // A delay below zero counts as due now: this task runs in runUntilIdle, before the clock has
  // moved.
  main->performAfter(-3, note("negative is now"));

  env.runUntilIdle();
  EXPECT_EQ(order, (std::vector<std::string>{"negative is now"}));
  env.advance(0.19);
  EXPECT_EQ(order.size(), 1u) << "0.2 s task fired early";
  env.advance(0.01);
  EXPECT_EQ(order.back(), "fifth");
  env.advance(0.29);
  EXPECT_EQ(order.size(), 2u);
  env.advance(0.01);
  EXPECT_EQ(order, (std::vector<std::string>{"negative is now", "fifth", "half", "half-again"}));
}

TEST_F(RunLoopTest, TaskSeesClockAtItsOwnDeadlineDuringLongAdvance) {
  std::vector<double> seen;
  auto start = env.now();
  // During the single advance of 10 the clock stands at 1 and then at 3 while the tasks run; had
  // it jumped straight to the end, both would read 10.
  RunLoop::main()->performAfter(1, [&] { seen.push_back(platform::now() - start); });
  RunLoop::main()->performAfter(3, [&] { seen.push_back(platform::now() - start); });
  env.advance(10);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_DOUBLE_EQ(seen[0], 1);
  EXPECT_DOUBLE_EQ(seen[1], 3);
  EXPECT_DOUBLE_EQ(env.now() - start, 10);
}

TEST_F(RunLoopTest, CancelPreviousRemovesOnlyTheMatchingTask) {
  // The values are never read: the two addresses serve as targets, and a request is found by
  // address and name together.
  int a = 0, b = 0;
  performAfterDelay(&a, "refresh", 1, note("a.refresh"));
  performAfterDelay(&a, "hide", 1, note("a.hide"));
  performAfterDelay(&b, "refresh", 1, note("b.refresh"));
  cancelPreviousPerformRequests(&a, "refresh");
  env.advance(1);
  EXPECT_EQ(order, (std::vector<std::string>{"a.hide", "b.refresh"}));

  order.clear();
  performAfterDelay(&a, "refresh", 1, note("a.refresh"));
  performAfterDelay(&a, "hide", 1, note("a.hide"));
  performAfterDelay(&b, "hide", 1, note("b.hide"));
  // Without a name, all of the target's requests on this loop go, while b's stays.
  cancelPreviousPerformRequests(&a);
  env.advance(1);
  EXPECT_EQ(order, (std::vector<std::string>{"b.hide"}));
}

TEST_F(RunLoopTest, CancelPreviousActsOnTheIssuingLoopOnly) {
  Thread worker("worker");
  worker.start();
  int target = 0;
  std::atomic<int> fired{0};
  worker.performAndWait(
      [&] { performAfterDelay(&target, "tick", 1, [&] { ++fired; }); });
  // Same target and name as the request on the worker, so the final count of 1 shows that the loop
  // is part of what is matched.
  performAfterDelay(&target, "tick", 1, [&] { ++fired; });
  cancelPreviousPerformRequests(&target, "tick");  // main loop only
  env.advance(1);
  EXPECT_EQ(fired, 1);
}

TEST_F(RunLoopTest, CancelPreviousIfIdleCancelsOnAFreeWorkerAndLeavesABusyOneAlone) {
  Thread worker("timers");
  worker.start();
  auto loop = worker.runLoop();
  int target = 0;
  int other = 0;
  std::atomic<int> fired{0};
  auto post = [&](const void* who, const char* selector) {
    // The request is made on the worker itself, which puts it on that thread's loop; the wait
    // makes sure it is registered before the test goes on.
    worker.performAndWait([&, who, selector] { performAfterDelay(who, selector, 1, [&] { ++fired; }); });
  };
  post(&target, "check");
  post(&target, "send");
  post(&target, "poll");
  post(&other, "check");
  // Lets the worker finish its turn first, since cancelPreviousIfIdle refuses while a task is
  // running.
  env.runUntilIdle();

  // Nothing runs there: the target's named requests go at once, from here.
  EXPECT_TRUE(loop->cancelPreviousIfIdle(&target, {"check", "send"}));
  env.advance(1);
  EXPECT_EQ(fired, 2);  // the target's poll and the other's check

  // A task runs there: nothing is cancelled, the caller must hop.
  post(&target, "check");
  std::promise<void> started;
  std::promise<void> release;
  loop->perform([&] {
    started.set_value();
    release.get_future().wait();
  });
  // From here the task is known to be running, and it stays so until release is set, so the
  // refusal does not depend on timing.
  started.get_future().wait();
  EXPECT_FALSE(loop->cancelPreviousIfIdle(&target, {"check"}));
  // Must come before the advance, as the worker's loop can't reach the delayed check while this
  // task blocks it.
  release.set_value();
  env.advance(1);
  // The two from before, plus the check that was not cancelled.
  EXPECT_EQ(fired, 3);
}

TEST_F(RunLoopTest, TimerOnWorkerThreadFiresWhenTheClockAdvances) {
  Thread worker("timers");
  worker.start();
  std::atomic<int> fires{0};
  std::shared_ptr<Timer> timer;
  worker.performAndWait([&] {
    timer = Timer::scheduled(2, true, [&](Timer&) { ++fires; });
  });
  env.advance(1.9);
  EXPECT_EQ(fires, 0);
  env.advance(0.1);
  EXPECT_EQ(fires, 1);
  // The clock goes from 2 to 6, passing the deadlines at 4 and 6, so two more fires make three.
  env.advance(4);
  EXPECT_EQ(fires, 3);
  timer->invalidate();
  env.advance(10);
  EXPECT_EQ(fires, 3);
}

TEST_F(RunLoopTest, OneShotTimerFiresOnceAndReleasesItsCallback) {
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> weak = held;
  int fires = 0;
  // The callback holds its own copy of the pointer. Once held is reset that copy is the last one,
  // so weak expires only if the timer, still alive here, lets its callback go.
  auto timer = Timer::scheduled(0.5, false, [&, held](Timer&) { ++fires; });
  held.reset();
  env.advance(5);
  EXPECT_EQ(fires, 1);
  EXPECT_FALSE(timer->isValid());
  EXPECT_TRUE(weak.expired()) << "a fired one-shot timer keeps its callback";
}

TEST_F(RunLoopTest, ManualFireOfRepeatingTimerKeepsItsSchedule) {
  int fires = 0;
  auto timer = Timer::scheduled(1, true, [&](Timer&) { ++fires; });
  env.advance(0.5);
  // Fired by hand at 0.5, the timer still fires at 1.0; had the interval started again, the next
  // fire would come at 1.5.
  timer->fire();
  EXPECT_EQ(fires, 1);
  env.advance(0.5);
  EXPECT_EQ(fires, 2);
  timer->invalidate();
}

TEST_F(RunLoopTest, PerformOnMainWithWaitFromWorkerReturnsAfterTheWorkRan) {
  Thread worker("waiter");
  worker.start();
  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> returned{false};
  // Posted without waiting, because the main thread has to go on to runUntilIdle and run the very
  // work the worker waits for.
  worker.perform([&] {
    performOnMain([&] { ranOnMain = RunLoop::isMainThread(); }, true);
    // Takes over the value of ranOnMain, so it becomes true only if the main thread's work was
    // done before the wait returned.
    returned = ranOnMain.load();
  });
  env.runUntilIdle();
  EXPECT_TRUE(ranOnMain);
  EXPECT_TRUE(returned) << "the worker went on before the main thread ran the work";
}

TEST_F(RunLoopTest, PerformWithWaitOnOwnThreadRunsAtOnce) {
  bool ran = false;
  performOnMain([&] { ran = true; }, true);
  EXPECT_TRUE(ran);
}

TEST_F(RunLoopTest, TaskPostedToAStoppedThreadIsDroppedAndWaitReturns) {
  auto worker = std::make_unique<Thread>("short-lived");
  worker->start();
  auto loop = worker->runLoop();
  // Ends the thread while loop still points to its run loop. A waiting post to it then has to
  // return with the task dropped, not hang.
  worker.reset();
  bool ran = false;
  performOn(loop, [&] { ran = true; }, true);
  EXPECT_FALSE(ran);
}

TEST_F(RunLoopTest, SerialQueueRunsInOrderOffTheMainThread) {
  SerialQueue queue("serial");
  std::mutex m;
  std::vector<int> seen;
  std::atomic<bool> onMain{false};
  for (int i = 0; i < 20; ++i) {
    queue.dispatch([&, i] {
      if (RunLoop::isMainThread()) onMain = true;
      std::lock_guard lock(m);
      seen.push_back(i);
    });
  }
  env.runUntilIdle();
  ASSERT_EQ(seen.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_FALSE(onMain);
}

TEST_F(RunLoopTest, ConcurrentQueueRunsEveryTaskAndResultsReachMain) {
  auto queue = ConcurrentQueue::global();
  std::atomic<int> done{0};
  int delivered = 0;  // touched on the main thread only
  for (int i = 0; i < 50; ++i) {
    queue->dispatch([&] {
      ++done;
      performOnMain([&] { ++delivered; });
    });
  }
  // Has to cover two stages: the tasks on the queue, and the deliveries they post to the main
  // loop.
  env.runUntilIdle();
  EXPECT_EQ(done, 50);
  EXPECT_EQ(delivered, 50);
}

TEST_F(RunLoopTest, RunUntilIdleWaitsForOutsideActivity) {
  int delivered = 0;
  auto activity = std::make_shared<Activity>();
  std::thread outside([&delivered, activity]() mutable {
    // Posted before the activity ends: once it has ended, runUntilIdle has no reason to wait for
    // this thread.
    performOnMain([&delivered] { ++delivered; });
    activity->end();
  });
  activity.reset();
  env.runUntilIdle();
  outside.join();
  env.runUntilIdle();
  EXPECT_EQ(delivered, 1);
}

TEST_F(RunLoopTest, StalledOutsideActivityIsLeftOutstanding) {
  // A short limit, so that the test soon gives up on the activity that never ends.
  env.setStallLimit(0.05);
  Activity hanging;  // never completes during the test
  env.runUntilIdle();  // returns instead of waiting forever
  // Giving up the wait does not end the activity; it is still counted.
  EXPECT_EQ(WorkInProgress::inFlight(), 1u);
}

// On the system clock (no test environment), as the app host runs: a
// worker that waits for work with nothing delayed takes a delayed task
// posted to it.
// The test environment and the clock take a snapshot of the loops at every
// step, into a buffer they keep: the loops must still go when they end.
TEST_F(RunLoopTest, ALoopSnapshotHoldsTheLiveLoopsAndLetsThemGoWhenItEnds) {
  auto worker = std::make_unique<Thread>("snapshotted");
  worker->start();
  auto loop = worker->runLoop();
  std::weak_ptr<RunLoop> weak = loop;
  auto holds = [&](const detail::LoopSnapshot& snapshot) {
    // Exactly one: the loop must be listed, and not twice.
    return std::count(snapshot.begin(), snapshot.end(), loop) == 1;
  };
  {
    detail::LoopSnapshot outer;
    EXPECT_TRUE(holds(outer));
    EXPECT_EQ(*outer.begin(), RunLoop::main()) << "the main loop comes first";
    {
      // One taken while another is held gets a buffer of its own.
      detail::LoopSnapshot inner;
      EXPECT_TRUE(holds(inner));
    }
    EXPECT_TRUE(holds(outer));
  }
  {
    detail::LoopSnapshot again;
    EXPECT_TRUE(holds(again));
  }
  // Both owners the test knows of go here, so whatever still keeps the loop alive would be a
  // buffer left over from the snapshots above.
  loop.reset();
  worker.reset();
  EXPECT_TRUE(weak.expired()) << "a snapshot's buffer kept a loop alive";
  detail::LoopSnapshot after;
  EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const auto& l) { return l->name() == "snapshotted"; }), 0);
}

TEST(RunLoopOnTheSystemClockTest, ADelayedTaskReachesAWorkerWaitingForWork) {
  Thread worker("idle");
  worker.start();
  // After this empty task the worker has nothing left to do and no delayed task to wake for, the
  // state in which the post below has to reach it.
  worker.performAndWait([] {});
  std::mutex mutex;
  std::condition_variable ran;
  bool done = false;
  worker.runLoop()->performAfter(0.01, [&] {
    std::lock_guard lock(mutex);
    done = true;
    ran.notify_all();
  });
  std::unique_lock lock(mutex);
  // The flag is checked under the mutex, so a task that ran before the wait began is not missed.
  // Five seconds is only an upper bound; the wait ends as soon as done is set.
  EXPECT_TRUE(ran.wait_for(lock, std::chrono::seconds(5), [&] { return done; }));
}

TEST(TestEnvironmentTest, TeardownDropsPendingWorkAndStartsFresh) {
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> weak = held;
  {
    TestEnvironment env;
    RunLoop::main()->performAfter(100, [held] {});
    // Leaves the pending task as the only owner, so weak tells whether that task still exists.
    held.reset();
    EXPECT_FALSE(weak.expired());
  }
  EXPECT_TRUE(weak.expired()) << "a pending task outlived its environment";
  TestEnvironment next;
  int ran = 0;
  RunLoop::main()->perform([&] { ++ran; });
  next.runUntilIdle();
  EXPECT_EQ(ran, 1);
  EXPECT_DOUBLE_EQ(next.now(), TestEnvironment::kDefaultStart);
}

// A worker's run loop reads the installed clock at every turn, and a
// worker may still run while the process exits: the clock outlives the
// statics (under AddressSanitizer a freed clock fails the child).
TEST(ClockAtExitTest, AThreadStillReadingTheClockWhileTheProcessExitsReadsALiveClock) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Clock::install(std::make_shared<VirtualClock>(100));
        std::thread([] {
          for (;;) {
            // The thread never stops, so it is still reading when exit destroys the statics. A
            // wrong value aborts the child, which then fails the expected exit code of 0.
            if (Clock::current().now() != 100) std::abort();
          }
        }).detach();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
