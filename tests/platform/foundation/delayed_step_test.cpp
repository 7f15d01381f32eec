// A run loop's delayed step is work under way from its post until it ran
// or was dropped; a time-out and a person's wait are not.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/thread.h"
#include "platform/foundation/work_in_progress.h"
#include "tests/support/orin_test.h"

using namespace platform;

namespace {

using Words = std::vector<std::string>;

class DelayedStepTest : public OrinTest {};

// Held, said in the poster's words or by its loop and selector, from the
// post until the step has run; and only then let go, so that what the step
// set going is held before its own hold ends.
TEST_F(DelayedStepTest, AStepIsHeldUntilItRanSaidAsItsPosterNamedIt) {
  struct Case {
    const char* name;
    Delay delay;
    std::string selector;
    std::string said;
  };
  const Case cases[] = {
      {"by selector", 0.5, "checkCard", "the main run loop's step \"checkCard\" due 0.5 s after its post"},
      {"by nothing", 0.25, "", "the main run loop's step due 0.25 s after its post"},
      {"in words", Delay(0.5, "the reader's next print package goes out"), "printPackage",
       "the reader's next print package goes out"},
  };
  const int target = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Words heldWhileItRan;
    Work setGoing;
    RunLoop::main()->performAfter(
        c.delay,
        [&] {
          heldWhileItRan = WorkInProgress::underWay();
          setGoing = Work::underWay("the reader answers");
        },
        &target, c.selector);
    EXPECT_EQ(WorkInProgress::busyWith(), c.said);
    env.advance(0.2);
    EXPECT_EQ(WorkInProgress::underWay(), Words{c.said});
    env.advance(0.4);
    EXPECT_EQ(heldWhileItRan, Words{c.said});
    EXPECT_EQ(WorkInProgress::underWay(), Words{"the reader answers"});
    setGoing.end();
    EXPECT_EQ(WorkInProgress::busyWith(), "");
  }
}

// Every way a step goes unrun lets its hold go at once.
TEST_F(DelayedStepTest, AStepDroppedUnrunIsNoLongerHeld) {
  struct Case {
    const char* name;
    std::function<void(RunLoop&, TaskId, const void*)> drop;
  };
  const Case cases[] = {
      {"cancelled", [](RunLoop& loop, TaskId id, const void*) { loop.cancel(id); }},
      {"cancelled with its target's requests", [](RunLoop& loop, TaskId, const void* t) { loop.cancelPrevious(t); }},
      {"cancelled by selector", [](RunLoop& loop, TaskId, const void* t) { loop.cancelPrevious(t, "read"); }},
  };
  const int target = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int ran = 0;
    const TaskId other = RunLoop::main()->performAfter(0.3, [&ran] { ran += 10; }, &target, "confirm");
    const TaskId id = RunLoop::main()->performAfter(Delay(0.5, "the adapter reads again"), [&ran] { ++ran; },
                                                    &target, "read");
    c.drop(*RunLoop::main(), id, &target);
    EXPECT_EQ(WorkInProgress::busyWith().find("the adapter reads again"), std::string::npos);
    RunLoop::main()->cancel(other);
    EXPECT_EQ(WorkInProgress::busyWith(), "");
    env.advance(1);
    EXPECT_EQ(ran, 0);
  }
}

TEST_F(DelayedStepTest, AStepOfALoopThatEndsIsNoLongerHeld) {
  auto worker = std::make_unique<Thread>("decoder");
  worker->start();
  int ran = 0;
  worker->runLoop()->performAfter(Delay(0.5, "the decoder looks again"), [&ran] { ++ran; });
  EXPECT_EQ(WorkInProgress::underWay(), Words{"the decoder looks again"});
  worker.reset();
  EXPECT_EQ(WorkInProgress::underWay(), Words{});
  EXPECT_EQ(ran, 0);
}

// A deadline and a wait for a person keep nobody busy, nor does a loop
// whose tasks are no work of the application's; each still runs in time.
TEST_F(DelayedStepTest, ATimeOutAPersonsWaitAndALoopOfNoWorkAreNotHeld) {
  struct Case {
    const char* name;
    Delay delay;
    bool carriesNoWork;
  };
  const Case cases[] = {
      {"time-out", timeOut(10), false},
      {"person's wait", personsWait(3), false},
      {"a loop that carries no work", 0.01, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunLoop::main()->setCarriesNoWork(c.carriesNoWork);
    int ran = 0;
    RunLoop::main()->performAfter(c.delay, [&ran] { ++ran; });
    EXPECT_EQ(WorkInProgress::underWay(), Words{});
    env.advance(c.delay.seconds - 0.005);
    EXPECT_EQ(ran, 0);
    env.advance(0.01);
    EXPECT_EQ(ran, 1);
    RunLoop::main()->setCarriesNoWork(false);
  }
  // Posted through the calling thread's loop alike.
  int ran = 0;
  performAfterDelay(this, "hideHint", personsWait(3), [&ran] { ++ran; });
  EXPECT_EQ(WorkInProgress::busyWith(), "");
  env.advance(3);
  EXPECT_EQ(ran, 1);
}

// The app host, on the real clock, waits for a held step; the test
// environment, whose clock stands still while it waits, does not (the
// step comes when the test moves the clock), so that both idle rules end.
TEST_F(DelayedStepTest, AHeldStepKeepsTheRealClockBusyAndLetsTheStillClockRest) {
  int ran = 0;
  performAfterDelay(this, "sendNextPackage", 0.2, [&ran] { ++ran; });
  EXPECT_EQ(WorkInProgress::busyWith(WorkInProgress::Watcher::RealClock),
            "the main run loop's step \"sendNextPackage\" due 0.2 s after its post");
  EXPECT_EQ(WorkInProgress::busyWith(WorkInProgress::Watcher::StillClock), "");
  env.runUntilIdle();
  EXPECT_EQ(ran, 0);
  env.advance(0.2);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(WorkInProgress::busyWith(WorkInProgress::Watcher::RealClock), "");
}

}  // namespace
