// The gift packs of the stand-in payment server: a payment of the gift-pack
// merchant makes a pack, the sender and the recipient list theirs by days,
// only the recipient opens a pack, once, and is credited on its planned day.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/date_format.h"
#include "platform/foundation/value.h"
#include "tests/support/card_data.h"
#include "tests/support/device_time_zone.h"
#include "tests/tools/payserver/payment_fixture.h"

namespace {

using payment_fixture::kMember;
using platform::Value;

// Follows gift packs from order to credit. A pack is made by registering an order with the gift
// merchant and paying it by card or from the balance, or is put straight into the server over its
// control channel when a test needs dates or a state of its own choosing. Its status runs from 1,
// unopened, through 2, opened, to 3, credited. Balances and order amounts are in fen, while a pack
// carries yuan as text, so 12.50 stands for 1250. The signed-in member matters, and tests switch
// it before the recipient opens a pack.
constexpr const char* kGiftMerchant = "0002000007";
constexpr const char* kFriend = "13912345678";

// The literal dates in the tests rest on the clock of the test environment standing on 20240506 in
// this zone: a pack opened now gets that openbagdate, and one paid for now is planned for
// 20240507.
class GiftPackActionsTest : public payment_fixture::PaymentTest {
  DeviceTimeZone zone_{"Asia/Shanghai"};  // the phone's zone, which its dates are in

 protected:
  void SetUp() override {
    PaymentTest::SetUp();
    // A fatal failure or skip in the base class does not end this function by itself, so it has to
    // be asked for before the server is used.
    if (IsSkipped() || HasFatalFailure()) return;
    // The 300 fen are the starting point of the credit sums below, such as 325, 450 and 825.
    ASSERT_TRUE(platform::boolOf(
        server.control({{"user", {{"mobileNo", kFriend}, {"password", "abc123"}, {"balance", 300}}}}), "ok"));
  }

