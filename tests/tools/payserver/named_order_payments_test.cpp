// Payments that name an order besides the one registered for them (a train
// or flight booking, a hotel booking, a goods order, a fine, a bill, a
// voucher): the stand-in payment server pays them only when the named order
// is the payer's, waits for payment, belongs to the payment's merchant and
// costs the payment's amount; anything else is refused before money moves,
// whichever road the payment takes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/foundation/date_format.h"
#include "platform/foundation/value.h"
#include "tests/tools/payserver/payment_fixture.h"

namespace {

using payment_fixture::kMember;
using platform::Value;

// Owner of the shop that orderGoods() buys from. The goods cases also send this number as the pay
// order's description, while the goods order itself is named by `c2corderid`.
constexpr const char* kNamedSeller = "13900139000";
// In fen, so 10000 yuan: more than all the accepted cases together (215931 fen), which keeps a
// refusal from being put down to an empty wallet.
constexpr std::int64_t kNamedBalance = 1000000;
// The built-in company 310401 reads the amount from characters 12 to 19.
constexpr const char* kNamedBillCode = "310401777777000205802505";
// The third field is the company and the fourth repeats kNamedBillCode, so the two constants have
// to change together. Counted from zero, characters 12 to 19 of the code are 00020580, which is
// why the bill cases pay 20580 fen.
constexpr const char* kNamedBillRemark = "04|3|310401|310401777777000205802505|202505|";
// The merchant of the plain top-up, which names no order. It also serves as the wrong merchant in
// the train, hotel and goods cases.
constexpr const char* kNamedTopUp = "0001000001";

// The helpers form a chain: one books an order and returns its number, registerPayOrder()
// registers a pay order that names it, and payByBalance() or alipayRequest() tries to pay.
// Bookings state prices in yuan, some of them with decimals, but pay orders are in fen, so a
// booking of 573.50 yuan needs a pay order of 57350.
class NamedOrderPaymentsTest : public payment_fixture::PaymentTest {
 protected:
  void SetUp() override {
    PaymentTest::SetUp();
    // A skip or a fatal failure in the base SetUp() only returns from that function, so without
    // this check the sign-in below would still run against a server that may not be up.
    if (IsSkipped() || HasFatalFailure()) return;
    signIn({{"mobileNo", kMember}, {"balance", kNamedBalance}});
    server.control({{"user", {{"mobileNo", kNamedSeller}}}});
  }

