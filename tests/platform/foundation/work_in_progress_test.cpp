#include "platform/foundation/work_in_progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/activity.h"
#include "platform/foundation/thread.h"
#include "tests/support/orin_test.h"

using namespace platform;

namespace {

using Words = std::vector<std::string>;

class WorkInProgressTest : public OrinTest {};

TEST_F(WorkInProgressTest, EachKindIsHeldAsLongAsItsWorkAndSaidOldestFirst) {
  EXPECT_EQ(WorkInProgress::busyWith(), "");
  Work request = Work::underWay("a request is on its way");
  Work card = Work::forPerson("the reader waits for a card");
  {
    Work answer = Work::underWay("the controller waits for its reader's answer");
    EXPECT_EQ(WorkInProgress::underWay(), (Words{"a request is on its way", "the controller waits for its reader's answer"}));
    EXPECT_EQ(WorkInProgress::forPerson(), Words{"the reader waits for a card"});
    EXPECT_EQ(WorkInProgress::busyWith(), "a request is on its way");
  }
  request.end();
  request.end();  // once
  EXPECT_FALSE(request.isHeld());
  EXPECT_EQ(WorkInProgress::underWay(), Words{});
  // A wait for a person keeps nobody busy.
  EXPECT_EQ(WorkInProgress::busyWith(), "");

  // A moved Work carries its entry; the one it replaces ends.
  Work moved = std::move(card);
  EXPECT_FALSE(card.isHeld());  // NOLINT(bugprone-use-after-move): the moved-from Work holds nothing
  moved = Work::forPerson("the terminal waits for its PIN");
  EXPECT_EQ(WorkInProgress::forPerson(), Words{"the terminal waits for its PIN"});
  moved = Work();
  EXPECT_EQ(WorkInProgress::forPerson(), Words{});
}

TEST_F(WorkInProgressTest, ARequestInFlightIsWorkUnderWay) {
  {
    Activity request;
    EXPECT_EQ(WorkInProgress::busyWith(), "a request is in flight");
    Activity moved = std::move(request);
    EXPECT_EQ(WorkInProgress::underWay(), Words{"a request is in flight"});
  }
  EXPECT_EQ(WorkInProgress::busyWith(), "");
}

// A worker's task at work keeps the application busy; the cycles of a loop
// that carries no work of the application's do not.
TEST_F(WorkInProgressTest, AWorkerAtWorkIsBusyUnlessItsLoopCarriesNoWork) {
  for (bool carriesNoWork : {false, true}) {
    SCOPED_TRACE(carriesNoWork ? "carries no work" : "carries work");
    Thread worker("decoder");
    worker.runLoop()->setCarriesNoWork(carriesNoWork);
    worker.start();
    std::promise<void> started;
    std::promise<void> release;
    worker.perform([&started, held = release.get_future().share()] {
      started.set_value();
      held.wait();
    });
    started.get_future().wait();
    EXPECT_EQ(WorkInProgress::busyWith(), carriesNoWork ? "" : "a worker thread (decoder) is at work");
    // The test environment drives every worker's loop to its end.
    EXPECT_EQ(WorkInProgress::busyWith(WorkInProgress::Watcher::StillClock), "a worker thread (decoder) is at work");
    release.set_value();
    worker.stop();
  }
}

TEST_F(WorkInProgressTest, RefusalsAreTakenOnceInTheOrderTheyCame) {
  WorkInProgress::refused("Encrypt Data", "the controller still waits for the answer to Get KSN");
  WorkInProgress::refused("Device Info", "busy");
  const auto refusals = WorkInProgress::takeRefusals();
  ASSERT_EQ(refusals.kept.size(), 2u);
  EXPECT_EQ(refusals.dropped, 0u);
  EXPECT_EQ(refusals.kept[0].request, "Encrypt Data");
  EXPECT_EQ(refusals.kept[0].reason, "the controller still waits for the answer to Get KSN");
  EXPECT_EQ(refusals.kept[1].request, "Device Info");
  EXPECT_TRUE(WorkInProgress::takeRefusals().kept.empty());
}

// Nobody takes them: only the latest are kept, and the count of the
// dropped ones is told once.
TEST_F(WorkInProgressTest, RefusalsNobodyTakesAreBoundedToTheLatest) {
  const std::size_t extra = 5;
  for (std::size_t i = 0; i < WorkInProgress::kRefusalsKept + extra; ++i)
    WorkInProgress::refused("request " + std::to_string(i), "busy");
  const auto refusals = WorkInProgress::takeRefusals();
  EXPECT_EQ(refusals.dropped, extra);
  ASSERT_EQ(refusals.kept.size(), WorkInProgress::kRefusalsKept);
  EXPECT_EQ(refusals.kept.front().request, "request " + std::to_string(extra));
  EXPECT_EQ(refusals.kept.back().request, "request " + std::to_string(WorkInProgress::kRefusalsKept + extra - 1));
  EXPECT_EQ(WorkInProgress::takeRefusals().dropped, 0u);
}

// An entry is a person's loop's when it was registered in the loop's
// scope, on that thread; everything else is nobody's, whenever it began,
// and keeps the application busy. Once the loop stops, what it left is
// nobody's again.
TEST_F(WorkInProgressTest, APersonsLoopOwnsOnlyTheWorkRegisteredInItsScope) {
  Work loop = Work::personsLoop("the console's device-information loop runs");
  Work request;
  {
    const WorkForLoop own(loop);
    request = Work::underWay("the controller waits for its reader's answer");
  }
  EXPECT_EQ(WorkInProgress::busyWith(), "") << "the loop's own request keeps nobody busy";
  EXPECT_EQ(WorkInProgress::underWay(), Words{});
  EXPECT_EQ(WorkInProgress::personsLoops(), Words{"the console's device-information loop runs"});

  // Registered after the loop began, outside its scope or on another
  // thread while the scope lives: nobody's.
  {
    Activity transfer;
    EXPECT_EQ(WorkInProgress::busyWith(), "a request is in flight");
    EXPECT_EQ(WorkInProgress::inFlight(), 1u);
    EXPECT_EQ(WorkInProgress::underWay(), Words{"a request is in flight"});
  }
  {
    const WorkForLoop own(loop);
    std::thread([] {
      Work elsewhere = Work::underWay("a screen is moving in");
      EXPECT_EQ(WorkInProgress::busyWith(), "a screen is moving in");
    }).join();
    // In the loop's scope on this thread: the loop's. An inner scope for
    // what holds no loop owns nothing.
    const Work step = Work::underWay("an animation is playing");
    const WorkForLoop none(step);
    const Work stray = Work::underWay("a progress indicator covers the screen");
    EXPECT_EQ(WorkInProgress::underWay(), Words{"a progress indicator covers the screen"});
  }
  EXPECT_EQ(WorkInProgress::busyWith(), "");

  // A task posted in the loop's scope carries it: what it registers when
  // it runs is the loop's; a task posted outside is nobody's.
  Work passedOn;
  Work unrelated;
  {
    const WorkForLoop own(loop);
    RunLoop::main()->performAfter(0.1, [&passedOn] { passedOn = Work::underWay("the answer is passed on"); });
  }
  RunLoop::main()->perform([&unrelated] { unrelated = Work::underWay("a screen is moving in"); });
  env.advance(0.2);
  EXPECT_TRUE(passedOn.isHeld());
  EXPECT_EQ(WorkInProgress::underWay(), Words{"a screen is moving in"});
  unrelated.end();

  // Once the loop stops, the step it left is waited for.
  loop.end();
  EXPECT_EQ(WorkInProgress::busyWith(), "the controller waits for its reader's answer");
  EXPECT_EQ(WorkInProgress::underWay(), (Words{"the controller waits for its reader's answer", "the answer is passed on"}));
}

// The one rule of idleness, as each watcher sees it: the host on the real
// clock waits for work under way and in flight, the test environment
// (whose clock stands still while it waits) only for work in flight;
// neither waits for a person or for a loop's own work.
TEST_F(WorkInProgressTest, EachWatcherWaitsForWhatEndsWithoutIt) {
  using W = WorkInProgress::Watcher;
  struct Case {
    const char* name;
    Work (*make)();
    bool hostWaits;
    bool testsWait;
  } cases[] = {
      {"work under way", [] { return Work::underWay("under way"); }, true, false},
      {"work in flight", [] { return Work::inFlight("in flight"); }, true, true},
      {"a wait for a person", [] { return Work::forPerson("for a person"); }, false, false},
      {"a person's loop", [] { return Work::personsLoop("a loop"); }, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Work held = c.make();
    EXPECT_EQ(WorkInProgress::busyWith(W::RealClock).empty(), !c.hostWaits);
    EXPECT_EQ(WorkInProgress::busyWith(W::StillClock).empty(), !c.testsWait);
  }
  // A task ready on the main loop keeps both busy.
  RunLoop::main()->perform([] {});
  EXPECT_EQ(WorkInProgress::busyWith(W::RealClock), "the application is at work");
  EXPECT_EQ(WorkInProgress::busyWith(W::StillClock), "the application is at work");
  env.runUntilIdle();
  EXPECT_EQ(WorkInProgress::busyWith(W::RealClock), "");
}

// Outside work in flight is work under way that is counted apart: the test
// environment waits for it alone.
TEST_F(WorkInProgressTest, OnlyOutsideWorkIsInFlight) {
  Work answer = Work::underWay("the controller waits for its reader's answer");
  EXPECT_EQ(WorkInProgress::inFlight(), 0u);
  {
    Activity request;
    EXPECT_EQ(WorkInProgress::inFlight(), 1u);
    EXPECT_EQ(WorkInProgress::underWay(), (Words{"the controller waits for its reader's answer", "a request is in flight"}));
  }
  EXPECT_EQ(WorkInProgress::inFlight(), 0u);
}

// A delayed step holds its work from the call until it has run, or until
// it is cancelled unrun.
TEST_F(WorkInProgressTest, ADelayedStepHoldsItsWorkUntilItRanOrWasCancelled) {
  int ran = 0;
  const int target = 0;
  holdWorkFor("the adapter confirms", 0.5, RunLoop::main(), [&ran] { ++ran; }, &target, "confirm");
  EXPECT_EQ(WorkInProgress::busyWith(), "the adapter confirms");
  env.advance(0.4);
  EXPECT_EQ(WorkInProgress::underWay(), Words{"the adapter confirms"});
  env.advance(0.2);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(WorkInProgress::underWay(), Words{});

  holdWorkFor("the adapter reads again", 0.5, RunLoop::main(), [&ran] { ++ran; }, &target, "read");
  RunLoop::main()->cancelPrevious(&target, "read");
  EXPECT_EQ(WorkInProgress::underWay(), Words{});
  env.advance(1);
  EXPECT_EQ(ran, 1);
}

// Work handed on, again and again, from a worker's task to the register
// (the task registers what it set going, then ends) and back (the work
// posts the next task, then ends): at every moment something is at work,
// and a reader that looks all the while is never told the application is
// idle.
TEST_F(WorkInProgressTest, WorkHandedFromALoopToTheRegisterIsNeverMissed) {
  Thread worker("decoder");
  worker.start();
  std::mutex mutex;
  std::condition_variable handed;
  Work baton;  // what the worker's last task set going
  const std::function<void()> step = [&] {
    std::lock_guard lock(mutex);
    baton = Work::underWay("the decoder's answer is passed on");
    handed.notify_all();
  };
  // The first step is posted before the reader looks: from then on,
  // something is at work until the end.
  worker.perform(step);
  std::atomic<bool> done{false};
  std::atomic<int> idleSeen{0};
  std::thread reader([&] {
    while (!done) {
      if (WorkInProgress::busyWith().empty()) ++idleSeen;
    }
  });
  for (int i = 0; i < 3000; ++i) {
    Work taken;
    {
      std::unique_lock lock(mutex);
      handed.wait(lock, [&] { return baton.isHeld(); });
      taken = std::move(baton);
    }
    worker.perform(step);  // the next step goes before this one ends
  }
  {
    std::unique_lock lock(mutex);
    handed.wait(lock, [&] { return baton.isHeld(); });
  }
  done = true;
  reader.join();
  EXPECT_EQ(idleSeen.load(), 0);
  {
    std::lock_guard lock(mutex);
    baton.end();
  }
  worker.stop();
}

// Threads register and end their work while another reads the register.
TEST_F(WorkInProgressTest, ThreadsRegisterAndEndWorkWhileItIsRead) {
  std::atomic<bool> done{false};
  std::thread reader([&done] {
    while (!done) {
      const auto words = WorkInProgress::underWay();
      for (const auto& w : words) ASSERT_EQ(w.rfind("worker ", 0), 0u);
      (void)WorkInProgress::busyWith();
    }
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([t] {
      for (int i = 0; i < 500; ++i) {
        Work w = Work::underWay("worker " + std::to_string(t));
        Work p = Work::forPerson("person " + std::to_string(t));
      }
    });
  }
  for (auto& w : workers) w.join();
  done = true;
  reader.join();
  EXPECT_EQ(WorkInProgress::underWay(), Words{});
  EXPECT_EQ(WorkInProgress::forPerson(), Words{});
}

}  // namespace
