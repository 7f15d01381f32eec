// The stand-in payment server as a separate process: envelopes built here
// by hand, posted over HTTPS with the platform client.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/net/http_client.h"
#include "tests/tools/payserver/raw_request_fixture.h"

namespace {

using platform::Value;
using raw_request::build;
using raw_request::encryptHex;
using raw_request::Envelope;
using raw_request::Fields;
using raw_request::kLoginMobile;
using raw_request::kPassword;
using raw_request::read;
using raw_request::Reply;

class PayServerProcessTest : public raw_request::RawRequestTest {};

TEST_F(PayServerProcessTest, OuterSignatureIsChecked) {
  addUser();
  struct Case {
    const char* name;
    std::string text;
    const char* respCode;
  };
  std::string good = build(login());
  // "<sign>" is six characters long, so the 32 taken from there are the digest itself. Its
  // lower-case form below carries the same digits and is still refused: the server compares the
  // text of the digest, not its value.
  std::string digest = good.substr(good.find("<sign>") + 6, 32);
  const Case cases[] = {
      {"valid", good, "0000"},
      {"field changed after signing",
       platform::text::replaceAll(good, "<mobileNo>", "<mobileNo>1"), "0096"},
      {"digest in lower case",
       platform::text::replaceAll(good, digest, platform::text::lowercase(digest)), "0096"},
      {"signed with another key", build(login(), "00000000000000000000000000000000"), "0096"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply r = post(c.text);
    // A refusal is no HTTP failure: status and application name are those of an accepted request,
    // and only respCode tells them apart.
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.fields["application"], "UserLogin.Rsp");
    EXPECT_EQ(r.fields["respCode"], c.respCode) << r.body;
    // The expected code is a const char*; wrapped in a string it is compared by its text, where
    // the bare pointer would be compared by its address.
    EXPECT_EQ(lastLog()["signature"], std::string(c.respCode) == "0000" ? "ok" : "bad");
  }
}

TEST_F(PayServerProcessTest, MalformedEnvelopesAreRefused) {
  Envelope base;
  base.action = "UserInfoQuery";
  base.fields = {{"mobileNo", kLoginMobile}};
  Envelope twelve = base;
  twelve.attributeCount = 12;
  Envelope swapped = base;
  swapped.swapAttributes = true;
  // Both tags are renamed, so the text stays well-formed XML and the refusal can only come from
  // the last child's name. Renaming one alone would repeat the "not XML" case.
  std::string noSign = platform::text::replaceAll(build(base), "<sign>", "<mark>");
  noSign = platform::text::replaceAll(noSign, "</sign>", "</mark>");
  struct Case {
    const char* name;
    std::string text;
    const char* field;
  };
  const Case cases[] = {
      {"not XML", "<RLPay application=", "requestXml"},
      {"another root", platform::text::replaceAll(build(base), "RLPay", "Pay"), "requestXml"},
      {"twelve attributes", build(twelve), "requestXml"},
      {"attributes out of order", build(swapped), "requestXml"},
      {"last child not sign", noSign, "requestXml"},
      {"no requestXml field", build(base), "xml"},
  };
  // The last case posts an envelope with nothing wrong in it, under the form field "xml" instead
  // of "requestXml": the field's name alone earns the same 0097 as a broken envelope.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply r = post(c.text, c.field);
    EXPECT_EQ(r.status, 200);
    // Fields can be judged only in an answer that was read as XML, so the test stops here
    // otherwise.
    ASSERT_TRUE(r.wellFormed) << r.body;
    EXPECT_EQ(r.fields["respCode"], "0097");
    EXPECT_FALSE(r.fields["respDesc"].empty());
  }
}

