// The hotels of the stand-in payment server: the search by city, name,
// area and star page by page from page 0, a hotel's detail, the booking
// with its checks, and the bookings listed and shown to their owner only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/date_format.h"
#include "platform/foundation/value.h"
#include "tests/tools/payserver/payment_fixture.h"

namespace {

using payment_fixture::kMember;
using platform::Value;

// The rate plan id is derived from the room type id, so room "2" carries plan "P2". A booking has
// to name both from the same room. Prices are text, decimals included.
Value hotelRoom(const std::string& id, const std::string& price) {
  return {{"RoomTypeId", id},     {"RoomTypeName", "房" + id}, {"RatePlanId", "P" + id},
          {"TotalPrice", price}, {"AveragePrice", price},    {"PicUrl", nullptr}};
}

// Each hotel gets the same two rooms, at 300 and 288.50. The cheaper one stands second, so a
// lowest price simply copied from the first room would show up as wrong.
Value hotelOf(const std::string& id, const std::string& city, const std::string& area, const std::string& star) {
  return {{"HotelId", id},     {"HotelName", "酒店" + id}, {"CityName", city}, {"AreaName", area},
          {"StarCode", star}, {"Address", "地址" + id},    {"Phone", "021-1"},
          {"Rooms", Value::array({hotelRoom("1", "300"), hotelRoom("2", "288.50")})}};
}

class HotelActionsTest : public payment_fixture::PaymentTest {
 protected:
  // Days are counted from the environment's clock at 86400 seconds each, so 0 is today and -1
  // yesterday. Fixed dates would sooner or later fall foul of the rule against arriving in the
  // past.
  std::string day(int fromToday) { return platform::formatDate(env.now() + fromToday * 86400.0, "yyyy-MM-dd"); }
  // Starts from a one-night search of 上海 on page 0 with the other filters empty, then lets the
  // given fields overwrite the defaults. A test names only what it changes.
  Value search(const Value& fields) {
    Value params = {{"application", "QKHotelSearchPub"}, {"cityname", "上海"}, {"hotelname", ""},
                    {"areaname", ""},   {"starcode", ""}, {"checkindate", day(0)}, {"checkoutdate", day(1)},
                    {"page", "0"}};
    for (const auto& [key, value] : fields.items()) params[key] = value;
    return send(params);
  }
  // Keeps the order of the answer, so comparing the result checks the sequence of the hotels as
  // well as which ones were found.
  static std::vector<std::string> ids(const Value& answer) {
    std::vector<std::string> out;
    for (const auto& h : answer["resultBean"]["DATA"]["HotelList"]) out.push_back(platform::stringOf(h, "HotelId"));
    return out;
  }
  // The defaults form a booking that is accepted: room 2 at 288.50 for 2 nights and 2 rooms makes
  // 1154.00, with one guest name per room split by "|". A test that changes the dates or the room
  // count must adjust the total, and for the count also the names, or the booking is refused.
  Value book(const Value& fields) {
    Value params = {{"application", "QKHotelOrderPub"}, {"cmobile", kMember},      {"hotelid", "A"},
                    {"hotelname", "酒店A"},               {"roomtypeid", "2"},        {"roomtypename", "房2"},
                    {"rateplanid", "P2"},                 {"arrivedate", day(0)},    {"leavedate", day(2)},
                    {"arrivetimeearly", day(0)},          {"arrivetimelate", day(2)}, {"roomcount", "2"},
                    {"guestnames", "张三|李四"},          {"connectormobile", "13700137000"},
                    {"connectorname", "张三"},            {"totalprice", "1154.00"}};
    for (const auto& [key, value] : fields.items()) params[key] = value;
    return send(params);
  }
  // Returns nothing because ASSERT_TRUE needs a void function. A failure here leaves only this
  // helper, and the calling test goes on.
  void offer(const Value& hotels) {
    ASSERT_TRUE(platform::boolOf(server.control({{"hotels", hotels}}), "ok"));
  }
};

TEST_F(HotelActionsTest, TheServersOwnHotelsFillTheDefaultSearch) {
  const Value answer = search({{"cityname", "上海市"}, {"starcode", "3"}});
  ASSERT_EQ(answer["resultBean"]["RESULT"], "0") << answer.dump();
  EXPECT_GE(ids(answer).size(), 5u);
  EXPECT_EQ(answer["resultBean"]["PAGE"], "0");
}

TEST_F(HotelActionsTest, TheSearchNarrowsByNameAreaAndStar) {
  offer(Value::array({hotelOf("A", "上海", "黄浦区", "3"), hotelOf("B", "上海市", "静安区", "4"),
                      hotelOf("C", "北京", "东城区", "3")}));
  // 上海 finds hotels stored as 上海 and as 上海市; the next search shows that the longer form works as
  // well.
  EXPECT_EQ(ids(search({})), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(ids(search({{"cityname", "上海市"}, {"starcode", "4"}})), std::vector<std::string>{"B"});
  // Part of the area name is enough: 黄浦 finds 黄浦区.
  EXPECT_EQ(ids(search({{"areaname", "黄浦"}})), std::vector<std::string>{"A"});
  EXPECT_EQ(ids(search({{"hotelname", "酒店C"}, {"cityname", "北京"}})), std::vector<std::string>{"C"});
  const Value row = search({{"hotelname", "A"}})["resultBean"]["DATA"]["HotelList"][0];
  EXPECT_EQ(row["LowestPrice"], "288.50");
  EXPECT_FALSE(row.contains("Rooms"));
}

TEST_F(HotelActionsTest, PagesCountFromZeroAndAPagePastTheEndIsEmpty) {
  Value many = Value::array();
  // 23 hotels at ten a page give pages of 10, 10 and 3, so page 3 is the first one past the end.
  for (int i = 0; i < 23; ++i) many.push_back(hotelOf("H" + std::to_string(i), "上海", "黄浦区", "3"));
  offer(many);
  struct Case {
    const char* page;
    std::size_t rows;
  } cases[] = {{"0", 10}, {"1", 10}, {"2", 3}, {"3", 0}};
  for (const auto& c : cases) {
    const Value answer = search({{"page", c.page}});
    EXPECT_EQ(answer["resultBean"]["TOTALPAGE"], "3");
    EXPECT_EQ(answer["resultBean"]["PAGE"], c.page);
    EXPECT_EQ(ids(answer).size(), c.rows) << c.page;
  }
  // A negative page is refused in the outer respCode, whereas a page past the end is a normal
  // answer with no rows.
  EXPECT_EQ(platform::stringOf(search({{"page", "-1"}}), "respCode"), "0005");
}

TEST_F(HotelActionsTest, ASearchNeedsACityAndAStayOfAtLeastOneNight) {
  // A city of blanks counts as missing.
  EXPECT_EQ(search({{"cityname", " "}})["resultBean"]["MSG"], "请输入城市名称");
  // Leaving on the day of arrival makes zero nights.
  EXPECT_EQ(search({{"checkoutdate", day(0)}})["resultBean"]["MSG"], "入住或离开日期有误");
  // February 2024 has 29 days, so this date is well formed but does not exist.
  EXPECT_EQ(search({{"checkindate", "2024-02-30"}})["resultBean"]["RESULT"], "1");
}

TEST_F(HotelActionsTest, AHotelsDetailCarriesItsRooms) {
  offer(Value::array({hotelOf("A", "上海", "黄浦区", "3")}));
  const Value answer = send({{"application", "QKHotelPub"}, {"hotelid", "A"}, {"checkindate", day(0)},
                             {"checkoutdate", day(1)}});
  EXPECT_EQ(answer["resultBean"]["DATA"]["Rooms"].size(), 2u);
  EXPECT_EQ(send({{"application", "QKHotelPub"}, {"hotelid", "Z"}, {"checkindate", day(0)},
                  {"checkoutdate", day(1)}})["resultBean"]["MSG"],
            "酒店不存在");
}

TEST_F(HotelActionsTest, ABookingThatDoesNotFitIsRefusedAndNotKept) {
  offer(Value::array({hotelOf("A", "上海", "黄浦区", "3")}));
  // Each row overrides the accepted booking just enough to break one rule. Where several would
  // fail, the message shows which check comes first: ten rooms with two guests is reported as a
  // bad room count, not as a mismatch of guests.
  struct Case {
    Value fields;
    const char* message;
  } cases[] = {
      {{{"totalprice", "577.00"}}, "订单总价有误"},
      {{{"totalprice", "1153.99"}}, "订单总价有误"},
      {{{"roomcount", "3"}}, "房客人数与房间数不符"},
      {{{"roomcount", "0"}, {"guestnames", ""}}, "房间数有误"},
      {{{"roomcount", "10"}}, "房间数有误"},
      {{{"guestnames", "张三| "}}, "房客姓名不能为空"},
      {{{"connectormobile", "1370013700"}}, "联系人信息有误"},
      {{{"connectorname", ""}}, "联系人信息有误"},
      {{{"rateplanid", "P1"}}, "房型不存在"},
      {{{"hotelid", "Z"}}, "酒店不存在"},
      {{{"arrivedate", day(-1)}, {"totalprice", "1731.00"}}, "入住日期不能早于今天"},
      {{{"leavedate", day(0)}}, "入住或离开日期有误"},
  };
  for (const auto& c : cases) {
    const Value answer = book(c.fields);
    EXPECT_EQ(platform::stringOf(answer, "respCode"), "0000");
    EXPECT_EQ(answer["resultBean"]["RESULT"], "1") << c.fields.dump();
    EXPECT_EQ(answer["resultBean"]["MSG"], c.message) << c.fields.dump();
  }
  // A booking under another mobile is stopped in respCode; the refusals above keep respCode 0000
  // and set RESULT to 1.
  EXPECT_EQ(platform::stringOf(book({{"cmobile", "13900000000"}}), "respCode"), "0005");
  // Must run before the accepted booking below, which would fill the list.
  EXPECT_TRUE(server.control({{"get", "hotelBookings"}, {"mobile", kMember}})["hotelBookings"].empty());
  // The right amount, written without decimals, is kept.
  EXPECT_EQ(book({{"totalprice", "1154"}})["resultBean"]["RESULT"], "0");
}

TEST_F(HotelActionsTest, KeptBookingsAreListedNewestFirstAndShownToTheirOwner) {
  offer(Value::array({hotelOf("A", "上海", "黄浦区", "3")}));
  const Value first = book({});
  ASSERT_EQ(first["resultBean"]["RESULT"], "0") << first.dump();
  // One room for 2 nights costs 577.00, so count, names and total change together.
  const Value second = book({{"roomcount", "1"}, {"guestnames", "王五"}, {"totalprice", "577.00"}});
  const std::string newest = platform::stringOf(second["resultBean"], "orderid");

  const Value list = send({{"application", "QKHotelOrderList"}, {"cmobile", kMember}, {"page", "0"}});
  ASSERT_EQ(list["resultBean"]["orderList"].size(), 2u);
  const Value top = list["resultBean"]["orderList"][0];
  EXPECT_EQ(top["orderid"], newest);
  EXPECT_EQ(top["totalprice"], "577.00");
  EXPECT_EQ(top["roomcount"], "1");
  EXPECT_EQ(top["orderdate"], platform::formatDate(env.now(), "yyyyMMdd"));
  EXPECT_EQ(platform::stringOf(top, "ordertime").size(), 6u);
  EXPECT_EQ(list["resultBean"]["TOTALPAGE"], "1");

  const Value state = send({{"application", "QKHotelGetStatePub"}, {"orderId", newest}});
  const Value data = state["resultBean"]["DATA"];
  EXPECT_EQ(data["SumPrice"], "577.00");
  EXPECT_EQ(data["StateName"], "已确认");
  // The contact stays the default 张三 although the guest is 王五, which shows that the two are kept
  // apart.
  EXPECT_EQ(data["Contactor"], (Value{{"Name", "张三"}, {"MobilePhone", "13700137000"}}));
  EXPECT_EQ(data["Gutests"], (Value::array({{{"Name", "王五"}}})));

  // The second member must exist before signing in. From here on requests are sent as that member,
  // so the owner's checks have to come first.
  ASSERT_TRUE(platform::boolOf(server.control({{"user", {{"mobileNo", "13900139001"}, {"password", "abc123"}}}}), "ok"));
  signIn({{"mobileNo", "13900139001"}, {"password", "abc123"}});
  // To anyone but its owner the order is reported as not existing.
  EXPECT_EQ(send({{"application", "QKHotelGetStatePub"}, {"orderId", newest}})["resultBean"]["MSG"], "订单不存在");
  EXPECT_TRUE(send({{"application", "QKHotelOrderList"}, {"cmobile", "13900139001"}, {"page", "0"}})["resultBean"]
                  ["orderList"].empty());
}

}  // namespace