  // A gift order for the recipient; answers its number.
  std::string giftOrder(std::int64_t fen, const std::string& recipient = kFriend) {
    // The recipient's number travels in orderDesc, from which the server takes the pack's recever.
    // A failed order is reported with EXPECT, since ASSERT cannot be used in a function that
    // returns a value.
    Value answer = send({{"application", "RequestOrder"}, {"merchantId", kGiftMerchant}, {"mobileNo", kMember},
                         {"productId", "0000000005"}, {"orderAmt", std::to_string(fen)},
                         {"orderDesc", recipient}, {"orderRemark", "备注"}, {"payTool", ""}});
    EXPECT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
    return platform::stringOf(answer, "orderId");
  }
  // Pays an order by card with the gift merchant's usual fields. Anything in extra is added or
  // replaces a default of the same name, which is how one test turns this into another merchant's
  // payment.
  Value cardPay(const std::string& orderId, std::int64_t fen, const Value& extra) {
    Value params = {{"application", "TivoxCardPay"}, {"mobileNo", kMember}, {"cardInfo", test_card_data::kUnknownCard},
                    {"cardPassword", "123456"}, {"merchantId", kGiftMerchant}, {"productId", "0000000005"},
                    {"orderAmt", std::to_string(fen)}, {"orderId", orderId}, {"transLogNo", "000042"},
                    {"encodetype", "bankpassword"}};
    for (const auto& [k, v] : extra.items()) params[k] = v;
    return send(params);
  }
  // Pays from the balance, which takes a code sent for this very purpose. The answer to
  // GetMobileMac does not hold the code, so it is read from the server's record and put into the
  // payment.
  Value balancePay(const std::string& orderId, std::int64_t fen) {
    send({{"application", "GetMobileMac"}, {"mobileNo", kMember}, {"appType", "TivoxAcctPay"}});
    std::string code = platform::stringOf(server.control({{"mobileMac", kMember}}), "code");
    return send({{"application", "TivoxAcctPay"}, {"mobileNo", kMember}, {"password", payment_fixture::kPassword},
                 {"mobileMac", code}, {"merchantId", kGiftMerchant}, {"productId", "0000000005"},
                 {"orderAmt", std::to_string(fen)}, {"orderId", orderId}, {"acctType", "00"},
                 {"encodetype", "userpassword"}});
  }
  // The packs as the server holds them, in the order they were made or seeded. Tests compare by
  // position and rely on a change of status leaving that order alone.
  std::vector<Value> packs() {
    const Value all = server.control({{"get", "giftPacks"}});
    EXPECT_TRUE(platform::boolOf(all, "ok")) << all.dump();
    return {all["giftPacks"].begin(), all["giftPacks"].end()};
  }
  // Puts a pack into the server without an order or a payment. Fields left out read back as empty
  // text in the lists.
  void seed(Value record) {
    const Value stored = server.control({{"giftPack", record}});
    ASSERT_TRUE(platform::boolOf(stored, "ok")) << stored.dump();
  }
  // Makes the given member the signed-in one: the server issues a token and the application's
  // session is replaced with it, so the requests that follow are that member's.
  void as(const std::string& mobileNo) {
    auto token = server.control({{"signIn", mobileNo}});
    ModelUserInfo::setUserInfoDic(
        {{"mobileNo", mobileNo}, {"token", platform::stringOf(token, "token")}, {"userName", "z"}});
  }
  // The number in who goes into the request and does not change the session; call as() first to
  // open a pack as somebody else.
  Value open(const std::string& bagid, const std::string& planned, const std::string& who = kFriend) {
    return send({{"application", "QKOpenGiftBag"}, {"giftId", bagid}, {"intoAccountTime", planned},
                 {"mobileNo", who}});
  }
  // In fen, read over the control channel, which by itself does not credit a pack that has fallen
  // due.
  std::int64_t balanceOf(const std::string& mobileNo) {
    return platform::int64Of(server.control({{"get", "user"}, {"mobile", mobileNo}})["user"], "balance");
  }
  std::string today() { return platform::formatDate(env.now(), "yyyyMMdd"); }
};

TEST_F(GiftPackActionsTest, PaymentsOfTheGiftMerchantMakePacks) {
  std::string byCard = giftOrder(1250);
  // The design named by blesstype is stored as a picture number, here design04 as 2, and sendword
  // becomes the pack's wish.
  ASSERT_EQ(platform::stringOf(cardPay(byCard, 1250, {{"blesstype", "design04"}, {"sendword", "生日快乐"}}),
                               "respCode"), "0000");
  std::string unknownDesign = giftOrder(300);
  // A blesstype that names no design does not stop the payment; the pack is made with an empty
  // picture.
  ASSERT_EQ(platform::stringOf(cardPay(unknownDesign, 300, {{"blesstype", "生日快乐"}, {"sendword", ""}}),
                               "respCode"), "0000");
  std::string fromBalance = giftOrder(1000);
  // A balance payment sends neither blesstype nor sendword, so both are expected empty.
  ASSERT_EQ(platform::stringOf(balancePay(fromBalance, 1000), "respCode"), "0000");
  // Another merchant's payment is no gift.
  ASSERT_EQ(platform::stringOf(cardPay(registerOrder(500), 500,
                                       {{"merchantId", "0001000001"}, {"productId", "0000000000"}}),
                               "respCode"), "0000");

  auto made = packs();
  // Four payments were made and three packs are expected. This must be fatal, because the loop
  // below indexes expected by the size of made.
  ASSERT_EQ(made.size(), 3u);
  const std::string day = today();
  struct Expect {
    // A reference is enough here: the order numbers it binds to are locals that outlive the table.
    const std::string& orderId;
    const char* amount;
    const char* picture;
    const char* wish;
  } expected[] = {{byCard, "12.50", "2", "生日快乐"},
                  {unknownDesign, "3.00", "", ""},
                  {fromBalance, "10.00", "", ""}};
  for (std::size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(expected[i].orderId);
    const Value& p = made[i];
    EXPECT_EQ(platform::stringOf(p, "orderId"), expected[i].orderId);
    // The bagid is derived from the order, so one order cannot give two packs of different names.
    EXPECT_EQ(platform::stringOf(p, "bagid"), "GB" + expected[i].orderId);
    EXPECT_EQ(platform::stringOf(p, "sender"), kMember);
    EXPECT_EQ(platform::stringOf(p, "recever"), kFriend);
    EXPECT_EQ(platform::stringOf(p, "bagamount"), expected[i].amount);
    EXPECT_EQ(platform::stringOf(p, "giftpicid"), expected[i].picture);
    EXPECT_EQ(platform::stringOf(p, "sendworid"), expected[i].wish);
    EXPECT_EQ(platform::stringOf(p, "status"), "1");
    EXPECT_EQ(platform::stringOf(p, "sendbagdate"), day);
    EXPECT_EQ(platform::stringOf(p, "sendbagtime").size(), 6u);
    EXPECT_EQ(platform::stringOf(p, "openbagdate"), "");
    EXPECT_EQ(platform::stringOf(p, "planonintoaccountdate"), "20240507");
  }
}

// A pack nobody could open is refused before it is registered: no order,
// nothing to pay.
TEST_F(GiftPackActionsTest, APackIsRegisteredOnlyForAMember) {
  const struct {
    const char* recipient;
    const char* respCode;
    const char* respDesc;
  } cases[] = {
      {"abc", "0005", "收礼人手机号码有误"},
      {"1391234567", "0005", "收礼人手机号码有误"},
      {"13600136000", "0077", "收礼人尚未注册，无法接收礼包"},
      {kFriend, "0000", "订单请求成功"},
      {kMember, "0000", "订单请求成功"},  // the sender's own number: a member's
  };
  std::vector<std::string> paid;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recipient);
    env.advance(1);
    Value order = send({{"application", "RequestOrder"},
                        {"merchantId", kGiftMerchant},
                        {"mobileNo", kMember},
                        {"productId", "0000000005"},
                        {"orderAmt", "880"},
                        {"orderDesc", c.recipient},
                        {"orderRemark", "备注"},
                        {"payTool", ""}});
    EXPECT_EQ(platform::stringOf(order, "respCode"), c.respCode) << order.dump();
    EXPECT_EQ(platform::stringOf(order, "respDesc"), c.respDesc);
    if (platform::stringOf(order, "respCode") != "0000") {
      // Without a number there is nothing to pay, so the case ends here and does not count among
      // the paid ones.
      EXPECT_FALSE(platform::has(order, "orderId"));
      continue;
    }
    const std::string orderId = platform::stringOf(order, "orderId");
    // Gives each payment its own six-digit number: 100000 for the first accepted order, 100001 for
    // the second.
    Value pay = cardPay(orderId, 880, {{"transLogNo", std::to_string(100000 + paid.size())}});
    EXPECT_EQ(platform::stringOf(pay, "respCode"), "0000") << pay.dump();
    paid.push_back(orderId);
  }
  // The server's own count is compared, so a refused request that had still stored an order would
  // be noticed.
  EXPECT_EQ(server.control({{"get", "orders"}})["orders"].size(), paid.size())
      << "only the members' packs";
  std::vector<std::string> recipients;
  for (const auto& p : packs()) recipients.push_back(platform::stringOf(p, "recever"));
  // The list also shows that a member may send a pack to their own number.
  EXPECT_EQ(recipients, (std::vector<std::string>{kFriend, kMember}));
  EXPECT_EQ(balanceOf(kMember), payment_fixture::kBalance) << "paid by card";
}

