// The flight actions of the stand-in server: the day's flights page by
// page (seeded or from the pair's timetable), the booking checked against
// what is offered and priced per passenger, the orders by booking day and
// their detail, a booked flight paid by card becoming paid, and every
// cabin of the timetable costing what the booking form shows of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "tests/support/card_data.h"
#include "tests/support/device_time_zone.h"
#include "tests/tools/payserver/payment_fixture.h"

namespace {

using payment_fixture::kMember;
using platform::Value;

constexpr const char* kFlightPayCard = test_card_data::kUnknownCard;
// The test's day is 2024-05-06.
constexpr const char* kBookedFlightDay = "2024-05-08";

// Builds a flight with one cabin, in the same shape the control command takes and the query
// answers, so a seeded flight can be compared with the answer as a whole. `count` is the number of
// seats left: "1" for MU5101 lets one passenger book but not two.
Value seededFlight(const std::string& number, const std::string& count = "") {
  return {{"FLIGHT", number},
          {"GO_TIME", "08:00"},
          {"TO_TIME", "10:15"},
          {"PTYPE", "738"},
          {"IS_JT", "0"},
          {"JJ", "50"},
          {"RY", "50"},
          {"DATA",
           {{{"SEAT", "Y"},
             {"ZK", "100"},
             {"PRICE_STAND", "1000"},
             {"PRICE_SALE", "1000"},
             {"PRICE_COST", "950"},
             {"COUNT", count}}}}};
}

// One passenger as passenageInfo carries it: fields split by "|", several passengers joined by
// "^". The field after the id stays empty, then come the sale price, the cost price, RY and JJ,
// which must match the seeded flight. The insurance is its text, price and cost joined by "-".
std::string passengerText(const std::string& name, const std::string& id,
                          const std::string& insurance = "航空意外险-20-5") {
  return "adu|" + name + "|NI|" + id + "||1000|950|50|50|" + insurance + "|0|0|0|0";
}

// The fen of a yuan text as the booking form reads money: yuan times 100,
// rounded to the nearest fen.
std::int64_t fenOf(const std::string& yuan) {
  // Rounding is needed because many yuan amounts have no exact double: 4.35 times 100 comes out
  // just under 435, and a plain cast would cut it to 434.
  return static_cast<std::int64_t>(std::nearbyint(platform::text::doubleValue(yuan) * 100));
}

// The fare record the flight list hands the booking form for a cabin of a
// flight of the answer: the flight's fields, the cabin's over them, the
// answer's day and airports, and its first insurance offer last.
Value fareRecord(const Value& bean, const Value& flight, const Value& cabin) {
  // The answer gives the airports only as codes in DEP and ARR, so fixed texts stand in for the
  // names the booking needs.
  Value record = {{"startCity", "出发机场"}, {"endCity", "到达机场"}};
  for (const char* key : {"FLIGHT", "GO_TIME", "TO_TIME", "IS_JT", "JJ", "RY", "PTYPE"})
    record[key] = flight[key];
  // Copies every member of the cabin, so a key the flight has too ends up with the cabin's value.
  // The flight's own DATA, the list of cabins, is not among the keys copied above.
  for (const auto& [key, value] : cabin.items()) record[key] = value;
  for (const char* key : {"DATE", "ARR", "DEP"}) record[key] = bean[key];
  // Brings in TEXT, INSURE and INSURE_COST, which formBooking joins into the insurance field. The
  // answer must hold at least one offer.
  for (const auto& [key, value] : bean["OTHER"]["INSURE"][0].items()) record[key] = value;
  return record;
}

// The booking of one passenger that the form sends for the fare record.
Value formBooking(const Value& record) {
  // Joins the record's members in the order of the keys given. That order is the field order of
  // the request, so it must not be changed.
  auto texts = [&record](std::initializer_list<const char*> keys, const char* separator) {
    std::vector<std::string> parts;
    for (const char* key : keys) parts.push_back(platform::stringOf(record, key));
    return platform::text::join(parts, separator);
  };
  // RY comes before JJ here. The seeded flights have 50 for both and would not show a swap, but a
  // timetable flight whose two fees differ can.
  const std::string fares = texts({"PRICE_SALE", "PRICE_COST", "RY", "JJ"}, "|");
  const std::string insurance = texts({"TEXT", "INSURE", "INSURE_COST"}, "-");
  return {
      {"application", "KDHWMakeAirOrder"},
      {"mobileNo", kMember},
      {"flight_info", texts({"FLIGHT", "PTYPE", "DATE", "DEP", "ARR", "startCity", "endCity",
                             "GO_TIME", "TO_TIME"},
                            "|")},
      {"seat_info", texts({"SEAT", "ZK", "PRICE_STAND"}, "|")},
      {"contactInfo", "张三|13800138000"},
      {"passenageInfo", "adu|张三|NI|110101199003077777||" + fares + "|" + insurance + "|0|0|0|0"},
      {"expInfo", "0|||||"}};
}

class FlightActionsTest : public payment_fixture::PaymentTest {
  // As a member it is in force before SetUp runs and stays so until the fixture is destroyed.
  DeviceTimeZone zone_{"Asia/Shanghai"};  // the phone's zone, which its dates are in

