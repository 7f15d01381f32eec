// The session refresh and the sign-in wait, over HTTPS to the stand-in
// payment server.
#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/value.h"
#include "server/models/model_user_info.h"
#include "tests/server/models/model_request_fixture.h"

using platform::Value;

namespace {

class ModelUserInfoRefreshTest : public ModelRequestTest {
 protected:
  // The session as the callback received it, and whether the call came on the main thread.
  struct Run {
    Value session;
    bool onMain;
  };
  std::vector<Run> infoRuns;
  ModelUserInfo::SessionCallback recordInfo() {
    return [this](const Value& s) { infoRuns.push_back({s, platform::RunLoop::isMainThread()}); };
  }

  // Total first, then usable, both in fen, one pair per callback run.
  std::vector<std::pair<std::int64_t, std::int64_t>> money;
  ModelUserInfo::MoneyCallback recordMoney() {
    return [this](std::int64_t total, std::int64_t usable) { money.emplace_back(total, usable); };
  }

  // Picks the notices out of the shell's record and cuts the five characters of "show:", so
  // "show:abc" gives "abc". Indicator and sign-in entries are left out, so a test can compare
  // notices without counting those.
  std::vector<std::string> notices() const {
    std::vector<std::string> out;
    for (const auto& s : shell)
      if (s.starts_with("show:")) out.push_back(s.substr(5));
    return out;
  }
};

TEST_F(ModelUserInfoRefreshTest, UserInfoMergesIntoTheSessionAndCallsBackOncePerAnswer) {
  ModelUserInfo::newUserInfo(recordInfo());
  EXPECT_TRUE(infoRuns.empty()) << "no identity yet: nothing at once";
  env.runUntilIdle();

  Value fields = serverLog().back()["fields"];
  EXPECT_EQ(platform::stringOf(fields, "mobileNo"), kMobile);
  EXPECT_FALSE(fields.contains("obj_loading"));
  ASSERT_EQ(infoRuns.size(), 1u);
  EXPECT_EQ(platform::stringOf(infoRuns[0].session, "userIdentify"), "UID7f3e9a01c2d4");
  EXPECT_EQ(platform::stringOf(infoRuns[0].session, "token"), kToken) << "merged, not replaced";
  EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("userIdentify"), "UID7f3e9a01c2d4");
  // The refresh never started an indicator, yet it hides one when the answer comes.
  EXPECT_EQ(shell, (std::vector<std::string>{"stop"}));

  // With an identity stored: at once with the stored session, and again
  // with the merged one.
  putUser({{"realName", "李四"}});
  ModelUserInfo::newUserInfo(recordInfo());
  // The loop has not run since the call, so this second run came from inside newUserInfo. It still
  // carries the old name, as the changed one is known only to the server so far.
  ASSERT_EQ(infoRuns.size(), 2u);
  EXPECT_EQ(platform::stringOf(infoRuns[1].session, "realName"), "张三");
  env.runUntilIdle();
  ASSERT_EQ(infoRuns.size(), 3u);
  EXPECT_EQ(platform::stringOf(infoRuns[2].session, "realName"), "李四");
  // Gives a stray repeat time to show up before the count is checked again.
  env.advance(5);
  EXPECT_EQ(infoRuns.size(), 3u);
  for (const auto& run : infoRuns) EXPECT_TRUE(run.onMain);
}