TEST_F(PayServerProcessTest, UserLoginChecksThePasswordBlock) {
  addUser();
  struct Case {
    const char* name;
    Envelope envelope;
    const char* respCode;
  };
  Envelope unknown = login();
  // Relies on login() putting the phone number first. The password block still names kLoginMobile,
  // yet the answer is 0004 and not the 0095 of a block for another phone: an unknown user is told
  // before the block's phone is held against the request's.
  unknown.fields[0].second = "13900000000";
  const Case cases[] = {
      {"unknown user: told as a wrong password", unknown, "0004"},
      {"wrong password", login("other12"), "0004"},
      {"block for another phone", login(kPassword, "13911112222"), "0095"},
      {"right password", login(), "0000"},
  };
  // The right password comes last on purpose: it is accepted although a wrong password and a
  // foreign block were sent for the same member just before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply r = post(build(c.envelope));
    EXPECT_EQ(r.fields["respCode"], c.respCode) << r.body;
  }

  Reply ok = post(build(login()));
  EXPECT_EQ(ok.fields["mobileNo"], kLoginMobile);
  EXPECT_EQ(ok.fields["realName"], "张三");
  EXPECT_EQ(ok.fields["authenFlag"], "3");
  EXPECT_EQ(ok.fields["token"].size(), 32u);
  for (const char* key : {"certPid", "certType", "email", "userName", "userType"}) {
    EXPECT_EQ(ok.fields.count(key), 1u) << key;
  }
  Value entry = lastLog();
  // The log tells that the block was opened, and holds no matchesUser entry that would tell
  // whether the password was the member's.
  EXPECT_EQ(entry["secrets"]["password"]["ok"], true);
  EXPECT_FALSE(entry["secrets"]["password"].contains("matchesUser")) << entry.dump();
  // What the server keeps is compared with the token just handed out: it must begin with the
  // digest's prefix and must not contain the token anywhere.
  const std::string kept = control({{"get", "user"}, {"mobile", kLoginMobile}})["user"]["token"];
  EXPECT_TRUE(kept.starts_with("hmac-sha256$")) << kept << ": the session is kept as a digest";
  EXPECT_EQ(kept.find(ok.fields["token"]), std::string::npos);
}

TEST_F(PayServerProcessTest, SessionActionsNeedTheLiveToken) {
  addUser();
  std::string first = signIn();
  Reply info = post(build(withSession("UserInfoQuery", first, {{"mobileNo", kLoginMobile}})));
  ASSERT_EQ(info.fields["respCode"], "0000") << info.body;
  EXPECT_EQ(info.fields["dataType"], "json");
  // The answer is nested: the envelope's data field is itself JSON text with a result code of its
  // own. The envelope's 0000 says only that the query was answered; the inner code says how it
  // went.
  auto data = platform::parseJson(info.fields["data"]);
  ASSERT_TRUE(data);
  EXPECT_EQ((*data)["result"]["resultCode"], "0000");
  EXPECT_GT((*data)["resultBean"]["userIdentify"].get<std::string>().size(), 8u);
  EXPECT_EQ((*data)["resultBean"]["realName"], "张三");

  Reply balance = post(build(
      withSession("TivoxAcctEnquiry", first, {{"mobileNo", kLoginMobile}, {"acctType", "00"}})));
  EXPECT_EQ(balance.fields["respCode"], "0000");
  // The two amounts are what addUser gives a member when the test names none: 12345 in the wallet,
  // of which 10000 may be withdrawn.
  EXPECT_EQ(balance.fields["availableAmt"], "12345");
  EXPECT_EQ(balance.fields["cashAvailableAmt"], "10000");

  std::string second = signIn();
  // The second sign-in must give a new token, or the loop below would expect the live one to be
  // refused.
  ASSERT_NE(first, second);
  // Three tokens that are not live: the one the second sign-in replaced, a made-up one and an
  // empty one. They get the same 0002.
  for (const std::string& token : {first, std::string("0000"), std::string()}) {
    SCOPED_TRACE(token);
    Reply r = post(build(
        withSession("TivoxAcctEnquiry", token, {{"mobileNo", kLoginMobile}, {"acctType", "00"}})));
    EXPECT_EQ(r.fields["respCode"], "0002");
  }
  // Asked after the refusals, to show that requests with dead tokens do not end the live session.
  EXPECT_EQ(post(build(withSession("UserInfoQuery", second, {{"mobileNo", kLoginMobile}})))
                .fields["respCode"],
            "0000");
}

