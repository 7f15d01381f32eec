// The train actions of the stand-in server: the trains of a pair of
// stations on a day (made from the names, or seeded), filtered by kind
// and departure band and paged, each train's lowest fare one that can be
// booked; bookings only of the timetable's trains and seat classes, at
// their fares, with seats left; the user's train orders of a date range;
// and the deletion of a frequent passenger, which only its owner can do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "tests/support/device_time_zone.h"
#include "tests/tools/payserver/payment_fixture.h"

namespace {

using payment_fixture::kMember;
using platform::Value;

// Train searches, bookings, order histories and passenger deletions are sent as requests of
// kMember, while control() seeds the server's state and reads it back. A timetable seeded for a
// pair of stations takes the place of the one made from their names, so tests that need exact
// trains, fares or days seed first and search or book afterwards. Bookings are checked against
// that same timetable. The second number here stands for another user, whose orders and passengers
// must stay out of kMember's reach.
constexpr const char* kOtherTraveller = "13900139000";

// RESERVE acts as a flag, not as a count: the booking test puts two travellers into a class with
// "1" in one order, while a single traveller is refused with "0".
Value trainSeat(const char* name, const char* price, const char* reserve) {
  return {{"NAME", name}, {"PRICE", price}, {"RESERVE", reserve}};
}

// Fares are compared as numbers because text would order them wrongly: "1000.00" sorts before
// "553.50".
double seatPrice(const Value& seat) {
  return platform::text::doubleValue(platform::stringOf(seat, "PRICE"));
}

// The amount of one traveller's booking at the fare: the fare and the
// service fee of 20 yuan.
std::string withServiceFee(const std::string& fare) {
  // Two decimals are forced because the result is compared as text with the server's AMOUNT:
  // "553.50" becomes "573.50", never "573.5".
  char amount[32];
  std::snprintf(amount, sizeof amount, "%.2f", platform::text::doubleValue(fare) + 20);
  return amount;
}

// Without a DAYS key the train runs on every day; a test adds the key to limit it. The arrival
// stays 23:00 whatever goTime is, and the trainInfo strings of the booking test repeat that time,
// so change both together.
Value seededTrain(const std::string& number, const std::string& goTime) {
  return {{"TRAIN_NO", number},
          {"GO_TIME", goTime},
          {"TO_TIME", "23:00"},
          {"FULL_TIME", "05:00"},
          {"DEP_STATION", "北京南"},
          {"ARR_STATION", "上海虹桥"},
          {"SEAT", Value::array({trainSeat("二等座", "553.50", "1")})}};
}

// zone_ is built after the base fixture and destroyed before it, so the zone holds for the test
// body but not yet while the base is being constructed.
class TrainActionsTest : public payment_fixture::PaymentTest {
  DeviceTimeZone zone_{"Asia/Shanghai"};  // the phone's zone, which its dates are in

 protected:
  // The defaults ask for both kinds over the whole day. The empty page is answered as page 1. The
  // whole answer is returned, so callers can check respCode before they take resultBean.
  Value search(const std::string& outCity, const std::string& arrCity, const std::string& day,
               const std::string& type = "G|D", const std::string& band = "00:00-24:00",
               const std::string& page = "") {
    env.advance(1);
    return send({{"application", "GetTrainNumberInfo"},
                 {"mobileNo", kMember},
                 {"outCity", outCity},
                 {"arrCity", arrCity},
                 {"outDate", day},
                 {"trainType", type},
                 {"timeQuantum", band},
                 {"page", page},
                 {"trainNo", ""}});
  }
  // Both dates belong to the range, and they are matched against the day of booking, not the day
  // of travel.
  Value orders(const std::string& begin, const std::string& end, const std::string& page = "1",
               const std::string& pageSize = "8") {
    env.advance(1);
    return send({{"application", "GetHistoryOrderList"},
                 {"mobileNo", kMember},
                 {"beginDate", begin},
                 {"endDate", end},
                 {"page", page},
                 {"pageSize", pageSize}});
  }
  // A failed ASSERT leaves only this helper, not the calling test, which goes on without the
  // order.
  void seedOrder(const Value& order, const std::string& mobile = kMember) {
    Value answer = server.control({{"trainOrder", order}, {"mobile", mobile}});
    ASSERT_TRUE(platform::boolOf(answer, "ok")) << answer.dump();
  }
  // Keeps the order of the rows, so comparing its result with a list also checks how the server
  // sorted them.
  static std::vector<std::string> field(const Value& rows, const char* key) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(platform::stringOf(r, key));
    return out;
  }
};

