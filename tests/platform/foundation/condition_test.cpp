#include "platform/foundation/condition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/thread.h"
#include "tests/support/orin_test.h"

using namespace platform;

namespace {

class ConditionTest : public OrinTest {};

// A command on a worker that blocks until an answer arrives or its
// deadline passes, the way reader commands wait for their replies.
struct Exchange {
  Condition condition;
  std::optional<int> answer;
  bool timedOut = false;

  // On the worker: waits for the answer for at most `seconds`.
  std::optional<int> await(TimeInterval seconds) {
    std::unique_lock lock(condition);
    const TimeInterval deadline = Clock::current().now() + seconds;
    while (!answer) {
      if (!condition.waitUntil(deadline)) {
        timedOut = true;
        break;
      }
    }
    return answer;
  }
  void answerWith(int value) {
    std::lock_guard lock(condition);
    answer = value;
    condition.signal();
  }
};

TEST_F(ConditionTest, ABlockedWorkerIsQuiescentAndItsSignalledWorkIsWaitedFor) {
  Thread worker("command");
  worker.start();
  Exchange exchange;
  std::optional<int> deliveredOnMain;
  worker.perform([&] {
    const auto answer = exchange.await(120);
    performOnMain([&, answer] { deliveredOnMain = answer; });
  });
  // Returns although the worker's task has not finished: it is blocked.
  env.runUntilIdle();
  EXPECT_FALSE(deliveredOnMain);

  exchange.answerWith(7);
  // The signal counts the worker as busy again, so this waits for what it
  // does next: the result it posts to the main loop.
  env.runUntilIdle();
  EXPECT_EQ(deliveredOnMain, 7);
  EXPECT_FALSE(exchange.timedOut);
}

TEST_F(ConditionTest, ATimedWaitEndsExactlyAtItsDeadlineOnTheVirtualClock) {
  Thread worker("command");
  worker.start();
  Exchange exchange;
  std::atomic<double> endedAt{0};
  const TimeInterval start = env.now();
  worker.perform([&] {
    exchange.await(120);
    endedAt = Clock::current().now();
  });
  env.runUntilIdle();
  env.advance(119.9);
  EXPECT_EQ(endedAt.load(), 0);
  env.advance(60);
  EXPECT_TRUE(exchange.timedOut);
  EXPECT_DOUBLE_EQ(endedAt.load(), start + 120);
}

TEST_F(ConditionTest, ASignalBeforeTheDeadlineLeavesNothingBehindForTheClock) {
  Thread worker("command");
  worker.start();
  Exchange exchange;
  std::optional<int> got;
  worker.perform([&] { got = exchange.await(5); });
  env.runUntilIdle();
  env.advance(1);
  exchange.answerWith(3);
  env.runUntilIdle();
  EXPECT_EQ(got, 3);
  // The finished wait's deadline no longer stops or wakes anything.
  env.advance(10);
  EXPECT_FALSE(exchange.timedOut);
}

TEST_F(ConditionTest, BroadcastWakesEveryWaiterAndADeadlineAlreadyPastDoesNotWait) {
  Thread a("a"), b("b");
  a.start();
  b.start();
  Exchange exchange;
  std::atomic<int> woken{0};
  for (Thread* t : {&a, &b}) {
    t->perform([&] {
      std::unique_lock lock(exchange.condition);
      while (!exchange.answer) exchange.condition.wait();
      ++woken;
    });
  }
  env.runUntilIdle();
  {
    std::lock_guard lock(exchange.condition);
    exchange.answer = 1;
    exchange.condition.broadcast();
  }
  env.runUntilIdle();
  EXPECT_EQ(woken.load(), 2);

  std::unique_lock lock(exchange.condition);
  EXPECT_FALSE(exchange.condition.waitUntil(env.now() - 1));
  EXPECT_FALSE(exchange.condition.waitFor(0));
}

TEST_F(ConditionTest, AConcurrentQueueNeverQueuesATaskBehindABlockedWorker) {
  auto queue = std::make_shared<ConcurrentQueue>("commands", 1);
  Exchange exchange;
  std::vector<int> order;
  std::mutex orderMutex;
  queue->dispatch([&] {
    exchange.await(120);
    std::lock_guard lock(orderMutex);
    order.push_back(1);
  });
  env.runUntilIdle();
  queue->dispatch([&] {
    std::lock_guard lock(orderMutex);
    order.push_back(2);
  });
  env.runUntilIdle();
  EXPECT_EQ(order, std::vector<int>{2});
  exchange.answerWith(0);
  env.runUntilIdle();
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST_F(ConditionTest, WorkAWorkerPostsJustBeforeItBlocksIsRunByRunUntilIdle) {
  // A command sends its request to the main loop and then waits for the
  // answer: runUntilIdle must not take the blocked worker for the end of
  // the work while the request still waits on the main loop. The post may
  // come at any moment of runUntilIdle's look at the loops, so the case is
  // run many times.
  Thread worker("command");
  worker.start();
  for (int i = 0; i < 2000; ++i) {
    Exchange exchange;
    bool requested = false;
    worker.perform([&] {
      performOnMain([&] { requested = true; });
      exchange.await(120);
    });
    env.runUntilIdle();
    const bool seen = requested;
    exchange.answerWith(i);
    env.runUntilIdle();
    ASSERT_TRUE(seen) << "round " << i;
  }
}

TEST(ConditionSystemClockTest, SignalWakesAWaiterAndAPastDeadlineReturnsAtOnce) {
  Exchange exchange;
  std::thread waiter([&] { exchange.await(3600); });
  // The waiter may not be waiting yet; the answer is state, so it sees it
  // either way.
  exchange.answerWith(9);
  waiter.join();
  EXPECT_EQ(exchange.answer, 9);
  EXPECT_FALSE(exchange.timedOut);

  std::unique_lock lock(exchange.condition);
  EXPECT_FALSE(exchange.condition.waitUntil(Clock::current().now() - 1));
}

}  // namespace