 protected:
  void SetUp() override {
    PaymentTest::SetUp();
    // A skip or fatal failure in the base's SetUp only returns from that function, so it has to be
    // checked here before the server is used.
    if (IsSkipped() || HasFatalFailure()) return;
    Value seeded = server.control(
        {{"flights", Value::array({seededFlight("CA1501"), seededFlight("MU5101", "1")})},
         {"dep", "PEK"},
         {"arr", "SHA"},
         {"date", kBookedFlightDay}});
    // A fatal failure in SetUp keeps the test body from running, so no test works on flights that
    // were not seeded.
    ASSERT_TRUE(platform::boolOf(seeded, "ok")) << seeded.dump();
  }

  // The page is a text rather than a number, so that a test can also send one that is not a
  // number, such as "x".
  Value query(const std::string& dep, const std::string& arr, const std::string& day,
              const std::string& page) {
    Value answer = send({{"application", "QKAriFlightQuery"},
                         {"dep", dep},
                         {"arr", arr},
                         {"date", day},
                         {"page", page}});
    env.advance(1);
    return answer;
  }

  // A valid request for the seeded cabin: nine flight fields, then seat, discount and standard
  // price. The two seeded flights differ only in number and seats left, so changing the number is
  // enough to book the other one.
  static Value booking(const std::string& passengers, const std::string& flight = "CA1501") {
    return {{"application", "KDHWMakeAirOrder"},
            {"mobileNo", kMember},
            {"flight_info",
             flight + "|738|" + kBookedFlightDay + "|PEK|SHA|北京首都|上海虹桥|08:00|10:15"},
            {"seat_info", "Y|100|1000"},
            {"contactInfo", "张三|13800138000"},
            {"passenageInfo", passengers},
            {"expInfo", "0|||||"}};
  }

  // Books and answers the resultBean.
  Value book(const Value& request) {
    Value answer = send(request);
    env.advance(1);
    // A refused booking has respCode "0000" as well. The refusal is in the bean, as RESULT "1"
    // with a MSG, so callers have to look at RESULT themselves.
    EXPECT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
    return answer["resultBean"];
  }

  // Reads the member's orders from the server's own records, so the checks do not depend on the
  // order queries the application sends.
  Value flightOrders() {
    return server.control({{"get", "flightOrders"}, {"mobile", kMember}})["flightOrders"];
  }