TEST_F(TrainActionsTest, APairHasTheSameHighSpeedAndMultipleUnitTrainsOnEveryRunSortedByDeparture) {
  Value first = search("北京南", "上海虹桥", "2024-05-07");
  ASSERT_EQ(platform::stringOf(first, "respCode"), "0000") << first.dump();
  // Refers into first, which must therefore live until the comparison with the second search
  // below.
  const Value& bean = first["resultBean"];
  const int total = platform::intOf(bean, "TOTAL");
  EXPECT_GE(total, 8);
  EXPECT_EQ(platform::stringOf(bean, "PAGE"), "1");
  EXPECT_EQ(platform::stringOf(bean, "PAGESIZE"), "10");
  // TOTAL counts all matching trains, while DATA holds one page of them: a total of 14 gives 10
  // rows, a total of 8 gives 8.
  EXPECT_EQ(bean["DATA"].size(), static_cast<std::size_t>(std::min(total, 10)));
  EXPECT_EQ(field(bean["SERVICE"], "INSURE"), (std::vector<std::string>{"10", "15"}));
  std::set<char> kinds;
  // Starts empty, which sorts before any time, so the first train passes. Comparing times as text
  // works because they are padded to HH:MM: "09:05" sorts before "12:00".
  std::string previous;
  for (const auto& train : bean["DATA"]) {
    kinds.insert(platform::stringOf(train, "TRAIN_NO").at(0));
    EXPECT_LE(previous, platform::stringOf(train, "GO_TIME"));
    previous = platform::stringOf(train, "GO_TIME");
    EXPECT_EQ(platform::stringOf(train, "DEP_STATION"), "北京南");
    ASSERT_FALSE(train["SEAT"].empty());
    for (const auto& seat : train["SEAT"]) {
      EXPECT_FALSE(platform::stringOf(seat, "NAME").empty());
      EXPECT_NE(platform::stringOf(seat, "PRICE").find('.'), std::string::npos);
      EXPECT_TRUE(seat["RESERVE"] == "1" || seat["RESERVE"] == "0") << seat.dump();
    }
  }
  // Gathered from the first page alone, so both kinds must appear among its ten trains at most.
  EXPECT_EQ(kinds, (std::set<char>{'D', 'G'}));
  // Trains, seats and fares must all come out the same again, because a booking has to repeat what
  // an earlier search showed.
  EXPECT_EQ(search("北京南", "上海虹桥", "2024-05-07")["resultBean"]["DATA"], bean["DATA"]);
  // A pair with the same station at both ends has no trains.
  EXPECT_TRUE(search("北京南", "北京南", "2024-05-07")["resultBean"]["DATA"].empty());
}

