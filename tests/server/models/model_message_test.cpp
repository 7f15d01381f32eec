// The notices and messages store, fed by "GetPublicNotice" over real HTTPS
// from the stand-in payment server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/date_format.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "server/models/model_message.h"
#include "tests/server/models/model_request_fixture.h"

namespace {

using platform::Value;

// A second account, needed because items and highest codes are kept per mobile number.
constexpr const char* kOther = "13900139000";
constexpr const char* kOtherToken = "9a1b2c3d4e5f60718293a4b5c6d7e8f9";

// Reduces a list to its codes in list order, so one comparison checks content, order and count
// together.
std::vector<std::string> codes(const ModelMessage::Items& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item->noticeCode);
  return out;
}

// A "GetPublicNotice" answer as the server writes it, with the items given.
std::string answerWith(const Value& items, const char* resultCode = "0000") {
  // Success is stated twice: respCode in the XML envelope and resultCode inside the JSON data. The
  // envelope always says 0000 here, so passing another resultCode tests the inner check alone. The
  // JSON goes into the XML unescaped, so the items must not contain markup characters.
  Value data = {{"result", {{"resultCode", resultCode}, {"message", "查询成功"}}},
                {"resultBean", items}};
  return "<RLPay application=\"GetPublicNotice.Rsp\"><respCode>0000</respCode>"
         "<respDesc>查询成功</respDesc><dataType>json</dataType><data>" +
         data.dump() + "</data></RLPay>";
}

// Type 1 makes a notice and type 2 a personal message. The code and the type are both texts, as in
// the server's answers.
Value item(const char* code, const char* type, const char* title = "标题") {
  return {{"noticeCode", code},
          {"noticeTitle", title},
          {"noticeContent", "内容"},
          {"type", type},
          {"effectTime", "20240506090000"}};
}

class ModelMessageTest : public ModelRequestTest {
 protected:
  std::shared_ptr<ModelMessage> model() { return ModelMessage::shareModelMessage(); }

  // Switches the session to a second user the server knows.
  void signInOther() {
    // The server must know the user before the session switches, or requests sent with this token
    // would not be answered with this user's items.
    ASSERT_TRUE(platform::boolOf(
        server.control(
            {{"user", {{"mobileNo", kOther}, {"token", kOtherToken}, {"userName", "李四"}}}}),
        "ok"));
    ModelUserInfo::userDidLogin(
        {{"mobileNo", kOther}, {"token", kOtherToken}, {"userName", "李四"}, {"authenFlag", "1"}});
  }

  // Gives "(none)" for an absent key, so a test can tell a key never written from one holding an
  // empty text.
  std::string stored(const std::string& key) {
    return platform::UserDefaults::standard()->stringForKey(key).value_or("(none)");
  }

  // The fields of the GetPublicNotice requests the server has seen.
  std::vector<Value> noticeRequests() {
    std::vector<Value> out;
    for (const Value& entry : serverLog())
      if (entry["action"] == "GetPublicNotice") out.push_back(entry["fields"]);
    return out;
  }
};

