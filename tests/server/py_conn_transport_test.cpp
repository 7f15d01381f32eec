// The request road over real HTTPS to the stand-in payment server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "platform/net/http_client.h"
#include "server/global_info.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "server/shell_services.h"
#include "tests/support/payserver_process.h"

using platform::Value;

namespace {

// A target that records what reaches it, in order.
class Recorder : public PyConnRequestTarget {
 public:
  // The log is held by reference and belongs to the fixture, so the target's callbacks and the
  // shell's hooks land in one list and their relative order can be compared.
  explicit Recorder(std::vector<std::string>& log, bool failures = true)
      : log_(log), failures_(failures) {}
  // One entry is added to answers for each finished request, also when parseRequest returns
  // nothing. The size therefore counts finished requests, and an empty optional marks a reply that
  // could not be read.
  void requestFinished(const std::shared_ptr<net::Request>& r) override {
    log_.push_back("finished");
    answers.push_back(PyConn::parseRequest(r));
  }
  void requestFailed(const std::shared_ptr<net::Request>&) override { log_.push_back("failed"); }
  bool respondsToRequestFailed() const override { return failures_; }
  void removeLoadding() override { log_.push_back("removeLoadding"); }
  bool respondsToRemoveLoadding() const override { return true; }
  std::vector<std::optional<Value>> answers;

 private:
  std::vector<std::string>& log_;
  bool failures_;
};

class PyConnTransportTest : public PayServerTest {
 protected:
  // Written both by the recorders and by the service hooks set in SetUp. Login panels are counted
  // apart, so presenting one leaves the expected log sequences unchanged.
  std::vector<std::string> log;
  int loginPanels = 0;

  void SetUp() override {
    PayServerTest::SetUp();
    // A skip raised in the base SetUp only returns from that function. Without this check the
    // lines below would go on to use a server that may not be running.
    if (IsSkipped()) return;
    PyConn::setBaseUrl(server.baseUrl());
    PyConn::setSignKey("c03e7a1b92d85f46e0a4b7c21d963f58");
    PyConn::setAppUser("orin");
    PyConn::setClientVersion("2.1.0");
    ShellServices s;
    s.showLoginPanel = [this] { ++loginPanels; };
    s.stopHUDmessage = [this] { log.push_back("stopHUD"); };
    // The text tells the two failure roads apart: a transport failure hands over the target, while
    // an HTTP error status arrives here with a null pointer.
    s.connectdFail = [this](const std::shared_ptr<PyConnRequestTarget>& t) {
      log.push_back(t ? "connectdFail(target)" : "connectdFail(nothing)");
    };
    installShellServices(s);
    server.control({{"user", {{"mobileNo", "13800138000"}, {"password", "abc123"}, {"balance", 100000}}}});
  }

