// The actions of the paid services: the real-time check of a credit card,
// the bank-card lists and their removal, frequent passengers, train
// bookings and their payment, the station-table update, and what paid
// orders recorded.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/value.h"
#include "tests/support/card_data.h"
#include "tests/tools/payserver/payment_fixture.h"

namespace {

using payment_fixture::kMember;
using platform::Value;

using payment_fixture::kOtherMember;
// The card number payByCard sends as cardInfo. Its payments are expected to be answered with
// "0000", so the server has to accept this card for the tests that pay an order to work.
constexpr const char* kPayCard = test_card_data::kUnknownCard;

// Tests here work over two channels. Requests a client would make go through send and are judged
// by respCode, "0000" for done and "0005" for refused in these tests, while server.control puts
// state in place and reads back what the server recorded, so a refusal can also be checked to have
// left nothing behind. The helpers build the requests that several tests share.
class ServiceRecordActionsTest : public payment_fixture::PaymentTest {
 protected:
  // Adds the card through the control channel, not by a client request, and returns the cardIdx
  // the server gave it, which is what BankCardUnBind takes later. A failed add is reported but
  // does not stop the test, so the index returned may then be of no use.
  std::string bindCard(const std::string& mobile, const std::string& bindType, const Value& card) {
    Value added = server.control({{"bankCard", card}, {"mobile", mobile}, {"bindType", bindType}});
    EXPECT_TRUE(platform::boolOf(added, "ok")) << added.dump();
    return platform::stringOf(added, "cardIdx");
  }

  // Asks for kMember's cards only. A card bound to kOtherMember must therefore never turn up in
  // what this returns.
  Value listCards(const std::string& bindType) {
    return send({{"application", "GetBankCardList2"}, {"mobileNo", kMember}, {"bindType", bindType},
                 {"cardIdx", "0"}, {"cardNum", "10"}});
  }

  // Builds a booking that differs between callers only in its travellers: one record of ten fields
  // parted by "|", the tenth empty, or several such records joined by "^". Each call returns a new
  // Value, so a test may overwrite one key without touching the next booking.
  static Value trainBooking(const std::string& passengers) {
    return {{"application", "SaveTrainOrderInfo"},
            {"mobileNo", kMember},
            {"trainInfo", "G101|2015-03-01|北京南|上海虹桥|07:00|12:35"},
            {"passenageInfo", passengers},
            {"contactInfo", "张三|13800138000"},
            {"expInfo", "0|||||"}};
  }