// Orders of packs registered before their recipients were checked, kept in
// a state file, are refused at payment, whatever pays them: no money moves
// into a pack nobody could open.
TEST_F(GiftPackActionsTest, APaymentNeverFundsAPackNobodyCouldOpen) {
  const std::string file = env.dataRoot() + "/earlier-payserver.json";
  const std::string day = today();
  // Builds a stored order whose number is the day followed by eight digits, such as
  // 2024050600000001. The recipient goes into orderDesc unchecked, which RequestOrder would not
  // allow for the bad ones.
  auto giftOrderRow = [&](const char* number, const char* recipient) {
    return Value{{"orderId", day + number},   {"mobileNo", kMember},  {"merchantId", kGiftMerchant},
                 {"productId", "0000000005"}, {"orderAmt", 880},      {"realAmt", 880},
                 {"orderDesc", recipient},    {"orderRemark", "备注"}};
  };
  // The stream is a temporary, destroyed at the end of this statement, so the file is complete and
  // closed before the server is started on it. Both members are written as well, since the last
  // case needs kFriend to have an account, and nextOrder follows the five orders.
  std::ofstream(file) << Value{
      {"users",
       {{{"mobileNo", kMember},
         {"password", payment_fixture::kPassword},
         {"balance", payment_fixture::kBalance}},
        {{"mobileNo", kFriend}, {"password", "abc123"}, {"balance", 300}}}},
      {"orders",
       {giftOrderRow("00000001", "abc"), giftOrderRow("00000002", "13600136000"),
        giftOrderRow("00000003", "abc"), giftOrderRow("00000004", "13600136000"),
        giftOrderRow("00000005", kFriend)}},
      {"nextOrder", 6}}.dump();
  // The new process takes over the old one's port, so the old one has to be stopped first.
  server.stop();
  PayServerProcess::Options options;
  options.port = server.port();
  options.stateFile = file;
  ASSERT_TRUE(server.start(options)) << server.lastError();
  // The users in the file carry no token, so the member signs in anew with the restarted server.
  signIn({{"mobileNo", kMember}});

  // Both kinds of bad recipient are tried with both ways of paying, each on an order of its own,
  // so no case depends on what an earlier one did to its order.
  const struct {
    const char* number;
    bool byCard;
    const char* respCode;
    const char* respDesc;
  } cases[] = {
      {"00000001", true, "0005", "收礼人手机号码有误"},
      {"00000002", true, "0077", "收礼人尚未注册，无法接收礼包"},
      {"00000003", false, "0005", "收礼人手机号码有误"},
      {"00000004", false, "0077", "收礼人尚未注册，无法接收礼包"},
      {"00000005", false, "0000", "交易成功"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.number) + (c.byCard ? " by card" : " from the balance"));
    env.advance(1);
    const std::string orderId = day + c.number;
    Value answer = c.byCard ? cardPay(orderId, 880, Value::object()) : balancePay(orderId, 880);
    EXPECT_EQ(platform::stringOf(answer, "respCode"), c.respCode) << answer.dump();
    EXPECT_EQ(platform::stringOf(answer, "respDesc"), c.respDesc);
    // A refused order must stay as it was, created, and not be marked paid.
    EXPECT_EQ(orderStatus(orderId), std::string(c.respCode) == "0000" ? "paid" : "created");
  }
  // The two refused balance payments took nothing, and the single accepted one took 880 fen.
  EXPECT_EQ(balanceOf(kMember), payment_fixture::kBalance - 880) << "the friend's pack only";
  ASSERT_EQ(packs().size(), 1u);
  EXPECT_EQ(platform::stringOf(packs()[0], "recever"), kFriend);
}

