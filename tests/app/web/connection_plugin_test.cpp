#include "app/web/connection_plugin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/web_view.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "server/shell_services.h"
#include "tests/app/web/plugin_test_page.h"
#include "tests/support/payserver_process.h"

using platform::Value;

namespace {

const char* const kMobile = "13800138000";

class ConnectionPluginTest : public PayServerTest {
 protected:
  void SetUp() override {
    PayServerTest::SetUp();
    if (IsSkipped()) return;
    PyConn::setBaseUrl(server.baseUrl());
    PyConn::setSignKey("c03e7a1b92d85f46e0a4b7c21d963f58");
    PyConn::setAppUser("orin");
    PyConn::setClientVersion("2.1.0");
    ShellServices s;
    s.stopHUDmessage = [this] { log.push_back("stopHUD"); };
    s.connectdFail = [this](const std::shared_ptr<PyConnRequestTarget>& t) {
      log.push_back(t ? "connectdFail(target)" : "connectdFail(nothing)");
    };
    installShellServices(s);
    server.control({{"user", {{"mobileNo", kMobile}, {"password", "abc123"}}}});
    page.emplace(env);
  }

  // The page's safeAjax with the parameters as argument 1.
  std::string ajax(const Value& params) {
    return page->call("ConnectionPlugin", "safeAjax", Value::array({nullptr, params}));
  }
  static Value codeFor(const char* type) {
    return {{"application", "GetMobileMac"}, {"mobileNo", kMobile}, {"appType", type}};
  }
  std::shared_ptr<ConnectionPlugin> plugin() {
    return std::static_pointer_cast<ConnectionPlugin>(
        page->container->getCommandInstance("ConnectionPlugin"));
  }
  std::size_t serverLogSize() { return server.control({{"get", "log"}})["log"].size(); }

  std::vector<std::string> log;
  std::optional<PluginTestPage> page;
};

TEST_F(ConnectionPluginTest, EachAnswerReachesItsOwnCallback) {
  // Sent together; the answers come in whatever order the server gives.
  std::string accepted = ajax(codeFor("RetrievePassword"));
  std::string refused = ajax(codeFor("UserRegister"));
  env.runUntilIdle();

  auto ok = page->resultFor(accepted);
  ASSERT_TRUE(ok) << ::testing::PrintToString(page->scripts());
  EXPECT_TRUE(ok->success);
  EXPECT_EQ(platform::stringOf(ok->message, "respCode"), "0000");
  EXPECT_EQ(platform::stringOf(ok->message, "application"), "GetMobileMac");

  auto no = page->resultFor(refused);
  ASSERT_TRUE(no) << ::testing::PrintToString(page->scripts());
  EXPECT_FALSE(no->success);
  EXPECT_NE(platform::stringOf(no->message, "respCode"), "0000");
  EXPECT_EQ(platform::stringOf(no->message, "respDesc"), "该手机号码已注册");

  EXPECT_EQ(page->results().size(), 2u);
  EXPECT_EQ(plugin()->pendingRequests(), 0u);
  EXPECT_TRUE(log.empty()) << "no message, no indicator";
}

TEST_F(ConnectionPluginTest, TransportFailureAnswersError) {
  server.stop();
  std::string id = ajax(codeFor("RetrievePassword"));
  env.runUntilIdle();
  auto r = page->resultFor(id);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->success);
  EXPECT_EQ(r->message, "Error");
  EXPECT_EQ(plugin()->pendingRequests(), 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"stopHUD", "connectdFail(target)"}))
      << "the connection hides the indicator; the plug-in is no screen, so nothing shows";
}

TEST_F(ConnectionPluginTest, ParametersThatAreNoDictionaryAreNotSent) {
  std::string id =
      page->call("ConnectionPlugin", "safeAjax", Value::array({nullptr, "application=x"}));
  std::string none = page->call("ConnectionPlugin", "safeAjax", Value::array());
  env.runUntilIdle();
  for (const auto& callback : {id, none}) {
    auto r = page->resultFor(callback);
    ASSERT_TRUE(r) << callback;
    EXPECT_FALSE(r->success);
    EXPECT_EQ(r->message, "Error");
  }
  EXPECT_EQ(serverLogSize(), 0u);
}

TEST_F(ConnectionPluginTest, OldRequestsExpireAtTheNextAnswerAndTheirLateAnswersAreIgnored) {
  env.setStallLimit(0.2);
  server.control({{"fault", "hang"}, {"count", 2}});
  std::string first = ajax(codeFor("RetrievePassword"));
  std::string second = ajax(codeFor("RetrievePassword"));
  env.runUntilIdle();  // sent; the server holds both
  ASSERT_EQ(platform::intOf(server.control({{"waitInFlight", 2}}), "inFlight"), 2);
  env.advance(30);
  std::string fresh = ajax(codeFor("RetrievePassword"));
  // The server answers at its own pace (the held requests keep the
  // environment from ever being idle).
  ASSERT_TRUE(env.runUntil([&] { return !page->results().empty(); })) << "the fresh answer";
  // 30 s is not yet more than 30 s.
  ASSERT_EQ(page->results().size(), 1u);
  EXPECT_EQ(page->results()[0].callbackId, fresh);
  EXPECT_EQ(plugin()->pendingRequests(), 2u);

  env.advance(1);
  // Another number: the server sends a number one recovery code in six
  // minutes, a newcomer its registration code.
  std::string next = ajax({{"application", "GetMobileMac"}, {"mobileNo", "13911112222"},
                           {"appType", "UserRegister"}});
  ASSERT_TRUE(env.runUntil([&] { return page->results().size() >= 4; })) << "the next answer";
  auto results = page->results();
  ASSERT_EQ(results.size(), 4u) << ::testing::PrintToString(page->scripts());
  EXPECT_EQ(results[1].callbackId, next);
  EXPECT_TRUE(results[1].success);
  // Both expired ones in one sweep, after the answer that ran it.
  for (std::size_t i : {2u, 3u}) {
    EXPECT_FALSE(results[i].success);
    EXPECT_EQ(results[i].message, "Error");
  }
  EXPECT_TRUE((results[2].callbackId == first && results[3].callbackId == second) ||
              (results[2].callbackId == second && results[3].callbackId == first));
  EXPECT_EQ(plugin()->pendingRequests(), 0u);

  // The held answers arrive now, and nobody hears of them.
  server.control({{"release", true}});
  EXPECT_TRUE(env.runUntil([&] { return serverLogSize() == 4u; })) << serverLogSize();
  env.runUntilIdle();
  EXPECT_EQ(page->results().size(), 4u);
}

