// The actions behind the order-entry screens: the payee lookup, the order
// enquiry, the readers and cards bound to a user, the bank card balance,
// and the orders of three-part pay codes.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/value.h"
#include "tests/support/card_data.h"
#include "tests/tools/payserver/payment_fixture.h"

namespace {

using payment_fixture::kMember;
using platform::Value;

// The enquiry sends this card data unless a case replaces cardInfo, and the order test pays with
// it too.
constexpr const char* kBalanceCard = test_card_data::kUnknownCard;
// Sixteen zeros stand for no order. A balance enquiry carrying them is accepted, while one
// carrying 2024050600000001 is refused with 0005.
constexpr const char* kNoOrderId = "0000000000000000";

// Each test reads two levels of an answer: respCode says whether the request was taken, and for
// the enquiries result.resultCode says what was found. An unknown payee or a paid order therefore
// still has respCode 0000.
class OrderEntryActionsTest : public payment_fixture::PaymentTest {
 protected:
  // Starts from a request the server accepts and lays `change` over it, so a case names only the
  // field it is about. The clock is not moved here, so later calls that should succeed pass a
  // transLogNo of their own and are not the same request again.
  Value balanceEnquiry(const Value& change = Value::object()) {
    Value params = {{"application", "BankCardBalance"}, {"mobileNo", kMember},
                    {"cardInfo", kBalanceCard},         {"cardPassword", "123456"},
                    {"transLogNo", "000051"},           {"orderId", kNoOrderId},
                    {"encodetype", "bankpassword"}};
    for (const auto& [k, v] : change.items()) params[k] = v;
    // An empty encodetype means that the field is left out altogether. The case with the PIN in
    // the clear relies on this to send a request without it.
    if (platform::stringOf(params, "encodetype").empty()) params.erase("encodetype");
    return send(params);
  }
};

TEST_F(OrderEntryActionsTest, APayeeIsLookedUpByNumberAndShowsOnlyTheName) {
  // The payee is given an identity number on purpose, so that the lookup has something to leave
  // out.
  server.control({{"user", {{"mobileNo", "13900139000"}, {"realName", "李四"}, {"certPid", "110101199003071234"}}}});
  Value found = send({{"application", "UserInfoQuery"}, {"mobileNo", "13900139000"}, {"transType", "01"}});
  ASSERT_EQ(platform::stringOf(found, "respCode"), "0000") << found.dump();
  EXPECT_EQ(found["result"]["resultCode"], "0000");
  // Compares the whole object, so one extra field, such as certPid or mobileNo, fails the test.
  // Checking realName alone would let it through.
  EXPECT_EQ(found["resultBean"], (Value{{"realName", "李四"}})) << "nothing of the payee's identity";

  Value unknown = send({{"application", "UserInfoQuery"}, {"mobileNo", "13600136000"}, {"transType", "01"}});
  EXPECT_EQ(platform::stringOf(unknown, "respCode"), "0000");
  EXPECT_EQ(unknown["result"], (Value{{"resultCode", "0077"}, {"message", "用户不存在"}}));
  EXPECT_FALSE(platform::has(unknown, "resultBean"));

  // Without the type, the signed-in user's own record as before.
  Value own = send({{"application", "UserInfoQuery"}, {"mobileNo", kMember}});
  EXPECT_EQ(own["resultBean"]["mobileNo"], kMember) << own.dump();
  // The same number the lookup has just found, but without transType: leaving that field out must
  // not open the full record of another user.
  Value other = send({{"application", "UserInfoQuery"}, {"mobileNo", "13900139000"}});
  EXPECT_EQ(platform::stringOf(other, "respCode"), "0005") << "another's record only by the lookup";
}

TEST_F(OrderEntryActionsTest, AnOrderIsEnquiredByItsNumberUntilItIsPaid) {
  // The amount goes in as the number 4321 and comes back in the enquiry as the text "4321".
  std::string orderId = registerOrder(4321);
  Value open = send({{"application", "EnquiryOrder"}, {"mobileNo", kMember}, {"orderId", orderId}});
  ASSERT_EQ(platform::stringOf(open, "respCode"), "0000") << open.dump();
  EXPECT_EQ(open["result"]["resultCode"], "0000");
  // The orderDesc "d" is not set in this test, so it has to stay in step with what the fixture's
  // registerOrder sends.
  EXPECT_EQ(open["resultBean"], (Value{{"merchantId", "0001000001"},
                                       {"productId", "0000000000"},
                                       {"orderAmt", "4321"},
                                       {"orderId", orderId},
                                       {"orderDesc", "d"}}));

  Value unknown = send({{"application", "EnquiryOrder"}, {"mobileNo", kMember}, {"orderId", "123456789012"}});
  EXPECT_EQ(unknown["result"], (Value{{"resultCode", "0011"}, {"message", "订单不存在"}}));

  // Names the same merchant, product and amount that the enquiry answered, as someone paying from
  // its answer would.
  Value pay = send({{"application", "TivoxCardPay"}, {"mobileNo", kMember}, {"cardInfo", kBalanceCard},
                    {"cardPassword", "123456"}, {"merchantId", "0001000001"}, {"productId", "0000000000"},
                    {"orderAmt", "4321"}, {"orderId", orderId}, {"transLogNo", "000052"},
                    {"encodetype", "bankpassword"}});
  ASSERT_EQ(platform::stringOf(pay, "respCode"), "0000") << pay.dump();
  env.advance(1);  // not the same request again
  // The fields are those of the first enquiry, so the change from 0000 to 0012 comes from the
  // payment between them.
  Value paid = send({{"application", "EnquiryOrder"}, {"mobileNo", kMember}, {"orderId", orderId}});
  EXPECT_EQ(paid["result"], (Value{{"resultCode", "0012"}, {"message", "订单已支付"}}));
  EXPECT_FALSE(platform::has(paid, "resultBean"));
}

// Merchant 0004000005 takes a product of exactly eight zeros, where the order above has ten. Seven
// zeros fail on length and 00000001 fails on value, both with 0005.
TEST_F(OrderEntryActionsTest, OrdersOfThreePartCodesHaveTheirEightDigitProduct) {
  struct Case {
    const char* productId;
    const char* respCode;
  } cases[] = {{"00000000", "0000"}, {"0000000", "0005"}, {"00000001", "0005"}};
  for (const auto& c : cases) {
    Value answer = send({{"application", "RequestOrder"}, {"merchantId", "0004000005"}, {"mobileNo", kMember},
                         {"productId", c.productId}, {"orderAmt", "300"}, {"orderDesc", "O2"},
                         {"orderRemark", ""}, {"payTool", ""}});
    EXPECT_EQ(platform::stringOf(answer, "respCode"), c.respCode) << c.productId << answer.dump();
  }
}

TEST_F(OrderEntryActionsTest, TheUsersReadersComeWithTheirCardsMasked) {
  // Before any reader is stored the answer is an empty array, not a missing resultBean.
  Value empty = send({{"application", "QueryBindTerminalAndCard"}, {"mobileNo", kMember}});
  ASSERT_EQ(platform::stringOf(empty, "respCode"), "0000") << empty.dump();
  EXPECT_EQ(empty["resultBean"], Value::array());

  // One card number is long enough to show its ends, one is too short for that, and the second
  // reader is stored without any bindCards.
  Value readers = Value::array({{{"terminalId", "ORIN0001"},
                                 {"bindCards", Value::array({{{"bankId", "102"}, {"cardNo", "6222020200112233445"}},
                                                             {{"bankId", ""}, {"cardNo", "12345"}}})}},
                                {{"terminalId", "ORIN0002"}}});
  Value stored = server.control({{"boundReaders", readers}, {"mobile", kMember}});
  ASSERT_TRUE(platform::boolOf(stored, "ok")) << stored.dump();
  env.advance(1);  // not the same request again
  Value answer = send({{"application", "QueryBindTerminalAndCard"}, {"mobileNo", kMember}});
  // The card number of 19 digits keeps its first six and last four, with nine asterisks between,
  // so its length is unchanged. The one of five digits is masked whole, as showing ten would
  // reveal all of it. The reader stored without bindCards comes back with an empty array.
  EXPECT_EQ(answer["resultBean"],
            Value::array({{{"terminalId", "ORIN0001"},
                           {"bindCards", Value::array({{{"bankId", "102"}, {"cardNo", "622202*********3445"}},
                                                       {{"bankId", ""}, {"cardNo", "*****"}}})}},
                          {{"terminalId", "ORIN0002"}, {"bindCards", Value::array()}}}))
      << answer.dump();

  // In turn: a text where the list belongs, a reader without its terminalId, and a card whose
  // bankId is a number and which has no cardNo.
  for (const Value& bad : {Value("ORIN0001"), Value::array({{{"bindCards", Value::array()}}}),
                           Value::array({{{"terminalId", "T"}, {"bindCards", Value::array({{{"bankId", 102}}})}}})}) {
    Value refused = server.control({{"boundReaders", bad}, {"mobile", kMember}});
    EXPECT_FALSE(platform::boolOf(refused, "ok")) << bad.dump();
  }
  EXPECT_FALSE(platform::boolOf(server.control({{"boundReaders", Value::array()}, {"mobile", "10000000000"}}), "ok"));
}

TEST_F(OrderEntryActionsTest, ABankCardsBalanceNeedsItsPinBlockBoundToNoOrder) {
  server.control({{"keepSecrets", true}});
  // With no balance stored for the user, the enquiry still succeeds and answers "0".
  Value nothingSet = balanceEnquiry();
  ASSERT_EQ(platform::stringOf(nothingSet, "respCode"), "0000") << nothingSet.dump();
  EXPECT_EQ(platform::stringOf(nothingSet, "balance"), "0");

  // The balance is stored as a number and answered as text. The last check of this test shows that
  // the text "2050" is not accepted here.
  ASSERT_TRUE(platform::boolOf(server.control({{"cardBalance", {{"balance", 2050}}}, {"mobile", kMember}}), "ok"));
  Value answer = balanceEnquiry({{"transLogNo", "000053"}});
  EXPECT_EQ(platform::stringOf(answer, "balance"), "2050") << answer.dump();
  EXPECT_EQ(platform::stringOf(balanceEnquiry({{"cardPassword", "000000"}, {"transLogNo", "000054"}}), "respCode"),
            "0000")
      << "the reader's keypad marker";
  // The digits 000002 agree with the two bytes A1 B2 that follow. In the refused FA000003A1B2
  // three are announced and only two follow, which gives 0014.
  EXPECT_EQ(platform::stringOf(balanceEnquiry({{"cardInfo", "FB000002A1B2"}, {"transLogNo", "000056"}}), "respCode"),
            "0000")
      << "a terminal record of the bytes it counts";

  // Each case changes a single field of the accepted request, so the code it gets belongs to that
  // field.
  struct Case {
    const char* name;
    Value change;
    const char* respCode;
  } cases[] = {
      {"bound to an order", {{"orderId", "2024050600000001"}}, "0005"},
      {"card data not hex", {{"cardInfo", "FE00-XYZ-123"}}, "0014"},
      {"terminal record shorter than its count", {{"cardInfo", "FA000003A1B2"}}, "0014"},
      {"short PIN", {{"cardPassword", "12345"}}, "0055"},
      {"PIN sent in the clear", {{"encodetype", ""}}, "0095"},
      {"no log number", {{"transLogNo", "51"}}, "0005"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // These run after 2050 was stored, so there is a balance that a refusal could have given away.
    Value refused = balanceEnquiry(c.change);
    EXPECT_EQ(platform::stringOf(refused, "respCode"), c.respCode) << refused.dump();
    EXPECT_FALSE(platform::has(refused, "balance"));
  }

  // A stored refusal takes the place of the stored balance, and its text reaches the user
  // unchanged as respDesc, under 0057.
  server.control({{"cardBalance", {{"refusal", "该卡暂不支持余额查询"}}}, {"mobile", kMember}});
  Value refused = balanceEnquiry({{"transLogNo", "000055"}});
  EXPECT_EQ(platform::stringOf(refused, "respCode"), "0057");
  EXPECT_EQ(platform::stringOf(refused, "respDesc"), "该卡暂不支持余额查询");
  EXPECT_FALSE(platform::boolOf(server.control({{"cardBalance", {{"balance", "2050"}}}, {"mobile", kMember}}), "ok"));
}

}  // namespace
