// The stand-in server's voucher, game, reader-fee and shopping-card
// actions: their offers (built in, or set by control commands), what a
// paid order buys, and what paid orders of these services recorded.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/bytes.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "tests/support/card_data.h"
#include "tests/tools/payserver/payment_fixture.h"

namespace {

using payment_fixture::kMember;
using platform::Value;

constexpr const char* kServiceCard = test_card_data::kUnknownCard;

// The two helpers move the clock on after their last request, so they can be called one after
// another. Tests that call send directly have to advance it themselves between requests.
class PaidServiceActionsTest : public payment_fixture::PaymentTest {
 protected:
  // Registers the order the checkout would for the service and pays it by
  // card; answers the payment's answer.
  Value payServiceByCard(const std::string& merchantId, std::int64_t fen, const std::string& desc,
                         const std::string& remark) {
    // The merchant chooses the service, while the description and remark say what is bought. Both
    // stay with the order: the payment below does not repeat them and reaches them only through
    // the orderId.
    Value order = send({{"application", "RequestOrder"}, {"merchantId", merchantId}, {"mobileNo", kMember},
                        {"productId", "0000000000"}, {"orderAmt", std::to_string(fen)},
                        {"orderDesc", desc}, {"orderRemark", remark}, {"payTool", "01"}});
    env.advance(1);
    // Merchant, product and amount repeat those of the registration. If that failed, orderId is
    // empty here and the check on the payment reports it.
    Value paid = send({{"application", "TivoxCardPay"}, {"mobileNo", kMember}, {"cardInfo", kServiceCard},
                       {"cardPassword", "123456"}, {"merchantId", merchantId}, {"productId", "0000000000"},
                       {"orderAmt", std::to_string(fen)}, {"orderId", platform::stringOf(order, "orderId")},
                       {"transLogNo", "000071"}, {"encodetype", "bankpassword"}});
    // This has to be an EXPECT: gtest's ASSERT macros return without a value, which a function
    // returning Value cannot do. After a failure the caller still gets the answer.
    EXPECT_EQ(platform::stringOf(paid, "respCode"), "0000") << paid.dump();
    // Every payment uses the log number 000071, so the next one needs a moment of its own.
    env.advance(1);
    return paid;
  }

