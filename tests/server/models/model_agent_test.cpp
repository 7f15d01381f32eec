// The agent information of the edition, fetched from the stand-in news
// platform over plain HTTP.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "server/models/base_request.h"
#include "server/models/model_agent.h"
#include "tests/support/newsserver_process.h"

namespace {

using platform::Value;

// Version 1.0.1 is below the server's 1.0.3, so a good answer would replace this record. Finding
// it unchanged after a fetch therefore proves that the answer was refused.
const Value kStored = {{"verState", "1.0.1"},
                       {"fullName", "奥林支付科技有限公司"},
                       {"webAddr", "http://www.orinpay.example"},
                       {"dwnAddr", "http://www.orinpay.example/download"},
                       {"hotLine", "400-820-5566"}};

class ModelAgentTest : public NewsServerTest {
 protected:
  void SetUp() override {
    NewsServerTest::SetUp();
    if (HasFatalFailure()) return;
    ModelAgent::setNewsBaseUrl(news.baseUrl());
    ModelAgent::setAppUser("orinpay");
  }

  // Fetches once and waits for the answer to be handled.
  void fetch() {
    ModelAgent::newAgentInfo();
    env.runUntilIdle();
  }

  // Gives a null value when nothing was requested, so a comparison on its fields fails instead of
  // reading past an empty log.
  Value lastRequest() {
    Value log = news.control({{"get", "log"}})["log"];
    return log.empty() ? Value() : log.back();
  }