TEST_F(ModelUserInfoRefreshTest, BalanceCallsBackWithLastThenNewFiguresIn64Bits) {
  // Sent as texts. 2147483648 is one above the largest signed 32-bit value, so narrowing either
  // figure on the way would show.
  putUser({{"balance", "3000000000"}, {"cashBalance", "2147483648"}});
  auto model = ModelUserInfo::shareModelUserInfo();
  ModelUserInfo::newAccountMoney(recordMoney());
  // No balance has been fetched yet, so the call made at once passes zeros; the caller cannot tell
  // them from a real balance of zero.
  EXPECT_EQ(money, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 0}}));
  env.runUntilIdle();
  ASSERT_EQ(money.size(), 2u);
  EXPECT_EQ(money[1], (std::pair<std::int64_t, std::int64_t>{3000000000LL, 2147483648LL}));
  EXPECT_EQ(model->totleAmount(), 3000000000LL);
  EXPECT_EQ(model->availableAmount(), 2147483648LL);
  Value fields = serverLog().back()["fields"];
  EXPECT_EQ(platform::stringOf(fields, "acctType"), "00");
  EXPECT_EQ(platform::stringOf(fields, "mobileNo"), kMobile);

  money.clear();
  ModelUserInfo::newAccountMoney(recordMoney());
  ASSERT_EQ(money.size(), 1u);
  // The immediate call now passes the figures kept from the first answer, before the second query
  // is answered.
  EXPECT_EQ(money[0], (std::pair<std::int64_t, std::int64_t>{3000000000LL, 2147483648LL}));
  env.runUntilIdle();
  EXPECT_EQ(money.size(), 2u);
}

// The figures belong to the user who asked: nobody after a sign-out, nor a
// different user signing in, is given them.
TEST_F(ModelUserInfoRefreshTest, TheBalanceFiguresGoWithTheUser) {
  auto model = ModelUserInfo::shareModelUserInfo();
  auto known = [&] {
    // A null callback is allowed: the answer still updates the stored figures. The ASSERT below
    // leaves only this lambda, not the test around it.
    ModelUserInfo::newAccountMoney(nullptr);
    env.runUntilIdle();
    ASSERT_EQ(model->totleAmount(), 100000);
  };
  known();
  signIn();
  EXPECT_EQ(model->totleAmount(), 100000) << "the same user signing in again keeps them";

  ModelUserInfo::ClearUserInfoDic();
  EXPECT_EQ(model->totleAmount(), 0);
  EXPECT_EQ(model->availableAmount(), 0);
  ModelUserInfo::newAccountMoney(recordMoney());
  EXPECT_EQ(money, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 0}}));
  // Lets the signed-out query finish, so that its answer cannot fall into the session that begins
  // next.
  env.runUntilIdle();

  signIn();
  known();
  // A different mobile number marks a different user, so the figures are dropped at sign-in even
  // though no sign-out came between.
  ModelUserInfo::userDidLogin({{"mobileNo", "13700137000"}, {"token", "t"}, {"userName", "z"}});
  EXPECT_EQ(model->totleAmount(), 0);
  EXPECT_EQ(model->availableAmount(), 0);
}

TEST_F(ModelUserInfoRefreshTest, AnswersAboutTheUserBeforeAreNotTakenForTheNext) {
  auto model = ModelUserInfo::shareModelUserInfo();
  putUser({{"balance", 100000}, {"cashBalance", 100000}});
  // The queries of the signed-in user are held at the server ...
  env.setStallLimit(0.2);
  // A count of 2 holds both queries, the information one and the balance one, until the release
  // below.
  server.control({{"fault", "hang"}, {"count", 2}});
  ModelUserInfo::newUserInfo(recordInfo());
  ModelUserInfo::newAccountMoney(recordMoney());
  // Both queries must have left before the user changes; otherwise they could go out in the next
  // user's name and the test would prove nothing.
  ASSERT_EQ(runUntilInFlight(2), 2);
  // ... while that user signs out and another signs in ...
  ModelUserInfo::ClearUserInfoDic();
  ModelUserInfo::userDidLogin({{"mobileNo", "13700137000"}, {"token", "t"}, {"userName", "z"}});
  // Drops what the calls made at once have recorded, so anything found at the end can only come
  // from the late answers.
  infoRuns.clear();
  money.clear();
  // ... and their answers come last: nothing of them reaches the next
  // user's session, figures or callbacks.
  server.control({{"release", true}});
  env.setStallLimit(10);
  env.runUntilIdle();
  EXPECT_EQ(serverLog().size(), 2u) << "both held queries were answered";
  EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo"), "13700137000");
  // No value at all, as opposed to an empty text: the late answer did not add the key to the new
  // session.
  EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("userIdentify"), std::nullopt);
  EXPECT_EQ(model->totleAmount(), 0);
  EXPECT_EQ(model->availableAmount(), 0);
  EXPECT_TRUE(infoRuns.empty());
  EXPECT_TRUE(money.empty());
}