TEST_F(PayServerProcessTest, RequestOrderRegistersTheOrder) {
  addUser();
  std::string token = signIn();
  Reply r = post(build(order(token, "1000")));
  ASSERT_EQ(r.fields["respCode"], "0000") << r.body;
  EXPECT_EQ(r.fields["orderId"].size(), 16u);
  // An order number is the day followed by a running part, 16 characters in all, as in
  // 2024050600000007.
  EXPECT_TRUE(r.fields["orderId"].starts_with(transDate()));
  EXPECT_EQ(r.fields["orderAmt"], "1000");
  EXPECT_EQ(r.fields["realAmt"], "1000");
  Value orders = control({{"get", "orders"}})["orders"];
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0]["orderId"], r.fields["orderId"]);
  EXPECT_EQ(orders[0]["merchantId"], "0001000001");
  // The amount came as the text "1000" and is kept as a number, so it is compared with one here,
  // while the answer's fields above are text.
  EXPECT_EQ(orders[0]["orderAmt"], 1000);
  EXPECT_EQ(orders[0]["orderRemark"], "备注");

  // Amounts are plain digits above zero: a sign is refused even where the number would be good, as
  // in "+5". The last value is one more than the largest signed 64-bit number, so it must be
  // refused and not wrap round to a negative amount.
  for (const char* bad : {"0", "-5", "+5", "12a", "", "9223372036854775808"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(post(build(order(token, bad))).fields["respCode"], "0005");
  }
  EXPECT_EQ(control({{"get", "orders"}})["orders"].size(), 1u);

  // Amounts beyond 32 bits are kept exactly.
  Reply large = post(build(order(token, "3000000000")));
  // 3000000000 is more than 2147483647, the largest signed 32-bit number; kept in one, it would
  // come back as -1294967296.
  ASSERT_EQ(large.fields["respCode"], "0000") << large.body;
  EXPECT_EQ(large.fields["orderAmt"], "3000000000");
  EXPECT_EQ(large.fields["realAmt"], "3000000000");
  // Index 1 holds because the refused amounts registered nothing: the order of 1000 is the first,
  // this one the second.
  EXPECT_EQ(control({{"get", "orders"}})["orders"][1]["orderAmt"], 3000000000LL);
}

TEST_F(PayServerProcessTest, RequestOrderNeedsEveryFieldAndTheSessionsPhone) {
  addUser();
  std::string token = signIn();
  const Fields full = {{"merchantId", "0001000001"},
                       {"mobileNo", kLoginMobile},
                       {"productId", "0000000000"},
                       {"orderAmt", "500"},
                       {"orderDesc", ""},
                       {"orderRemark", ""},
                       {"payTool", "01"}};
  EXPECT_EQ(post(build(withSession("RequestOrder", token, full))).fields["respCode"], "0000")
      << "empty description and remark are fine";
  // One field is left out per round, starting from the full list again, so the refusal can be put
  // down to that field.
  for (std::size_t drop = 0; drop < full.size(); ++drop) {
    Fields fields = full;
    // Copied before the erase, which moves the later fields down: a reference would name the next
    // field afterwards, and the check of respDesc would look for the wrong name.
    std::string name = fields[drop].first;
    fields.erase(fields.begin() + static_cast<long>(drop));
    SCOPED_TRACE(name);
    Reply r = post(build(withSession("RequestOrder", token, fields)));
    EXPECT_EQ(r.fields["respCode"], "0005");
    EXPECT_NE(r.fields["respDesc"].find(name), std::string::npos) << r.fields["respDesc"];
  }
  Fields otherPhone = full;
  // Index 1 is mobileNo in the list above; it must stay there if the list is reordered.
  otherPhone[1].second = "13911112222";
  EXPECT_EQ(post(build(withSession("RequestOrder", token, otherPhone))).fields["respCode"], "0005");
  // The one order is that of the full request at the start; the refused requests left none behind.
  EXPECT_EQ(control({{"get", "orders"}})["orders"].size(), 1u);
}

