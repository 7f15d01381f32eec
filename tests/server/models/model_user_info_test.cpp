/*
 * Stores sign-in answers and hand-made sessions through ModelUserInfo and checks what its static
 * methods then report, from texts and colours to the remembered version. These methods share one
 * session and the standard UserDefaults, so a test first puts in the state it needs and only then
 * asks. Two tests open a second UserDefaults on the same path to see what is already on disk. The
 * last two cover threads writing single keys at once and callbacks that wait for sign-in.
 */
#include "server/models/model_user_info.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "platform/ui/color.h"
#include "server/shell_services.h"
#include "tests/support/orin_test.h"

using platform::Value;

namespace {

class ModelUserInfoTest : public OrinTest {
 protected:
  // Thirteen entries, of which sign-in keeps nine; a further key that it also kept would change
  // the counts expected below.
  static Value signInAnswer() {
    return {{"respCode", "0000"}, {"respDesc", "成功"}, {"application", "UserLogin"},
            {"authenFlag", "3"}, {"certPid", "110101199001011234"}, {"certType", "01"},
            {"email", "a@example.com"}, {"mobileNo", "13800138000"}, {"realName", "张三"},
            {"userName", "zhang"}, {"userType", "1"}, {"token", "T123"}, {"extra", "x"}};
  }
};

TEST_F(ModelUserInfoTest, SignInStoresExactlyTheNineKeysAndTheLastAccount) {
  EXPECT_FALSE(ModelUserInfo::userDidLogin());
  // The overload with an argument stores the answer; the one without only asks. The account
  // remembered is mobileNo, not userName.
  ModelUserInfo::userDidLogin(signInAnswer());
  Value session = ModelUserInfo::getUserInfoDic();
  EXPECT_EQ(session.size(), 9u);
  EXPECT_FALSE(session.contains("extra"));
  EXPECT_TRUE(ModelUserInfo::userDidLogin());
  EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("token"), "T123");
  EXPECT_EQ(ModelUserInfo::lastLoginAccount(), "13800138000");

  ModelUserInfo::ClearUserInfoDic();
  EXPECT_FALSE(ModelUserInfo::userDidLogin());
  EXPECT_EQ(ModelUserInfo::lastLoginAccount(), "13800138000") << "sign-out keeps the last account";

  // A session of one or two entries counts as signed out.
  ModelUserInfo::setUserInfoDic({{"mobileNo", "1"}, {"token", "2"}});
  EXPECT_FALSE(ModelUserInfo::userDidLogin());
}

TEST_F(ModelUserInfoTest, SessionSurvivesARestart) {
  ModelUserInfo::userDidLogin(signInAnswer());
  std::string path = platform::UserDefaults::standard()->path();
  // A second object on the same file stands in for the next run. Nothing is flushed by hand, so
  // sign-in itself must have written both the session and the account.
  platform::UserDefaults reopened(path);
  EXPECT_EQ(platform::stringOf(reopened.objectForKey("UserInfoDic"), "mobileNo"), "13800138000");
  EXPECT_EQ(reopened.stringForKey("account__"), "13800138000");
}

TEST_F(ModelUserInfoTest, AddressBookCountIsWrittenOutAtOnce) {
  EXPECT_EQ(ModelUserInfo::contacts(), 0);
  ModelUserInfo::setContacts(218);
  EXPECT_EQ(ModelUserInfo::contacts(), 218);
  platform::UserDefaults reopened(platform::UserDefaults::standard()->path());
  EXPECT_EQ(reopened.integerForKey("contacts__"), 218);
}

TEST_F(ModelUserInfoTest, OldUserInfoNeedsAnIdentityLongerThanEight) {
  ModelUserInfo::userDidLogin(signInAnswer());
  int runs = 0;
  auto count = [&](const Value&) { ++runs; };
  ModelUserInfo::oldUserInfo(count);
  // Eight characters are still too few; the nine of U12345678 below are enough. The call before
  // this one had no userIdentify at all.
  ModelUserInfo::mergeUserInfo({{"userIdentify", "U1234567"}});
  ModelUserInfo::oldUserInfo(count);
  EXPECT_EQ(runs, 0);
  ModelUserInfo::mergeUserInfo({{"userIdentify", "U12345678"}});
  ModelUserInfo::oldUserInfo(count);
  EXPECT_EQ(runs, 1);
}

