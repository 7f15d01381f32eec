// The account actions of the stand-in payment server ("UserRegister",
// "GetUserInstruction", "QueryUserCash", "UserUpdateInfo",
// "UserIdentityPicUpload", "VipCertificat"), sent through the
// application's own connection, and the users' referrer in a state written
// before users had one.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/value.h"
#include "platform/ui/image.h"
#include "server/models/model_user_info.h"
#include "tests/support/connected_payserver.h"
#include "tests/support/server_clock.h"

namespace {

using platform::Value;

// Sends account requests to a running payment server as the application does, and compares both
// the answer and the record the server then holds. Requests travel through send, while
// server.control works beside that protocol: it seeds users, reads codes and stored records, and
// sets the clock. Tests that go through several cases usually sign the member in afresh for each,
// so one case's changes do not reach the next. kRegistrant is the number to be registered,
// kActionsMember the one that already has an account.
constexpr const char* kRegistrant = "13911112222";
constexpr const char* kActionsMember = "13800138000";

class AccountActionsTest : public ConnectedPayServerTest {
 protected:
  // A fatal failure in the base's SetUp returns only from that function, so it has to be looked
  // for here before the server is used any further.
  void SetUp() override {
    ConnectedPayServerTest::SetUp();
    if (HasFatalFailure()) return;
    useServerKeys();
  }

  // Asks for a code as the application would, then reads it through the control channel, since the
  // answer itself is only checked for success. Each call makes the server send a new code, and the
  // tests count on the last one being the valid one.
  std::string sendCode(const std::string& mobileNo) {
    Value answer = send({{"application", "GetMobileMac"}, {"mobileNo", mobileNo}, {"appType", "UserRegister"}});
    EXPECT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
    return platform::stringOf(server.control({{"mobileMac", mobileNo}}), "code");
  }
  // Returns the answer unjudged, so the same helper serves registrations that must succeed and
  // those that must be refused. The one number fills userName, mobileNo and phone.
  Value registration(const std::string& mobileNo, const std::string& password, const std::string& code,
                     const std::string& referrer = "") {
    return send({{"application", "UserRegister"}, {"userName", mobileNo}, {"mobileNo", mobileNo},
                 {"password", password}, {"certType", "01"}, {"mobileMac", code}, {"token", "0001"},
                 {"phone", mobileNo}, {"encodetype", "userpassword"}, {"referrerMobileNo", referrer}});
  }
  // Reads the stored record and not what an action's answer claims. The result is null for a
  // number that is not registered.
  Value user(const std::string& mobileNo) {
    return server.control({{"get", "user"}, {"mobile", mobileNo}})["user"];
  }
  // A real login with a password, unlike signIn, which is given the user's fields. It is the way
  // to check a password that the stored record does not show.
  Value signInAs(const std::string& mobileNo, const std::string& password) {
    return send({{"application", "UserLogin"}, {"mobileNo", mobileNo}, {"password", password},
                 {"token", "0000"}, {"phone", mobileNo}, {"encodetype", "userpassword"}});
  }
};

TEST_F(AccountActionsTest, RegistrationTakesTheLastRegistrationCodeAndSignsNobodyIn) {
  std::string first = sendCode(kRegistrant);
  // A number without a session is sent another registration code six
  // minutes later at the soonest.
  server_clock::moveOn(env, server, 6 * 60);
  std::string code = sendCode(kRegistrant);
  // Two codes can come out equal by chance, and then the first is also the valid one, so its
  // refusal can only be expected when they differ.
  if (first != code) {
    Value stale = registration(kRegistrant, "secret1", first);
    EXPECT_EQ(platform::stringOf(stale, "respCode"), "0056") << "only the last code counts";
  }
  // The refused try before this one must not have used up the newer code.
  Value answer = registration(kRegistrant, "secret1", code, "13800138000");
  ASSERT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
  EXPECT_EQ(platform::stringOf(answer, "application"), "UserRegister");
  Value stored = user(kRegistrant);
  EXPECT_FALSE(platform::has(stored, "password")) << "the password leaves the server in no form";
  EXPECT_EQ(stored["referrerMobileNo"], "13800138000");
  EXPECT_EQ(stored["certType"], "01");
  EXPECT_EQ(stored["authenFlag"], "0");
  EXPECT_EQ(stored["balance"], 0);
  // An empty token shows that registering opened no session; the login at the end is a step of its
  // own.
  EXPECT_EQ(stored["token"], "");
  EXPECT_GT(platform::stringOf(stored, "userIdentify").size(), 8u);

  // The description is compared because 0005 also answers other faults, such as a short password.
  Value again = registration(kRegistrant, "secret1", code);
  EXPECT_EQ(platform::stringOf(again, "respDesc"), "该手机号码已注册");
  Value signedIn = signInAs(kRegistrant, "secret1");
  EXPECT_EQ(platform::stringOf(signedIn, "respCode"), "0000") << "the password registered: " << signedIn.dump();
}

TEST_F(AccountActionsTest, RegistrationRefusesWhatDoesNotFit) {
  // Gives the "already registered" case below a number that really is registered.
  ASSERT_TRUE(platform::boolOf(server.control({{"user", {{"mobileNo", kActionsMember}}}}), "ok"));
  std::string code = sendCode(kRegistrant);
  // The first two rows carry a code sent to another number and still expect 0005, so the number is
  // judged before the code. The third row shows that a code counts only for the number it was sent
  // to. The last row needs a code that is surely wrong: 999999, or 000000 if 999999 happens to be
  // the real one.
  struct Case {
    const char* mobileNo;
    const char* password;
    std::string code;
    const char* respCode;
  } cases[] = {
      {"1391111222", "secret1", code, "0005"},        // not a mobile number
      {kActionsMember, "secret1", code, "0005"},      // already registered
      {"13911113333", "secret1", code, "0056"},       // no code was sent to it
      {kRegistrant, "short", code, "0005"},           // fewer than 6 characters
      {kRegistrant, "secret1", "", "0056"},
      {kRegistrant, "secret1", code == "999999" ? "000000" : "999999", "0056"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mobileNo) + " " + c.password);
    Value answer = registration(c.mobileNo, c.password, c.code);
    EXPECT_EQ(platform::stringOf(answer, "respCode"), c.respCode) << answer.dump();
    EXPECT_FALSE(platform::stringOf(answer, "respDesc").empty());
  }
  // A password that does not travel as a login-password block.
  Value plain = send({{"application", "UserRegister"}, {"mobileNo", kRegistrant}, {"password", "secret1"},
                      {"mobileMac", code}, {"token", "0001"}, {"phone", kRegistrant}});
  EXPECT_EQ(platform::stringOf(plain, "respCode"), "0005") << plain.dump();
  // One look after all the refusals is enough, as a registration let through by any of them would
  // still be stored.
  EXPECT_TRUE(user(kRegistrant).is_null()) << "nothing was registered";