TEST_F(ModelMessageTest, FirstFetchAsksFromEightZerosAndKeepsTheHighestCode) {
  std::vector<std::vector<std::string>> heard;
  // The callback is heard twice: at once with the stored list, still empty, and again when the
  // answer has been stored.
  ModelMessage::newMessage(
      false, [&](const ModelMessage::Items& items) { heard.push_back(codes(items)); });
  ASSERT_EQ(heard.size(), 1u) << "the stored list comes at once";
  EXPECT_TRUE(heard[0].empty());
  env.runUntilIdle();

  auto requests = noticeRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["content_type"], "1");
  EXPECT_EQ(requests[0]["noticeCode"], "00000000");
  // obj_loading is an instruction for the client and must not travel to the server.
  EXPECT_FALSE(requests[0].contains("obj_loading"));
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1], (std::vector<std::string>{"00000103", "00000102", "00000101"}));
  // The highest code is written under the mobile number with a suffix for the kind. Notices move
  // on to 00000103 while the messages stay at eight zeros.
  EXPECT_EQ(stored(std::string(kMobile) + "_maxNotice"), "00000103");
  EXPECT_EQ(ModelMessage::getMessageMaxCode(false), "00000103");
  EXPECT_EQ(ModelMessage::getMessageMaxCode(true), "00000000");
  EXPECT_EQ(shell, (std::vector<std::string>{"stop"}));

  auto items = model()->getMessageList(false);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->noticeTitle, "关于防范电信诈骗的提示");
  EXPECT_EQ(items[0]->type, "1");
  EXPECT_EQ(items[0]->phone, kMobile);
  EXPECT_FALSE(items[0]->read);
  // The fourteen digits of the server's time become a date, so the expected value is parsed with
  // the same pattern.
  EXPECT_EQ(items[0]->effectTime, platform::parseDate("20240505080000", "yyyyMMddHHmmss"));

  // The next request asks for codes after the highest; nothing newer comes
  // and the new callback hears only the stored list.
  int calls = 0;
  ModelMessage::newMessage(false, [&](const ModelMessage::Items& items) {
    ++calls;
    EXPECT_EQ(items.size(), 3u);
  });
  env.runUntilIdle();
  requests = noticeRequests();
  ASSERT_EQ(requests.size(), 2u);
  // Sending the stored code limits the answer to newer items. There are none, so the callback
  // stays at one call and the list at three items.
  EXPECT_EQ(requests[1]["noticeCode"], "00000103");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(model()->getMessageList(false).size(), 3u);
}

// The flag chooses content_type 2, the _maxMessage key and the list that is read, so a fetch of
// messages must leave all three on the notice side untouched.
TEST_F(ModelMessageTest, PersonalMessagesAreKeptApartFromNotices) {
  model()->requestMessage(true);
  env.runUntilIdle();
  EXPECT_EQ(noticeRequests().at(0)["content_type"], "2");
  EXPECT_EQ(stored(std::string(kMobile) + "_maxMessage"), "00000002");
  EXPECT_EQ(stored(std::string(kMobile) + "_maxNotice"), "(none)");
  auto messages = model()->getMessageList(true);
  EXPECT_EQ(codes(messages), (std::vector<std::string>{"00000002", "00000001"}));
  for (const auto& m : messages) EXPECT_EQ(m->type, "2");
  EXPECT_EQ(messages[0]->noticeTitle, "实名认证提醒");
  EXPECT_TRUE(model()->getMessageList(false).empty());
}

// All items share one store, so the lists, the unread count and the highest codes must be told
// apart by the signed-in user's number.
TEST_F(ModelMessageTest, EachUserSeesAndCountsOnlyTheirOwnItems) {
  model()->requestMessage(false);
  model()->requestMessage(true);
  env.runUntilIdle();
  // Three notices and two messages, all unread.
  EXPECT_EQ(ModelMessage::newMessageCount(), 5);

  signInOther();
  EXPECT_TRUE(model()->getMessageList(false).empty());
  EXPECT_TRUE(model()->getMessageList(true).empty());
  EXPECT_EQ(ModelMessage::newMessageCount(), 0);
  EXPECT_FALSE(ModelMessage::getHaveNew());
  model()->requestMessage(true);
  env.runUntilIdle();
  // Were the code shared, this user would ask from 00000002 and miss their own first items.
  EXPECT_EQ(noticeRequests().back()["noticeCode"], "00000000") << "the codes are per user";
  auto mine = model()->getMessageList(true);
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_NE(mine[0]->noticeContent.find(kOther), std::string::npos) << mine[0]->noticeContent;
  EXPECT_EQ(mine[0]->phone, kOther);
  EXPECT_EQ(ModelMessage::newMessageCount(), 2);
  EXPECT_EQ(stored(std::string(kOther) + "_maxMessage"), "00000002");

  // Going back to the first user shows that the second user's fetch neither replaced nor recounted
  // the first one's items.
  signIn();
  EXPECT_EQ(ModelMessage::newMessageCount(), 5);
  EXPECT_TRUE(ModelMessage::getHaveNew());
  EXPECT_EQ(model()->getMessageList(true)[0]->phone, kMobile);
}