  // Reads the record from the server itself, so the tests compare with what it really serves and
  // not with a copy kept here.
  Value edition() { return news.control({{"get", "edition"}, {"edition", "orinpay"}})["agent"]; }
};

// Walks through three launches: nothing stored sends 0.0.0, the stored 1.0.3 is sent next and
// brings no change, and then a record with 1.1.0 replaces the old one.
TEST_F(ModelAgentTest, FirstLaunchAsksWithTheNullVersionAndStoresTheRecord) {
  EXPECT_EQ(ModelAgent::getAgentInfo(), Value::object());
  fetch();
  EXPECT_EQ(lastRequest()["target"],
            std::string(ModelAgent::kAgentInfoPath) + "?appuser=orinpay&verState=0.0.0");
  EXPECT_EQ(ModelAgent::getAgentInfo(), edition());
  // The record is also checked under its defaults key, since that is where it is kept between
  // launches.
  EXPECT_EQ(platform::UserDefaults::standard()->objectForKey("AgentInfo"), edition());
  EXPECT_EQ(ModelAgent::getAgentInfoVersion(), "1.0.3");

  // The next launch sends the stored version; the platform has nothing newer.
  fetch();
  EXPECT_EQ(lastRequest()["params"]["verState"], "1.0.3");
  EXPECT_EQ(ModelAgent::getAgentInfo(), edition());

  // A newer record replaces the stored one.
  Value newer = edition();
  newer["verState"] = "1.1.0";
  newer["hotLine"] = "400-820-6677";
  news.control({{"edition", "orinpay"}, {"agent", newer}});
  fetch();
  EXPECT_EQ(ModelAgent::getAgentInfo(), newer);
}

// A record is taken only from a JSON object whose message has resultCode 0000 and whose
// newsAgentInfo is a dictionary. The cases break one of these conditions at a time, or fail before
// there is JSON to read.
TEST_F(ModelAgentTest, AnswersWithoutAGoodRecordKeepTheStoredOne) {
  Value record = {{"verState", "9.9.9"}, {"fullName", "别家"}};
  struct Case {
    const char* name;
    Value control;
  } cases[] = {
      {"0000 without a record", {{"answer", {{"message", {{"resultCode", "0000"}}}}}}},
      {"another code",
       {{"answer", {{"message", {{"resultCode", "0001"}}}, {"newsAgentInfo", record}}}}},
      {"null message", {{"answer", {{"message", nullptr}, {"newsAgentInfo", record}}}}},
      {"no message", {{"answer", {{"newsAgentInfo", record}}}}},
      {"record not a dictionary",
       {{"answer", {{"message", {{"resultCode", "0000"}}}, {"newsAgentInfo", "x"}}}}},
      {"answer not an object", {{"answer", Value::array({1, 2})}}},
      {"not JSON", {{"fault", "notJson"}}},
      {"HTTP 500", {{"fault", "http500"}}},
  };
  for (const auto& c : cases) {
    // Stored anew for each case, so a record wrongly accepted in one case can't affect the next.
    ModelAgent::setAgentInfo(kStored);
    ASSERT_TRUE(platform::boolOf(news.control(c.control), "ok")) << c.name;
    fetch();
    EXPECT_EQ(ModelAgent::getAgentInfo(), kStored) << c.name;
  }
  // One logged request per case shows that the failures really reached the server and that none of
  // them was retried.
  EXPECT_EQ(news.control({{"get", "log"}})["log"].size(), std::size(cases));
}

TEST_F(ModelAgentTest, TransportFailureKeepsTheStoredRecord) {
  ModelAgent::setAgentInfo(kStored);
  news.stop();
  fetch();
  EXPECT_EQ(ModelAgent::getAgentInfo(), kStored);
}

TEST_F(ModelAgentTest, RecordWithoutVersionAsksWithTheNullVersion) {
  Value unversioned = kStored;
  // Without verState the record itself stays stored, but the version falls back to 0.0.0, so the
  // server answers with its full record and the version becomes 1.0.3.
  unversioned.erase("verState");
  ModelAgent::setAgentInfo(unversioned);
  EXPECT_EQ(ModelAgent::getAgentInfoVersion(), "0.0.0");
  fetch();
  EXPECT_EQ(lastRequest()["params"]["verState"], "0.0.0");
  EXPECT_EQ(ModelAgent::getAgentInfoVersion(), "1.0.3");
}

TEST_F(ModelAgentTest, OnlyADictionaryIsStored) {
  ModelAgent::setAgentInfo(kStored);
  // A null, a text and an array holding a good record are all refused, and the record stored
  // before them stays.
  for (const Value& v : {Value(), Value("text"), Value::array({kStored})}) {
    ModelAgent::setAgentInfo(v);
    EXPECT_EQ(ModelAgent::getAgentInfo(), kStored) << v.dump();
  }
}

// Checks both ends: the raw target carries the UTF-8 bytes in percent form and the space as %20,
// while the server's decoded parameter is the original text again.
TEST_F(ModelAgentTest, ArgumentsTravelInOrderWithTheUrlEscaped) {
  ModelAgent::setAppUser("奥林 pay");
  fetch();
  Value request = lastRequest();
  EXPECT_EQ(request["target"], std::string(ModelAgent::kAgentInfoPath) +
                                   "?appuser=%E5%A5%A5%E6%9E%97%20pay&verState=0.0.0");
  EXPECT_EQ(request["params"]["appuser"], "奥林 pay");
}

// Arguments keep the order they were given in, so b stays before a, and the number 1 is written as
// text. Spaces, quotes, angle brackets, the percent sign and non-ASCII bytes are escaped: 100%
// becomes 100%25, and 付 becomes its three UTF-8 bytes, %E4%BB%98. Separators such as & and = pass
// through unchanged, and with no arguments the question mark still ends the address.
TEST(BaseRequestAddress, EscapesWhatMayNotStandInAUrl) {
  struct Case {
    Value arguments;
    const char* address;
  } cases[] = {
      {Value::object(), "http://h:7005/p?"},
      {{{"b", "2"}, {"a", 1}}, "http://h:7005/p?b=2&a=1"},
      {{{"q", "a b\"<>"}}, "http://h:7005/p?q=a%20b%22%3C%3E"},
      {{{"k", "x=y&z?#@!$'()*+,;:/[]~"}}, "http://h:7005/p?k=x=y&z?#@!$'()*+,;:/[]~"},
      {{{"p", "100%"}}, "http://h:7005/p?p=100%25"},
      {{{"n", "付"}}, "http://h:7005/p?n=%E4%BB%98"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BaseRequest::requestAddress("http://h:7005/p", c.arguments), c.address)
        << c.arguments.dump();
}

// Shows which callback hears which outcome: a parsed value for JSON, an empty optional for a body
// that is not JSON, and the failure callback when the transfer itself fails.
TEST_F(ModelAgentTest, CallbacksRunOnTheMainRunLoop) {
  std::vector<std::string> seen;
  BaseRequest::requestUrl(
      news.baseUrl() + ModelAgent::kAgentInfoPath, {{"appuser", "orinpay"}}, nullptr,
      [&](const net::TransferError&) { seen.push_back("failed"); },
      [&](const std::optional<Value>& answer) { seen.push_back(answer ? "json" : "nothing"); });
  // Nothing may be heard before the run loop turns, so a caller can finish its own set-up after
  // requestUrl returns.
  EXPECT_TRUE(seen.empty());
  env.runUntilIdle();
  news.control({{"fault", "notJson"}});
  // The failure callback is null here and the answer callback is null in the last request, so
  // either may be left out when its outcome does not occur.
  BaseRequest::requestUrl(
      news.baseUrl() + ModelAgent::kAgentInfoPath, {}, nullptr, nullptr,
      [&](const std::optional<Value>& answer) { seen.push_back(answer ? "json" : "nothing"); });
  env.runUntilIdle();
  news.stop();
  BaseRequest::requestUrl(
      news.baseUrl() + ModelAgent::kAgentInfoPath, {}, nullptr,
      [&](const net::TransferError&) { seen.push_back("failed"); }, nullptr);
  env.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::string>{"json", "nothing", "failed"}));
}

}  // namespace