TEST_F(TrainActionsTest, EveryTrainsLowestFareIsOneOfASeatClassWithSeatsLeft) {
  // The list's "起" price is the lowest PRICE of a train's seat classes.
  const std::pair<const char*, const char*> pairs[] = {{"北京南", "上海虹桥"},
                                                       {"杭州东", "南京南"}};
  for (const auto& [outCity, arrCity] : pairs) {
    for (int date = 6; date <= 23; ++date) {
      // The zero is added below 10, since the server refuses a day that is not yyyy-MM-dd: 9 gives
      // "2024-05-09".
      const std::string day = (date < 10 ? "2024-05-0" : "2024-05-") + std::to_string(date);
      // No upper limit: the loop relies on a page past the last one coming back with empty DATA,
      // which the next test checks with page 9.
      for (int page = 1;; ++page) {
        const Value bean =
            search(outCity, arrCity, day, "G|D", "00:00-24:00", std::to_string(page))["resultBean"];
        if (bean["DATA"].empty()) break;
        for (const auto& train : bean["DATA"]) {
          SCOPED_TRACE(day + " " + platform::stringOf(train, "TRAIN_NO"));
          const Value& seats = train["SEAT"];
          // If a train had no seat classes this value would stay, and any_of over nothing is
          // false, so such a train fails too.
          double lowest = std::numeric_limits<double>::max();
          for (const auto& seat : seats) lowest = std::min(lowest, seatPrice(seat));
          // Exact equality of doubles holds here because both sides come from parsing the same
          // PRICE text. With 188.50 open and 117.50 sold out the train fails, as its advertised
          // lowest fare could not be booked; one open class among several at the lowest fare is
          // enough.
          EXPECT_TRUE(std::any_of(seats.begin(), seats.end(), [lowest](const Value& seat) {
            return seat["RESERVE"] == "1" && seatPrice(seat) == lowest;
          })) << seats.dump();
        }
      }
    }
  }
}

TEST_F(TrainActionsTest, TheKindTheBandAndThePageNarrowTheTrains) {
  const Value all = search("广州南", "深圳北", "2024-05-07")["resultBean"];
  const int total = platform::intOf(all, "TOTAL");
  int highSpeed = 0;
  // Two pages of ten cover at most 20 trains. If the pair had more, highSpeed would fall short and
  // both expected totals below would be wrong.
  for (const std::string page : {"1", "2"}) {
    Value bean = search("广州南", "深圳北", "2024-05-07", "G|D", "00:00-24:00", page)["resultBean"];
    for (const auto& train : bean["DATA"])
      highSpeed += platform::stringOf(train, "TRAIN_NO")[0] == 'G';
  }
  // The unfiltered list holds only G and D trains, so the D count is whatever the G trains leave
  // of the total.
  for (const auto& [type, expected] :
       std::vector<std::pair<std::string, int>>{{"G", highSpeed}, {"D", total - highSpeed}}) {
    Value bean = search("广州南", "深圳北", "2024-05-07", type)["resultBean"];
    // TOTAL is counted after the filter, so it covers trains beyond the page in DATA.
    EXPECT_EQ(platform::intOf(bean, "TOTAL"), expected) << type;
    for (const auto& train : bean["DATA"])
      EXPECT_EQ(platform::stringOf(train, "TRAIN_NO").substr(0, 1), type);
  }

  Value band = search("广州南", "深圳北", "2024-05-07", "G|D", "12:00-18:00")["resultBean"];
  // Without this, an empty answer would pass the loop below unchecked.
  EXPECT_GT(platform::intOf(band, "TOTAL"), 0);
  for (const auto& train : band["DATA"]) {
    // The band takes in its start and leaves out its end: a train at 12:00 belongs to it, one at
    // 18:00 does not.
    EXPECT_GE(platform::stringOf(train, "GO_TIME"), "12:00");
    EXPECT_LT(platform::stringOf(train, "GO_TIME"), "18:00");
  }
  // A band that starts where it ends holds no train, even at the end of the day.
  EXPECT_EQ(
      platform::intOf(search("广州南", "深圳北", "2024-05-07", "G|D", "24:00-24:00")["resultBean"],
                      "TOTAL"),
      0);
  // A narrowed start without leading zeros.
  Value narrowed = search("广州南", "深圳北", "2024-05-07", "G|D", "9:5-24:00");
  ASSERT_EQ(platform::stringOf(narrowed, "respCode"), "0000") << narrowed.dump();
  // The start must be read as numbers. As text, "9:5" sorts after "23:00" and would shut out every
  // train, so a total above 0 rules that out, and a total below the full one shows that the start
  // was applied at all.
  EXPECT_GT(platform::intOf(narrowed["resultBean"], "TOTAL"), 0);
  EXPECT_LT(platform::intOf(narrowed["resultBean"], "TOTAL"), total);
  for (const auto& train : narrowed["resultBean"]["DATA"])
    EXPECT_GE(platform::stringOf(train, "GO_TIME"), "09:05");

  // Asking past the last page is no error: the rows are empty, but TOTAL still counts the matches
  // and PAGE repeats the page asked for.
  Value past = search("广州南", "深圳北", "2024-05-07", "G|D", "00:00-24:00", "9")["resultBean"];
  EXPECT_TRUE(past["DATA"].empty());
  EXPECT_EQ(platform::intOf(past, "TOTAL"), total);
  EXPECT_EQ(platform::stringOf(past, "PAGE"), "9");
}

