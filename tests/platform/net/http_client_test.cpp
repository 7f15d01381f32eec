/*
 * Runs HTTP requests through the shared client against a local server, and checks what reaches the
 * callbacks, the finished request and the server's own record. A test starts its requests and then
 * drives the main loop through the test environment, since the callbacks are expected on the main
 * thread. Time-outs are reached by advancing the environment's clock, and held paths let a test
 * decide which transfer ends and when. The synchronous calls block, so they run on a thread of
 * their own while the main thread stays free.
 */
#include "platform/net/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/foundation/run_loop.h"
#include "tests/platform/net/loopback_server.h"
#include "tests/support/orin_test.h"

namespace {

using net::ErrorCode;
using net::Request;

// What reached the callbacks of one request.
struct Outcome {
  int completions = 0;
  int failures = 0;
  // Starts true and is and-ed by the callbacks from make(), so one call on another thread leaves
  // it false for good. It also stays true when no callback ran, so it means something only beside
  // the counts.
  bool onMainThread = true;
  std::shared_ptr<Request> reported;
};

class HttpClientTest : public OrinTest {
 protected:
  // Returns the request unstarted, so a test can still add fields, headers or a time-out. The
  // callbacks hold a reference to the outcome, which must therefore live until the request has
  // reported.
  std::shared_ptr<Request> make(const std::string& path, Outcome& out) {
    auto request = Request::create(server.url(path));
    request->setCompletion([&out](const std::shared_ptr<Request>& r) {
      ++out.completions;
      out.onMainThread = out.onMainThread && platform::RunLoop::isMainThread();
      out.reported = r;
    });
    request->setFailure([&out](const std::shared_ptr<Request>& r) {
      ++out.failures;
      out.onMainThread = out.onMainThread && platform::RunLoop::isMainThread();
      out.reported = r;
    });
    return request;
  }

  std::shared_ptr<net::Client> client = net::Client::shared();
  // The fixture is built anew for each test, so its records, arrivals and released ids start
  // empty.
  nettest::LoopbackServer server;
};

TEST_F(HttpClientTest, FormPostSendsEncodedFieldsAndReadsTheAnswer) {
  Outcome out;
  auto request = make("/echo", out);
  // The value holds characters that form encoding must escape: a bare & would split the field, a
  // bare + would be read as a space, and %20 would be decoded once too often.
  request->addFormField("requestXml", "<RLPay a=\"1 2\">&amp;+%20中文</RLPay>");
  request->addFormField("plain", "a b&c=d");
  request->addHeader("X-Caller", "test");
  request->start();
  env.runUntilIdle();

  ASSERT_EQ(out.completions, 1);
  EXPECT_EQ(out.failures, 0);
  EXPECT_TRUE(out.onMainThread);
  EXPECT_EQ(out.reported, request);
  EXPECT_TRUE(request->succeeded());
  EXPECT_EQ(request->status(), 200);
  // Sent as X-Reply and looked up in lower case: header names are matched without regard to case.
  EXPECT_EQ(request->response().header("x-reply"), "yes");
  // The server lists the fields sorted by name, so "plain" comes first although it was added
  // second.
  EXPECT_EQ(request->body(), "plain=a b&c=d\nrequestXml=<RLPay a=\"1 2\">&amp;+%20中文</RLPay>\n");

  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].contentType, "application/x-www-form-urlencoded; charset=UTF-8");
  EXPECT_EQ(seen[0].headers["X-Caller"], "test");
  EXPECT_EQ(seen[0].form["requestXml"], "<RLPay a=\"1 2\">&amp;+%20中文</RLPay>");
  EXPECT_EQ(seen[0].body, request->formBody());
}

// Any answer from the server is a completion, whatever its status, and leaves error() unset. A
// caller must look at the status itself to tell a 500 from a success.
TEST_F(HttpClientTest, ServerErrorStatusIsAnAnswerNotAFailure) {
  Outcome out;
  auto request = make("/status/500", out);
  request->start();
  env.runUntilIdle();

  EXPECT_EQ(out.completions, 1);
  EXPECT_EQ(out.failures, 0);
  EXPECT_EQ(request->status(), 500);
  EXPECT_EQ(request->body(), "status 500");
  EXPECT_FALSE(request->error());
}

TEST_F(HttpClientTest, RefusedConnectionFailsOnce) {
  Outcome out;
  auto request = Request::create(
      "http://127.0.0.1:" + std::to_string(nettest::LoopbackServer::closedPort()) + "/x");
  request->setCompletion([&](const std::shared_ptr<Request>&) { ++out.completions; });
  request->setFailure([&](const std::shared_ptr<Request>&) {
    ++out.failures;
    out.onMainThread = platform::RunLoop::isMainThread();
  });
  request->start();
  env.runUntilIdle();

  EXPECT_EQ(out.completions, 0);
  EXPECT_EQ(out.failures, 1);
  EXPECT_TRUE(out.onMainThread);
  ASSERT_TRUE(request->error());
  EXPECT_EQ(request->error()->code, ErrorCode::Refused);
  EXPECT_FALSE(request->error()->text.empty());
}