// The unread count goes from 5 to 4 when a notice is read and to 3 when an unread message is
// deleted, and the restart must give the same state.
TEST_F(ModelMessageTest, ReadStateAndDeletionSurviveARestart) {
  model()->requestMessage(false);
  model()->requestMessage(true);
  env.runUntilIdle();
  auto notices = model()->getMessageList(false);
  // Changes the shared item directly; saveMsg is what writes it to the store.
  notices[1]->read = true;  // the message centre opened it
  model()->saveMsg();
  EXPECT_EQ(ModelMessage::newMessageCount(), 4);
  model()->deleteObject(model()->getMessageList(true)[0]);
  EXPECT_EQ(codes(model()->getMessageList(true)), (std::vector<std::string>{"00000001"}));
  EXPECT_EQ(ModelMessage::newMessageCount(), 3);

  // A new process: the store and the defaults are read from their files.
  notices.clear();
  // Drops the model and its store in memory, so the reads below must open the database file again.
  platform::resetSingletons();
  EXPECT_TRUE(platform::fileExists(platform::documentsDirectory() + "/Message.sqlite"));
  notices = model()->getMessageList(false);
  ASSERT_EQ(codes(notices), (std::vector<std::string>{"00000103", "00000102", "00000101"}));
  EXPECT_FALSE(notices[0]->read);
  EXPECT_TRUE(notices[1]->read);
  EXPECT_EQ(codes(model()->getMessageList(true)), (std::vector<std::string>{"00000001"}));
  EXPECT_EQ(ModelMessage::newMessageCount(), 3);
  EXPECT_EQ(ModelMessage::getMessageMaxCode(false), "00000103");
  // The highest code stays at 00000002 although that message was deleted. If it fell back to
  // 00000001, the next fetch would bring the deleted message in again.
  EXPECT_EQ(ModelMessage::getMessageMaxCode(true), "00000002");
}

TEST_F(ModelMessageTest, TheSameItemDeliveredTwiceIsStoredOnce) {
  // Two requests under way at once both ask from the same code.
  model()->requestMessage(false);
  // Sent before the first answer has raised the highest code, so both requests carry eight zeros
  // and both answers bring the same three notices. Storing must match on the code or there would
  // be six.
  model()->requestMessage(false);
  env.runUntilIdle();
  auto requests = noticeRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["noticeCode"], "00000000");
  EXPECT_EQ(model()->getMessageList(false).size(), 3u);
  EXPECT_EQ(ModelMessage::newMessageCount(), 3);
}