  // Pays in two steps: RequestOrder opens a payment order whose orderDesc names the booking, and
  // TivoxCardPay pays it by the orderId of that answer. `respCode` is what the second step is
  // expected to answer. The first step's answer is not checked here.
  void payByCard(std::int64_t fen, const std::string& orderDesc, const std::string& respCode = "0000") {
    Value order = send({{"application", "RequestOrder"},
                        {"merchantId", "0001000005"},
                        {"mobileNo", kMember},
                        {"productId", "0000000000"},
                        {"orderAmt", std::to_string(fen)},
                        {"orderDesc", orderDesc},
                        {"orderRemark", kMember},
                        {"payTool", "01"}});
    env.advance(1);
    Value paid = send({{"application", "TivoxCardPay"},
                       {"mobileNo", kMember},
                       {"cardInfo", kFlightPayCard},
                       {"cardPassword", "123456"},
                       {"merchantId", "0001000005"},
                       {"productId", "0000000000"},
                       {"orderAmt", std::to_string(fen)},
                       {"orderId", platform::stringOf(order, "orderId")},
                       {"transLogNo", "000061"},
                       {"encodetype", "bankpassword"}});
    env.advance(1);
    EXPECT_EQ(platform::stringOf(paid, "respCode"), respCode) << paid.dump();
  }
};

TEST_F(FlightActionsTest, APairsTimetableComesPageByPageWithPagesCountedFromZero) {
  // The request counts pages from one and the answer from zero, so page "1" comes back as PAGE
  // "0".
  Value first = query("CAN", "CTU", "2024-05-06", "1");
  ASSERT_EQ(platform::stringOf(first, "respCode"), "0000") << first.dump();
  const Value& bean = first["resultBean"];
  EXPECT_EQ(bean["RESULT"], "0");
  EXPECT_EQ(bean["PAGE"], "0");
  EXPECT_EQ(bean["TOTALPAGE"], "2");
  EXPECT_EQ(bean["DATE"], "2024-05-06");
  EXPECT_EQ(bean["DEP"], "CAN");
  EXPECT_EQ(bean["ARR"], "CTU");
  EXPECT_EQ(bean["OTHER"]["INSURE"],
            Value::array({{{"TEXT", "航空意外险"}, {"INSURE", "20"}, {"INSURE_COST", "5"}}}));
  // A full page holds ten flights. With two pages in all, the timetable of this pair has between
  // 11 and 20.
  ASSERT_EQ(bean["DATA"].size(), 10u);
  for (const auto& flight : bean["DATA"]) {
    for (const char* key : {"FLIGHT", "GO_TIME", "TO_TIME", "PTYPE", "IS_JT", "JJ", "RY"})
      EXPECT_FALSE(platform::stringOf(flight, key).empty()) << key << " " << flight.dump();
    ASSERT_FALSE(flight["DATA"].empty());
    // The cheapest cabin first.
    EXPECT_LT(platform::intOf(flight["DATA"][0], "PRICE_SALE"),
              platform::intOf(flight["DATA"][1], "PRICE_SALE"));
  }
  Value second = query("CAN", "CTU", "2024-05-06", "2");
  EXPECT_EQ(second["resultBean"]["PAGE"], "1");
  EXPECT_FALSE(second["resultBean"]["DATA"].empty());
  EXPECT_LE(second["resultBean"]["DATA"].size(), 10u);
  // The same timetable another day; past the last page, no flights.
  EXPECT_EQ(query("CAN", "CTU", "2024-06-01", "1")["resultBean"]["DATA"], bean["DATA"]);
  // A page past the last one is answered with RESULT "0" and an empty list, not refused. The loop
  // over the whole timetable further down relies on this to find its end.
  Value past = query("CAN", "CTU", "2024-05-06", "3");
  EXPECT_EQ(past["resultBean"]["RESULT"], "0");
  EXPECT_TRUE(past["resultBean"]["DATA"].empty());
}

TEST_F(FlightActionsTest, SeededFlightsStandForTheirDayOnly) {
  Value seeded = query("PEK", "SHA", kBookedFlightDay, "1")["resultBean"];
  EXPECT_EQ(seeded["TOTALPAGE"], "1");
  ASSERT_EQ(seeded["DATA"].size(), 2u);
  // Seeded flights come back unchanged and in the order they were seeded.
  EXPECT_EQ(seeded["DATA"][0], seededFlight("CA1501"));
  // The next day has no seeded flights and is answered from the timetable, so a count other than
  // two shows that the seeded ones did not carry over.
  EXPECT_NE(query("PEK", "SHA", "2024-05-09", "1")["resultBean"]["DATA"].size(), 2u);
  // A day without flights: no pages.
  server.control(
      {{"flights", Value::array()}, {"dep", "PEK"}, {"arr", "CAN"}, {"date", kBookedFlightDay}});
  // Seeding an empty list is not the same as seeding nothing: it leaves the day without flights,
  // and the timetable does not fill in.
  Value none = query("PEK", "CAN", kBookedFlightDay, "1")["resultBean"];
  EXPECT_EQ(none["TOTALPAGE"], "0");
  EXPECT_TRUE(none["DATA"].empty());
}

TEST_F(FlightActionsTest, AQueryItCannotAnswerIsRefusedWithItsMessage) {
  // Every case breaks one rule and is otherwise valid. 2024-02-30 has the right form but is no day
  // of the calendar, 20240508 lacks the dashes, and 2024-05-05 is the day before the test's day.
  const struct {
    const char *dep, *arr, *day, *page, *message;
  } cases[] = {
      {"PE", "SHA", kBookedFlightDay, "1", "机场代码有误"},
      {"pek", "SHA", kBookedFlightDay, "1", "机场代码有误"},
      {"PEK", "PEK", kBookedFlightDay, "1", "出发地与目的地不可以相同"},
      {"PEK", "SHA", "2024-02-30", "1", "出发日期有误"},
      {"PEK", "SHA", "20240508", "1", "出发日期有误"},
      {"PEK", "SHA", "2024-05-05", "1", "出发日期不能早于今天"},
      {"PEK", "SHA", kBookedFlightDay, "0", "页码有误"},
      {"PEK", "SHA", kBookedFlightDay, "x", "页码有误"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dep) + " " + c.arr + " " + c.day + " " + c.page);
    Value answer = query(c.dep, c.arr, c.day, c.page);
    EXPECT_EQ(platform::stringOf(answer, "respCode"), "0000");
    // Comparing the whole bean also makes sure that a refusal carries nothing besides RESULT and
    // MSG.
    EXPECT_EQ(answer["resultBean"], (Value{{"RESULT", "1"}, {"MSG", c.message}}));
  }
}