TEST_F(PayServerProcessTest, FrozenAccountIsRefusedByBothQueries) {
  // The account is frozen from the start, and the sign-in below still succeeds: freezing is told
  // by the queries, not by the login.
  addUser({{"acctStatus", "1"}, {"balance", "3000000000"}});
  std::string token = signIn();
  Reply balance = post(build(
      withSession("TivoxAcctEnquiry", token, {{"mobileNo", kLoginMobile}, {"acctType", "00"}})));
  EXPECT_EQ(balance.fields["respCode"], "0062");
  EXPECT_EQ(balance.fields["respDesc"], "账户已冻结，请联系客服");
  EXPECT_EQ(balance.fields.count("availableAmt"), 0u);

  // The information query answers, and refuses inside its data.
  Reply info = post(build(withSession("UserInfoQuery", token, {{"mobileNo", kLoginMobile}})));
  ASSERT_EQ(info.fields["respCode"], "0000") << info.body;
  auto data = platform::parseJson(info.fields["data"]);
  ASSERT_TRUE(data);
  EXPECT_EQ((*data)["result"]["resultCode"], "0062");
  EXPECT_EQ((*data)["result"]["message"], "账户已冻结，请联系客服");
  EXPECT_FALSE(data->contains("resultBean"));

  // Thaws the same member without a new sign-in: the token got while the account was frozen is
  // used again below, so editing a user must leave the session alone.
  addUser({{"acctStatus", "0"}});
  balance = post(build(
      withSession("TivoxAcctEnquiry", token, {{"mobileNo", kLoginMobile}, {"acctType", "00"}})));
  EXPECT_EQ(balance.fields["respCode"], "0000");
  EXPECT_EQ(balance.fields["availableAmt"], "12345") << "addUser sets the balance again";
}

TEST_F(PayServerProcessTest, UnknownActionIsRefusedByName) {
  // The envelope is given no token, and the answer is 0098 rather than the 0002 of a dead session:
  // the action's name is looked up first.
  Envelope e;
  e.action = "FooBar";
  e.fields = {{"transDate", transDate()}};
  Reply r = post(build(e));
  EXPECT_EQ(r.fields["application"], "FooBar.Rsp");
  EXPECT_EQ(r.fields["respCode"], "0098");
  EXPECT_NE(r.fields["respDesc"].find("FooBar"), std::string::npos);
}