TEST_F(GiftPackActionsTest, EachSideListsItsPacksOfTheDaysNewestFirst) {
  auto record = [](const char* bagid, const char* sender, const char* recever, const char* day) {
    return Value{{"bagid", bagid},          {"sender", sender},
                 {"recever", recever},      {"bagamount", "1.00"},
                 {"status", "1"},           {"sendbagdate", day},
                 {"sendbagtime", "080000"}, {"planonintoaccountdate", "20240601"}};
  };
  // Seeded oldest first, so that a list in the order of seeding would not pass for newest first. D
  // goes the other way on the same day as B, which shows that the two sides are kept apart.
  seed(record("A", kMember, kFriend, "20240401"));
  seed(record("B", kMember, kFriend, "20240420"));
  seed(record("C", kMember, "13700137000", "20240506"));
  seed(record("D", kFriend, kMember, "20240420"));
  auto ids = [](const Value& answer) {
    std::vector<std::string> out;
    for (const auto& p : answer["list"]) out.push_back(platform::stringOf(p, "bagid"));
    return out;
  };
  auto list = [&](const char* action, const char* first, const char* last) {
    return send({{"application", action}, {"startDate", first}, {"endDate", last}, {"mobileNo", kMember}});
  };
  // The range starts on A's day and ends on C's, so both ends must count as inside it.
  Value sent = list("KZGetSenderTradeInfo", "20240401", "20240506");
  ASSERT_EQ(platform::stringOf(sent, "respCode"), "0000") << sent.dump();
  EXPECT_EQ(ids(sent), (std::vector<std::string>{"C", "B", "A"}));
  // Starting a day after A and ending on B's day leaves B alone.
  EXPECT_EQ(ids(list("KZGetSenderTradeInfo", "20240402", "20240420")), std::vector<std::string>{"B"});
  EXPECT_EQ(ids(list("KZGetRecverTradeInfo", "20240101", "20241231")), std::vector<std::string>{"D"});
  EXPECT_TRUE(ids(list("KZGetRecverTradeInfo", "20240421", "20240421")).empty());
  Value one = list("KZGetSenderTradeInfo", "20240420", "20240420")["list"][0];
  // The whole entry is compared, so a field added to or dropped from the list fails here. The
  // times and texts not seeded must be present as empty text.
  EXPECT_EQ(one, (Value{{"bagid", "B"}, {"status", "1"}, {"bagamount", "1.00"}, {"sender", kMember},
                        {"recever", kFriend}, {"sendbagdate", "20240420"}, {"sendbagtime", "080000"},
                        {"openbagdate", ""}, {"openbagtime", ""}, {"planonintoaccountdate", "20240601"},
                        {"giftpicid", ""}, {"sendworid", ""}}));

  // In turn: an end before its start, a day that does not exist, a date with hyphens, and good
  // dates asked for with a number that is not the signed-in member's.
  struct Case {
    const char* first;
    const char* last;
    const char* mobileNo;
  } refused[] = {{"20240506", "20240505", kMember}, {"20240231", "20240301", kMember},
                 {"2024-05-01", "20240506", kMember}, {"20240501", "20240506", kFriend}};
  for (const auto& c : refused) {
    SCOPED_TRACE(std::string(c.first) + " " + c.last + " " + c.mobileNo);
    Value answer = send({{"application", "KZGetSenderTradeInfo"}, {"startDate", c.first}, {"endDate", c.last},
                         {"mobileNo", c.mobileNo}});
    EXPECT_EQ(platform::stringOf(answer, "respCode"), "0005") << answer.dump();
    EXPECT_FALSE(platform::has(answer, "list"));
  }
}