TEST_F(FlightActionsTest, ABookingCostsThePassengersFaresFeesAndInsurance) {
  Value booked = book(booking(passengerText("张三", "110101199003077777") + "^" +
                              passengerText("李四", "110101199001017777")));
  EXPECT_EQ(booked["RESULT"], "0");
  // Each passenger pays 1120: the sale price of 1000, the two fees of 50 and the insurance of 20.
  // The cost prices, 950 for the seat and 5 for the insurance, do not enter the amount.
  EXPECT_EQ(booked["AMOUNT"], "2240.00") << "2 x (1000 + 50 + 50 + 20)";
  const std::string orderId = platform::stringOf(booked, "ORDERID");
  // The number is made of F, the booking day 20240506 and a six-digit counter, here at 1. The day
  // is that of the booking, not of the flight two days later.
  EXPECT_EQ(orderId, "F20240506000001");
  Value orders = flightOrders();
  ASSERT_EQ(orders.size(), 1u);
  const Value& order = orders[0];
  EXPECT_EQ(order["ORDERID"], orderId);
  EXPECT_EQ(order["STATE"], "待支付");
  // The order shows the airport names sent as the sixth and seventh fields of flight_info, not the
  // codes PEK and SHA.
  EXPECT_EQ(order["DEP"], "北京首都");
  EXPECT_EQ(order["ARR"], "上海虹桥");
  EXPECT_EQ(order["GO_DATE"], kBookedFlightDay);
  EXPECT_EQ(order["ORDER_DATE"], "2024-05-06");
  ASSERT_EQ(order["PASSENGER_DATA"].size(), 2u);
  // Passengers keep the order of the request. The entry has the prices the passenger pays and
  // leaves out the cost prices.
  EXPECT_EQ(order["PASSENGER_DATA"][1], (Value{{"TRUENAME", "李四"},
                                               {"CARD_TYPE", "NI"},
                                               {"CARD_NO", "110101199001017777"},
                                               {"PRICE_SALE", "1000"},
                                               {"SEAT", "Y"},
                                               {"JJ", "50"},
                                               {"RY", "50"},
                                               {"INSURE", "20"}}));
}