TEST_F(TrainActionsTest, SeededTrainsRunOnTheirDaysOnly) {
  Value daily = seededTrain("G1", "08:00");
  Value once = seededTrain("D2", "07:00");
  // Limits this train to one day, while daily has no DAYS and runs on both days searched below.
  once["DAYS"] = Value::array({"2024-05-08"});
  Value seeded = server.control({{"trainTimetable",
                                  {{"outCity", "北京南"},
                                   {"arrCity", "上海虹桥"},
                                   {"trains", Value::array({daily, once})}}}});
  ASSERT_TRUE(platform::boolOf(seeded, "ok")) << seeded.dump();
  // G1 alone is expected, although the first test finds at least eight trains for this pair: the
  // seeded list replaces the made one instead of adding to it.
  EXPECT_EQ(field(search("北京南", "上海虹桥", "2024-05-07")["resultBean"]["DATA"], "TRAIN_NO"),
            (std::vector<std::string>{"G1"}));
  Value both = search("北京南", "上海虹桥", "2024-05-08")["resultBean"]["DATA"];
  // D2 was seeded second but leaves at 07:00, before G1 at 08:00, so the answer is sorted by
  // departure and not by the order of seeding.
  EXPECT_EQ(field(both, "TRAIN_NO"), (std::vector<std::string>{"D2", "G1"}));
  // DAYS only steers on which days the server lists the train; it must not leak into the rows a
  // client sees.
  EXPECT_FALSE(both[0].contains("DAYS"));
  EXPECT_EQ(both[1]["SEAT"], daily["SEAT"]);

  // A number for text, text for the seat list, an unknown key and a day that is not text: each
  // must make the whole call fail rather than be skipped in silence.
  for (const Value& bad : {Value{{"TRAIN_NO", 7}}, Value{{"SEAT", "none"}},
                           Value{{"COLOUR", "red"}}, Value{{"DAYS", Value::array({8})}}}) {
    Value refused = server.control(
        {{"trainTimetable",
          {{"outCity", "北京南"}, {"arrCity", "上海虹桥"}, {"trains", Value::array({bad})}}}});
    EXPECT_FALSE(platform::boolOf(refused, "ok")) << bad.dump();
  }
}

