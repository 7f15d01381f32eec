// The stand-in news platform as a separate process, asked over plain HTTP
// with the platform client.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "platform/net/http_client.h"
#include "tests/support/newsserver_process.h"
#include "tests/tools/child_process.h"

namespace {

using platform::Value;

constexpr const char* kPath = "/newsManagePlatform/QKShowAgentInfo2App";

class NewsServerStandInTest : public NewsServerTest {
 protected:
  struct Reply {
    long status = 0;
    std::string body;
    std::optional<Value> json;
  };

  // Fetches one address and waits for the answer. The address is built from news.baseUrl() on
  // every call, so it still fits after a test restarts the server. Status 0 means that no answer
  // came; json is empty when the body does not parse, which is how a test tells a broken answer
  // from a JSON one.
  Reply get(const std::string& pathAndQuery) {
    auto request = net::Request::create(news.baseUrl() + pathAndQuery);
    Reply reply;
    if (!request->startSynchronous()) return reply;
    reply.status = request->status();
    reply.body = request->body();
    reply.json = platform::parseJson(reply.body);
    return reply;
  }

  // Asks the server for its request log through the control endpoint.
  Value log() { return news.control({{"get", "log"}})["log"]; }
};

// The result code and the record are checked apart, because "0000" alone does not promise a
// record: version 1.0.2 gets one, while 1.0.3 gets "0000" without it. An unknown edition answers
// "0002" and a missing appuser "0001", all with HTTP status 200.
TEST_F(NewsServerStandInTest, AnswersTheAgentRecordOfAKnownEdition) {
  struct Case {
    const char* query;
    const char* resultCode;
    bool record;
  } cases[] = {
      {"?appuser=orinpay&verState=0.0.0", "0000", true},
      {"?appuser=orinpay&verState=1.0.2", "0000", true},
      {"?appuser=orinpay&verState=1.0.3", "0000", false},  // already the newest
      {"?appuser=elsewhere&verState=0.0.0", "0002", false},
      {"?verState=0.0.0", "0001", false},
  };
  for (const auto& c : cases) {
    Reply reply = get(std::string(kPath) + c.query);
    ASSERT_EQ(reply.status, 200) << c.query;
    ASSERT_TRUE(reply.json) << reply.body;
    EXPECT_EQ(platform::stringOf((*reply.json)["message"], "resultCode"), c.resultCode) << c.query;
    EXPECT_EQ(platform::has(*reply.json, "newsAgentInfo"), c.record) << c.query;
  }
  Reply full = get(std::string(kPath) + "?appuser=orinpay&verState=0.0.0");
  const Value& agent = (*full.json)["newsAgentInfo"];
  // The record names the newest version, not the 0.0.0 that was asked with.
  EXPECT_EQ(platform::stringOf(agent, "verState"), "1.0.3");
  for (const char* key : {"fullName", "webAddr", "dwnAddr", "hotLine"})
    EXPECT_FALSE(platform::stringOf(agent, key).empty()) << key;
}

TEST_F(NewsServerStandInTest, AnswersAPictureForAnyGoodsId) {
  Reply picture = get("/PicService/ebpic.do?id=12&flag=0");
  ASSERT_EQ(picture.status, 200);
  // The eight bytes that open every PNG file.
  EXPECT_TRUE(picture.body.starts_with("\x89PNG\r\n\x1a\n"));
  // Without an id there is no picture to answer.
  EXPECT_EQ(get("/PicService/ebpic.do?flag=0").status, 404);
  // The log runs from the oldest request on: entry 0 is the first picture request, although
  // another came after it.
  EXPECT_EQ(platform::stringOf(log()[0], "target"), "/PicService/ebpic.do?id=12&flag=0");
}

TEST_F(NewsServerStandInTest, EditionsAreConfigurable) {
  Value record = {{"verState", "2.0.0"}, {"fullName", "联付科技"}, {"hotLine", "95000"}};
  ASSERT_TRUE(platform::boolOf(news.control({{"edition", "lianfu"}, {"agent", record}}), "ok"));
  Reply reply = get(std::string(kPath) + "?appuser=lianfu&verState=0.0.0");
  ASSERT_TRUE(reply.json);
  EXPECT_EQ((*reply.json)["newsAgentInfo"], record);

  // A null agent removes the edition, which then answers like one that was never known.
  ASSERT_TRUE(platform::boolOf(news.control({{"edition", "lianfu"}, {"agent", nullptr}}), "ok"));
  reply = get(std::string(kPath) + "?appuser=lianfu&verState=0.0.0");
  EXPECT_EQ(platform::stringOf((*reply.json)["message"], "resultCode"), "0002");

  // Editions from a file at start-up replace the built-in one.
  news.stop();
  // The restarted server reads the same record from a file, so this part does not depend on the
  // control commands sent before.
  std::string file = platform::pathJoin(env.dataRoot(), "editions.json");
  ASSERT_TRUE(platform::writeFileAtomically(file, Value{{"lianfu", record}}.dump()));
  NewsServerProcess::Options options;
  options.editionsFile = file;
  ASSERT_TRUE(news.start(options)) << news.lastError();
  // Version 1 is older than the record's 2.0.0, so the record comes back.
  EXPECT_EQ((*get(std::string(kPath) + "?appuser=lianfu&verState=1").json)["newsAgentInfo"],
            record);
  EXPECT_EQ(platform::stringOf((*get(std::string(kPath) + "?appuser=orinpay").json)["message"],
                               "resultCode"),
            "0002");
}

TEST_F(NewsServerStandInTest, FixedAnswersAndFaultsLastForTheirCount) {
  Value fixed = {{"message", {{"resultCode", "0099"}, {"resultDesc", "系统繁忙"}}}};
  // Two requests use up the fixed answer; the third gets the regular "0000" again.
  news.control({{"answer", fixed}, {"count", 2}});
  for (int i = 0; i < 2; ++i) EXPECT_EQ(get(std::string(kPath) + "?appuser=orinpay").json, fixed);
  EXPECT_EQ(platform::stringOf((*get(std::string(kPath) + "?appuser=orinpay").json)["message"],
                               "resultCode"),
            "0000");

  news.control({{"fault", "http500"}, {"count", 1}});
  EXPECT_EQ(get(std::string(kPath) + "?appuser=orinpay").status, 500);
  news.control({{"fault", "notJson"}, {"count", 1}});
  // This fault spoils just the body: the status stays 200 and the parse fails.
  Reply notJson = get(std::string(kPath) + "?appuser=orinpay");
  EXPECT_EQ(notJson.status, 200);
  EXPECT_FALSE(notJson.json) << notJson.body;
  EXPECT_EQ(get(std::string(kPath) + "?appuser=orinpay").status, 200);
  EXPECT_EQ(get("/newsManagePlatform/unknown").status, 404);
  // A fault name the server does not know is refused with ok false.
  EXPECT_FALSE(platform::boolOf(news.control({{"fault", "smoke"}}), "ok"));
}

// Shows that a request can be held open and let go at a moment the test chooses. The request is
// started without waiting, since a synchronous one would block the test before it could send the
// release.
TEST_F(NewsServerStandInTest, HeldRequestAnswersWhenReleased) {
  news.control({{"fault", "hang"}, {"count", 1}});
  auto request = net::Request::create(news.baseUrl() + kPath + "?appuser=orinpay&verState=0.0.0");
  bool done = false;
  request->setCompletion([&](const std::shared_ptr<net::Request>&) { done = true; });
  request->start();
  // Confirms that the server holds the request before the release is sent; without this step the
  // release could arrive first.
  EXPECT_EQ(platform::intOf(news.control({{"waitInFlight", 1}}), "inFlight"), 1);
  EXPECT_FALSE(done);
  news.control({{"release", true}});
  // The completion sets done while the environment runs; the held request then ends with its
  // regular answer.
  ASSERT_TRUE(env.runUntil([&] { return done; }));
  EXPECT_EQ(request->status(), 200);
}

TEST_F(NewsServerStandInTest, LogKeepsTheRequestAsSent) {
  get(std::string(kPath) + "?appuser=%E5%A5%A5%E6%9E%97%20pay&verState=0.0.0");
  Value entries = log();
  // One entry, although reading the log is itself a request to the server: control commands are
  // not listed.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["path"], kPath);
  EXPECT_EQ(entries[0]["target"],
            std::string(kPath) + "?appuser=%E5%A5%A5%E6%9E%97%20pay&verState=0.0.0");
  // The target keeps the escapes as sent, while params holds them decoded: %E5%A5%A5%E6%9E%97
  // becomes 奥林 and %20 a space.
  EXPECT_EQ(entries[0]["params"], (Value{{"appuser", "奥林 pay"}, {"verState", "0.0.0"}}));
}

TEST_F(NewsServerStandInTest, ASecondServerOnTheTakenPortFailsAndTheFirstServesOn) {
  // Bounded: a server that wrongly starts is ended after 10 s.
  ChildProcess second(std::string(ORIN_NEWSSERVER_PATH) + " --port " + std::to_string(news.port()));
  // finish() answers -1 for a program it had to kill, so a second server that kept running could
  // not pass as status 2.
  EXPECT_EQ(second.finish(10), 2) << second.output;
  const std::string& output = second.output;
  EXPECT_TRUE(output.starts_with("newsserver: port " + std::to_string(news.port()) +
                                 " on 127.0.0.1 is already in use"))
      << output;
  // This is the text ServerProcess::start() waits for; printed here, it would announce a server
  // that is not there.
  EXPECT_EQ(output.find("listening on"), std::string::npos) << output;
  // The failed attempt must leave the first server answering on its port.
  EXPECT_EQ(get(std::string(kPath) + "?appuser=orinpay&verState=0.0.0").status, 200);
}

}  // namespace
