// The micro-shop's actions: goods with a JPEG picture, goods orders checked
// against the seller's goods, their lists and detail, the buyer's cancel
// and the payment that marks a waiting goods order paid.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/bytes.h"
#include "platform/foundation/value.h"
#include "platform/ui/image.h"
#include "tests/support/card_data.h"
#include "tests/tools/payserver/payment_fixture.h"

namespace {

using payment_fixture::kMember;
using platform::Value;

// The seller is a second number beside kMember, so an order here has a buyer and a seller with
// accounts of their own.
constexpr const char* kShopSeller = "13900139000";

// Every test starts with a seller who has two goods, cup at 1000 fen and towel at 550. The ids are
// the server's and are read back in SetUp, so tests use the two fields and no fixed ids.
class ShopActionsTest : public payment_fixture::PaymentTest {
 protected:
  void SetUp() override {
    PaymentTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, not from this
    // one. Without the check the control calls below would run against a server that may not have
    // started.
    if (IsSkipped() || HasFatalFailure()) return;
    server.control({{"user", {{"mobileNo", kShopSeller}}}});
    // The order matters: cup is the seller's first goods and towel the second, so goods a test
    // adds later stand at index 2.
    cup = addGoods("1000");
    towel = addGoods("550");
  }

  // Adds goods through the control channel, which takes no picture, unlike QKCommodityAdd. A
  // failure is recorded but does not stop the test, so look at the first failure reported when
  // later ids seem wrong.
  std::string addGoods(const std::string& fen) {
    Value added = server.control({{"goods",
                                   {{"commodityname", "g" + fen},
                                    {"commoditytype", "1"},
                                    {"commodityprice", fen},
                                    {"commoditydescri", "d"}}},
                                  {"mobile", kShopSeller}});
    EXPECT_TRUE(platform::boolOf(added, "ok")) << added.dump();
    return platform::stringOf(added, "id");
  }

  static Value line(const std::string& id, const std::string& count) {
    return {{"commodityid", id}, {"count", count}};
  }

  // The count and the amount are passed in and not worked out from the lines, so that a test can
  // send sums that disagree with them. The lines travel as JSON text inside one field, not as a
  // nested array.
  Value order(const Value& lines, const std::string& count, const std::string& amount,
              const std::string& seller = kShopSeller) {
    // Moves the clock on so that two orders placed in a row do not share a moment.
    env.advance(1);
    return send({{"application", "QKCommodityOrderAdd"},
                 {"buyersno", kMember},
                 {"sellerno", seller},
                 {"commoditycount", count},
                 {"commoditypriceamount", amount},
                 {"commoditylist", lines.dump(2)}});
  }

  Value goodsOrders() { return server.control({{"get", "goodsOrders"}})["goodsOrders"]; }