// A code that is already stored means an update: title, content and time are taken from the new
// item, but the read flag belongs to the user and stays.
TEST_F(ModelMessageTest, AReissuedItemReplacesTheStoredTextAndKeepsItsReadState) {
  // Serves one handmade answer and handles it fully before returning, so the two deliveries can't
  // overlap.
  auto deliver = [&](const Value& items) {
    server.control({{"fault", "raw"}, {"count", 1}, {"body", answerWith(items)}});
    model()->requestMessage(false);
    env.runUntilIdle();
  };
  deliver(Value::array({item("00000102", "1", "停机通知"), item("00000101", "1", "费率调整")}));
  auto held = model()->getMessageList(false);  // the message centre shows the list
  ASSERT_EQ(held.size(), 2u);
  // Opened before the second delivery, so the update meets one read and one unread item.
  held[1]->read = true;  // and the user opened 00000101
  model()->saveMsg();

  // All three fields that can change are changed here, and the corrected items come in the
  // opposite order to show that the list order goes by code and not by arrival.
  Value corrected = item("00000101", "1", "费率调整（更正）");
  corrected["noticeContent"] = "更正后的内容";
  corrected["effectTime"] = "20240507080000";
  Value reissued = item("00000102", "1", "停机通知（更正）");
  deliver(Value::array({corrected, reissued}));

  auto notices = model()->getMessageList(false);
  ASSERT_EQ(codes(notices), (std::vector<std::string>{"00000102", "00000101"})) << "one row each";
  EXPECT_EQ(notices[1]->noticeTitle, "费率调整（更正）");
  EXPECT_EQ(notices[1]->noticeContent, "更正后的内容");
  EXPECT_EQ(notices[1]->effectTime, platform::parseDate("20240507080000", "yyyyMMddHHmmss"));
  EXPECT_TRUE(notices[1]->read) << "the read state stays";
  EXPECT_EQ(notices[0]->noticeTitle, "停机通知（更正）");
  EXPECT_FALSE(notices[0]->read);
  // The update must be made on the existing object. A fresh object per delivery would leave a
  // screen that holds the list with the old text.
  EXPECT_EQ(held[1]->noticeTitle, "费率调整（更正）") << "the held item shows the newer text";
  // Of the two reissued items only 00000102 counts; 00000101 had been read and does not become new
  // again.
  EXPECT_EQ(ModelMessage::newMessageCount(), 1);

  // And so it is stored: a new process reads the newer text.
  held.clear();
  notices.clear();
  // The held items were let go first, so the text checked below can only come from the file.
  platform::resetSingletons();
  notices = model()->getMessageList(false);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1]->noticeContent, "更正后的内容");
  EXPECT_TRUE(notices[1]->read);
}

// oldMessage gives what is stored and sends no request, unlike newMessage, which does both.
TEST_F(ModelMessageTest, TheStoredListWithoutAsking) {
  // A single batch with both kinds: the items are sorted into the two lists by their own type.
  model()->saveMsgList(Value::array({item("00000102", "1"), item("00000101", "1"), item("00000005", "2")}));
  std::vector<std::vector<std::string>> heard;
  ModelMessage::oldMessage(false, [&](const ModelMessage::Items& items) { heard.push_back(codes(items)); });
  ModelMessage::oldMessage(true, [&](const ModelMessage::Items& items) { heard.push_back(codes(items)); });
  // A null callback is allowed and adds nothing to heard.
  ModelMessage::oldMessage(true, nullptr);
  env.runUntilIdle();
  EXPECT_EQ(heard, (std::vector<std::vector<std::string>>{{"00000102", "00000101"}, {"00000005"}}));
  EXPECT_TRUE(noticeRequests().empty());
}

// The text returned is the content and not the title. A message is given only while the user has
// no notice.
TEST_F(ModelMessageTest, TheNewestNoticeElseTheNewestMessage) {
  EXPECT_EQ(ModelMessage::getNewMessage(), "");
  Value message = item("00000003", "2");
  // Differs from the default content of the other items, so the result shows which item was
  // picked.
  message["noticeContent"] = "您有一笔退款";
  model()->saveMsgList(Value::array({message, item("00000002", "2")}));
  EXPECT_EQ(ModelMessage::getNewMessage(), "您有一笔退款");
  Value older = item("00000101", "1");
  Value newer = item("00000109", "1");
  newer["noticeContent"] = "系统升级公告";
  model()->saveMsgList(Value::array({older}));
  model()->saveMsgList(Value::array({newer}));
  // The notice 00000109 wins over the older 00000101 and over the messages, which were the answer
  // a moment ago.
  EXPECT_EQ(ModelMessage::getNewMessage(), "系统升级公告");
  signInOther();
  EXPECT_EQ(ModelMessage::getNewMessage(), "") << "another user's items";
}

