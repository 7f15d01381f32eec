/*
 * Calls two plugin actions from a test page and checks that they answer alike: with the whole
 * session while a user is signed in, and with no script at all otherwise. The session is set in
 * the shared user info first, then the call is made, and the reply is looked up by the call's id
 * once the loop is idle.
 */
#include "app/web/user_info_plugin.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/value.h"
#include "server/models/model_user_info.h"
#include "tests/app/web/plugin_test_page.h"
#include "tests/support/orin_test.h"

using platform::Value;

namespace {

class UserInfoPluginTest : public OrinTest {
 protected:
  // Built here because the page needs the fixture's environment; the optional holds its place
  // until then.
  void SetUp() override { page.emplace(env); }
  std::optional<PluginTestPage> page;
};

// getInfo and userCache answer the same way.
const std::pair<const char*, const char*> kActions[] = {{"UserInfoClass", "getInfo"},
                                                        {"WebAppContext", "userCache"}};

TEST_F(UserInfoPluginTest, TheSessionOfTheSignedInUser) {
  // The name mixes Chinese characters, quotes and a line break, which must come through the reply
  // unchanged.
  const Value session = {{"mobileNo", "13800138000"},
                         {"userIdentify", "110101199001011234"},
                         {"token", "t0"},
                         {"userName", "张三 \"Z\"\n"}};
  ModelUserInfo::setUserInfoDic(session);
  for (const auto& [service, action] : kActions) {
    std::string id = page->call(service, action);
    env.runUntilIdle();
    auto r = page->resultFor(id);
    ASSERT_TRUE(r) << action;
    EXPECT_TRUE(r->success);
    EXPECT_EQ(r->message, session);
  }
}

TEST_F(UserInfoPluginTest, WithoutASessionNothingIsSent) {
  const Value sessions[] = {
      Value::object(),
      {{"mobileNo", "13800138000"},
       {"userIdentify", "12345678"},
       {"token", "t0"}},                                                      // identity too short
      {{"mobileNo", "13800138000"}, {"userIdentify", "110101199001011234"}},  // two entries
  };
  for (const Value& session : sessions) {
    ModelUserInfo::setUserInfoDic(session);
    for (const auto& [service, action] : kActions) page->call(service, action);
    env.runUntilIdle();
    // One page serves all passes, so a late reply to an earlier session would show up here too.
    EXPECT_TRUE(page->scripts().empty()) << session.dump();
  }
}

}  // namespace