  // A train booking of one traveller: 553.50 yuan and the fee of 20.
  std::string bookTrain() {
    // Comes before the booking, whose trainInfo names G101.
    sellTrainG101();
    env.advance(1);
    Value booked = send({{"application", "SaveTrainOrderInfo"},
                         {"mobileNo", kMember},
                         {"trainInfo", "G101|2024-05-09|北京南|上海虹桥|07:00|12:35"},
                         {"passenageInfo", "成人|张三|二代身份证|110101199001017777|13800138000|二等座|553.50|5|5|"},
                         {"contactInfo", "张三|13800138000"},
                         {"expInfo", "0|||||"}});
    EXPECT_EQ(platform::stringOf(booked, "respCode"), "0000") << booked.dump();
    return platform::stringOf(booked["resultBean"], "ORDERID");
  }
  // A flight booking of one passenger on a seeded flight: 1120 yuan.
  std::string bookFlight() {
    // The route, date, flight number, plane type and times seeded here are repeated in the
    // booking's flight_info. The total is the sale price 1000, plus 50 and 50, plus the insurance
    // of 20 in the passenger record: 1120 yuan, checked below.
    Value flight = {{"FLIGHT", "CA1501"}, {"GO_TIME", "08:00"}, {"TO_TIME", "10:15"}, {"PTYPE", "738"},
                    {"IS_JT", "0"},       {"JJ", "50"},         {"RY", "50"},
                    {"DATA",
                     {{{"SEAT", "Y"}, {"ZK", "100"}, {"PRICE_STAND", "1130"}, {"PRICE_SALE", "1000"},
                       {"PRICE_COST", "950"}, {"COUNT", ""}}}}};
    server.control({{"flights", Value::array({flight})}, {"dep", "PEK"}, {"arr", "SHA"}, {"date", "2024-05-08"}});
    env.advance(1);
    Value booked = send({{"application", "KDHWMakeAirOrder"},
                         {"mobileNo", kMember},
                         {"flight_info", "CA1501|738|2024-05-08|PEK|SHA|北京首都|上海虹桥|08:00|10:15"},
                         {"seat_info", "Y|100|1130"},
                         {"contactInfo", "张三|13800138000"},
                         {"passenageInfo", "adu|张三|NI|110101199003077777||1000|950|50|50|航空意外险-20-5|0|0|0|0"},
                         {"expInfo", "0|||||"}});
    EXPECT_EQ(platform::stringOf(booked["resultBean"], "AMOUNT"), "1120.00") << booked.dump();
    return platform::stringOf(booked["resultBean"], "ORDERID");
  }
  // One night in the standard room of a built-in hotel: 288 yuan.
  std::string bookHotel() {
    // The stay is dated from the test's clock, not from fixed days; 86400 seconds later gives the
    // next date, hence one night.
    const std::string today = platform::formatDate(env.now(), "yyyy-MM-dd");
    const std::string tomorrow = platform::formatDate(env.now() + 86400, "yyyy-MM-dd");
    env.advance(1);
    Value booked = send({{"application", "QKHotelOrderPub"}, {"cmobile", kMember}, {"hotelid", "10001"},
                         {"hotelname", "锦程大酒店"}, {"roomtypeid", "1"}, {"roomtypename", "标准间"},
                         {"rateplanid", "100011"}, {"arrivedate", today}, {"leavedate", tomorrow},
                         {"arrivetimeearly", today}, {"arrivetimelate", tomorrow}, {"roomcount", "1"},
                         {"guestnames", "张三"}, {"connectormobile", "13700137000"}, {"connectorname", "张三"},
                         {"totalprice", "288.00"}});
    EXPECT_EQ(platform::stringOf(booked["resultBean"], "RESULT"), "0") << booked.dump();
    return platform::stringOf(booked["resultBean"], "orderid");
  }
  // A goods order of one article of 10 yuan from the seller's shop.
  std::string orderGoods() {
    // Puts a new article on sale at each call, so a test that calls this twice gets two separate
    // goods orders. The article's price is in fen, and one piece makes the order's amount 1000 as
    // well.
    Value goods = server.control({{"goods",
                                   {{"commodityname", "杯子"}, {"commoditytype", "1"}, {"commodityprice", "1000"},
                                    {"commoditydescri", "d"}}},
                                  {"mobile", kNamedSeller}});
    env.advance(1);
    // The article list travels as JSON text inside a field, hence the dump(); its id is the one
    // the control call has just returned.
    Value ordered = send({{"application", "QKCommodityOrderAdd"}, {"buyersno", kMember}, {"sellerno", kNamedSeller},
                          {"commoditycount", "1"}, {"commoditypriceamount", "1000"},
                          {"commoditylist",
                           Value::array({{{"commodityid", platform::stringOf(goods, "id")}, {"count", "1"}}}).dump()}});
    EXPECT_EQ(platform::stringOf(ordered, "code"), "0000") << ordered.dump();
    return platform::stringOf(ordered, "orderNo");
  }
  // The fine order of the built-in violation of 200 yuan.
  std::string orderFine() {
    env.advance(1);
    // The request states no amount. The violation is picked by its unique code, and the 200 yuan
    // reappear as 20000 fen in the payment cases.
    Value ordered = send({{"application", "TrafficInsertOrder"}, {"cityId", "310100"}, {"carNumber", "沪A12345"},
                          {"carCode", "123456"}, {"carDriveNumber", "654321"}, {"carOwner", "演示用户"},
                          {"secondaryUniqueCode", "SH202404180001"}});
    EXPECT_EQ(platform::stringOf(ordered["resultBean"], "RESULT"), "0000") << ordered.dump();
    return platform::stringOf(ordered["resultBean"]["orderInfo"], "orderId");
  }