// Two things are decided separately: the first item's type picks the highest code that moves,
// while each item goes to the list of its own type.
TEST_F(ModelMessageTest, TheBatchKindComesFromItsFirstItem) {
  server.control(
      {{"fault", "raw"},
       {"count", 1},
       {"body", answerWith(Value::array({item("00000007", "2"), item("00000200", "1")}))}});
  model()->requestMessage(false);
  env.runUntilIdle();
  // The request was for notices, yet the message code moves because the first item is a message.
  // It becomes 00000007 and not 00000200, the code of the notice behind it.
  EXPECT_EQ(ModelMessage::getMessageMaxCode(true), "00000007");
  EXPECT_EQ(ModelMessage::getMessageMaxCode(false), "00000000");
  EXPECT_EQ(codes(model()->getMessageList(true)), (std::vector<std::string>{"00000007"}));
  EXPECT_EQ(codes(model()->getMessageList(false)), (std::vector<std::string>{"00000200"}));
}

// A callback whose fetch brings no items is kept, and a later answer with items runs it, even if
// that request was made without a callback. Refusals, empty batches and failed transfers must not
// use it up.
TEST_F(ModelMessageTest, FailedAnswersChangeNothingAndTheCallbackWaits) {
  int calls = 0;
  ModelMessage::newMessage(false, [&](const ModelMessage::Items&) { ++calls; });
  // That first request brings the notices; everything after it fails.
  env.runUntilIdle();
  // One call for the stored list and one for the fetched notices.
  ASSERT_EQ(calls, 2);
  int heard = 0;
  // Heard once with the stored list. Nothing newer follows, so from here on this is the waiting
  // callback.
  ModelMessage::newMessage(false, [&](const ModelMessage::Items&) { ++heard; });
  env.runUntilIdle();  // nothing new
  ASSERT_EQ(heard, 1);
  shell.clear();

  const std::string refused =
      "<RLPay application=\"GetPublicNotice.Rsp\"><respCode>0005</respCode>"
      "<respDesc>noticeCode 无效</respDesc></RLPay>";
  // Well formed and successful, with a code above the stored one, so only the check on the action
  // name keeps it out of the store.
  const std::string otherAction =
      "<RLPay application=\"UserInfoQuery.Rsp\"><respCode>0000</respCode><dataType>json</dataType>"
      "<data>{\"result\":{\"resultCode\":\"0000\"},\"resultBean\":[{\"noticeCode\":\"00000900\"}]}"
      "</data></RLPay>";
  // The shell column lists the calls expected on screen. The loading sign is stopped in all the
  // cases, but a text is shown only where the envelope's respCode is a refusal; an inner
  // resultCode other than 0000 stays silent.
  struct Case {
    const char* name;
    Value control;
    std::vector<std::string> shell;
  } cases[] = {
      {"respCode other than 0000",
       {{"fault", "raw"}, {"body", refused}},
       {"stop", "show:noticeCode 无效"}},
      {"resultCode other than 0000",
       {{"fault", "raw"}, {"body", answerWith(Value::array({item("00000900", "1")}), "0001")}},
       {"stop"}},
      {"empty batch", {{"fault", "raw"}, {"body", answerWith(Value::array())}}, {"stop"}},
      {"another action's answer", {{"fault", "raw"}, {"body", otherAction}}, {"stop"}},
      {"HTTP 500", {{"fault", "http500"}}, {"stop"}},
      {"not XML", {{"fault", "malformedXml"}}, {"stop"}},
  };
  for (const auto& c : cases) {
    // Cleared per case, so the comparison covers the calls of this one request.
    shell.clear();
    ASSERT_TRUE(platform::boolOf(server.control(c.control), "ok")) << c.name;
    model()->requestMessage(false);
    env.runUntilIdle();
    EXPECT_EQ(shell, c.shell) << c.name;
    EXPECT_EQ(model()->getMessageList(false).size(), 3u) << c.name;
    EXPECT_EQ(ModelMessage::getMessageMaxCode(false), "00000103") << c.name;
  }
  // A failed transfer.
  server.stop();
  model()->requestMessage(false);
  env.runUntilIdle();
  // Still only the stored list: six bad answers and a dead server have not run the callback.
  EXPECT_EQ(heard, 1);

  // The first answer that brings items runs the waiting callback, once.
  ASSERT_TRUE(server.start()) << server.lastError();
  // Set again from the restarted server, as its address need not be the earlier one.
  PyConn::setBaseUrl(server.baseUrl());
  putUser(Value::object());
  server.control({{"fault", "raw"}, {"body", answerWith(Value::array({item("00000104", "1")}))}});
  model()->requestMessage(false);
  env.runUntilIdle();
  // The request itself had no callback; the one waiting since before the failures hears the new
  // notice 00000104.
  EXPECT_EQ(heard, 2);
  model()->requestMessage(false);
  env.runUntilIdle();
  // Running it used it up, so a further request leaves the count at 2.
  EXPECT_EQ(heard, 2);
  EXPECT_EQ(model()->getMessageList(false).size(), 4u);
}