  // Registers the order the checkout would for the service and pays it by card.
  std::string payByCard(const std::string& merchantId, std::int64_t fen, const std::string& desc,
                        const std::string& remark) {
    // The amount is in fen and goes into both requests as the same decimal text. The description
    // and remark go only into the order, so whatever a paid service records of them has to come
    // from the order kept by the server, not from the payment.
    Value order = send({{"application", "RequestOrder"}, {"merchantId", merchantId},
                        {"mobileNo", kMember}, {"productId", "0000000000"},
                        {"orderAmt", std::to_string(fen)}, {"orderDesc", desc},
                        {"orderRemark", remark}, {"payTool", "01"}});
    // The answer to RequestOrder is not checked here. If the order was refused, that shows up as a
    // failed payment below.
    std::string orderId = platform::stringOf(order, "orderId");
    env.advance(1);
    Value paid = send({{"application", "TivoxCardPay"}, {"mobileNo", kMember}, {"cardInfo", kPayCard},
                       {"cardPassword", "123456"}, {"merchantId", merchantId},
                       {"productId", "0000000000"}, {"orderAmt", std::to_string(fen)},
                       {"orderId", orderId}, {"transLogNo", "000061"}, {"encodetype", "bankpassword"}});
    // EXPECT and not ASSERT, because the fatal checks of gtest return without a value and so do
    // not compile in a function that returns a string.
    EXPECT_EQ(platform::stringOf(paid, "respCode"), "0000") << paid.dump();
    return orderId;
  }
};

TEST_F(ServiceRecordActionsTest, ACreditCardIsRepaidInRealTimeOnlyWhenTheServerWasToldSo) {
  // The mode is set for one account number only. The second case differs from it in the last digit
  // alone and must get "02", which shows that the whole number is compared; the third, of 11
  // digits, is refused and carries no payMode.
  server.control({{"creditPayMode", {{"accountNo", "6222021234567890"}, {"payMode", "01"}}}});
  const struct {
    const char* accountNo;
    const char* respCode;
    const char* payMode;
  } cases[] = {{"6222021234567890", "0000", "01"},
               {"6222021234567891", "0000", "02"},
               {"62220212345", "0005", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accountNo);
    Value answer = send({{"application", "QueryCreditInfo"}, {"mobileNo", kMember},
                         {"realName", "张三"}, {"accountNo", c.accountNo}});
    EXPECT_EQ(platform::stringOf(answer, "respCode"), c.respCode) << answer.dump();
    EXPECT_EQ(platform::stringOf(answer, "payMode"), c.payMode);
    env.advance(1);
  }
}

TEST_F(ServiceRecordActionsTest, CardListsHoldTheUsersCardsOfOneKindAndLoseARemovedOne) {
  server.control({{"user", {{"mobileNo", kOtherMember}}}});
  // The "02" card is bound between the two "04" cards, and the last card is another member's. The
  // list of "04" must leave out both and still give first and second in the order they were bound.
  std::string first = bindCard(kMember, "04", {{"name", "张三"}, {"bankId", "03"}, {"accountNo", "6222021234567890"}});
  std::string payee = bindCard(kMember, "02", {{"name", "李四"}, {"accountNo", "6225880000000001"}});
  std::string second = bindCard(kMember, "04", {{"name", "张三"}, {"bankName", "招商银行"},
                                                {"accountNo", "4392250000000002"}, {"remark", "工资卡"}});
  std::string others = bindCard(kOtherMember, "04", {{"name", "王五"}, {"accountNo", "6222000000000003"}});
  EXPECT_NE(first, second);
  EXPECT_NE(first, others);

  Value credit = listCards("04");
  ASSERT_EQ(platform::stringOf(credit, "respCode"), "0000") << credit.dump();
  ASSERT_EQ(credit["resultBean"].size(), 2u);
  EXPECT_EQ(credit["resultBean"][0]["cardIdx"], first);
  EXPECT_EQ(credit["resultBean"][0]["accountNo"], "6222021234567890");
  EXPECT_EQ(credit["resultBean"][0]["bankId"], "03");
  EXPECT_EQ(credit["resultBean"][0]["bankProvince"], "") << "every key of the list, empty when unknown";
  EXPECT_EQ(credit["resultBean"][1]["remark"], "工资卡");
  env.advance(1);
  EXPECT_EQ(listCards("02")["resultBean"][0]["cardIdx"], payee);
  env.advance(1);

  // The order of the cases matters: the second repeats the first and is refused because the card
  // is already gone. The third names a card that exists but belongs to kOtherMember, and the last
  // is not a number.
  const struct {
    std::string cardIdx;
    const char* respCode;
  } removals[] = {{first, "0000"}, {first, "0005"}, {others, "0005"}, {"x1", "0005"}};
  for (const auto& r : removals) {
    SCOPED_TRACE(r.cardIdx);
    Value answer = send({{"application", "BankCardUnBind"}, {"mobileNo", kMember}, {"cardIdx", r.cardIdx}});
    EXPECT_EQ(platform::stringOf(answer, "respCode"), r.respCode) << answer.dump();
    env.advance(1);
  }
  Value left = listCards("04");
  ASSERT_EQ(left["resultBean"].size(), 1u);
  EXPECT_EQ(left["resultBean"][0]["cardIdx"], second);
  // The refused removal must not have taken the other member's card away.
  EXPECT_EQ(server.control({{"get", "bankCards"}, {"mobile", kOtherMember}})["bankCards"].size(), 1u);
}

TEST_F(ServiceRecordActionsTest, FrequentPassengersAreSavedChangedListedAndDeleted) {
  Value saved = send({{"application", "SaveLinkManInfo"}, {"mobileNo", kMember}, {"linkManName", "张三"},
                      {"linkManSex", "女"}, {"cardType", "二代身份证"}, {"cardNum", "110101199001017777"},
                      {"linkManType", "成人"}, {"linkManPhone", "13800138000"}, {"sequenceNum", "888"}});
  ASSERT_EQ(platform::stringOf(saved, "respCode"), "0000") << saved.dump();
  // The number the server gave the passenger. The same value comes back as CID in the list and is
  // what updates and deletions name.
  const std::string cid = platform::stringOf(saved, "linkManNum");
  env.advance(1);
  Value listed = send({{"application", "GetHistoryLinkManInfo"}, {"mobileNo", kMember}});
  // Compares the whole array, so a missing key, an additional one or a second passenger fails the
  // test. The request keys come back under other names, such as cardNum as PID, and sequenceNum is
  // not listed.
  EXPECT_EQ(listed["resultBean"], (Value::array({{{"CID", cid}, {"CTYPE", "成人"}, {"CNAME", "张三"},
                                                 {"PIDTYPE", "二代身份证"}, {"PID", "110101199001017777"},
                                                 {"MOBILENO", "13800138000"}, {"SEX", "女"}}})));
  env.advance(1);

  Value update = {{"application", "UpdateLinkManInfo"}, {"mobileNo", kMember}, {"linkManNum", cid},
                  {"linkManName", "张四"}, {"linkManSex", "男"}, {"cardType", "二代身份证"},
                  {"cardNum", "110101199001017777"}, {"linkManType", "成人"},
                  {"linkManPhone", "13800138000"}, {"sequenceNum", "888"}};
  EXPECT_EQ(platform::stringOf(send(update), "respCode"), "0000");
  env.advance(1);
  update["linkManSex"] = "M";
  EXPECT_EQ(platform::stringOf(send(update), "respCode"), "0005") << "a sex other than 男 and 女";
  env.advance(1);
  // Puts the valid sex back, so that the unknown number is the only thing wrong with the next
  // request.
  update["linkManSex"] = "男";
  update["linkManNum"] = "999";
  EXPECT_EQ(platform::stringOf(send(update), "respCode"), "0005") << "an unknown passenger";
  env.advance(1);
  // Still one passenger, with the values of the accepted update: neither refused request changed
  // him or added another.
  Value men = server.control({{"get", "linkMen"}, {"mobile", kMember}})["linkMen"];
  ASSERT_EQ(men.size(), 1u);
  EXPECT_EQ(men[0]["CNAME"], "张四");
  EXPECT_EQ(men[0]["SEX"], "男");

  EXPECT_EQ(platform::stringOf(send({{"application", "DeleteLinkManInfo"}, {"mobileNo", kMember},
                                     {"linkManNum", cid}}),
                               "respCode"),
            "0000");
  env.advance(1);
  // The same deletion again is refused, since the passenger no longer exists.
  EXPECT_EQ(platform::stringOf(send({{"application", "DeleteLinkManInfo"}, {"mobileNo", kMember},
                                     {"linkManNum", cid}}),
                               "respCode"),
            "0005");
  EXPECT_TRUE(server.control({{"get", "linkMen"}, {"mobile", kMember}})["linkMen"].empty());
}

TEST_F(ServiceRecordActionsTest, MalformedTrainBookingsAreRefused) {
  sellTrainG101();
  const std::string traveller = "成人|张三|二代身份证|110101199001017777|13800138000|二等座|553.50|5|5|";
  // Each case replaces one key of a booking whose other texts are the ones the next test books
  // with, so the refusal comes from that key. The shifted traveller, for example, has 张三 split in
  // two, which makes eleven fields instead of ten.
  const struct {
    const char* what;
    const char* key;
    std::string value;
  } cases[] = {
      {"a field too many in the train", "trainInfo", "G101|2015-03-01|北京南|上海虹桥|07:00|12:35|x"},
      {"a day not yyyy-MM-dd", "trainInfo", "G101|2015-3-1|北京南|上海虹桥|07:00|12:35"},
      {"a traveller's field shifted", "passenageInfo", "成人|张|三|二代身份证|110101199001017777|13800138000|二等座|553.50|5|5|"},
      {"a price that is not yuan", "passenageInfo", "成人|张三|二代身份证|110101199001017777|13800138000|二等座|abc|5|5|"},
      {"six travellers", "passenageInfo",
       traveller + "^" + traveller + "^" + traveller + "^" + traveller + "^" + traveller + "^" + traveller},
      {"a trailing ^", "passenageInfo", traveller + "^"},
      {"a contact number of 10", "contactInfo", "张三|1380013800"},
      {"another delivery text", "expInfo", "1|||||"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Value request = trainBooking(traveller);
    request[c.key] = c.value;
    Value answer = send(request);
    EXPECT_EQ(platform::stringOf(answer, "respCode"), "0005") << answer.dump();
    env.advance(1);
  }
  // Checked once after the loop: none of the refused bookings may have left a train order.
  EXPECT_TRUE(server.control({{"get", "trainOrders"}})["trainOrders"].empty());
}

TEST_F(ServiceRecordActionsTest, ABookedTrainCostsTheFaresAndFeesAndIsPaidAsItsOrder) {
  sellTrainG101();
  const std::string traveller = "成人|张三|二代身份证|110101199001017777|13800138000|二等座|553.50|5|5|";
  Value booked = send(trainBooking(traveller + "^" + traveller));
  ASSERT_EQ(platform::stringOf(booked, "respCode"), "0000") << booked.dump();
  const std::string orderId = platform::stringOf(booked["resultBean"], "ORDERID");
  // Two fares of 553.50 make 1107.00 yuan, and the other 40.00 are fees. The same sum is paid
  // below as 114700 fen.
  EXPECT_EQ(booked["resultBean"]["AMOUNT"], "1147.00");
  EXPECT_EQ(booked["resultBean"]["STATE"], "新订单");
  env.advance(1);

  // The booking's ORDERID is sent as the description of a separate payment order. That is the link
  // by which the payment turns this booking from 新订单 into 已支付.
  payByCard("0004000004", 114700, orderId, "");
  Value orders = server.control({{"get", "trainOrders"}, {"mobile", kMember}})["trainOrders"];
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0]["ORDERID"], orderId);
  EXPECT_EQ(orders[0]["STATE"], "已支付");
  EXPECT_EQ(orders[0]["PASSENGERS"].size(), 2u);
  Value effects = server.control({{"get", "paidEffects"}})["paidEffects"];
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0]["kind"], "trainTicket");
  EXPECT_EQ(effects[0]["ORDERID"], orderId);
}