// A refusal shows the server's text as a notice. The information callback is then not called,
// whereas the balance callback is called with zeros.
TEST_F(ModelUserInfoRefreshTest, RefusalsShowTheServersText) {
  struct Case {
    const char* name;
    Value user;         // changes to the server's user before the queries
    const char* info;   // notice of the information query
    const char* money;  // notice of the balance query
  };
  const Case cases[] = {
      {"frozen account", {{"acctStatus", "1"}}, "账户已冻结，请联系客服", "账户已冻结，请联系客服"},
      {"session expired elsewhere",
       {{"token", "a-newer-session"}},
       "登录已失效，请重新登录",
       "登录已失效，请重新登录"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new session without a stored identity, so newUserInfo makes no call
    // at once and an empty infoRuns speaks for the refusal alone.
    ModelUserInfo::userDidLogin({{"mobileNo", kMobile}, {"token", kToken}, {"userName", "z"}});
    Value before = ModelUserInfo::getUserInfoDic();
    putUser(c.user);
    infoRuns.clear();
    money.clear();
    shell.clear();

    ModelUserInfo::newUserInfo(recordInfo());
    env.runUntilIdle();
    EXPECT_TRUE(infoRuns.empty());
    EXPECT_EQ(ModelUserInfo::getUserInfoDic(), before) << "the session is unchanged";
    EXPECT_EQ(notices(), (std::vector<std::string>{c.info}));

    shell.clear();
    ModelUserInfo::newAccountMoney(recordMoney());
    env.runUntilIdle();
    // The first pair is the call made at once, with no figures known yet; the second is the
    // refusal.
    EXPECT_EQ(money, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 0}, {0, 0}}));
    EXPECT_EQ(notices(), (std::vector<std::string>{c.money}));
    // Undoes either case's change at the server, so the next case fails only for its own reason.
    putUser({{"acctStatus", "0"}, {"token", kToken}});
    env.advance(1);  // the expired-session sign-in comes and goes
  }
}

TEST_F(ModelUserInfoRefreshTest, RefusedBalanceAfterAGoodOneKeepsTheFigures) {
  ModelUserInfo::newAccountMoney(nullptr);
  env.runUntilIdle();
  putUser({{"acctStatus", "1"}});
  ModelUserInfo::newAccountMoney(recordMoney());
  env.runUntilIdle();
  // The call at once passes the kept 100000 and 80000, then the refusal passes zeros. Those zeros
  // go to the callback only and do not overwrite the stored figures.
  EXPECT_EQ(money, (std::vector<std::pair<std::int64_t, std::int64_t>>{{100000, 80000}, {0, 0}}));
  EXPECT_EQ(ModelUserInfo::shareModelUserInfo()->totleAmount(), 100000);
}

TEST_F(ModelUserInfoRefreshTest, UnreadableOrLostAnswersCallNothingBack) {
  for (const char* fault : {"http500", "malformedXml"}) {
    SCOPED_TRACE(fault);
    shell.clear();
    // Two faults, one for each of the queries that follow.
    server.control({{"fault", fault}, {"count", 2}});
    ModelUserInfo::newUserInfo(recordInfo());
    ModelUserInfo::newAccountMoney(recordMoney());
    env.runUntilIdle();
    EXPECT_TRUE(infoRuns.empty());
    EXPECT_EQ(money.size(), 1u) << "only the call at once";
    EXPECT_TRUE(notices().empty());
    money.clear();
  }

  // A failed transfer only hides the indicator.
  server.stop();
  shell.clear();
  ModelUserInfo::newUserInfo(recordInfo());
  ModelUserInfo::newAccountMoney(recordMoney());
  env.runUntilIdle();
  EXPECT_TRUE(infoRuns.empty());
  EXPECT_EQ(money.size(), 1u);
  // One stop for each failed query, and no notice.
  EXPECT_EQ(shell, (std::vector<std::string>{"stop", "stop"}));
}