TEST_F(HttpClientTest, TimeOutFollowsTheProcessClock) {
  struct Case {
    double requestTimeout;  // 0: the client's default
    double defaultTimeout;
    double limit;
  };
  // A request without its own time-out takes the default (60), its own value wins over the default
  // (30 against 60), and a changed default is picked up by later requests (15).
  const Case cases[] = {{0, 60, 60}, {30, 60, 30}, {0, 15, 15}};
  env.setStallLimit(0.1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    client->setDefaultTimeout(c.defaultTimeout);
    Outcome out;
    auto request = make("/hang", out);
    request->setTimeout(c.requestTimeout);
    request->start();
    // The time-out counts from the start of the transfer.
    ASSERT_TRUE(env.runUntil([&] { return client->transfersInFlight() == 1; }));
    // With a limit of 60 this stops at 59, just before the deadline; the step of 2 below goes to
    // 61, just past it.
    env.advance(c.limit - 1);
    EXPECT_FALSE(request->isFinished());
    EXPECT_EQ(out.failures, 0);

    env.advance(2);
    EXPECT_EQ(out.completions, 0);
    EXPECT_EQ(out.failures, 1);
    EXPECT_TRUE(out.onMainThread);
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code, ErrorCode::TimedOut);
    // Long after the deadline the failure must still have been reported only once.
    env.advance(100);
    EXPECT_EQ(out.failures, 1);
    // The worker lets go of the ended transfer on its own thread: the next
    // case's wait for a transfer in flight must not find this one.
    ASSERT_TRUE(env.runUntil([&] { return client->transfersInFlight() == 0; }));
  }
}

TEST_F(HttpClientTest, AtMostFourTransfersAndCallbacksInAnswerOrder) {
  env.setStallLimit(0.1);
  std::vector<std::string> order;
  std::vector<std::shared_ptr<Request>> requests;
  for (int i = 1; i <= 6; ++i) {
    std::string id = std::to_string(i);
    auto request = Request::create(server.url("/held/" + id));
    request->setCompletion([&order, id](const std::shared_ptr<Request>& r) {
      EXPECT_TRUE(platform::RunLoop::isMainThread());
      EXPECT_EQ(r->body(), id);
      order.push_back(id);
    });
    request->start();
    requests.push_back(request);
  }
  // Waits until four requests have really reached the server; the client's counts below would
  // otherwise depend on how fast its transfers began.
  ASSERT_TRUE(server.waitUntilHeld(4));
  env.runUntilIdle();
  EXPECT_EQ(client->transfersInFlight(), 4u);
  EXPECT_EQ(client->queuedRequests(), 2u);

  // Each release lets one waiting request in while four remain possible.
  const std::vector<std::pair<std::string, int>> steps = {{"3", 4}, {"1", 4}, {"5", 3},
                                                          {"2", 2}, {"6", 1}, {"4", 0}};
  // Releasing 3 lets 5 in and releasing 1 lets 6 in, so four stay held. From the third release on
  // the queue is empty and the count falls: 3, 2, 1, 0.
  std::vector<std::string> expected;
  for (const auto& [id, stillHeld] : steps) {
    server.release(id);
    expected.push_back(id);
    // The completion is awaited first: the server lowers its held count before it answers, so the
    // wait for four below can only be met by the next queued request arriving.
    ASSERT_TRUE(env.runUntil([&] { return order.size() == expected.size(); })) << id;
    ASSERT_TRUE(server.waitUntilHeld(stillHeld)) << id;
    EXPECT_EQ(order, expected);
  }

  EXPECT_EQ(server.maxHeld(), 4);
  auto arrivals = server.heldArrivals();
  ASSERT_EQ(arrivals.size(), 6u);
  // The first four run side by side and may arrive in any order, so only the two queued ones have
  // a fixed place.
  EXPECT_EQ(arrivals[4], "5");  // the queue is first in, first out
  EXPECT_EQ(arrivals[5], "6");
  EXPECT_EQ(client->transfersInFlight(), 0u);
}