  // Five minutes on, the code has expired.
  double now = platform::doubleOf(server.control({{"get", "clock"}}), "now");
  // 301 is 5 × 60 + 1, one second past the limit, counted from the server's own clock. Number,
  // password and code are otherwise good, so only the code's age can refuse them.
  server.control({{"clock", now + 301}});
  Value late = registration(kRegistrant, "secret1", code);
  EXPECT_EQ(platform::stringOf(late, "respDesc"), "短信验证码已过期，请重新获取") << late.dump();
}

TEST_F(AccountActionsTest, HelpTextsNewerThanTheApplicationsVersion) {
  // An entry is sent if its version is above the one given. From 1.0 to 1.0.1 "realName" drops
  // out, so its version lies above 1.0 and not above 1.0.1; the last "withdraw" goes only at
  // 1.0.2. "withdraw" is listed twice because two entries share that code. An empty version counts
  // as older than every entry.
  struct Case {
    const char* instrVersion;
    std::vector<std::string> codes;
  } cases[] = {
      {"", {"withdraw", "SeniorCer", "realName", "withdraw"}},
      {"0.0.0", {"withdraw", "SeniorCer", "realName", "withdraw"}},
      {"1.0", {"realName", "withdraw"}},
      {"1.0.1", {"withdraw"}},
      {"1.0.2", {}},
      {"2", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instrVersion);
    Value answer = send({{"application", "GetUserInstruction"}, {"instrVersion", c.instrVersion}});
    ASSERT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
    std::vector<std::string> codes;
    for (const auto& entry : answer["resultBean"]) {
      codes.push_back(platform::stringOf(entry, "instrCode"));
      EXPECT_FALSE(platform::stringOf(entry, "instrContent").empty());
    }
    // Comparing whole vectors also checks the order and the repeated code.
    EXPECT_EQ(codes, c.codes);
    // The summary names the newest version even when no entry is sent.
    EXPECT_EQ(answer["summary"]["version"], "1.0.2");
    EXPECT_EQ(answer["summary"]["appPhone"], "400-820-5566");
  }
}