TEST_F(ModelUserInfoRefreshTest, RefreshFromABackgroundThreadCallsBackOnTheMainThread) {
  // With an identity stored, newUserInfo owes a call at once, which lets the test see where that
  // call goes when the caller is not on the main thread.
  ModelUserInfo::mergeUserInfo({{"userIdentify", "UIDstored123"}});
  std::thread([this] {
    ModelUserInfo::newUserInfo(recordInfo());
    ModelUserInfo::newAccountMoney(recordMoney());
  }).join();
  // Even the call otherwise made at once is handed to the main thread, so it waits until the loop
  // runs.
  EXPECT_TRUE(infoRuns.empty()) << "nothing runs on the calling thread";
  EXPECT_TRUE(money.empty());
  env.runUntilIdle();
  ASSERT_EQ(infoRuns.size(), 2u);
  EXPECT_EQ(platform::stringOf(infoRuns[0].session, "userIdentify"), "UIDstored123");
  EXPECT_EQ(platform::stringOf(infoRuns[1].session, "userIdentify"), "UID7f3e9a01c2d4");
  for (const auto& run : infoRuns) EXPECT_TRUE(run.onMain);
  EXPECT_EQ(money.size(), 2u);
}

// Four threads add 200 different keys while the answer is merged. A merge that copied the session,
// changed the copy and wrote it back without holding off other writers would lose the keys set in
// between.
TEST_F(ModelUserInfoRefreshTest, MergeLosesNoConcurrentSingleKeyUpdate) {
  ModelUserInfo::newUserInfo(recordInfo());
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < 50; ++i)
        ModelUserInfo::setValueOfUserInfo("v", "k" + std::to_string(t) + "_" + std::to_string(i));
    });
  }
  env.runUntilIdle();  // the answer merges while the writers run
  // The session may be read only after this, since the loop can go idle while writers are still
  // adding keys.
  for (auto& w : writers) w.join();
  Value session = ModelUserInfo::getUserInfoDic();
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 50; ++i)
      EXPECT_TRUE(session.contains("k" + std::to_string(t) + "_" + std::to_string(i)));
  EXPECT_EQ(platform::stringOf(session, "userIdentify"), "UID7f3e9a01c2d4");
  EXPECT_EQ(infoRuns.size(), 1u);
}

TEST_F(ModelUserInfoRefreshTest, SignInSequenceRunsTheWaitingCallbackOnce) {
  ModelUserInfo::ClearUserInfoDic();
  std::vector<Value> waited;
  // Without a session the callback is kept and the shell is asked for the sign-in screen; hadLogin
  // later runs it.
  ModelUserInfo::checkLoginStatus([&](const Value& s) { waited.push_back(s); });
  EXPECT_EQ(shell, (std::vector<std::string>{"login"}));

  // The sign-in screen: the session, then the refresh whose callback
  // closes it and runs the wait.
  signIn();
  // The wait ends in the refresh's callback and not right after signIn(), so the waiting code gets
  // a session that already holds the identity.
  ModelUserInfo::newUserInfo([](const Value&) { ModelUserInfo::shareModelUserInfo()->hadLogin(); });
  env.runUntilIdle();
  ASSERT_EQ(waited.size(), 1u);
  EXPECT_EQ(platform::stringOf(waited[0], "userIdentify"), "UID7f3e9a01c2d4");
  // The first hadLogin used up the waiting callback, so a second one finds nothing to run.
  ModelUserInfo::shareModelUserInfo()->hadLogin();
  EXPECT_EQ(waited.size(), 1u);
}

TEST_F(ModelUserInfoRefreshTest, ClosingSignInFromAnotherThreadGivesTheEmptySessionOnMain) {
  ModelUserInfo::ClearUserInfoDic();
  std::vector<Run> waited;
  ModelUserInfo::checkLoginStatus([&](const Value& s) {
    waited.push_back({s, platform::RunLoop::isMainThread()});
  });
  // Nobody has signed in, so this stands for a closed sign-in screen: the wait still ends, with an
  // empty session that the callback has to check for.
  std::thread([] { ModelUserInfo::shareModelUserInfo()->hadLogin(); }).join();
  EXPECT_TRUE(waited.empty());
  env.runUntilIdle();
  ASSERT_EQ(waited.size(), 1u);
  EXPECT_TRUE(waited[0].session.empty());
  EXPECT_TRUE(waited[0].onMain);
}

}  // namespace