TEST_F(FlightActionsTest, ABookingOfSomethingNotOfferedOrMalformedIsRefused) {
  const std::string one = passengerText("张三", "110101199003077777");
  struct Case {
    const char* field;
    std::string value;
    const char* message;
  };
  // Each case replaces one field of an otherwise valid booking, so the message shows which check
  // refused it. Among them are a flight_info with eight fields instead of nine, a phone number of
  // ten digits, a sale price of 900 where 1000 is offered, an insurance price of 10 where it is
  // 20, and five passengers where four are allowed.
  const Case cases[] = {
      {"flight_info", "CA9999|738|2024-05-08|PEK|SHA|北京首都|上海虹桥|08:00|10:15", "航班不存在"},
      {"flight_info", "CA1501|738|2024-05-08|PEK|SHA|北京首都|上海虹桥|08:00", "航班信息格式错误"},
      {"flight_info", "CA1501|738|2024-05-05|PEK|SHA|北京首都|上海虹桥|08:00|10:15", "航班已起飞"},
      {"seat_info", "F|200|2260", "舱位不存在"},
      {"contactInfo", "|13800138000", "请填写联系人姓名"},
      {"contactInfo", "张三|1380013800", "联系人手机号码有误"},
      {"expInfo", "1|||||", "配送信息格式错误"},
      {"passenageInfo", one + "^" + one, "乘机人重复"},
      {"passenageInfo", "adu|张三|NI|110101199003077777||900|950|50|50|航空意外险-20-5|0|0|0|0",
       "票价已变更，请重新查询"},
      {"passenageInfo", passengerText("张三", "110101199003077777", "航空意外险-10-5"),
       "保险信息有误"},
      {"passenageInfo", "adu|张三|NI|110101199003077777|x|1000|950|50|50|航空意外险-20-5|0|0|0|0",
       "乘机人信息格式错误"},
      {"passenageInfo", "", "乘机人信息格式错误"},
      {"passenageInfo",
       one + "^" + passengerText("a", "1") + "^" + passengerText("b", "2") + "^" +
           passengerText("c", "3") + "^" + passengerText("d", "4"),
       "最多只能添加四个乘机人"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.value);
    // The request is built anew for each case, so no bad value is carried into the next.
    Value request = booking(one);
    request[c.field] = c.value;
    EXPECT_EQ(book(request), (Value{{"RESULT", "1"}, {"MSG", c.message}}));
  }
  // One seat left of MU5101: one passenger, not two.
  EXPECT_EQ(book(booking(one + "^" + passengerText("李四", "2"), "MU5101"))["MSG"], "余票不足");
  // The refused booking for two must not have used up the last seat, so one passenger can still
  // take it.
  EXPECT_EQ(book(booking(one, "MU5101"))["RESULT"], "0");
  // The only order is the MU5101 booking just made: none of the refused requests left one behind.
  EXPECT_EQ(flightOrders().size(), 1u);
}