TEST_F(GiftPackActionsTest, OnlyTheRecipientOpensAnUnopenedPackOnce) {
  // Planned for the day after today, so that opening it and crediting it can be told apart.
  seed({{"bagid", "MINE"}, {"sender", kMember}, {"recever", kFriend}, {"bagamount", "5.00"}, {"status", "1"},
        {"sendbagdate", "20240506"}, {"planonintoaccountdate", "20240507"}});
  // The sender may not open the pack it sent.
  Value bySender = open("MINE", "20240507", kMember);
  // The sender gets the same code as for a pack that does not exist, and the attempt must leave
  // the pack unopened for the cases below.
  EXPECT_EQ(platform::stringOf(bySender, "respCode"), "0016") << bySender.dump();
  EXPECT_EQ(platform::stringOf(bySender, "respDesc"), "礼包不存在");

  as(kFriend);
  struct Case {
    const char* bagid;
    const char* planned;
    const char* respCode;
  } cases[] = {
      {"NONE", "20240507", "0016"},
      {"MINE", "20240508", "0005"},  // not the pack's planned day
      {"MINE", "20240507", "0000"},
      {"MINE", "20240507", "0017"},  // opened already
  };
  // The order counts: the wrong planned day is tried while the pack is still unopened, then it is
  // opened, and the same request once more must be refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bagid) + " " + c.planned);
    Value answer = open(c.bagid, c.planned);
    EXPECT_EQ(platform::stringOf(answer, "respCode"), c.respCode) << answer.dump();
  }
  Value opened = packs().at(0);
  EXPECT_EQ(platform::stringOf(opened, "status"), "2");
  EXPECT_EQ(platform::stringOf(opened, "openbagdate"), "20240506");
  EXPECT_EQ(platform::stringOf(opened, "openbagtime"), platform::formatDate(env.now(), "HHmmss"));
  // Credited too early, the balance would be 800.
  EXPECT_EQ(balanceOf(kFriend), 300) << "credited on the planned day, not before";
}