  // Registers a pay order of `fen` for the merchant; answers its number.
  std::string registerPayOrder(const std::string& merchantId, const std::string& desc, const std::string& remark,
                               std::int64_t fen) {
    // The named order's number goes into `desc`; a bill puts its code there and its company in
    // `remark`. Registration has to succeed even for a wrong amount or merchant, because the tests
    // expect the refusal at the payment, not here.
    env.advance(1);
    Value order = send({{"application", "RequestOrder"}, {"merchantId", merchantId}, {"mobileNo", kMember},
                        {"productId", "0000000000"}, {"orderAmt", std::to_string(fen)}, {"orderDesc", desc},
                        {"orderRemark", remark}, {"payTool", ""}});
    EXPECT_EQ(platform::stringOf(order, "respCode"), "0000") << order.dump();
    return platform::stringOf(order, "orderId");
  }
  // Pays the pay order from the balance with a fresh code; `c2corderid`
  // names a goods order.
  Value payByBalance(const std::string& orderId, const std::string& merchantId, std::int64_t fen,
                     const std::string& c2corderid = "") {
    // The code is requested first and then read back through the control channel, in place of the
    // message a member would receive. Each payment asks for its own.
    send({{"application", "GetMobileMac"}, {"mobileNo", kMember}, {"appType", "TivoxAcctPay"}});
    env.advance(1);
    Value params = {{"application", "TivoxAcctPay"}, {"mobileNo", kMember},
                    {"password", payment_fixture::kPassword},
                    {"mobileMac", platform::stringOf(server.control({{"mobileMac", kMember}}), "code")},
                    {"merchantId", merchantId}, {"productId", "0000000000"}, {"orderAmt", std::to_string(fen)},
                    {"orderId", orderId}, {"acctType", "00"}, {"encodetype", "userpassword"}};
    // Left out altogether when no goods order is named, rather than sent as an empty field.
    if (!c2corderid.empty()) params["c2corderid"] = c2corderid;
    return send(params);
  }
  // The Alipay request of a pay order, as the application sends it.
  Value alipayRequest(const std::string& action, const std::string& orderId, const std::string& merchantId,
                      std::int64_t fen) {
    // The action decides the TRADE_CODE. The price fields hold whole yuan by integer division, so
    // 57350 fen becomes 573 and 1 fen becomes 0; the exact amount is in `orderAmt`.
    env.advance(1);
    return send({{"application", action},
                 {"productId", "0000000000"},
                 {"merchantId", merchantId},
                 {"TRADE_CODE", action == "TivoxAlipay2" ? "HL0002" : "HL0001"},
                 {"subject", "火车票"},
                 {"totalFee", "1"},
                 {"price", std::to_string(fen / 100)},
                 {"goodsDetail", "火车票|1|支付宝支付|" + std::to_string(fen / 100)},
                 {"dynamicId", "281234567890123456"},
                 {"orderAmt", std::to_string(fen)},
                 {"orderId", orderId},
                 {"mobileNo", kMember},
                 {"orderDesc", "d"}});
  }