TEST_F(AccountActionsTest, TheRealNameQueryNamesOnlyARegisteredUser) {
  // A name is given only when the status is 2, 3 or 6 and a name is stored. Status 4 hides a
  // stored name, and status 3 with an empty name leaves the field out.
  struct Case {
    const char* authenFlag;
    const char* realName;
    bool registered;
  } cases[] = {{"3", "张三", true}, {"2", "张三", true}, {"6", "张三", true},
               {"0", "", false},    {"4", "张三", false}, {"3", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.authenFlag) + " " + c.realName);
    signIn({{"mobileNo", kActionsMember}, {"authenFlag", c.authenFlag}, {"realName", c.realName}});
    Value answer = send({{"application", "QueryUserCash"}, {"mobileNo", kActionsMember}});
    // The query succeeds either way, so a caller has to tell the cases apart by whether realName
    // is present.
    EXPECT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
    EXPECT_EQ(platform::has(answer, "realName"), c.registered) << answer.dump();
    if (c.registered) {
      EXPECT_EQ(answer["realName"], c.realName);
    }
  }
  Value other = send({{"application", "QueryUserCash"}, {"mobileNo", "13900000000"}});
  EXPECT_EQ(platform::stringOf(other, "respCode"), "0005");
  // Forgetting the user on the application's side makes the next request one without a session,
  // answered 0002. It comes last because the checks above need a signed-in member.
  ModelUserInfo::ClearUserInfoDic();
  Value signedOut = send({{"application", "QueryUserCash"}, {"mobileNo", kActionsMember}});
  EXPECT_EQ(platform::stringOf(signedOut, "respCode"), "0002");
}

TEST_F(AccountActionsTest, RealNameRegistrationIsKeptOnceAndRefusedAgain) {
  signIn({{"mobileNo", kActionsMember}, {"authenFlag", "4"}, {"remark", "照片不清晰"}});
  Value update = {{"application", "UserUpdateInfo"}, {"mobileNo", kActionsMember}, {"realName", "张三"},
                  {"certPid", "11010519491231002X"}, {"email", "z@s.cn"}, {"certType", "01"}};
  // Each refusal changes one field of a good request: no name, an identity number of 17 characters
  // instead of 18, an address without "@".
  struct Case {
    const char* field;
    const char* value;
  } refusals[] = {{"realName", ""}, {"certPid", "11010519491231002"}, {"email", "zs.cn"}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.field);
    Value bad = update;
    bad[r.field] = r.value;
    EXPECT_EQ(platform::stringOf(send(bad), "respCode"), "0005");
  }
  // The refused tries must have left status 4 in place, or this good request would be turned away
  // like the repeated one below.
  Value answer = send(update);
  ASSERT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
  EXPECT_EQ(answer["authenFlag"], "2");
  EXPECT_EQ(answer["realName"], "张三");
  Value stored = user(kActionsMember);
  EXPECT_EQ(stored["certPid"], "11010519491231002X");
  EXPECT_EQ(stored["email"], "z@s.cn");
  EXPECT_EQ(stored["authenFlag"], "2");
  // The remark from the earlier status is cleared once new details are accepted.
  EXPECT_EQ(stored["remark"], "");

  Value again = send(update);
  EXPECT_NE(platform::stringOf(again, "respCode"), "0000");
  EXPECT_EQ(again["authenFlag"], "2") << "the refusal says the status";
}