TEST_F(HttpClientTest, CancelFailsQueuedAndRunningRequestsOnce) {
  env.setStallLimit(0.1);
  std::vector<std::shared_ptr<Request>> held;
  for (int i = 1; i <= 4; ++i) {
    auto request = Request::create(server.url("/held/" + std::to_string(i)));
    request->start();
    held.push_back(request);
  }
  // All four places must be taken before the fifth request starts, so that it is sure to be
  // queued.
  ASSERT_TRUE(server.waitUntilHeld(4));
  Outcome queued;
  auto waiting = make("/held/9", queued);
  waiting->start();
  env.runUntilIdle();
  EXPECT_EQ(client->queuedRequests(), 1u);

  waiting->cancel();
  // A second cancel must not report a second failure.
  waiting->cancel();
  env.runUntilIdle();
  EXPECT_EQ(queued.failures, 1);
  EXPECT_EQ(queued.completions, 0);
  ASSERT_TRUE(waiting->error());
  EXPECT_EQ(waiting->error()->code, ErrorCode::Cancelled);
  EXPECT_EQ(client->queuedRequests(), 0u);

  Outcome running;
  auto first = held[0];
  // These callbacks are set on a request that is already running; the cancel below must still use
  // them.
  first->setFailure([&](const std::shared_ptr<Request>&) { ++running.failures; });
  first->setCompletion([&](const std::shared_ptr<Request>&) { ++running.completions; });
  first->cancel();
  env.runUntilIdle();
  EXPECT_EQ(running.failures, 1);
  EXPECT_EQ(first->error()->code, ErrorCode::Cancelled);
  EXPECT_EQ(client->transfersInFlight(), 3u);

  // Id 1 is released too: its handler goes on waiting at the server although the client has given
  // the request up, and the held count would not reach 0 without it.
  for (const char* id : {"1", "2", "3", "4"}) server.release(id);
  ASSERT_TRUE(server.waitUntilHeld(0));
  env.runUntilIdle();
  EXPECT_EQ(running.completions, 0);  // the late answer of a cancelled request is dropped
  // Cancelled while still queued, so it was never sent.
  for (const auto& id : server.heldArrivals()) EXPECT_NE(id, "9");
}

TEST_F(HttpClientTest, TargetAndCallbacksAreReleasedAfterTheOneCall) {
  struct Target {};
  auto target = std::make_shared<Target>();
  auto captured = std::make_shared<Target>();
  std::weak_ptr<Target> weakTarget = target;
  std::weak_ptr<Target> weakCaptured = captured;
  int calls = 0;

  auto request = Request::create(server.url("/status/200"));
  request->setTarget(target);
  // Holds the target only weakly, so the callback does not itself keep alive what the test expects
  // to be released, while "captured" is held strongly through the closure.
  request->setCompletion([&calls, captured, weakTarget](const std::shared_ptr<Request>&) {
    ++calls;
    EXPECT_FALSE(weakTarget.expired());  // still held while the callback runs
  });
  // From here on only the request keeps both objects alive. It outlives the checks below, so their
  // expiry shows that it let go of them after the call, not that it was destroyed.
  target.reset();
  captured.reset();
  request->start();
  EXPECT_FALSE(weakTarget.expired());
  env.runUntilIdle();

  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(weakTarget.expired());
  EXPECT_TRUE(weakCaptured.expired());
  EXPECT_EQ(request->target(), nullptr);
}

TEST_F(HttpClientTest, SynchronousRequestBlocksOnlyItsCaller) {
  auto ok = Request::create(server.url("/status/201"));
  auto refused = Request::create(
      "http://127.0.0.1:" + std::to_string(nettest::LoopbackServer::closedPort()) + "/");
  int callbacks = 0;
  refused->setFailure([&](const std::shared_ptr<Request>&) { ++callbacks; });
  // Both results start as the opposite of what is expected, so a call that left them unset would
  // fail the test.
  bool okResult = false;
  bool refusedResult = true;
  std::thread caller([&] {
    okResult = ok->startSynchronous();
    refusedResult = refused->startSynchronous();
  });
  // The main loop does not run during the join, so the synchronous calls must finish without it.
  caller.join();
  // Gives a callback wrongly posted to the main loop the chance to run and be counted.
  env.runUntilIdle();

  EXPECT_TRUE(okResult);
  EXPECT_EQ(ok->status(), 201);
  EXPECT_EQ(ok->body(), "status 201");
  EXPECT_FALSE(refusedResult);
  EXPECT_EQ(refused->error()->code, ErrorCode::Refused);
  EXPECT_EQ(callbacks, 0);  // the synchronous helper reports through its result only
}

}  // namespace

namespace {

TEST_F(HttpClientTest, SynchronousTimeOutFollowsTheProcessClock) {
  env.setStallLimit(0.1);
  auto request = Request::create(server.url("/hang"));
  request->setTimeout(20);
  // Atomic because the main thread reads it while the caller may still be running; the plain
  // result is read only after the join.
  std::atomic<bool> returned{false};
  bool result = true;
  std::thread caller([&] {
    result = request->startSynchronous();
    returned = true;
  });
  // The time-out counts from the start of the transfer, and a longer one
  // set while the caller waits moves its deadline.
  ASSERT_TRUE(env.runUntil([&] { return client->transfersInFlight() == 1; }));
  env.advance(19);
  // The new limit still counts from the start of the transfer: at 19 + 10 = 29 the call is
  // waiting, and one more second reaches 30.
  request->setTimeout(30);
  env.advance(10);
  EXPECT_FALSE(returned);
  env.advance(1);
  caller.join();
  EXPECT_FALSE(result);
  ASSERT_TRUE(request->error());
  EXPECT_EQ(request->error()->code, ErrorCode::TimedOut);
}

}  // namespace