TEST_F(ConnectionPluginTest, UnreadableAnswerWaitsForTheSweep) {
  server.control({{"fault", "malformedXml"}, {"count", 1}});
  std::string broken = ajax(codeFor("RetrievePassword"));
  env.runUntilIdle();
  EXPECT_TRUE(page->results().empty());
  EXPECT_EQ(plugin()->pendingRequests(), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"connectdFail(nothing)"}))
      << "reported without a screen";

  env.advance(31);
  std::string next = ajax(codeFor("RetrievePassword"));
  env.runUntilIdle();
  auto results = page->results();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].callbackId, next);
  EXPECT_EQ(results[1].callbackId, broken);
  EXPECT_EQ(results[1].message, "Error");
}

TEST_F(ConnectionPluginTest, TheRequestIsPendingBeforeItStarts) {
  // The connection asks for the location while it builds the request,
  // before anything is sent: the entry an early answer looks for must be
  // there already.
  std::vector<std::size_t> pendingWhileBuilding;
  auto p = plugin();
  ShellServices s;
  s.location = [&] {
    pendingWhileBuilding.push_back(p->pendingRequests());
    return LocationTexts{};
  };
  installShellServices(s);
  std::string id = ajax(codeFor("RetrievePassword"));
  env.runUntilIdle();
  EXPECT_EQ(pendingWhileBuilding, (std::vector<std::size_t>{1}));
  ASSERT_TRUE(page->resultFor(id));
  EXPECT_TRUE(page->resultFor(id)->success);
}

TEST_F(ConnectionPluginTest, CharactersXmlCannotCarryAreLeftOutOfTheRequestAndTheAnswer) {
  // A signed-in user whose remark on the server holds such characters.
  server.control(
      {{"user", {{"mobileNo", kMobile}, {"password", "abc123"}, {"remark", "常客\a\x1B\uFFFE!"}}}});
  Value session = server.control({{"signIn", kMobile}});
  ModelUserInfo::setUserInfoDic(
      {{"mobileNo", kMobile}, {"token", platform::stringOf(session, "token")}, {"userName", "z"}});

  // The page sends an order whose remark was pasted with a bell, an
  // escape, a non-character and half a surrogate pair, then asks for the
  // user's information.
  const std::string mobile = kMobile;
  const std::string order = "{application: 'RequestOrder', merchantId: '0014000004', mobileNo: '" +
                            mobile +
                            "', productId: '0000000000', orderAmt: '1250', orderDesc: 'D1', "
                            "orderRemark: 'a\\u0007b\\u001bc\\ufffed\\ud800e', payTool: '01'}";
  const std::string query = "{application: 'UserInfoQuery', mobileNo: '" + mobile + "'}";
  std::string frames =
      page->runNode("orin.exec(null, null, 'ConnectionPlugin', 'safeAjax', [null, " + order +
                    "]);\n" + "orin.exec(null, null, 'ConnectionPlugin', 'safeAjax', [null, " +
                    query + "]);\n" + "process.stdout.write(sent.join('\\n'));");
  const auto urls = platform::text::split(frames, "\n");
  ASSERT_EQ(urls.size(), 2u) << frames;
  for (const auto& url : urls)
    page->web()->simulateNavigation(url, ui::NavigationType::Other, false);
  env.runUntilIdle();

  // The server read a well-formed request with a good signature; the half
  // pair was read as U+FFFD on the way in, the rest left out.
  Value entries = server.control({{"get", "log"}})["log"];
  ASSERT_EQ(entries.size(), 2u) << entries.dump();
  Value sent = entries[0]["action"] == "RequestOrder" ? entries[0] : entries[1];
  EXPECT_EQ(sent["signature"], "ok") << sent.dump();
  EXPECT_EQ(sent["respCode"], "0000") << sent.dump();
  EXPECT_EQ(sent["fields"]["orderRemark"], "abcd\uFFFDe");
  auto ordered = page->resultFor("ConnectionPlugin1");
  ASSERT_TRUE(ordered) << ::testing::PrintToString(page->scripts());
  EXPECT_TRUE(ordered->success);
  EXPECT_FALSE(platform::stringOf(ordered->message, "orderId").empty());

  // The answer that carried the remark was written without U+FFFE and read.
  auto info = page->resultFor("ConnectionPlugin2");
  ASSERT_TRUE(info) << ::testing::PrintToString(page->scripts());
  EXPECT_TRUE(info->success);
  EXPECT_EQ(info->message["resultBean"]["remark"], "常客\a\x1B!");
  EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);
}

}  // namespace