TEST_F(AccountActionsTest, IdentityPhotosPutAnUnverifiedNameUnderReviewAndKeepAVerifiedOne) {
  const auto jpeg = ui::Image::solidColor(ui::Color::rgb255(9, 8, 7), {16, 12})->jpegData(0.5);
  const std::string picture = platform::bytes::base64Encode(jpeg);
  // The digest is taken over the JPEG bytes themselves, not over their base64 text.
  const std::string sign = platform::bytes::hexEncode(platform::bytes::md5(jpeg), true);
  // Status 0 and 4 move to 2, and 2 stays there. Status 3 and 6 must survive an upload, or new
  // photos would cost a member a status already reached.
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {{"0", "2"}, {"4", "2"}, {"2", "2"}, {"3", "3"}, {"6", "6"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    signIn({{"mobileNo", kActionsMember}, {"authenFlag", c.before}, {"realName", "张三"}});
    Value answer = send({{"application", "UserIdentityPicUpload"}, {"mobileNo", kActionsMember},
                         {"pic", picture}, {"picSign", sign}, {"pidImg", picture}, {"pidImgSign", sign},
                         {"pidAntiImg", picture}, {"pidAntiImgSign", sign}, {"contacts", "0"}});
    ASSERT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
    EXPECT_EQ(answer["authenFlag"], c.after);
    EXPECT_EQ(user(kActionsMember)["authenFlag"], c.after);
  }
}

TEST_F(AccountActionsTest, SeniorCertificationIsForAVerifiedNameOnly) {
  // Status 6 is refused here although an upload of photos leaves it alone, so the two actions do
  // not treat the same statuses alike.
  struct Case {
    const char* authenFlag;
    const char* respCode;
    const char* vipCert;
  } cases[] = {{"0", "0005", "0"}, {"2", "0005", "0"}, {"4", "0005", "0"}, {"6", "0005", "0"}, {"3", "0000", "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.authenFlag);
    // Setting vipCert back to "0" for each row means that a "1" can only come from that row's own
    // request.
    signIn({{"mobileNo", kActionsMember}, {"authenFlag", c.authenFlag}, {"realName", "张三"},
            {"certPid", "11010519491231002X"}, {"vipCert", "0"}});
    Value answer = send({{"application", "VipCertificat"}, {"realName", "张三"}, {"mobileNo", kActionsMember},
                         {"certPid", "11010519491231002X"}, {"cardIdx", "6225880000000001"}});
    EXPECT_EQ(platform::stringOf(answer, "respCode"), c.respCode) << answer.dump();
    EXPECT_EQ(user(kActionsMember)["vipCert"], c.vipCert);
  }
}

TEST_F(AccountActionsTest, AStateWrittenBeforeReferrersKeepsItsUsersAndGainsTheColumn) {
  // The fixture's server is already running on another state, so it has to stop before it can be
  // started on the file made here.
  server.stop();
  std::string file = env.dataRoot() + "/before-referrers.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // This table has no referrerMobileNo column, and its one user leaves most columns NULL.
  const char* earlier =
      "CREATE TABLE users (mobileNo TEXT PRIMARY KEY, password TEXT, userName TEXT, realName TEXT,"
      " certType TEXT, certPid TEXT, email TEXT, userType TEXT, authenFlag TEXT, remark TEXT,"
      " vipCert TEXT, userIdentify TEXT, token TEXT, acctStatus TEXT,"
      " balance INTEGER NOT NULL DEFAULT 0, cashBalance INTEGER NOT NULL DEFAULT 0);"
      "INSERT INTO users (mobileNo, password, userName, balance) VALUES ('13800138000', 'demo123', '演示', 500);";
  ASSERT_EQ(sqlite3_exec(db, earlier, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  // Closed before the server starts, so that the test holds no connection to a file the server is
  // about to change.
  sqlite3_close(db);

  PayServerProcess::Options options;
  options.stateFile = file;
  ASSERT_TRUE(server.start(options)) << server.lastError();
  // The restarted server may listen at a different address, and the application's connection would
  // go on using the old one.
  PyConn::setBaseUrl(server.baseUrl());
  Value kept = user(kActionsMember);
  EXPECT_EQ(kept["balance"], 500);
  // A user from before the column reads back with an empty referrer, not a null one.
  EXPECT_EQ(kept["referrerMobileNo"], "");
  Value answer = registration(kRegistrant, "secret1", sendCode(kRegistrant), kActionsMember);
  ASSERT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
  // Shows that the added column can be written as well as read, with the carried-over user as the
  // referrer.
  EXPECT_EQ(user(kRegistrant)["referrerMobileNo"], kActionsMember);
}

}  // namespace