  // Returns the target so that a test can read its answers once the environment has run. No
  // obj_loading is added here, so removeLoadding is expected only where a test passes one itself.
  std::shared_ptr<Recorder> send(const Value& params) {
    auto target = std::make_shared<Recorder>(log);
    PyConn::AsyncRequest(target, PyConn::baseUrl(), params);
    return target;
  }
};

TEST_F(PyConnTransportTest, HttpErrorReachesTheTargetAndReadsAsNothing) {
  server.control({{"fault", "http500"}, {"count", 1}});
  auto target = send({{"application", "TivoxAcctEnquiry"}, {"mobileNo", "13800138000"}});
  env.runUntilIdle();
  ASSERT_EQ(target->answers.size(), 1u);
  // An HTTP 500 is still a completed transfer: it arrives through requestFinished and not
  // requestFailed, and only the parsed answer is empty.
  EXPECT_FALSE(target->answers[0]);
  EXPECT_EQ(log, (std::vector<std::string>{"finished", "connectdFail(nothing)"}))
      << "no message, no loading view to remove";
}

TEST_F(PyConnTransportTest, ExpiredSessionPresentsSignInHalfASecondLater) {
  // The server did not issue this token, so it answers the enquiry with 0002 although a user is
  // set locally.
  ModelUserInfo::setUserInfoDic({{"mobileNo", "13800138000"}, {"token", "stale"}, {"userName", "z"}});
  auto target = send({{"application", "TivoxAcctEnquiry"}, {"mobileNo", "13800138000"},
                      {"acctType", "00"}, {"obj_loading", "查询中,请稍等"}});
  env.runUntilIdle();
  ASSERT_EQ(target->answers.size(), 1u);
  ASSERT_TRUE(target->answers[0]);
  EXPECT_EQ(platform::stringOf(*target->answers[0], "respCode"), "0002");
  EXPECT_EQ(log, (std::vector<std::string>{"finished", "removeLoadding"}));
  EXPECT_EQ(loginPanels, 0);
  // The two steps bracket the delay from both sides: at 0.49 s no panel may be up, and at 0.49 +
  // 0.01 = 0.50 s exactly one must be.
  env.advance(0.49);
  EXPECT_EQ(loginPanels, 0);
  env.advance(0.01);
  EXPECT_EQ(loginPanels, 1);
}

// A respCode attribute does not open the panel even with an expiry code, and neither does an
// escaped respCode inside another element's text. Only a real respCode element does; here it
// carries 0001, while the test above gets its panel with 0002.
TEST_F(PyConnTransportTest, OnlyTheElementFormOfTheCodeMeansExpiry) {
  struct Case {
    const char* body;
    int panels;
  } cases[] = {
      {R"(<RLPay application="TivoxAcctEnquiry.Rsp" respCode="0001"><respDesc>x</respDesc></RLPay>)", 0},
      {R"(<RLPay application="TivoxAcctEnquiry.Rsp"><respCode>0001</respCode></RLPay>)", 1},
      {R"(<RLPay><respCode>0000</respCode><x>&lt;respCode&gt;0002&lt;/respCode&gt;</x></RLPay>)", 0},
  };
  for (const auto& c : cases) {
    loginPanels = 0;
    server.control({{"fault", "raw"}, {"count", 1}, {"body", c.body}});
    send({{"application", "TivoxAcctEnquiry"}});
    env.runUntilIdle();
    // One second is well past the half-second delay, so a count of zero means that no panel was
    // scheduled, not that it is still to come.
    env.advance(1);
    EXPECT_EQ(loginPanels, c.panels) << c.body;
  }
}

TEST_F(PyConnTransportTest, ParametersAsAnArgumentListReachTheServer) {
  ModelUserInfo::setUserInfoDic({{"mobileNo", "13800138000"},
                                 {"token", server.control({{"signIn", "13800138000"}})["token"]},
                                 {"userName", "z"}});
  // Value, key, value, key ... up to the first missing entry; what follows
  // it is not read.
  auto target = std::make_shared<Recorder>(log);
  // Read in pairs this gives application = TivoxAcctEnquiry, acctType = 00 and mobileNo =
  // 13800138000. The nullopt stands where the next value would be, so "ignored" and "x" never
  // become a field.
  PyConn::AsyncRequest(target, PyConn::baseUrl(), "TivoxAcctEnquiry",
                       {"application", "00", "acctType", "13800138000", "mobileNo", std::nullopt,
                        "ignored", "x"});
  env.runUntilIdle();
  // A dictionary as the first value is used as it is.
  PyConn::AsyncRequest(target, PyConn::baseUrl(),
                       Value{{"application", "TivoxAcctEnquiry"}, {"acctType", "01"}},
                       {"unused", "y", std::nullopt});
  env.runUntilIdle();
  // Both requests share one target and run one after the other, so answers and the server log have
  // the same order: index 0 is the argument list, index 1 the dictionary.
  ASSERT_EQ(target->answers.size(), 2u);
  EXPECT_EQ(platform::stringOf(*target->answers[0], "respCode"), "0000");
  Value serverLog = server.control({{"get", "log"}})["log"];
  ASSERT_EQ(serverLog.size(), 2u);
  EXPECT_EQ(serverLog[0]["action"], "TivoxAcctEnquiry");
  EXPECT_EQ(serverLog[0]["fields"]["acctType"], "00");
  EXPECT_EQ(serverLog[0]["fields"]["mobileNo"], "13800138000");
  EXPECT_FALSE(serverLog[0]["fields"].contains("ignored"));
  EXPECT_EQ(serverLog[1]["fields"]["acctType"], "01");
  EXPECT_FALSE(serverLog[1]["fields"].contains("unused"));
}

TEST_F(PyConnTransportTest, RefusedConnectionTakesTheFailureRoad) {
  server.stop();
  auto target = send({{"application", "TivoxAcctEnquiry"}, {"obj_loading", "查询中"}});
  env.runUntilIdle();
  // The target hears of the failure first, then the shell, and the loading view goes last. That
  // final entry is there because obj_loading was passed; the other transport failures in this file
  // end at connectdFail(target).
  EXPECT_EQ(log, (std::vector<std::string>{"failed", "stopHUD", "connectdFail(target)", "removeLoadding"}));
  EXPECT_TRUE(target->answers.empty());
}

TEST_F(PyConnTransportTest, PasswordThatCannotBeEncryptedIsNotSent) {
  // No public key is configured: the password cannot be encrypted.
  auto target = send({{"application", "UserLogin"}, {"mobileNo", "13800138000"},
                      {"password", "abc123"}, {"encodetype", "userpassword"}});
  env.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"failed", "stopHUD", "connectdFail(target)"}));
  // The server is still running here, so an empty log shows that the request was stopped on the
  // client, before anything was sent.
  Value serverLog = server.control({{"get", "log"}});
  EXPECT_TRUE(serverLog["log"].empty()) << serverLog.dump();
}