TEST_F(GiftPackActionsTest, AnOpenedPackIsCreditedOnItsPlannedDay) {
  // Three packs for one recipient: 5.00 due tomorrow, 0.25 due today, and 9.00 due today that is
  // left unopened. The amounts differ so that the balance tells which of them were credited.
  seed({{"bagid", "LATER"}, {"sender", kMember}, {"recever", kFriend}, {"bagamount", "5.00"}, {"status", "1"},
        {"sendbagdate", "20240506"}, {"planonintoaccountdate", "20240507"}});
  seed({{"bagid", "DUE"}, {"sender", kMember}, {"recever", kFriend}, {"bagamount", "0.25"}, {"status", "1"},
        {"sendbagdate", "20240505"}, {"planonintoaccountdate", "20240506"}});
  seed({{"bagid", "CLOSED"}, {"sender", kMember}, {"recever", kFriend}, {"bagamount", "9.00"}, {"status", "1"},
        {"sendbagdate", "20240505"}, {"planonintoaccountdate", "20240506"}});
  as(kFriend);
  // Opened on its planned day: credited at once.
  ASSERT_EQ(platform::stringOf(open("DUE", "20240506"), "status"), "3");
  // 300 and the 25 fen of DUE.
  EXPECT_EQ(balanceOf(kFriend), 325);
  // Opened a day ahead, the pack stops at status 2 and the balance does not move.
  ASSERT_EQ(platform::stringOf(open("LATER", "20240507"), "status"), "2");
  EXPECT_EQ(balanceOf(kFriend), 325);

  // The server's day moves on: the opened pack is credited, the unopened one not.
  Value moved = server.control({{"clock", env.now() + 86400}});
  ASSERT_TRUE(platform::boolOf(moved, "ok")) << moved.dump();
  // 325 and the 500 fen of LATER. Had the unopened pack been credited too, it would be 1725.
  EXPECT_EQ(balanceOf(kFriend), 825);
  std::vector<std::string> states;
  for (const auto& p : packs()) states.push_back(platform::stringOf(p, "status"));
  // In the order of seeding: LATER and DUE credited, CLOSED still unopened although its day has
  // passed.
  EXPECT_EQ(states, (std::vector<std::string>{"3", "3", "1"}));
  // Another day passes with LATER already at status 3; crediting it again would give 1325.
  server.control({{"clock", env.now() + 2 * 86400}});
  EXPECT_EQ(balanceOf(kFriend), 825) << "credited once";
}

TEST_F(GiftPackActionsTest, APackThatFallsDueIsCreditedWithTheNextRequest) {
  // Opened earlier, due today: the server's next request credits it.
  seed({{"bagid", "OPENED"}, {"sender", kMember}, {"recever", kFriend}, {"bagamount", "1.50"}, {"status", "2"},
        {"sendbagdate", "20240505"}, {"openbagdate", "20240505"}, {"openbagtime", "120000"},
        {"planonintoaccountdate", "20240506"}});
  // Neither seeding a pack that is already due nor reading the balance over the control channel
  // credits it.
  EXPECT_EQ(balanceOf(kFriend), 300);
  // The request is another member's and has nothing to do with the pack, yet handling it settles
  // what is due: 300 and 150 make 450.
  send({{"application", "TivoxAcctEnquiry"}, {"mobileNo", kMember}, {"acctType", "00"}});
  EXPECT_EQ(balanceOf(kFriend), 450);
  EXPECT_EQ(platform::stringOf(packs().at(0), "status"), "3");
}

TEST_F(GiftPackActionsTest, SeedingRefusesWhatIsNoPack) {
  struct Case {
    Value command;
    const char* error;
  } cases[] = {
      {{{"giftPack", {{"sender", kMember}}}}, "a gift pack needs a bagid"},
      {{{"giftPack", {{"bagid", "X"}, {"bagamount", "1.234"}}}}, "bagamount must be yuan as text, e.g. \"12.50\""},
      {{{"giftPack", {{"bagid", "X"}, {"bagamount", 12}}}}, "bagamount must be yuan as text, e.g. \"12.50\""},
      {{{"giftPack", {{"bagid", "X"}, {"colour", "red"}}}}, "unknown gift-pack field colour"},
      {{{"giftPack", {{"bagid", "X"}, {"status", 2}}}}, "status must be text"},
      {{{"giftPack", "X"}}, "giftPack must be an object"},
  };
  // Each command has a single fault, and the exact error text is compared, so a refusal for some
  // other reason does not pass.
  for (const auto& c : cases) {
    Value answer = server.control(c.command);
    // The default is true, so an answer that lacks ok fails here and is not taken for a refusal.
    EXPECT_FALSE(platform::boolOf(answer, "ok", true)) << c.command.dump();
    EXPECT_EQ(platform::stringOf(answer, "error"), c.error);
  }
  // Several of the refused records had a usable bagid, so this also shows that a pack with one bad
  // field is not stored in part.
  EXPECT_TRUE(packs().empty());
}

}  // namespace