TEST_F(FlightActionsTest, OrdersAreListedByBookingDayNewestFirstAndInDetail) {
  // S0 to S10 are booked on 2024-05-01 and S11 on the day before. A range starting on 2024-05-01
  // therefore holds 11 orders, a page of ten and a page of one.
  for (int i = 0; i < 12; ++i) {
    Value seeded = server.control({{"flightOrder",
                                    {{"ORDERID", "S" + std::to_string(i)},
                                     {"ORDER_DATE", i < 11 ? "2024-05-01" : "2024-04-30"},
                                     {"AMOUNT", "100.00"},
                                     {"STATE", "待支付"},
                                     {"FLIGHT", "CA1"}}},
                                   {"mobile", kMember}});
    ASSERT_TRUE(platform::boolOf(seeded, "ok")) << seeded.dump();
  }
  // Another member gets an order on the same day. If it leaked into the list below, the second
  // page would hold two orders instead of one.
  server.control({{"user", {{"mobileNo", "13900139000"}}}});
  server.control({{"flightOrder", {{"ORDERID", "OTHER"}, {"ORDER_DATE", "2024-05-01"}}},
                  {"mobile", "13900139000"}});

  auto page = [&](const std::string& begin, const std::string& end, const std::string& number) {
    Value answer = send({{"application", "QKAriOrderQuery"},
                         {"c_mobile", kMember},
                         {"beginDate", begin},
                         {"endDate", end},
                         {"page", number}});
    env.advance(1);
    return answer["resultBean"];
  };
  Value first = page("2024-05-01", "2024-05-06", "1");
  EXPECT_EQ(first["RESULT"], "0");
  EXPECT_EQ(first["TOTALPAGE"], "2");
  EXPECT_EQ(first["PAGE"], "0");
  ASSERT_EQ(first["DATA"].size(), 10u);
  // Orders of the same day come with the last added first, so page one runs from S10 down to S1
  // and S0 is left for page two.
  EXPECT_EQ(first["DATA"][0]["ORDERID"], "S10");
  EXPECT_EQ(first["DATA"][0]["AMOUNT"], "100.00");
  Value second = page("2024-05-01", "2024-05-06", "2");
  EXPECT_EQ(second["PAGE"], "1");
  ASSERT_EQ(second["DATA"].size(), 1u);
  EXPECT_EQ(second["DATA"][0]["ORDERID"], "S0");
  // The same day as begin and end finds S11, so both ends belong to the range.
  EXPECT_EQ(page("2024-04-30", "2024-04-30", "1")["DATA"][0]["ORDERID"], "S11");
  EXPECT_EQ(page("2024-05-02", "2024-05-06", "1")["TOTALPAGE"], "0");
  EXPECT_EQ(page("2024-05-06", "2024-05-01", "1")["MSG"], "起始日期不能晚于结束日期");
  // Month and day need two digits each.
  EXPECT_EQ(page("2024-5-1", "2024-05-06", "1")["MSG"], "查询日期有误");
  Value someoneElse = send({{"application", "QKAriOrderQuery"},
                            {"c_mobile", "13900139000"},
                            {"beginDate", "2024-05-01"},
                            {"endDate", "2024-05-06"},
                            {"page", "1"}});
  env.advance(1);
  // Asking for another member's orders is refused in respCode itself, unlike the bad dates above,
  // whose message is in the bean.
  EXPECT_EQ(platform::stringOf(someoneElse, "respCode"), "0005");

  // An order of another member gets the same code as one that does not exist, so the answer does
  // not tell that OTHER is there.
  const struct {
    const char* orderId;
    const char* respCode;
  } details[] = {{"S3", "0000"}, {"OTHER", "0011"}, {"NONE", "0011"}, {"", "0011"}};
  for (const auto& d : details) {
    SCOPED_TRACE(d.orderId);
    Value detail = send({{"application", "QKAriOrderDetailQuery"}, {"orderId", d.orderId}});
    env.advance(1);
    EXPECT_EQ(platform::stringOf(detail, "respCode"), d.respCode) << detail.dump();
  }
}

TEST_F(FlightActionsTest, ABookedFlightPaidByCardIsPaidAndDetailed) {
  Value booked = book(booking(passengerText("张三", "110101199003077777")));
  const std::string orderId = platform::stringOf(booked, "ORDERID");
  ASSERT_EQ(booked["AMOUNT"], "1120.00");
  // A payment of another amount is refused and leaves the booking unpaid.
  payByCard(100, orderId, "0013");
  EXPECT_EQ(flightOrders()[0]["STATE"], "待支付");
  // 1120.00 yuan is 112000 fen. This opens a new payment order for the same booking, which the
  // refused attempt has left payable.
  payByCard(112000, orderId);
  Value order = flightOrders()[0];
  EXPECT_EQ(order["STATE"], "已支付");
  // The moment of the payment's request.
  const std::string paidAt = platform::stringOf(order, "PAY_TIME");
  // 19 characters is the length of a date and time such as "2024-05-06 08:00:00". The rfind from
  // position 0 below only matches at the start, so it checks the day.
  EXPECT_EQ(paidAt.size(), 19u) << paidAt;
  EXPECT_EQ(paidAt.rfind("2024-05-06 ", 0), 0u) << paidAt;
  Value effects = server.control({{"get", "paidEffects"}, {"mobile", kMember}})["paidEffects"];
  // Two payments were tried, but only the accepted one may leave an effect.
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0]["kind"], "flightTicket");
  EXPECT_EQ(effects[0]["ORDERID"], orderId);

  Value detail = send({{"application", "QKAriOrderDetailQuery"}, {"orderId", orderId}});
  ASSERT_EQ(platform::stringOf(detail, "respCode"), "0000") << detail.dump();
  const Value& bean = detail["resultBean"];
  EXPECT_EQ(bean["RESULT"], "0");
  // The application has to be shown the same payment time as the server recorded.
  EXPECT_EQ(bean["ORDER_COMMON"][0]["PAY_TIME"], order["PAY_TIME"]);
  EXPECT_EQ(bean["ORDER_COMMON"][0]["STATE"], "已支付");
  const Value& flight = bean["ORDER_BUSINESS"][0];
  EXPECT_EQ(flight["FLIGHT"], "CA1501");
  EXPECT_EQ(flight["GO_DATE"], kBookedFlightDay);
  EXPECT_EQ(flight["GO_TIME"], "08:00");
  EXPECT_EQ(flight["PASSENGER_DATA"][0]["TRUENAME"], "张三");
}