TEST_F(PyConnTransportTest, EncryptedPasswordSignsInAndTheSessionFollows) {
  auto pem = [&](const char* file) {
    return platform::readFile(PayServerProcess::pkiDir() + "/" + file).value_or("");
  };
  ASSERT_TRUE(GlobalInfo::setPasswordPublicKey(pem("password.pub.pem")));
  ASSERT_TRUE(GlobalInfo::setCardPinPublicKey(pem("pin.pub.pem")));
  auto login = send({{"application", "UserLogin"}, {"mobileNo", "13800138000"},
                     {"password", "abc123"}, {"encodetype", "userpassword"}});
  env.runUntilIdle();
  // at() throws when no answer came, which fails the test cleanly; operator[] on an empty vector
  // would be undefined behaviour.
  ASSERT_TRUE(login->answers.at(0));
  const Value& answer = *login->answers[0];
  ASSERT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
  // This has to come before the second request, which takes its session from what is stored here.
  ModelUserInfo::userDidLogin(answer);

  // The next request carries the session; the server found the decrypted
  // password of the first to be the user's.
  auto balance = send({{"application", "TivoxAcctEnquiry"}, {"mobileNo", "13800138000"}, {"acctType", "00"}});
  env.runUntilIdle();
  ASSERT_TRUE(balance->answers.at(0));
  EXPECT_EQ(platform::stringOf(*balance->answers[0], "respCode"), "0000");
  EXPECT_EQ(platform::stringOf(*balance->answers[0], "availableAmt"), "100000");
  Value serverLog = server.control({{"get", "log"}})["log"];
  ASSERT_GE(serverLog.size(), 2u);
  EXPECT_EQ(serverLog[0]["secrets"]["password"]["ok"], true) << serverLog[0].dump();
  EXPECT_EQ(serverLog[1]["session"], "13800138000") << serverLog[1].dump();
}

TEST_F(PyConnTransportTest, AtMostFourRequestsAreInFlight) {
  // Six hanging replies for six requests keep every started transfer open, so the split of 4 in
  // flight and 2 queued holds still while it is measured.
  server.control({{"fault", "hang"}, {"count", 6}});
  std::vector<std::shared_ptr<Recorder>> targets;
  for (int i = 0; i < 6; ++i)
    targets.push_back(send({{"application", "TivoxAcctEnquiry"}, {"mobileNo", "13800138000"}}));
  EXPECT_EQ(platform::intOf(server.control({{"waitInFlight", 4}}), "inFlight"), 4);
  EXPECT_EQ(net::Client::shared()->queuedRequests(), 2u);
  // The fault is cleared before the release. Four of the six hangs are used up by then, and the
  // two queued requests start as soon as slots free up; with the fault still set they would take
  // the remaining two and hang as well.
  server.control({{"fault", "none"}});
  server.control({{"release", true}});
  env.runUntilIdle();
  for (const auto& t : targets) EXPECT_EQ(t->answers.size(), 1u);
  // This is the highest number seen over the whole run, so it also covers the moment when the
  // queued requests took over the freed slots.
  EXPECT_EQ(platform::intOf(server.control({{"get", "maxInFlight"}}), "maxInFlight"), 4);
}

TEST_F(PyConnTransportTest, UnknownCertificateFails) {
  server.stop();
  PayServerProcess::Options rogue;
  rogue.rogue = true;
  ASSERT_TRUE(server.start(rogue)) << server.lastError();
  // The base URL is read again because the server was started anew and its address may differ from
  // the one SetUp stored.
  PyConn::setBaseUrl(server.baseUrl());
  auto target = send({{"application", "TivoxAcctEnquiry"}});
  env.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"failed", "stopHUD", "connectdFail(target)"}));
}

TEST_F(PyConnTransportTest, TimeOutByTheClock) {
  env.setStallLimit(0.2);
  server.control({{"fault", "hang"}, {"count", 1}});
  auto request = PyConn::AsyncRequest(std::make_shared<Recorder>(log), PyConn::baseUrl(),
                                      {{"application", "TivoxAcctEnquiry"}});
  // Set on the returned request, after AsyncRequest has already queued it; the time-out must still
  // apply.
  request->setTimeout(30);
  // The time-out counts from the start of the transfer.
  ASSERT_EQ(platform::intOf(server.control({{"waitInFlight", 1}}), "inFlight"), 1);
  // At 29 s nothing may have happened yet; the next second makes 30 and must take the failure
  // road.
  env.advance(29);
  EXPECT_TRUE(log.empty());
  env.advance(1);
  env.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"failed", "stopHUD", "connectdFail(target)"}));
  server.control({{"release", true}});
}

}  // namespace
