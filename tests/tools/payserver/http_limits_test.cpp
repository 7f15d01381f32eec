// The stand-in payment server's connection handling: how large a form it
// takes, what it refuses before reading a body, clients that are slow or
// silent, and a port another server holds.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "tests/support/payserver_process.h"
#include "tests/tools/payserver/raw_request_fixture.h"
#include "tests/tools/child_process.h"
#include "tests/tools/payserver/tls_probe.h"


namespace {

using raw_request::build;
using raw_request::Envelope;
using raw_request::Reply;

constexpr std::size_t kFormLimit = 1024 * 1024;

class HttpLimitsTest : public raw_request::RawRequestTest {
 protected:
  // An envelope of an action the server does not serve, padded so that
  // the posted form is exactly `bytes` long.
  std::shared_ptr<net::Request> formOfSize(std::size_t bytes) {
    Envelope e;
    e.action = "FooBar";
    e.fields = {{"pad", "A"}, {"transDate", transDate()}, {"transTime", transTime()}};
    auto probe = net::Request::create(server.baseUrl());
    probe->addFormField("requestXml", build(e));
    std::size_t base = probe->formBody().size();
    e.fields[0].second = std::string(bytes - base + 1, 'A');
    auto request = net::Request::create(server.baseUrl());
    request->addFormField("requestXml", build(e));
    EXPECT_EQ(request->formBody().size(), bytes);
    return request;
  }