TEST_F(ServiceRecordActionsTest, PaidServiceOrdersRecordWhatTheyDid) {
  // The merchant number decides the kind of record, and the order's description becomes its main
  // field: the phone topped up, the card repaid or the payee's card.
  payByCard("0001000001", 10000, "13900139000", "备注");
  env.advance(1);
  payByCard("0002000001", 567, "6222021234567890", "张三,,,,5");
  env.advance(1);
  payByCard("0002000003", 100, "6225880000000001", "李四,310100,03,102290000,");
  env.advance(1);
  payByCard("0002000002", 100, "13900139000", "备注");  // not a service of these records
  Value effects = server.control({{"get", "paidEffects"}, {"mobile", kMember}})["paidEffects"];
  // Four orders were paid but three records are expected, in the order of payment. The check is
  // fatal because the lines below index into the list.
  ASSERT_EQ(effects.size(), 3u) << effects.dump();
  EXPECT_EQ(effects[0]["kind"], "topUp");
  EXPECT_EQ(effects[0]["mobileNo"], "13900139000");
  EXPECT_EQ(effects[0]["amount"], 10000);
  EXPECT_EQ(effects[0]["payTool"], "card");
  EXPECT_EQ(effects[1]["kind"], "repayment");
  EXPECT_EQ(effects[1]["cardNo"], "6222021234567890");
  EXPECT_EQ(effects[1]["remark"], "张三,,,,5");
  EXPECT_EQ(effects[2]["kind"], "transfer");
  EXPECT_EQ(effects[2]["payeeCardNo"], "6225880000000001");
}

