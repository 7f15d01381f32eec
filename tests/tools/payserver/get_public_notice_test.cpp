// "GetPublicNotice" of the stand-in payment server, sent through the
// application's own connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "tests/support/connected_payserver.h"

namespace {

using platform::Value;

// Asks for the notices that follow a given code and checks their order, their texts and the
// refusals. The session is not obtained by signing in: the same number and token are written into
// the server's user and into the application's session, and the two must agree for a request to be
// accepted. Each request is asynchronous, so the event loop is run until idle before the recorded
// answer is read.
constexpr const char* kNoticeMobile = "13800138000";
constexpr const char* kToken = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";

class GetPublicNoticeTest : public ConnectedPayServerTest {
 protected:
  void SetUp() override {
    ConnectedPayServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    putUser({{"authenFlag", "0"}, {"userName", "王五"}});
    ModelUserInfo::setUserInfoDic(
        {{"mobileNo", kNoticeMobile}, {"token", kToken}, {"userName", "王五"}});
  }

  // Starts from the number and token and lays the given fields over them, so a call that changes
  // one field, such as authenFlag, keeps the session usable.
  void putUser(const Value& fields) {
    Value user = {{"mobileNo", kNoticeMobile}, {"token", kToken}};
    for (const auto& [k, v] : fields.items()) user[k] = v;
    ASSERT_TRUE(platform::boolOf(server.control({{"user", user}}), "ok"));
  }

  Value ask(const char* contentType, const char* after) {
    auto target = std::make_shared<AnswerRecorder>();
    PyConn::AsyncRequest(
        target, PyConn::baseUrl(),
        {{"application", "GetPublicNotice"}, {"content_type", contentType}, {"noticeCode", after}});
    // The request has only been started so far; its answer reaches the recorder while the loop
    // runs. If none came, a null value is returned and the caller's checks fail.
    env.runUntilIdle();
    return target->answers.empty() ? Value() : target->answers[0];
  }

  static std::vector<std::string> codes(const Value& answer) {
    std::vector<std::string> out;
    for (const Value& item : answer["resultBean"])
      out.push_back(platform::stringOf(item, "noticeCode"));
    return out;
  }
};

// The given code is itself left out: after 00000101 come 103 and 102. Nothing newer than 00000103
// is still a success, with an empty list.
TEST_F(GetPublicNoticeTest, ItemsNewerThanTheCodeComeNewestFirst) {
  struct Case {
    const char* contentType;
    const char* after;
    std::vector<std::string> codes;
  } cases[] = {
      {"1", "00000000", {"00000103", "00000102", "00000101"}},
      {"1", "00000101", {"00000103", "00000102"}},
      {"1", "00000103", {}},
      {"2", "00000000", {"00000002", "00000001"}},
      {"2", "00000001", {"00000002"}},
  };
  for (const auto& c : cases) {
    Value answer = ask(c.contentType, c.after);
    ASSERT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
    EXPECT_EQ(platform::stringOf(answer["result"], "resultCode"), "0000");
    EXPECT_EQ(codes(answer), c.codes) << c.contentType << " after " << c.after;
    for (const Value& item : answer["resultBean"]) {
      EXPECT_EQ(item["type"], c.contentType);
      EXPECT_EQ(platform::stringOf(item, "effectTime").size(), 14u);
      EXPECT_FALSE(platform::stringOf(item, "noticeTitle").empty());
    }
  }
}

TEST_F(GetPublicNoticeTest, PersonalMessagesFollowTheUser) {
  Value answer = ask("2", "00000000");
  ASSERT_EQ(answer["resultBean"].size(), 2u);
  EXPECT_EQ(answer["resultBean"][0]["noticeTitle"], "实名认证提醒");
  EXPECT_NE(platform::stringOf(answer["resultBean"][0], "noticeContent").find(kNoticeMobile),
            std::string::npos);
  EXPECT_NE(platform::stringOf(answer["resultBean"][1], "noticeContent").find("王五"),
            std::string::npos);

  // Changes the server's user without a new sign-in, so the next answer must be made from the user
  // as it now stands.
  putUser({{"authenFlag", "1"}});
  answer = ask("2", "00000000");
  EXPECT_EQ(answer["resultBean"][0]["noticeTitle"], "实名认证已通过");
}

TEST_F(GetPublicNoticeTest, RefusesBadFieldsAndRequestsWithoutASession) {
  EXPECT_EQ(platform::stringOf(ask("3", "00000000"), "respCode"), "0005");
  EXPECT_EQ(platform::stringOf(ask("1", "abc"), "respCode"), "0005");
  EXPECT_EQ(platform::stringOf(ask("1", ""), "respCode"), "0005");
  // Cleared last, because the bad fields above must be refused for themselves while a session
  // exists.
  ModelUserInfo::setUserInfoDic(Value::object());
  EXPECT_EQ(platform::stringOf(ask("1", "00000000"), "respCode"), "0002");
}

}  // namespace