TEST_F(ModelUserInfoTest, VerificationTextsAndColours) {
  const ui::Color red = ui::Color::rgba(1, 0, 0), yellow = ui::Color::rgba(1, 1, 0),
                  green = ui::Color::rgba(0, 1, 0);
  // A Value can hold nullptr, which here means the key is left out of the session. For flag 4 the
  // text joins 驳回: with the session's remark.
  struct Case {
    Value authenFlag;
    std::string text;
    ui::Color color;
  } auth[] = {{"2", "待审核", yellow}, {"3", "已认证", green}, {"4", "驳回:照片不清晰", red},
              {"0", "未认证", red},    {"6", "未认证", red},   {"abc", "未认证", red},
              {nullptr, "未认证", red}};
  for (const auto& c : auth) {
    Value session = {{"mobileNo", "1"}, {"token", "2"}, {"remark", "照片不清晰"}};
    if (!c.authenFlag.is_null()) session["authenFlag"] = c.authenFlag;
    ModelUserInfo::setUserInfoDic(session);
    EXPECT_EQ(ModelUserInfo::authText(), c.text) << c.authenFlag;
    EXPECT_EQ(ModelUserInfo::authTextColor(), c.color) << c.authenFlag;
  }
  struct Senior {
    const char* vipCert;
    std::string text;
    ui::Color color;
  } senior[] = {{"1", "认证中", yellow}, {"2", "已认证", green}, {"0", "未认证", red}, {"x", "未认证", red}};
  for (const auto& c : senior) {
    // One entry counts as signed out, yet 1 and 2 still give their own texts, so these getters
    // must not depend on userDidLogin.
    ModelUserInfo::setUserInfoDic({{"vipCert", c.vipCert}});
    EXPECT_EQ(ModelUserInfo::seniorAuthText(), c.text) << c.vipCert;
    EXPECT_EQ(ModelUserInfo::seniorAuthTextColor(), c.color) << c.vipCert;
  }
}

TEST_F(ModelUserInfoTest, NameColourByVipLevel) {
  // Levels 0 to 5 have a colour each, as text or, for 4, as a number; the rest are black. Reading
  // only the first digit would turn 12 green like 1, and taking vip as 0 would turn it grey.
  struct Case {
    Value viplevel;
    ui::Color color;
  } cases[] = {
      {"0", ui::Color::rgb255(102, 102, 102)}, {"1", ui::Color::rgb255(0, 153, 0)},
      {"2", ui::Color::rgb255(0, 102, 204)},   {"3", ui::Color::rgb255(153, 51, 204)},
      {4, ui::Color::rgb255(255, 153, 0)},     {"5", ui::Color::rgb255(230, 66, 57)},
      {"6", ui::Color::blackColor()},          {"-1", ui::Color::blackColor()},
      {"vip", ui::Color::blackColor()},        {"12", ui::Color::blackColor()},
      {nullptr, ui::Color::blackColor()},
  };
  for (const auto& c : cases) {
    Value session = {{"mobileNo", "1"}, {"token", "2"}, {"userName", "z"}};
    if (!c.viplevel.is_null()) session["viplevel"] = c.viplevel;
    ModelUserInfo::setUserInfoDic(session);
    EXPECT_EQ(ModelUserInfo::nameColor(), c.color) << c.viplevel;
  }
}

TEST_F(ModelUserInfoTest, UsedVersionIsRememberedPerVersion) {
  EXPECT_FALSE(ModelUserInfo::userOldin());
  ModelUserInfo::setUserOld();
  EXPECT_TRUE(ModelUserInfo::userOldin());
  const std::string version = platform::Bundle::main()->shortVersion();
  ASSERT_FALSE(version.empty());
  // The flag is stored under the bare version text, which is why removing that one key is enough
  // to forget it.
  EXPECT_TRUE(platform::UserDefaults::standard()->boolForKey(version));
  // A new version of the application has not been used yet.
  platform::UserDefaults::standard()->removeObject(version);
  EXPECT_FALSE(ModelUserInfo::userOldin());
}

TEST_F(ModelUserInfoTest, ConcurrentSingleKeyUpdatesLoseNothing) {
  ModelUserInfo::userDidLogin(signInAnswer());
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < 25; ++i)
        ModelUserInfo::setValueOfUserInfo(std::to_string(i), "k" + std::to_string(t) + "_" + std::to_string(i));
    });
  }
  for (auto& w : writers) w.join();
  // Keys k0_0 to k3_24 are all different: 4 times 25 added to the nine of sign-in make 109. An
  // update that overwrote another thread's would leave fewer, and swapped value and key arguments
  // would leave only 34.
  EXPECT_EQ(ModelUserInfo::getUserInfoDic().size(), 9u + 100u);
}

TEST_F(ModelUserInfoTest, WaitingForSignInRunsOnceWithTheSession) {
  int opened = 0;
  ShellServices services;
  services.openLoginViewController = [&] { ++opened; };
  installShellServices(services);
  std::vector<Value> runs;
  ModelUserInfo::checkLoginStatus([&](const Value& s) { runs.push_back(s); });
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(runs.empty());
  // Closing sign-in without signing in: the empty session.
  ModelUserInfo::shareModelUserInfo()->hadLogin();
  // The second call must find nothing waiting, or runs would hold two entries.
  ModelUserInfo::shareModelUserInfo()->hadLogin();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].empty());

  ModelUserInfo::userDidLogin(signInAnswer());
  ModelUserInfo::checkLoginStatus([&](const Value& s) { runs.push_back(s); });
  ASSERT_EQ(runs.size(), 2u) << "signed in: runs at once";
  EXPECT_EQ(platform::stringOf(runs[1], "mobileNo"), "13800138000");
  EXPECT_EQ(opened, 1);
}

}  // namespace