TEST_F(ServiceRecordActionsTest, TheStationUpdateHandsOutTheTableItWasGivenOrTextThatIsNotJson) {
  // The table arrives as text inside the answer, so callers have to parse data a second time. That
  // the answer itself is "0000" is checked on each call, also when the text is not JSON.
  auto stationData = [&] {
    Value answer = send({{"application", "GetStationHouseList"}, {"mobileNo", kMember},
                         {"houseFlag", "20240501"}});
    EXPECT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
    env.advance(1);
    return platform::stringOf(answer, "data");
  };
  auto builtIn = platform::parseJson(stationData());
  ASSERT_TRUE(builtIn);
  EXPECT_EQ((*builtIn)["summary"]["version"], "20240501");

  Value table = {{"summary", {{"version", "20250101"}}},
                 {"resultBean", {{"Z", Value::array({{{"STATIONNAME", "郑州"}, {"FULLCODE", "zhengzhou"}}})}}}};
  server.control({{"stationHouse", table}});
  EXPECT_EQ(platform::parseJson(stationData()), table);

  // The switch affects only what is handed out. Once it is off again, the table given before must
  // come back unchanged without being set anew.
  server.control({{"stationHouseNonJson", true}});
  EXPECT_FALSE(platform::parseJson(stationData()));
  server.control({{"stationHouseNonJson", false}});
  EXPECT_EQ(platform::parseJson(stationData()), table);
}

}  // namespace