  // `what` is both the name of the query and the key of the list in its reply, so it works only
  // for lists where the two are the same.
  Value listed(const char* what) {
    return server.control({{"get", what}, {"mobile", kMember}})[what];
  }
};

// The cases share the booked orders and one wallet, and their order matters: the refusals come
// first and must leave the named order payable, then it is paid, then a second payment is refused.
TEST_F(NamedOrderPaymentsTest, ANamedOrderIsPaidOnlyByItsMerchantForItsAmountOnce) {
  const std::string train = bookTrain();
  const std::string flight = bookFlight();
  const std::string hotel = bookHotel();
  const std::string goods = orderGoods();
  const std::string cancelledGoods = orderGoods();
  const std::string fine = orderFine();
  env.advance(1);
  // Cancels the second goods order before any payment, so that it ends in state 4 while the first
  // can still be paid.
  ASSERT_EQ(platform::stringOf(send({{"application", "QKUpdateOrder"}, {"orderId", cancelledGoods}}), "respCode"),
            "0000");

  // The codes expected: 0013 for a wrong amount, 0005 for a merchant the order does not belong to,
  // 0011 for an order or company that is not known, 0012 for one already paid, 0017 for a
  // cancelled one. The hotel case offers 1 fen for a stay of 28800 and still gets 0005, not 0013.
  struct Case {
    const char* name;
    const char* merchantId;
    std::string desc;
    std::string remark;
    std::int64_t fen;
    std::string c2corderid;
    const char* respCode;
    const char* respDesc = nullptr;  // checked when given
  } cases[] = {
      {"train for 1 fen", "0004000004", train, "", 1, "", "0013"},
      {"train by another merchant", kNamedTopUp, train, "", 57350, "", "0005"},
      {"no train of that number", "0004000004", "T20240506999999", "", 57350, "", "0011"},
      {"train", "0004000004", train, "", 57350, "", "0000"},
      {"train again", "0004000004", train, "", 57350, "", "0012"},
      {"flight for 1 fen", "0001000005", flight, kMember, 1, "", "0013"},
      {"flight", "0001000005", flight, kMember, 112000, "", "0000"},
      {"flight again", "0001000005", flight, kMember, 112000, "", "0012"},
      {"hotel (paid at the hotel)", kNamedTopUp, hotel, "", 1, "", "0005"},
      {"goods for 1 fen", "0002000002", kNamedSeller, "商品支付", 1, goods, "0013"},
      {"goods by another merchant", kNamedTopUp, kNamedSeller, "商品支付", 1000, goods, "0005"},
      {"goods", "0002000002", kNamedSeller, "商品支付", 1000, goods, "0000"},
      {"goods again", "0002000002", kNamedSeller, "商品支付", 1000, goods, "0012", "订单已支付，请勿重复支付"},
      // Not "0012": a client that had a payment in doubt reads that as paid.
      {"cancelled goods", "0002000002", kNamedSeller, "商品支付", 1000, cancelledGoods, "0017", "订单已取消，不能支付"},
      {"fine for 1 fen", "0010000001", fine, "交罚缴费", 1, "", "0013"},
      {"fine", "0010000001", fine, "交罚缴费", 20000, "", "0000"},
      {"fine again", "0010000001", fine, "交罚缴费", 20000, "", "0012"},
      {"bill for 1 fen", "0004000000", kNamedBillCode, kNamedBillRemark, 1, "", "0013"},
      {"bill of an unknown company", "0004000000", kNamedBillCode, "04|3|999999|x|202505|", 20580, "", "0011"},
      {"bill", "0004000000", kNamedBillCode, kNamedBillRemark, 20580, "", "0000"},
      {"bill again", "0004000000", kNamedBillCode, kNamedBillRemark, 20580, "", "0012"},
      {"voucher for 1 fen", "0007000001", "JD0050", "JD", 1, "", "0013"},
      {"voucher", "0007000001", "JD0050", "JD", 5000, "", "0000"},
      {"top-up", kNamedTopUp, "13800138000", "", 1, "", "0000"},
  };
  // Sums the accepted cases: 57350 + 112000 + 1000 + 20000 + 20580 + 5000 + 1 = 215931 fen, which
  // leaves 784069 in the wallet.
  std::int64_t charged = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t before = balance();
    // Every case registers a pay order of its own, so an "again" case is refused because the named
    // order is paid, not because its pay order was used before.
    const std::string orderId = registerPayOrder(c.merchantId, c.desc, c.remark, c.fen);
    Value answer = payByBalance(orderId, c.merchantId, c.fen, c.c2corderid);
    EXPECT_EQ(platform::stringOf(answer, "respCode"), c.respCode) << answer.dump();
    if (c.respDesc) {
      EXPECT_EQ(platform::stringOf(answer, "respDesc"), c.respDesc);
    }
    const bool accepted = std::string(c.respCode) == "0000";
    // A refusal must move no money and leave the pay order as it was registered; a wrong code
    // alone would not show a charge made before the check.
    EXPECT_EQ(balance(), before - (accepted ? c.fen : 0));
    EXPECT_EQ(orderStatus(orderId), accepted ? "paid" : "created");
    if (accepted) charged += c.fen;
  }
  // The checks in the loop compare each case with the balance just before it; this one also
  // catches money that moved between cases.
  EXPECT_EQ(balance(), kNamedBalance - charged);