// Walks every cabin of two timetables, books it as the form would and opens a payment order for
// it. The amount of that order has to equal the sum of the prices the form shows, and the price
// listed for a flight has to be that of its cheapest cabin row.
TEST_F(FlightActionsTest, EveryCabinOfTheTimetableCostsWhatTheFormShowsAndTheListsPriceIsACabins) {
  // Pairs without seeded flights: their timetables.
  const std::pair<const char*, const char*> pairs[] = {{"CAN", "CTU"}, {"SZX", "KMG"}};
  for (const auto& [dep, arr] : pairs) {
    // The number of pages is not read from the answer: the loop goes on until a page comes back
    // empty.
    for (int page = 1;; ++page) {
      Value answer = query(dep, arr, "2024-05-09", std::to_string(page));
      ASSERT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
      const Value& bean = answer["resultBean"];
      if (bean["DATA"].empty()) break;
      for (const auto& flight : bean["DATA"]) {
        const std::string number = platform::stringOf(flight, "FLIGHT");
        const Value& cabins = flight["DATA"];
        ASSERT_FALSE(cabins.empty()) << number;
        // The list's price of a flight, and the fares its cabin rows show.
        const std::int64_t listed = fenOf(platform::stringOf(cabins[0], "PRICE_SALE"));
        // Starts at the largest value so that the first cabin replaces it. The check above has
        // made sure there is one.
        std::int64_t lowestRow = std::numeric_limits<std::int64_t>::max();
        for (const auto& cabin : cabins) {
          SCOPED_TRACE(number + " " + platform::stringOf(cabin, "SEAT"));
          // The rows show PRICE_STAND while the listed price is the PRICE_SALE of the first cabin,
          // so the comparison after the loop ties the two fields together.
          lowestRow = std::min(lowestRow, fenOf(platform::stringOf(cabin, "PRICE_STAND")));
          const Value record = fareRecord(bean, flight, cabin);
          // 票价, 基建费, 燃油费, 保险费 on the booking form.
          std::int64_t shown = 0;
          for (const char* key : {"PRICE_STAND", "JJ", "RY", "INSURE"})
            shown += fenOf(platform::stringOf(record, key));
          Value booked = book(formBooking(record));
          // The payment order below needs AMOUNT and ORDERID, which a refused booking does not
          // have.
          ASSERT_EQ(booked["RESULT"], "0") << booked.dump();
          // The payment order is only opened, not paid. Its answer states the amount that would be
          // charged.
          Value order =
              send({{"application", "RequestOrder"},
                    {"merchantId", "0001000005"},
                    {"mobileNo", kMember},
                    {"productId", "0000000000"},
                    {"orderAmt", std::to_string(fenOf(platform::stringOf(booked, "AMOUNT")))},
                    {"orderDesc", platform::stringOf(booked, "ORDERID")},
                    {"orderRemark", kMember},
                    {"payTool", "01"}});
          env.advance(1);
          ASSERT_EQ(platform::stringOf(order, "respCode"), "0000") << order.dump();
          // Both sides are whole fen for one passenger. A cabin of 1000 with fees of 50 and 50 and
          // an insurance of 20 would give 112000.
          EXPECT_EQ(platform::int64Of(order, "orderAmt"), shown);
        }
        EXPECT_EQ(listed, lowestRow) << number;
      }
    }
  }
}

}  // namespace