// The user is fixed when the request is sent. Looking up the session on arrival would file the
// first user's messages and highest code under the second.
TEST_F(ModelMessageTest, AnAnswerIsStoredForTheUserWhoAsked) {
  model()->requestMessage(true);
  signInOther();  // before the answer arrives
  env.runUntilIdle();
  EXPECT_TRUE(model()->getMessageList(true).empty());
  // The second user's code must not move either, or their own first fetch would skip items.
  EXPECT_EQ(ModelMessage::getMessageMaxCode(true), "00000000");
  signIn();
  EXPECT_EQ(model()->getMessageList(true).size(), 2u);
  EXPECT_EQ(ModelMessage::getMessageMaxCode(true), "00000002");
}

TEST_F(ModelMessageTest, SwitchedOffActionIsNotSent) {
  // Status 1 under this action's key switches it off before anything is sent.
  platform::UserDefaults::standard()->setObject(
      "TradeControlData", {{"GetPublicNotice.Req_1111111111_1111111111",
                            {{"status", "1"}, {"reason", "消息服务维护中"}}}});
  int calls = 0;
  ModelMessage::newMessage(true, [&](const ModelMessage::Items&) { ++calls; });
  env.runUntilIdle();
  // The one call is the stored list, which does not depend on the request being allowed.
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(noticeRequests().empty());
}

// Losing the store must also reset the highest codes. With 00000103 kept, the server would send
// nothing newer and the list would stay empty.
TEST_F(ModelMessageTest, UnreadableStoreIsReplacedAndFetchedAgain) {
  std::string path = platform::documentsDirectory() + "/Message.sqlite";
  // 4096 bytes of x are no database, so opening must fail on the content and not on a missing
  // file.
  ASSERT_TRUE(platform::writeFileAtomically(path, std::string(4096, 'x')));
  platform::UserDefaults::standard()->setString(std::string(kMobile) + "_maxNotice", "00000103");
  // An unrelated default, there to show that the reset removes the highest codes and not the whole
  // defaults.
  platform::UserDefaults::standard()->setString("lastAccount", "kept");

  EXPECT_TRUE(model()->dataUtil()->isOpen());
  EXPECT_TRUE(model()->dataUtil()->wasReset());
  // The bad file is moved aside under another name and not deleted, and an empty store takes its
  // place.
  EXPECT_TRUE(platform::fileExists(path + ".unreadable"));
  EXPECT_EQ(ModelMessage::getMessageMaxCode(false), "00000000");
  EXPECT_EQ(stored("lastAccount"), "kept");
  model()->requestMessage(false);
  env.runUntilIdle();
  EXPECT_EQ(model()->getMessageList(false).size(), 3u);
}

}  // namespace