  EXPECT_EQ(listed("trainOrders")[0]["STATE"], "已支付");
  EXPECT_EQ(listed("flightOrders")[0]["STATE"], "已支付");
  // Asked for without a member, unlike the lists around it. The orders come in the sequence they
  // were made: the paid one in state 3, then the cancelled one in state 4.
  Value goodsOrders = server.control({{"get", "goodsOrders"}})["goodsOrders"];
  ASSERT_EQ(goodsOrders.size(), 2u);
  EXPECT_EQ(goodsOrders[0]["orderstatus"], "3");
  EXPECT_EQ(goodsOrders[1]["orderstatus"], "4");
  EXPECT_EQ(listed("fineOrders")[0]["paid"], "1");
  // Four payments named a bill and two a voucher, yet one record of each may exist: refused
  // attempts must leave none.
  EXPECT_EQ(listed("paidBills").size(), 1u);
  EXPECT_EQ(listed("vouchers").size(), 1u);
}

// Each road gets a fresh train booking and tries it twice, first for 1 fen and then for the full
// price, so the check cannot be present on one road and absent on another.
TEST_F(NamedOrderPaymentsTest, EveryRoadOfPaymentChecksTheNamedOrderAndMarksItPaid) {
  struct Road {
    const char* name;
    // Pays the train merchant's pay order of `fen`; whether it was paid.
    std::function<bool(const std::string& orderId, std::int64_t fen)> pay;
  } roads[] = {
      {"balance",
       [&](const std::string& orderId, std::int64_t fen) {
         return platform::stringOf(payByBalance(orderId, "0004000004", fen), "respCode") == "0000";
       }},
      {"Alipay payer code",
       [&](const std::string& orderId, std::int64_t fen) {
         Value answer = alipayRequest("TivoxAlipay1", orderId, "0004000004", fen);
         return platform::stringOf(answer, "respCode") == "0000";
       }},
      {"Alipay wallet scanning the QR code",
       [&](const std::string& orderId, std::int64_t fen) {
         // This request is answered 0000 even for the 1 fen order, since it only opens a trade.
         // The money moves at the scan, so that is where the named order is checked and where this
         // road's result comes from.
         EXPECT_EQ(platform::stringOf(alipayRequest("TivoxAlipay2", orderId, "0004000004", fen), "respCode"),
                   "0000");
         const Value trades = server.control({{"get", "alipayTrades"}})["trades"];
         std::string payCode;
         // Trades of earlier pay orders are still listed, so the pay code is looked up by order
         // number.
         for (const auto& trade : trades) {
           if (platform::stringOf(trade, "orderId") == orderId) payCode = platform::stringOf(trade, "payCode");
         }
         return platform::boolOf(server.control({{"alipayScan", payCode}}), "ok");
       }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    const std::string train = bookTrain();
    const std::int64_t before = balance();
    const std::string cheap = registerPayOrder("0004000004", train, "", 1);
    EXPECT_FALSE(road.pay(cheap, 1)) << "1 fen does not pay a booking of 573.50 yuan";
    EXPECT_EQ(orderStatus(cheap), "created");
    // Bookings of the earlier roads stay in the list, already paid; the one made in this round is
    // the last.
    EXPECT_EQ(listed("trainOrders").back()["STATE"], "新订单");
    EXPECT_EQ(balance(), before);

    // A second pay order for the same booking: the refused one must not have used the booking up.
    const std::string full = registerPayOrder("0004000004", train, "", 57350);
    EXPECT_TRUE(road.pay(full, 57350));
    EXPECT_EQ(orderStatus(full), "paid");
    EXPECT_EQ(listed("trainOrders").back()["STATE"], "已支付");
  }
}

}  // namespace