TEST_F(TrainActionsTest, ABookingPaysTheTimetablesFareForASeatClassWithSeatsLeftOrIsRefused) {
  Value daily = seededTrain("G7", "08:00");
  // The first class is sold out and the other two are open. Its row below offers the right fare,
  // 353.00, so only the lack of seats can refuse it.
  daily["SEAT"] =
      Value::array({trainSeat("商务座", "353.00", "0"), trainSeat("一等座", "188.50", "1"),
                    trainSeat("二等座", "117.50", "1")});
  Value once = seededTrain("D9", "09:00");
  // The bookings below are for 2024-05-07, so D9 is in the timetable but does not run on the day
  // asked for.
  once["DAYS"] = Value::array({"2024-05-08"});
  ASSERT_TRUE(platform::boolOf(server.control({{"trainTimetable",
                                                {{"outCity", "北京南"},
                                                 {"arrCity", "上海虹桥"},
                                                 {"trains", Value::array({daily, once})}}}}),
                               "ok"));
  // A train of a timetable made from the names, at its second-class fare.
  const Value made = search("杭州东", "南京南", "2024-05-07")["resultBean"]["DATA"].at(0);
  // The made fare is not known beforehand, so it is read from the search. An empty fare stops the
  // test, because the rows for the made train would otherwise compare nothing useful.
  std::string madeFare;
  for (const auto& seat : made["SEAT"]) {
    if (seat["NAME"] == "二等座") madeFare = platform::stringOf(seat, "PRICE");
  }
  ASSERT_FALSE(madeFare.empty()) << made.dump();
  // The fields are number, day, both stations, departure and arrival. They must agree with a train
  // of the timetable: rows below change the number, a station or the departure, and each is
  // refused as an unknown train.
  const std::string madeTrain = platform::stringOf(made, "TRAIN_NO") +
                                "|2024-05-07|杭州东|南京南|" + platform::stringOf(made, "GO_TIME") +
                                "|" + platform::stringOf(made, "TO_TIME");
  const std::string g7 = "G7|2024-05-07|北京南|上海虹桥|08:00|23:00";
  // Only the seat class and the fare vary between rows. Several travellers are joined with "^" in
  // one passenageInfo, and the fare of each is checked.
  auto traveller = [](const std::string& seat, const std::string& price) {
    return "成人|张三|二代身份证|110101199001017777|13800138000|" + seat + "|" + price + "|5|5|4";
  };

  // The first row comes to 417.00 because the fee is charged for each traveller: 2 x 188.50 + 2 x
  // 20. Its second traveller writes the fare as 188.5, so fares are compared by value and not as
  // text.
  const struct {
    const char* what;
    std::string trainInfo;
    std::string passenageInfo;
    const char* refusal;  // "": booked for `amount`
    std::string amount;
  } cases[] = {
      {"the timetable's fare", g7,
       traveller("一等座", "188.50") + "^" + traveller("一等座", "188.5"), "", "417.00"},
      {"a made train's fare", madeTrain, traveller("二等座", madeFare), "",
       withServiceFee(madeFare)},
      {"a fen for a made train's seat", madeTrain, traveller("二等座", "0.01"),
       "票价已变更，请重新查询", ""},
      {"a lower fare", g7, traveller("一等座", "188.49"), "票价已变更，请重新查询", ""},
      {"another class's fare", g7, traveller("一等座", "117.50"), "票价已变更，请重新查询", ""},
      {"one traveller of two at a lower fare", g7,
       traveller("一等座", "188.50") + "^" + traveller("一等座", "0.01"), "票价已变更，请重新查询",
       ""},
      {"a class the train does not have", g7, traveller("无座", "117.50"), "席别不存在", ""},
      {"a traveller more than the class has seats", g7, traveller("商务座", "353.00"), "余票不足",
       ""},
      {"a train that does not run that day", "D9|2024-05-07|北京南|上海虹桥|09:00|23:00",
       traveller("二等座", "553.50"), "车次不存在", ""},
      {"a train that does not exist", "G8|2024-05-07|北京南|上海虹桥|08:00|23:00",
       traveller("二等座", "117.50"), "车次不存在", ""},
      {"the train between other stations", "G7|2024-05-07|北京南|南京南|08:00|23:00",
       traveller("二等座", "117.50"), "车次不存在", ""},
      {"the train at another time", "G7|2024-05-07|北京南|上海虹桥|08:30|23:00",
       traveller("二等座", "117.50"), "车次不存在", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Read anew for each row, because the orders booked by earlier rows stay in the list; only the
    // difference made by this row counts.
    const Value before =
        server.control({{"get", "trainOrders"}, {"mobile", kMember}})["trainOrders"];
    env.advance(1);
    const Value answer = send({{"application", "SaveTrainOrderInfo"},
                               {"mobileNo", kMember},
                               {"trainInfo", c.trainInfo},
                               {"passenageInfo", c.passenageInfo},
                               {"contactInfo", "张三|13800138000"},
                               {"expInfo", "0|||||"}});
    const Value after =
        server.control({{"get", "trainOrders"}, {"mobile", kMember}})["trainOrders"];
    // Looks at the first character of the text, so it is false for the rows marked as booked.
    if (*c.refusal) {
      EXPECT_EQ(platform::stringOf(answer, "respCode"), "0005") << answer.dump();
      // All these refusals share the code 0005, so only the text tells which rule stopped the
      // booking.
      EXPECT_EQ(platform::stringOf(answer, "respDesc"), c.refusal);
      EXPECT_EQ(after.size(), before.size());
    } else {
      ASSERT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
      EXPECT_EQ(platform::stringOf(answer["resultBean"], "AMOUNT"), c.amount);
      ASSERT_EQ(after.size(), before.size() + 1);
      // The new order is the last of the stored list, whereas the history action lists the newest
      // first.
      EXPECT_EQ(platform::stringOf(after.back(), "AMOUNT"), c.amount);
    }
  }
}

TEST_F(TrainActionsTest, MalformedSearchesAreRefused) {
  const struct {
    const char* what;
    const char* key;
    const char* value;
  } cases[] = {
      {"no departure", "outCity", ""},
      {"a day not yyyy-MM-dd", "outDate", "2024-5-7"},
      {"another kind of train", "trainType", "K"},
      {"a band without an end", "timeQuantum", "12:00"},
      {"a band with minutes past 59", "timeQuantum", "12:60-18:00"},
      {"a band with three-digit minutes", "timeQuantum", "12:000-18:00"},
      {"page 0", "page", "0"},
      {"another user's number", "mobileNo", kOtherTraveller},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built here and not with search(), which always sends kMember and so could not carry the row
    // with another user's number.
    Value request = {{"application", "GetTrainNumberInfo"},
                     {"mobileNo", kMember},
                     {"outCity", "北京南"},
                     {"arrCity", "上海虹桥"},
                     {"outDate", "2024-05-07"},
                     {"trainType", "G|D"},
                     {"timeQuantum", "00:00-24:00"},
                     {"page", ""},
                     {"trainNo", ""}};
    request[c.key] = c.value;
    env.advance(1);
    Value answer = send(request);
    // Any refusal will do, as the rows break different rules; what matters is that no trains come
    // back with it.
    EXPECT_NE(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
    EXPECT_FALSE(answer.contains("resultBean"));
  }
}

TEST_F(TrainActionsTest, TheOrderHistoryListsTheUsersOrdersOfTheDaysNewestFirstPageByPage) {
  // Must come before the booking, which is accepted only for a train, class and fare in the
  // timetable.
  sellTrainG101();
  env.advance(1);
  Value booked = send(
      {{"application", "SaveTrainOrderInfo"},
       {"mobileNo", kMember},
       {"trainInfo", "G101|2024-05-09|北京南|上海虹桥|07:00|12:35"},
       {"passenageInfo", "成人|张三|二代身份证|110101199001017777|13800138000|二等座|553.50|5|5|"},
       {"contactInfo", "张三|13800138000"},
       {"expInfo", "0|||||"}});
  ASSERT_EQ(platform::stringOf(booked, "respCode"), "0000") << booked.dump();
  // All five travel on 2024-05-10, outside the range asked for below, and differ in BOOK_DATE. D1,
  // booked on 2024-05-01, falls just before the range, which leaves D2 to D5 and G101: the TOTAL
  // of 5.
  for (int day = 1; day <= 5; ++day) {
    seedOrder({{"TRAIN_NO", "D" + std::to_string(day)},
               {"DATE", "2024-05-10"},
               {"DEP_STATION", "杭州东"},
               {"ARR_STATION", "南京南"},
               {"GO_TIME", "09:00"},
               {"TO_TIME", "10:30"},
               {"AMOUNT", "117.50"},
               {"STATE", "已出票"},
               {"BOOK_DATE", "2024-05-0" + std::to_string(day)}});
  }
  server.control({{"user", {{"mobileNo", kOtherTraveller}}}});
  // Booked on a day within the range, so it would raise TOTAL to 6 if the history did not keep to
  // its user.
  seedOrder({{"TRAIN_NO", "G9"}, {"BOOK_DATE", "2024-05-04"}}, kOtherTraveller);

  Value first = orders("2024-05-02", "2024-05-06", "1", "3");
  ASSERT_EQ(platform::stringOf(first, "respCode"), "0000") << first.dump();
  EXPECT_EQ(platform::stringOf(first["resultBean"], "TOTAL"), "5");
  EXPECT_EQ(platform::stringOf(first["resultBean"], "PAGESIZE"), "3");
  const Value& newest = first["resultBean"]["DATA"];
  EXPECT_EQ(field(newest, "TRAIN_NO"), (std::vector<std::string>{"G101", "D5", "D4"}));
  // Compared as a whole, so a missing or an extra key fails. The history uses DEP, ARR and GO_DATE
  // where a seeded order has DEP_STATION, ARR_STATION and DATE. The amount is the fare plus the
  // fee: 553.50 + 20.
  EXPECT_EQ(newest[0], (Value{{"ORDERID", platform::stringOf(booked["resultBean"], "ORDERID")},
                              {"TRAIN_NO", "G101"},
                              {"DEP", "北京南"},
                              {"ARR", "上海虹桥"},
                              {"GO_TIME", "07:00"},
                              {"TO_TIME", "12:35"},
                              {"GO_DATE", "2024-05-09"},
                              {"STATE", "新订单"},
                              {"AMOUNT", "573.50"}}));
  // Five orders at three a page leave two for page 2 and none for page 3.
  EXPECT_EQ(field(orders("2024-05-02", "2024-05-06", "2", "3")["resultBean"]["DATA"], "TRAIN_NO"),
            (std::vector<std::string>{"D3", "D2"}));
  EXPECT_TRUE(orders("2024-05-02", "2024-05-06", "3", "3")["resultBean"]["DATA"].empty());

  // In turn: a range that ends before it begins, a day without leading zeros, page 0, and a page
  // size of 51.
  for (const auto& [begin, end, page, size] :
       std::vector<std::array<const char*, 4>>{{"2024-05-06", "2024-05-01", "1", "8"},
                                               {"2024-5-1", "2024-05-06", "1", "8"},
                                               {"2024-05-01", "2024-05-06", "0", "8"},
                                               {"2024-05-01", "2024-05-06", "1", "51"}}) {
    EXPECT_EQ(platform::stringOf(orders(begin, end, page, size), "respCode"), "0005")
        << begin << end << page << size;
  }
}

TEST_F(TrainActionsTest, APassengerIsDeletedByItsOwnerOnly) {
  server.control({{"user", {{"mobileNo", kOtherTraveller}}}});
  // The passenger belongs to the other user, and the CID in the answer is the number a deletion
  // has to name.
  Value added = server.control({{"linkMan", {{"CNAME", "李四"}, {"PID", "110101199001017777"}}},
                                {"mobile", kOtherTraveller}});
  const std::string cid = platform::stringOf(added, "CID");
  ASSERT_FALSE(cid.empty()) << added.dump();
  // A number that exists but belongs to someone else must get the same code as one that does not
  // exist and an empty one.
  for (const char* number : {cid.c_str(), "x1", ""}) {
    env.advance(1);
    Value answer =
        send({{"application", "DeleteLinkManInfo"}, {"mobileNo", kMember}, {"linkManNum", number}});
    EXPECT_EQ(platform::stringOf(answer, "respCode"), "0005") << number;
  }
  // The refusal code alone would not show that the passenger was kept, so the owner's list is
  // counted.
  EXPECT_EQ(server.control({{"get", "linkMen"}, {"mobile", kOtherTraveller}})["linkMen"].size(),
            1u);
}

}  // namespace