  std::string cup, towel;
};

TEST_F(ShopActionsTest, AnOrderMustMatchTheSellersGoodsAndItsSums) {
  // These goods exist but belong to the member, so the order naming them under kShopSeller is
  // refused for whose they are, not because the id is unknown.
  const std::string foreign = platform::stringOf(server.control({{"goods",
                                                                  {{"commodityname", "x"},
                                                                   {"commoditytype", "1"},
                                                                   {"commodityprice", "1"},
                                                                   {"commoditydescri", "d"}}},
                                                                 {"mobile", kMember}}),
                                                 "id");
  // Two cups and one towel: the count is 2 + 1 = 3 and the amount 2 * 1000 + 550 = 2550.
  const Value both = Value::array({line(cup, "2"), line(towel, "1")});
  // Each row breaks one rule. The zero-count and empty-list rows state sums of 0 that agree with
  // their lines, so the sums cannot be the reason for the refusal.
  const struct {
    Value lines;
    const char* count;
    const char* amount;
    const char* seller;
    const char* code;
  } cases[] = {
      {both, "4", "2550", kShopSeller, "0005"},
      {both, "3", "2551", kShopSeller, "0006"},
      {Value::array({line(foreign, "1")}), "1", "1", kShopSeller, "0003"},
      {Value::array({line(cup, "0")}), "0", "0", kShopSeller, "0004"},
      {Value::array(), "0", "0", kShopSeller, "0002"},
      {both, "3", "2550", "13700000000", "0001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Value refused = order(c.lines, c.count, c.amount, c.seller);
    // A refused order is still answered with respCode "0000"; the verdict on the order is in the
    // separate field "code". Checking respCode alone would take every refusal here for a success.
    EXPECT_EQ(platform::stringOf(refused, "respCode"), "0000") << refused.dump();
    EXPECT_EQ(platform::stringOf(refused, "code"), c.code) << refused.dump();
  }
  // No refusal may leave an order behind, and the count of one below relies on this.
  EXPECT_TRUE(goodsOrders().empty());

  Value accepted = order(both, "3", "2550");
  EXPECT_EQ(platform::stringOf(accepted, "code"), "0000") << accepted.dump();
  ASSERT_EQ(goodsOrders().size(), 1u);
  const Value kept = goodsOrders()[0];
  EXPECT_EQ(kept["orderno"], accepted["orderNo"]);
  // "2" is an order waiting for payment; the last test sees it become "3" when paid and "4" when
  // cancelled.
  EXPECT_EQ(kept["orderstatus"], "2");
  EXPECT_EQ(kept["lines"][0]["commoditycount"], "2");
  // The request's lines carry only an id and a count, so this price was taken from the seller's
  // goods.
  EXPECT_EQ(kept["lines"][0]["commodityprice"], "1000");
}

TEST_F(ShopActionsTest, GoodsNeedAJpegPictureAndAPriceAboveZero) {
  signIn({{"mobileNo", kShopSeller}});
  const std::string shopId = platform::stringOf(
      server.control({{"get", "shop"}, {"mobile", kShopSeller}})["shop"], "shopid");
  // One picture is encoded both ways, so the PNG and JPEG rows differ in format and not in
  // content.
  auto picture = ui::Image::solidColor(ui::Color::rgb255(1, 2, 3), {200, 200});
  const std::string jpeg =
      platform::bytes::base64Encode(platform::bytes::ByteView(picture->jpegData(1.0)));
  const std::string png =
      platform::bytes::base64Encode(platform::bytes::ByteView(picture->pngData()));
  // The first 300 bytes begin like the good JPEG and then break off, so looking at the leading
  // bytes alone would not refuse them. The whole encoding must be longer than 300 bytes for this
  // to cut anything.
  const std::string cut = platform::bytes::base64Encode(
      platform::bytes::ByteView(picture->jpegData(1.0)).subspan(0, 300));
  // Each refused row has a single fault, in the picture or in the price; the last row joins the
  // good values of both and must pass.
  const struct {
    std::string price;
    std::string imgurl;
    const char* respCode;
  } cases[] = {{"1250", png, "0005"}, {"1250", cut, "0005"},  {"1250", "not base64!", "0005"},
               {"0", jpeg, "0005"},   {"-500", jpeg, "0005"}, {"1250", jpeg, "0000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.price + " " + c.imgurl.substr(0, 8));
    env.advance(1);
    Value answer = send({{"application", "QKCommodityAdd"},
                         {"shopid", shopId},
                         {"commodityname", "n"},
                         {"commoditytype", "1"},
                         {"commodityprice", c.price},
                         {"commoditydescri", "d"},
                         {"imgurl", c.imgurl},
                         {"mobileNo", kShopSeller}});
    EXPECT_EQ(platform::stringOf(answer, "respCode"), c.respCode) << answer.dump();
  }
  Value goods = server.control({{"get", "shop"}, {"mobile", kShopSeller}})["shop"]["goods"];
  // Two goods from SetUp and the one accepted row make three; the five refused rows added nothing.
  ASSERT_EQ(goods.size(), 3u);
  // The request names no width, so 200 can only come from the decoded picture.
  EXPECT_EQ(goods[2]["pictureWidth"], 200);
}

TEST_F(ShopActionsTest, ThePaymentNamingAWaitingOrderMarksItPaidAndOnlyTheBuyerCancels) {
  const std::string paidNo =
      platform::stringOf(order(Value::array({line(cup, "1")}), "1", "1000"), "orderNo");
  const std::string keptNo =
      platform::stringOf(order(Value::array({line(towel, "1")}), "1", "550"), "orderNo");
  // The seller may not cancel the buyer's order.
  signIn({{"mobileNo", kShopSeller}});
  // "0011" refuses someone who is not the buyer; the same request for a paid order gets "0012"
  // further down.
  EXPECT_EQ(
      platform::stringOf(send({{"application", "QKUpdateOrder"}, {"orderId", keptNo}}), "respCode"),
      "0011");
  // Order type "2" lists what the number sold and "1" what it bought, so the seller has two and
  // none.
  Value sales =
      send({{"application", "QKOrderQuery"}, {"mobileNo", kShopSeller}, {"ordertype", "2"}});
  EXPECT_EQ(sales["data"].size(), 2u);
  EXPECT_TRUE(
      send({{"application", "QKOrderQuery"}, {"mobileNo", kShopSeller}, {"ordertype", "1"}})["data"]
          .empty());

  signIn({{"mobileNo", kMember}});
  // This is a payment order with its own number, apart from the goods order. The payment carries
  // both: orderId for this one and c2corderid for the goods order it settles.
  const std::string orderId = registerOrder(1000, "0002000002");
  env.advance(1);
  Value paid = send({{"application", "TivoxCardPay"},
                     {"mobileNo", kMember},
                     {"cardInfo", test_card_data::kUnknownCard},
                     {"cardPassword", "123456"},
                     {"merchantId", "0002000002"},
                     {"productId", "0000000000"},
                     {"orderAmt", "1000"},
                     {"orderId", orderId},
                     {"transLogNo", "000061"},
                     {"encodetype", "bankpassword"},
                     {"cardPayType", "01"},
                     {"c2corderid", paidNo}});
  ASSERT_EQ(platform::stringOf(paid, "respCode"), "0000") << paid.dump();
  Value detail = send({{"application", "QKOrderQueryDetail"}, {"orderId", paidNo}});
  ASSERT_EQ(detail["orderinfo"].size(), 1u) << detail.dump();
  EXPECT_EQ(detail["orderinfo"][0]["orderstatus"], "3");
  EXPECT_EQ(platform::stringOf(detail["orderinfo"][0], "paydate").size(), 8u);
  EXPECT_EQ(detail["data"][0]["commodityid"], cup);

  env.advance(1);
  EXPECT_EQ(
      platform::stringOf(send({{"application", "QKUpdateOrder"}, {"orderId", paidNo}}), "respCode"),
      "0012")
      << "a paid order is not cancelled";
  env.advance(1);
  // The seller's refused attempt left this order waiting, so the buyer can still cancel it.
  Value cancelled = send({{"application", "QKUpdateOrder"}, {"orderId", keptNo}});
  EXPECT_EQ(platform::stringOf(cancelled, "respCode"), "0000") << cancelled.dump();
  Value purchases =
      send({{"application", "QKOrderQuery"}, {"mobileNo", kMember}, {"ordertype", "1"}});
  ASSERT_EQ(purchases["data"].size(), 2u);
  // The later order comes first: index 0 is the cancelled towel order and index 1 the paid cup
  // order. Cancelling keeps the order in the list.
  EXPECT_EQ(purchases["data"][0]["orderstatus"], "4");
  EXPECT_EQ(purchases["data"][1]["orderstatus"], "3");
}

}  // namespace