  // Runs the server with the arguments; its exit status and all it
  // printed. Bounded only against a hang: a server that wrongly starts is
  // ended after a minute.
  static int runPayServer(const std::string& arguments, std::string& output) {
    ChildProcess program(PayServerProcess::programPath() + " " + arguments);
    int status = program.finish(60);
    output = program.output;
    return status;
  }
};

TEST_F(HttpLimitsTest, FormsUpToOneMebibyteAreTakenAndLargerOnesRefusedWithTheLimit) {
  auto within = formOfSize(kFormLimit);
  within->start();
  env.runUntilIdle();
  Reply taken = raw_request::read(within);
  EXPECT_EQ(taken.status, 200);
  EXPECT_EQ(taken.fields["respCode"], "0098") << "read whole, answered as an envelope";

  auto beyond = formOfSize(kFormLimit + 1);
  beyond->start();
  env.runUntilIdle();
  ASSERT_TRUE(beyond->succeeded()) << "the refusal is an answer, not a broken connection";
  EXPECT_EQ(beyond->status(), 413);
  EXPECT_NE(beyond->body().find("larger than the limit of 1048576 bytes"), std::string::npos)
      << beyond->body();
}

TEST_F(HttpLimitsTest, AClientThatSendsItsBodyWithoutWaitingReadsItsRefusal) {
  // The platform's client sends the body at once, without "Expect".
  auto form = formOfSize(4 * kFormLimit);
  form->start();
  env.runUntilIdle();
  ASSERT_TRUE(form->succeeded()) << (form->error() ? form->error()->text : "no answer");
  EXPECT_EQ(form->status(), 413);
  EXPECT_NE(form->body().find("the body of 4194304 bytes is larger than the limit of 1048576 bytes"),
            std::string::npos)
      << form->body();

  // By hand: the head and the whole body written before anything is read.
  for (std::size_t bytes : {kFormLimit + 1, 3 * kFormLimit, 16 * kFormLimit}) {
    SCOPED_TRACE(bytes);
    TlsProbe probe;
    ASSERT_TRUE(probe.connect(server.port()));
    ASSERT_TRUE(probe.handshake(60));
    ASSERT_TRUE(probe.send("POST /unifiedAction.do HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                           std::to_string(bytes) + "\r\n\r\n"));
    ASSERT_TRUE(probe.send(std::string(bytes, 'A'))) << "the body was taken";
    std::string answer = probe.readAnswer(60);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << answer;
    EXPECT_NE(answer.find("larger than the limit of 1048576 bytes"), std::string::npos) << answer;
  }
}

TEST_F(HttpLimitsTest, BodiesAreRefusedByTheirHeadBeforeAnyOfThemIsSent) {
  struct Case {
    const char* name;
    const char* headers;
    const char* status;
  };
  const Case cases[] = {
      {"32 MB of octet-stream",
       "Content-Type: application/octet-stream\r\nContent-Length: 33554432\r\n", "413"},
      {"32 MB form", "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 33554432\r\n",
       "413"},
      {"small octet-stream", "Content-Type: application/octet-stream\r\nContent-Length: 10\r\n", "415"},
      {"form without a length", "Content-Type: application/x-www-form-urlencoded\r\n", "411"},
      {"chunked form",
       "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n", "411"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TlsProbe probe;
    ASSERT_TRUE(probe.connect(server.port()));
    ASSERT_TRUE(probe.handshake());
    ASSERT_TRUE(probe.send(std::string("POST /unifiedAction.do HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
                           c.headers + "\r\n"));
    // No byte of the body is ever sent, and a server that waited for it
    // would close the connection at its body's time limit without a word:
    // an answer at all is the verdict (the wait for it only guards against
    // a hang).
    std::string answer = probe.readAnswer(60);
    EXPECT_TRUE(answer.starts_with(std::string("HTTP/1.1 ") + c.status)) << answer;
  }
}

TEST_F(HttpLimitsTest, SlowAndSilentClientsDoNotHoldBackAGoodRequest) {
  std::vector<std::unique_ptr<TlsProbe>> silent;
  for (int i = 0; i < 300; ++i) {
    silent.push_back(std::make_unique<TlsProbe>());
    ASSERT_TRUE(silent.back()->connect(server.port())) << i;
  }
  std::vector<std::unique_ptr<TlsProbe>> slow;
  for (int i = 0; i < 64; ++i) {
    slow.push_back(std::make_unique<TlsProbe>());
    ASSERT_TRUE(slow.back()->connect(server.port())) << i;
    ASSERT_TRUE(slow.back()->handshake()) << i;
    ASSERT_TRUE(slow.back()->send("POST /unifiedAction.do HTTP/1.1\r\nHost: 127.0.0.1\r\n")) << i;
  }

  Envelope e;
  e.action = "FooBar";
  e.fields = {{"transDate", transDate()}, {"transTime", transTime()}};
  Reply good = post(build(e));
  EXPECT_EQ(good.fields["respCode"], "0098") << good.body;
  // Answered while the others are still held: a server that served them in
  // turn would answer only once their head's time limit (5 s after each
  // connected) had cut them off. The last one connected is looked at.
  EXPECT_TRUE(slow.back()->open()) << "364 other connections held nothing the good request needed";

  // A client that keeps sending a header line every second is cut off at
  // the head's time limit all the same, as are the ones that went quiet
  // and the silent ones. A server that waited for the head as long as
  // lines came would never close it: the sixty lines bound the wait only.
  TlsProbe trickle;
  ASSERT_TRUE(trickle.connect(server.port()));
  ASSERT_TRUE(trickle.handshake());
  ASSERT_TRUE(trickle.send("POST /unifiedAction.do HTTP/1.1\r\n"));
  bool closed = false;
  for (int line = 0; line < 60 && !closed; ++line) {
    closed = trickle.closedWithin(1) || !trickle.send("X-Slow: " + std::to_string(line) + "\r\n");
  }
  EXPECT_TRUE(closed) << "a head that never ends is cut off";
  EXPECT_TRUE(slow.front()->closedWithin(60));
  EXPECT_TRUE(silent.front()->closedWithin(60));
}

TEST_F(HttpLimitsTest, AServerThatCannotStartSaysWhyInOneLine) {
  std::string notDatabase = env.dataRoot() + "/not-a-database";
  std::ofstream(notDatabase) << "these are not the rows you are looking for";
  struct Case {
    const char* name;
    std::string arguments;
    std::string line;
  };
  const Case cases[] = {
      {"a port another server listens on", "--port " + std::to_string(server.port()),
       "payserver: port " + std::to_string(server.port()) + " on 127.0.0.1 is already in use\n"},
      {"a state file that is no database", "--port 0 --state " + notDatabase,
       "payserver: cannot use the state database " + notDatabase + ": file is not a database\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string output;
    EXPECT_EQ(runPayServer("--pki " + PayServerProcess::pkiDir() + " " + c.arguments, output), 2);
    EXPECT_EQ(output, c.line);
  }
  Envelope e;
  e.action = "FooBar";
  e.fields = {{"transDate", transDate()}, {"transTime", transTime()}};
  EXPECT_EQ(post(build(e)).fields["respCode"], "0098") << "the first server serves on alone";
}

}  // namespace