TEST_F(PayServerProcessTest, PinBlocksAreDecrypted) {
  // Comes before the first post, because the log entries read below must hold the opened PIN and
  // account.
  control({{"keepSecrets", true}});
  struct Case {
    const char* name;
    Fields account;  // the fields that name the account
    std::string accountField;
    const char* mode;
  };
  // The account part of a block is always 16 digits. A 19-digit card gives its last 16, so
  // 6222020200112233445 loses the leading 622; a 12-digit one gets four zeros in front; an order
  // number has 16 and is taken as it is. The mode tells whether card fields or an order number
  // named the account.
  const Case cases[] = {
      {"long card text",
       {{"cardNo", "6222020200112233445"}, {"cardInfo", "6222020200112233445"}},
       "2020200112233445",
       "cardpassword"},
      {"short card text",
       {{"cardNo", "622202020011"}, {"cardInfo", "622202020011"}},
       "0000622202020011",
       "cardpassword"},
      {"order id", {{"orderId", "2024050600000007"}}, "2024050600000007", "bankpassword"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Eight F's, 16 digits of account, six of PIN, then date and time. The same date and time go
    // into the envelope below.
    std::string block = "FFFFFFFF" + c.accountField + "123456" + transDate() + transTime();
    Envelope e;
    e.action = "TivoxCardPay";  // an action that takes a PIN block
    e.fields = c.account;
    e.fields.emplace_back("cardPassword", encryptHex(pki("pin.pub.pem"), block));
    e.fields.emplace_back("transDate", transDate());
    e.fields.emplace_back("transTime", transTime());
    // The answer is not looked at: the envelopes lack most of a payment's fields, and only what
    // the log says of the block matters here.
    post(build(e));
    Value secret = lastLog()["secrets"]["cardPassword"];
    EXPECT_EQ(secret["ok"], true) << secret.dump();
    EXPECT_EQ(secret["pin"], "123456");
    EXPECT_EQ(secret["account"], c.accountField);
    EXPECT_EQ(secret["mode"], c.mode);
  }
}

// Only the actions that take a PIN block (the action table says which)
// have one decrypted: under any other, or an unknown action, it is logged
// by its size and costs no private-key work.
TEST_F(PayServerProcessTest, APinBlockUnderAnActionThatTakesNoneIsNotDecrypted) {
  // A block in the form that opens under TivoxCardPay, for the same order number as the fields
  // below, so that only the action can be the reason it stays closed.
  const std::string block = encryptHex(pki("pin.pub.pem"), "FFFFFFFF2024050600000007123456" + transDate() + transTime());
  for (const char* action : {"CardPay", "TivoxAcctPay", "QueryUserCash"}) {
    SCOPED_TRACE(action);
    Envelope e;
    e.action = action;
    e.fields = {{"orderId", "2024050600000007"}, {"cardPassword", block}, {"transDate", transDate()},
                {"transTime", transTime()}};
    // Read anew in each round and compared after the post, so earlier private-key work does not
    // count.
    const std::int64_t uses = platform::int64Of(control({{"get", "privateKeyUses"}}), "privateKeyUses");
    post(build(e));
    EXPECT_FALSE(lastLog().contains("secrets")) << lastLog().dump();
    EXPECT_EQ(lastLog().dump().find(block), std::string::npos) << lastLog().dump();
    EXPECT_EQ(platform::int64Of(control({{"get", "privateKeyUses"}}), "privateKeyUses"), uses);
  }
}

TEST_F(PayServerProcessTest, ShopActionsCarryAnInnerSignature) {
  // version, osType "01", uuid, the escaped values of the signed fields,
  // then the salt.
  std::string goods = "G-100";
  std::string count = "2";
  // The values are joined without names or separators, goodsId before count, in the order in which
  // innerSignedKeys lists them below. shopId travels in the parameter text but is not among them,
  // so adding it here would give a digest the server refuses.
  std::string digest = platform::bytes::md5Hex(
      std::string("1.0.0") + "01" + "TEST-DEVICE-1" + goods + count + "7F9F2F0F", true);
  auto envelope = [&](const std::string& sign) {
    Envelope e;
    e.action = "MallGoodsQuery";
    e.token = "0003";
    e.fields = {{"shopId", "S1"},
                {"parameter", "version=1.0.0&osType=01&uuid=TEST-DEVICE-1&shopId=S1&goodsId=" +
                                  goods + "&count=" + count + "&sign=" + sign},
                {"transDate", transDate()}};
    return e;
  };
  Reply good = post(build(envelope(digest)));
  EXPECT_EQ(good.fields["respCode"], "0098");  // no shop action is served yet
  Value entry = lastLog();
  EXPECT_EQ(entry["innerSignature"], "ok");
  EXPECT_EQ(entry["innerSignedKeys"], Value({"goodsId", "count"}));

  // 32 characters, the right length for a digest, but the wrong ones. The inner signature is
  // checked before the action is looked up: a good one gets as far as 0098, a bad one stops at
  // 0094.
  Reply bad = post(build(envelope(std::string(32, 'A'))));
  EXPECT_EQ(bad.fields["respCode"], "0094");
  EXPECT_EQ(lastLog()["innerSignature"], "bad");
}

TEST_F(PayServerProcessTest, FaultsAffectTheNextRequests) {
  Envelope e;
  e.action = "FooBar";
  std::string text = build(e);

  // The count is used up by the requests themselves: two are answered with 500, and the third is
  // served again.
  control({{"fault", "http500"}, {"count", 2}});
  EXPECT_EQ(post(text).status, 500);
  EXPECT_EQ(post(text).status, 500);
  EXPECT_EQ(post(text).fields["respCode"], "0098");

  control({{"fault", "malformedXml"}, {"count", 1}});
  Reply broken = post(text);
  EXPECT_EQ(broken.status, 200);
  EXPECT_FALSE(broken.wellFormed);
  EXPECT_EQ(lastLog()["fault"], "malformedXml");

  // "none" drops what is left of a count: three failures are ordered, none is used, and the next
  // request is answered.
  control({{"fault", "http500"}, {"count", 3}});
  control({{"fault", "none"}});
  EXPECT_EQ(post(text).status, 200);
}

TEST_F(PayServerProcessTest, HangHoldsTheRequestUntilTheClientGivesUp) {
  // The connection the server holds is left outstanding soon, not judged.
  env.setStallLimit(0.2);
  net::Client::shared()->setDefaultTimeout(60);
  Envelope e;
  e.action = "FooBar";
  control({{"fault", "hang"}, {"count", 1}});
  auto request = start(build(e));
  // Awaited until the server holds it, however long the way there takes.
  ASSERT_EQ(runUntilInFlight(1), 1);
  EXPECT_FALSE(request->isFinished());
  // One second past the 60 set above, so it is the client's timeout that ends the request; the
  // check before shows that it was still open until then.
  env.advance(61);
  ASSERT_TRUE(request->error());
  EXPECT_EQ(request->error()->code, net::ErrorCode::TimedOut);
  // The client has given up, but the server still holds its side until released. The fault's count
  // of one is used up, so the next request is answered.
  control({{"release", true}});
  EXPECT_EQ(post(build(e)).fields["respCode"], "0098");
}

TEST_F(PayServerProcessTest, SixRequestsAtOnceNeverHaveMoreThanFourInFlight) {
  Envelope e;
  e.action = "FooBar";
  std::string text = build(e);
  // The count covers all six, so that a fifth or sixth request reaching the server early would be
  // held there too and show in its count.
  control({{"fault", "hang"}, {"count", 6}});
  std::vector<std::shared_ptr<net::Request>> requests;
  for (int i = 0; i < 6; ++i) requests.push_back(start(text));
  EXPECT_EQ(control({{"waitInFlight", 4}})["inFlight"], 4);
  // Four held by the server and two waiting in the client make the six: the limit is kept by the
  // client, which does not send the others yet.
  EXPECT_EQ(net::Client::shared()->queuedRequests(), 2u);

  // Must come before the release: four of the six hangs are used, and the two requests still
  // queued are sent as soon as the held ones finish. With the fault still set they would be held
  // in turn, and nothing would release them.
  control({{"fault", "none"}});
  control({{"release", true}});
  env.runUntilIdle();
  for (const auto& r : requests) {
    EXPECT_TRUE(r->succeeded());
    EXPECT_EQ(read(r).fields["respCode"], "0098");
  }
  // The highest number the server ever saw at once, read at the end so that it takes in the two
  // late requests as well.
  EXPECT_EQ(control({{"get", "maxInFlight"}})["maxInFlight"], 4);
}

// Requests are worked on a few at a time (--at-once; by default twice the
// cores), the others waiting their turn; a held request is held before
// its turn and takes none, so that requests held by a test never keep
// the others waiting.
TEST_F(PayServerProcessTest, HeldRequestsTakeNoTurnOfThoseWorkedOn) {
  // The option is read when the process starts, so the fixture's server is stopped and started
  // again with it.
  server.stop();
  PayServerProcess::Options options;
  options.extraArguments = {"--at-once", "1"};
  ASSERT_TRUE(server.start(options)) << server.lastError();
  Envelope e;
  e.action = "FooBar";
  const std::string text = build(e);
  control({{"fault", "hang"}, {"count", 3}});
  std::vector<std::shared_ptr<net::Request>> held;
  for (int i = 0; i < 3; ++i) held.push_back(start(text));
  // With one turn to give, three held requests already show that holding takes none. The fault's
  // count is then used up, so the fourth request is worked on and not held.
  ASSERT_EQ(runUntilInFlight(3), 3);
  auto meanwhile = start(text);
  // Waits for this request alone; the three held ones cannot finish before the release below.
  ASSERT_TRUE(env.runUntil([&] { return meanwhile->isFinished(); }));
  EXPECT_EQ(read(meanwhile).fields["respCode"], "0098") << "answered while three are held";
  for (const auto& r : held) EXPECT_FALSE(r->isFinished());
  control({{"release", true}});
  env.runUntilIdle();
  for (const auto& r : held) EXPECT_EQ(read(r).fields["respCode"], "0098");
}

// The threads of a process.
int threadsOf(pid_t pid) {
  std::error_code error;
  int count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}

TEST_F(PayServerProcessTest, AWorkerIsStartedOnlyWhenARequestFindsNoneFree) {
  Envelope e;
  e.action = "FooBar";
  const std::string text = build(e);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(post(text).fields["respCode"], "0098");
  // Answered one after another: the event loops, the main thread and a
  // worker or two (the control requests' among them), not the 32 a server
  // may run.
  const int oneAfterAnother = threadsOf(server.pid());
  // Guards against the 0 that threadsOf answers when it could not read the process, which would
  // pass the upper limit below unnoticed.
  EXPECT_GT(oneAfterAnother, 0);
  EXPECT_LT(oneAfterAnother, 12);

  // Four held at once hold a worker each, and the control request that
  // counts them finds another.
  control({{"fault", "hang"}, {"count", 4}});
  std::vector<std::shared_ptr<net::Request>> requests;
  for (int i = 0; i < 4; ++i) requests.push_back(start(text));
  EXPECT_EQ(control({{"waitInFlight", 4}})["inFlight"], 4);
  // Five workers are needed now, four for the held requests and one for the control request. One
  // or two were there before, so at least three are new. The control call above has waited for the
  // four, so the threads are not counted too early.
  EXPECT_GE(threadsOf(server.pid()), oneAfterAnother + 3);
  control({{"fault", "none"}});
  control({{"release", true}});
  env.runUntilIdle();
  for (const auto& r : requests) EXPECT_EQ(read(r).fields["respCode"], "0098");
}

TEST_F(PayServerProcessTest, ControlEditsAndReadsUsers) {
  EXPECT_TRUE(control({{"get", "user"}, {"mobile", kLoginMobile}})["user"].is_null());
  addUser({{"balance", "500"}});
  Value user = control({{"get", "user"}, {"mobile", kLoginMobile}})["user"];
  EXPECT_EQ(user["balance"], 500);
  EXPECT_EQ(user["cashBalance"], 10000);
  // Only the field named is changed: realName, checked below, is still what addUser gave.
  control({{"user", {{"mobileNo", kLoginMobile}, {"authenFlag", "2"}}}});
  user = control({{"get", "user"}, {"mobile", kLoginMobile}})["user"];
  EXPECT_EQ(user["authenFlag"], "2");
  EXPECT_EQ(user["realName"], "张三");

  // In turn: a user without a number, an unknown field, an amount that is no number, an unknown
  // fault, an unknown thing to get and an unknown command. Each must be answered with ok false and
  // a reason, not passed over.
  for (const Value& bad :
       {Value{{"user", {{"realName", "x"}}}},
        Value{{"user", {{"mobileNo", kLoginMobile}, {"shoeSize", "42"}}}},
        Value{{"user", {{"mobileNo", kLoginMobile}, {"balance", "ten"}}}}, Value{{"fault", "slow"}},
        Value{{"get", "weather"}}, Value{{"dance", 1}}}) {
    SCOPED_TRACE(bad.dump());
    Value answer = server.control(bad);
    EXPECT_EQ(answer["ok"], false);
    EXPECT_FALSE(platform::stringOf(answer, "error").empty());
  }
}

TEST_F(PayServerProcessTest, StoppedServerRefusesAndRogueCertificateFails) {
  Envelope e;
  e.action = "FooBar";
  std::string text = build(e);
  server.stop();
  Reply refused = post(text);
  // The failure is an optional and is read through on the next line, so the test must stop here if
  // the request went through.
  ASSERT_TRUE(refused.failure);
  EXPECT_EQ(*refused.failure, net::ErrorCode::Refused);

  PayServerProcess::Options rogueOptions;
  // Now a server does answer, but with a certificate the client does not accept: the same request
  // must fail as Tls, told apart from the Refused of a server that is not there.
  rogueOptions.rogue = true;
  ASSERT_TRUE(server.start(rogueOptions)) << server.lastError();
  Reply rogue = post(text);
  ASSERT_TRUE(rogue.failure);
  EXPECT_EQ(*rogue.failure, net::ErrorCode::Tls);
}

}  // namespace