  // Both dates are eight digits, yyyymmdd, and both ends count: a range from a day to the same day
  // finds that day's voucher. The answer is not checked here because callers also send ranges that
  // must be refused.
  Value vouchersBought(const std::string& type, const std::string& begin, const std::string& end) {
    Value answer = send({{"application", "QuqiGetHisRecords"}, {"mobileNo", kMember}, {"beginDate", begin},
                         {"endDate", end}, {"productType", type}});
    env.advance(1);
    return answer;
  }
};

TEST_F(PaidServiceActionsTest, VoucherProductsAreOfferedByTypeAndCanBeReplaced) {
  Value jd = send({{"application", "quqigetproductno"}, {"platform", "iphone"}, {"productType", "JD"}});
  ASSERT_EQ(platform::stringOf(jd, "respCode"), "0000") << jd.dump();
  EXPECT_EQ(platform::stringOf(jd, "returnCode"), "00000");
  ASSERT_FALSE(jd["records"].empty());
  for (const auto& product : jd["records"]) {
    EXPECT_EQ(product["productType"], "JD");
    for (const char* key : {"productName", "unitprice", "productNo"})
      EXPECT_FALSE(platform::stringOf(product, key).empty()) << key;
  }
  env.advance(1);
  // An unknown type is not an error of the request: respCode stays 0000, and the refusal is in
  // returnCode 00001 with its returnMsg.
  Value unknown = send({{"application", "quqigetproductno"}, {"platform", "iphone"}, {"productType", "XX"}});
  EXPECT_EQ(platform::stringOf(unknown, "respCode"), "0000");
  EXPECT_EQ(platform::stringOf(unknown, "returnCode"), "00001");
  EXPECT_FALSE(platform::stringOf(unknown, "returnMsg").empty());
  env.advance(1);

  Value products = Value::array({{{"productName", "测试卡"}, {"unitprice", "9.99"}, {"productNo", "T1"},
                                  {"productType", "JD"}}});
  ASSERT_TRUE(platform::boolOf(server.control({{"voucherCatalog", {{"productType", "JD"}, {"records", products}}}}), "ok"));
  // Equality with the whole list shows that the stored records replace the built-in JD ones and
  // are not added to them.
  EXPECT_EQ(send({{"application", "quqigetproductno"}, {"platform", "iphone"}, {"productType", "JD"}})["records"],
            products);
  // The price is the number 9 here, where the accepted record has the text "9.99".
  Value refused = server.control({{"voucherCatalog", {{"productType", "JD"}, {"records", {{{"unitprice", 9}}}}}}});
  EXPECT_FALSE(platform::boolOf(refused, "ok")) << "a product of texts only";
}

TEST_F(PaidServiceActionsTest, APaidVoucherOrderIsAVoucherListedByItsDayAndType) {
  // 5000 fen under the description JD0050 become a voucher with the amount "50.00" and the product
  // name of the 50 yuan card. The remark JD is the type it is later listed under.
  Value paid = payServiceByCard("0007000001", 5000, "JD0050", "JD");
  // The day and time are taken from the server's log of the payment, not from the test's own
  // clock. This has to be read before the listing below, which is a request too.
  const Value fields = lastLog()["fields"];
  const std::string day = platform::stringOf(fields, "transDate");
  ASSERT_EQ(day.size(), 8u) << fields.dump();

  Value listed = vouchersBought("JD", day, day);
  ASSERT_EQ(platform::stringOf(listed, "respCode"), "0000") << listed.dump();
  EXPECT_EQ(platform::stringOf(listed, "code"), "00");
  // An ASSERT, because the next line takes the first record and must not run on an empty list.
  ASSERT_EQ(listed["records"].size(), 1u);
  const Value& voucher = listed["records"][0];
  // The voucher is tied to its payment by the order number.
  EXPECT_EQ(voucher["bizTrackNo"], platform::stringOf(paid, "orderId"));
  EXPECT_EQ(voucher["amount"], "50.00");
  EXPECT_EQ(voucher["ysdate"], day);
  EXPECT_EQ(voucher["ystime"], platform::stringOf(fields, "transTime"));
  EXPECT_EQ(platform::stringOf(voucher, "cardNo").size(), 16u);
  // cardPass is base64 text that decodes to eight bytes. Decoding can fail, so the result is
  // tested before it is used.
  auto password = platform::bytes::base64Decode(platform::stringOf(voucher, "cardPass"));
  ASSERT_TRUE(password) << voucher.dump();
  EXPECT_EQ(password->size(), 8u);
  EXPECT_EQ(server.control({{"get", "vouchers"}, {"mobile", kMember}})["vouchers"][0]["productName"], "京东E卡50元");

  EXPECT_TRUE(vouchersBought("TC", day, day)["records"].empty()) << "another type";
  EXPECT_TRUE(vouchersBought("JD", "20000101", "20000301")["records"].empty()) << "other days";
  // In turn: a begin date that does not exist (30 February), a begin after its end, a range of 126
  // days, and no begin date at all.
  const struct {
    const char* begin;
    const char* end;
  } refusals[] = {{"20240230", "20240301"}, {"20240506", "20240505"}, {"20240101", "20240506"}, {"", "20240506"}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(std::string(r.begin) + "-" + r.end);
    Value refused = vouchersBought("JD", r.begin, r.end);
    EXPECT_EQ(platform::stringOf(refused, "respCode"), "0000");
    // As with the products, a refused range keeps respCode 0000. Only code and msg tell it from a
    // range without vouchers.
    EXPECT_EQ(platform::stringOf(refused, "code"), "01") << refused.dump();
    EXPECT_FALSE(platform::stringOf(refused, "msg").empty());
  }
}

TEST_F(PaidServiceActionsTest, GameListsAnswerAsTheGameServiceDoes) {
  Value groups = send({{"application", "gamerecharge"}});
  // The game answers use a respCode of two digits, "00", not the usual "0000". Whether anything
  // was found is in retcode: "1" for a list, "0" for an unknown cardid.
  ASSERT_EQ(platform::stringOf(groups, "respCode"), "00") << groups.dump();
  EXPECT_EQ(platform::stringOf(groups, "retcode"), "1");
  ASSERT_FALSE(groups["ret_cardinfos"]["list"].empty());
  // data is a text that itself holds JSON, so it needs a second parse, and the parse result is
  // tested before is_object is called on it.
  auto data = platform::parseJson(platform::stringOf(groups, "data"));
  ASSERT_TRUE(data && data->is_object()) << "data is a JSON text";
  // Taking the first group's own cardid keeps the test independent of which groups are built in.
  const std::string cardid = platform::stringOf(groups["ret_cardinfos"]["list"][0], "cardid");
  env.advance(1);
  Value products = send({{"application", "gamerechargesmallquery"}, {"cardid", cardid}});
  EXPECT_EQ(platform::stringOf(products, "retcode"), "1") << products.dump();
  for (const auto& product : products["ret_cardinfos"]["list"]) {
    for (const char* key : {"cardid", "cardname", "othername", "pervalue", "accountdesc", "amounts"})
      EXPECT_FALSE(platform::stringOf(product, key).empty()) << key;
  }
  env.advance(1);
  Value unknown = send({{"application", "gamerechargesmallquery"}, {"cardid", "9999"}});
  EXPECT_EQ(platform::stringOf(unknown, "respCode"), "00");
  EXPECT_EQ(platform::stringOf(unknown, "retcode"), "0");
  env.advance(1);

  Value seeded = Value::array({{{"cardid", "7"}, {"cardname", "测试游戏"}, {"othername", "区服"},
                                {"pervalue", "9.9"}, {"accountdesc", "游戏账号"}, {"amounts", "1-100"}}});
  ASSERT_TRUE(platform::boolOf(server.control({{"gameProducts", {{"cardid", "7"}, {"list", seeded}}}}), "ok"));
  EXPECT_EQ(send({{"application", "gamerechargesmallquery"}, {"cardid", "7"}})["ret_cardinfos"]["list"], seeded);
}

TEST_F(PaidServiceActionsTest, AReaderOwesWhatItsPsamStatusSays) {
  Value status = {{"psamid", "1234567890ABCDEF"}, {"flag", "3"},          {"branchname", "上海分公司"},
                  {"termDevType2", "2500"},       {"branchremark", "13900001111"}, {"describe", "请缴纳终端费"}};
  ASSERT_TRUE(platform::boolOf(server.control({{"psamStatus", status}}), "ok"));
  Value known = send({{"application", "QKGetPsamStatus"}, {"psamid", "1234567890ABCDEF"}});
  ASSERT_EQ(platform::stringOf(known, "respCode"), "0000") << known.dump();
  // Every stored field except psamid, which only selects the record, must come back unchanged.
  for (const char* key : {"flag", "branchname", "termDevType2", "branchremark", "describe"})
    EXPECT_EQ(known[key], status[key]) << key;
  env.advance(1);
  // A reader with no stored status is not refused: it gets flag "0" and a description to show.
  Value unknown = send({{"application", "QKGetPsamStatus"}, {"psamid", "0000000000000000"}});
  EXPECT_EQ(platform::stringOf(unknown, "respCode"), "0000");
  EXPECT_EQ(platform::stringOf(unknown, "flag"), "0");
  EXPECT_FALSE(platform::stringOf(unknown, "describe").empty());
}

TEST_F(PaidServiceActionsTest, APaidShoppingCardOrderListsItsCardsByItsReceipt) {
  // 25000 fen are 250 yuan, which gives three cards: two for the full hundreds and one for the 50
  // yuan begun.
  Value paid = payServiceByCard("0012000001", 25000, "购物卡", "");
  // The receipt text holds the tracking number, day and time joined by "#". These three are the
  // key to the cards, so a change to printInfo's format breaks the lookup.
  auto parts = platform::text::split(platform::stringOf(paid, "printInfo"), "#");
  ASSERT_EQ(parts.size(), 3u) << paid.dump();
  Value cards = send({{"application", "OFKMOrderDetailInfo"}, {"biztrackno", parts[0]}, {"ysdate", parts[1]},
                      {"ystime", parts[2]}});
  ASSERT_EQ(platform::stringOf(cards, "respCode"), "0000") << cards.dump();
  auto data = platform::parseJson(platform::stringOf(cards, "data"));
  ASSERT_TRUE(data && data->is_object());
  EXPECT_EQ(platform::stringOf(*data, "code"), "00");
  ASSERT_EQ((*data)["records"].size(), 3u) << "one card per started 100 yuan";
  for (const auto& card : (*data)["records"]) {
    EXPECT_EQ(platform::stringOf(card, "cardno").size(), 16u);
    EXPECT_EQ(platform::stringOf(card, "cardpws").size(), 6u);
    EXPECT_EQ(platform::stringOf(card, "expiretime").size(), 10u);
  }
  env.advance(1);
  // The number and day are right and only the time is wrong, which shows that the time is part of
  // the key. The refusal, code 01, is inside the data text.
  Value wrongTime = send({{"application", "OFKMOrderDetailInfo"}, {"biztrackno", parts[0]},
                          {"ysdate", parts[1]}, {"ystime", "000000"}});
  EXPECT_EQ(platform::stringOf(*platform::parseJson(platform::stringOf(wrongTime, "data")), "code"), "01");
}

TEST_F(PaidServiceActionsTest, PaidTopUpsFeesTransfersAndPageOrdersAreRecorded) {
  // `key` names the field of the recorded effect in which the order's description must turn up. It
  // depends on the kind: account, posPhone, payeeCardNo or partnerOrderId.
  const struct {
    const char* merchant;
    const char* kind;
    const char* key;
  } cases[] = {
      {"0001000002", "topUp", "account"},     {"0003000002", "topUp", "account"},
      {"0003000001", "topUp", "account"},     {"0006000001", "topUp", "account"},
      {"0009000001", "readerFee", "posPhone"}, {"0011000001", "readerFee", "posPhone"},
      {"0007000002", "transfer", "payeeCardNo"}, {"0003000008", "transfer", "payeeCardNo"},
      {"0013000001", "partnerOrder", "partnerOrderId"}, {"0008000001", "partnerOrder", "partnerOrderId"},
      {"0005000001", "partnerOrder", "partnerOrderId"},
  };
  // Each description is unique, for example D0009000001, so an effect recorded for the wrong order
  // would show. The remark holds nothing but commas and cannot be mistaken for it.
  for (const auto& c : cases) payServiceByCard(c.merchant, 100, std::string("D") + c.merchant, ",,,,");
  Value effects = server.control({{"get", "paidEffects"}, {"mobile", kMember}})["paidEffects"];
  // The sizes must agree before the loop indexes both lists. It also means that no payment
  // recorded two effects or none.
  ASSERT_EQ(effects.size(), std::size(cases)) << effects.dump();
  // Effects are compared by position, so they must be listed in the order in which the payments
  // were made.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].merchant);
    EXPECT_EQ(effects[i]["merchantId"], cases[i].merchant);
    EXPECT_EQ(effects[i]["kind"], cases[i].kind);
    EXPECT_EQ(effects[i][cases[i].key], std::string("D") + cases[i].merchant);
    // The amount is recorded as a number in fen, unlike a voucher's amount, which is text in yuan.
    EXPECT_EQ(effects[i]["amount"], 100);
  }
}

}  // namespace
