// The flight orders: the query form's two dates (today at first, the start
// never after the end, kept through a rebuild of the rows), the order list
// page by page with its rows and its empty row, the detail of an order,
// and a flight booked, paid by card and then found with its detail.
#include "travel/flights/plane_order_view_controller.h"

#include <gtest/gtest.h>

#include "app/widgets/custom_picker_view.h"
#include "app/widgets/picker_shadow_view.h"
#include "checkout/request_order_view_controller.h"
#include "checkout/swipe_view_controller.h"
#include "platform/foundation/date_format.h"
#include "platform/ui/label.h"
#include "tests/travel/flights/flight_test_support.h"
#include "travel/flights/air_list_view_controller.h"
#include "travel/flights/order_list_cell.h"
#include "travel/flights/plane_detail_view_controller.h"
#include "travel/flights/plane_order_detail_view_controller.h"
#include "travel/flights/plane_order_list_view_controller.h"
#include "travel/flights/plane_view_controller.h"

namespace {

using flight_test::kFlightDay;
using flight_test::kMember;
using flight_test::kToday;
using platform::Value;

// One order as the list answer carries it, every value a string. Only the id, flight and amount
// vary between rows; the rest stay the same so that tests can compare them with fixed texts. The
// id is not among the texts the row test reads; it comes back as the orderId of the detail
// request.
Value orderRow(const std::string& id, const std::string& flight = "CA1501",
               const std::string& amount = "1120.00") {
  return {{"ORDERID", id},      {"AMOUNT", amount},          {"DEP", "北京首都"},
          {"ARR", "上海虹桥"},  {"GO_DATE", kFlightDay},     {"GO_TIME", "08:00"},
          {"TO_TIME", "10:15"}, {"STATE", "出票中(待确认)"}, {"FLIGHT", flight}};
}

// Wraps rows in the answer of the list query. Page and total are strings here, and the list reads
// its current page from them: a page "3" of "3" puts it on the last page at once.
Value orderPage(const Value& rows, const std::string& totalPage, const std::string& page) {
  return {
      {"resultBean", {{"RESULT", "0"}, {"TOTALPAGE", totalPage}, {"PAGE", page}, {"DATA", rows}}}};
}

// The fixture takes the screens from the query form to the list. Its openers may return null when
// a screen or picker did not appear, so a test asserts the result before using it.
class PlaneOrderTest : public flight_test::FlightTest {
 protected:
  std::shared_ptr<PlaneOrderViewController> openQuery() {
    return open<PlaneOrderViewController>("PlaneOrderViewController");
  }

  // The order list of the query for today, its first page answered with `page`.
  std::shared_ptr<PlaneOrderListViewController> openList(const Value& page) {
    // Queued before the button is pressed, since the list sends its first request as soon as it
    // opens. Queued later, the answer would miss that request.
    answerNext("QKAriOrderQuery", page);
    auto query = openQuery();
    if (!query) return nullptr;
    driver.select("查 询");
    env.advance(1);  // the pull ends
    auto list = top<PlaneOrderListViewController>();
    // A soft check, because the ASSERT macros return without a value and so cannot stand in a
    // function that returns one. The null list then goes back to the caller, whose own assertion
    // ends the test.
    EXPECT_TRUE(list) << driver.screen();
    return list;
  }

  // The date picker of the row, with the bounds it was given.
  std::shared_ptr<ui::DatePicker> openDate(PlaneOrderViewController& query,
                                           const std::string& row) {
    // Selecting the row opens the picker and leaves it open. The caller ends it with Done, which
    // takes the date, or Cancel, which drops it, before opening the next.
    driver.select(row);
    if (!query.pickerShadowView || !query.pickerShadowView->datePickerView()) return nullptr;
    return query.pickerShadowView->datePickerView()->datePickerView_();
  }

  // Turns a picker bound into a date text. A missing bound becomes "none", so a comparison fails
  // with a readable value instead of reading an empty optional.
  static std::string day(std::optional<platform::TimeInterval> instant) {
    return instant ? platform::formatDate(*instant, "yyyy-MM-dd") : std::string("none");
  }
};

// Follows the untouched dates through all three stages: the rows of the form, the dictionary given
// to the list, and the request. The name changes on the way: startDate in the dictionary is sent
// as beginDate, while endDate keeps its name.
TEST_F(PlaneOrderTest, QueryingAtOnceSearchesTodayToToday) {
  auto query = openQuery();
  ASSERT_TRUE(query);
  EXPECT_EQ(query->title(), "订单查询");
  // rowsOf gives one string per row, with the row's texts joined by a bar: title first, then the
  // date.
  EXPECT_EQ(rowsOf(*query->tableView, 0),
            (std::vector<std::string>{std::string("起始日期|") + kToday,
                                      std::string("结束日期|") + kToday}));
  EXPECT_EQ(rowsOf(*query->tableView, 1), std::vector<std::string>{"查 询"});
  driver.select("查 询");
  auto list = top<PlaneOrderListViewController>();
  ASSERT_TRUE(list) << driver.screen();
  EXPECT_EQ(list->title(), "订单列表");
  EXPECT_EQ(list->argDic, (Value{{"startDate", kToday}, {"endDate", kToday}}));
  Value sent = lastFields("QKAriOrderQuery");
  EXPECT_EQ(sent["c_mobile"], kMember);
  EXPECT_EQ(sent["beginDate"], kToday);
  EXPECT_EQ(sent["endDate"], kToday);
  // Pages are counted from 1 in the request.
  EXPECT_EQ(sent["page"], "1");
}

// Each bound of one date comes from the other date at the moment the picker opens. The end has a
// minimum but no maximum, the start a maximum but no minimum, so the wheel is fetched again after
// every change.
TEST_F(PlaneOrderTest, TheStartNeverFollowsTheEndAndPickedDatesSurviveARebuild) {
  auto query = openQuery();
  ASSERT_TRUE(query);
  auto wheel = openDate(*query, "结束日期");
  ASSERT_TRUE(wheel);
  EXPECT_EQ(day(wheel->minimumDate()), kToday) << "the end's earliest is the start";
  EXPECT_FALSE(wheel->maximumDate());
  // The result of this spin is not asserted because the target, 20 days back, lies before the
  // minimum. What counts is that Done afterwards still leaves the end at today.
  wheel->spinTo(env.now() - 20 * 86400);  // no earlier than the start
  driver.tap("Done");
  EXPECT_EQ(query->endDate, kToday);
  wheel = openDate(*query, "结束日期");
  // Nine days of 86400 seconds after 2024-05-06 give 2024-05-15, which the start's picker must
  // then show as its maximum.
  ASSERT_TRUE(wheel->spinTo(env.now() + 9 * 86400));
  driver.tap("Done");
  EXPECT_EQ(query->endDate, "2024-05-15");

  wheel = openDate(*query, "起始日期");
  EXPECT_EQ(day(wheel->maximumDate()), "2024-05-15") << "the start's latest is the end";
  EXPECT_FALSE(wheel->minimumDate());
  // Three days on is 2024-05-09, after today but before the end of 2024-05-15. The start is
  // therefore limited by the end and not by today.
  ASSERT_TRUE(wheel->spinTo(env.now() + 3 * 86400));  // a start after today is allowed
  driver.tap("Done");
  EXPECT_EQ(query->startDate, "2024-05-09");
  // Cancelling keeps the dates.
  openDate(*query, "起始日期");
  driver.tap("Cancel");
  EXPECT_EQ(query->startDate, "2024-05-09");

  // Rebuilding the rows must read the dates held by the controller. Rows that went back to their
  // first values would show today again, and the request below would no longer match the form.
  query->tableView->reloadData();
  EXPECT_EQ(rowsOf(*query->tableView, 0),
            (std::vector<std::string>{"起始日期|2024-05-09", "结束日期|2024-05-15"}));
  driver.select("查 询");
  EXPECT_EQ(lastFields("QKAriOrderQuery")["beginDate"], "2024-05-09");
  EXPECT_EQ(lastFields("QKAriOrderQuery")["endDate"], "2024-05-15");
}

// The dates are set on the controller directly, past the wheel, to reach the form's own check.
// "2024-5-1" has 8 characters where a full yyyy-MM-dd has 10, and the empty text has none; both
// are refused with the message for their own field.
TEST_F(PlaneOrderTest, ADateShorterThanADayIsRefused) {
  auto query = openQuery();
  ASSERT_TRUE(query);
  query->startDate = "2024-5-1";
  driver.select("查 询");
  EXPECT_NE(driver.screen().find("请选择起始日期"), std::string::npos) << driver.screen();
  letMessagesGo();
  // The start has to be valid again, or its message would come up a second time and the end would
  // not be reached.
  query->startDate = kToday;
  query->endDate = "";
  driver.select("查 询");
  EXPECT_NE(driver.screen().find("请选择结束日期"), std::string::npos) << driver.screen();
  // The same form is still on top, so neither refusal opened the list.
  EXPECT_EQ(top<PlaneOrderViewController>(), query);
}

// Amount and state appear as they were sent: "88.5" is not padded to two decimals, and the state
// text is shown in seatLabel. The flight number gets the airline's name in front when its code is
// known, as CA1501 does, and stands alone when it is not, as with ZZ9.
TEST_F(PlaneOrderTest, RowsShowTheOrderAsTheServerWordsIt) {
  auto list =
      openList(orderPage(Value::array({orderRow("F1"), orderRow("F2", "ZZ9", "88.5")}), "1", "0"));
  ASSERT_TRUE(list);
  auto cell = std::dynamic_pointer_cast<OrderListCell>(
      list->tableView_->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->priceLabel->text(), "￥1120.00");
  EXPECT_EQ(cell->airNameLabel->text(), "国航CA1501");
  EXPECT_EQ(cell->startCityLabel->text(), "北京首都");
  EXPECT_EQ(cell->endCityLabel->text(), "上海虹桥");
  EXPECT_EQ(cell->startTimeLabel->text(), "08:00");
  EXPECT_EQ(cell->endTimeLabel->text(), "10:15");
  EXPECT_EQ(cell->dateLabel->text(), kFlightDay);
  EXPECT_EQ(cell->seatLabel->text(), "出票中(待确认)");
  EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::None);
  EXPECT_EQ(list->tableView_->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).height(), 100);
  auto second = std::dynamic_pointer_cast<OrderListCell>(
      list->tableView_->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0)));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->airNameLabel->text(), "ZZ9");
  EXPECT_EQ(second->priceLabel->text(), "￥88.5");
}

// The placeholder is a real table row with the height of an order row, so it can be selected. It
// has no order behind it, and selecting it must leave the list on top.
TEST_F(PlaneOrderTest, NoOrdersShowOneNoDataRowThatOpensNothing) {
  auto list = openList(orderPage(Value::array(), "0", "0"));
  ASSERT_TRUE(list);
  EXPECT_EQ(rowsOf(*list->tableView_, 0), std::vector<std::string>{"暂无数据"});
  EXPECT_EQ(list->tableView_->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).height(), 100);
  driver.select("暂无数据");
  EXPECT_EQ(top<PlaneOrderListViewController>(), list);
}

TEST_F(PlaneOrderTest, AnUnreadableFirstAnswerStillShowsTheNoDataRow) {
  // The fault applies to a single request and falls on the order query, the one sent when the list
  // opens.
  seed({{"fault", "malformedXml"}, {"count", 1}});
  auto query = openQuery();
  ASSERT_TRUE(query);
  driver.select("查 询");
  auto list = top<PlaneOrderListViewController>();
  ASSERT_TRUE(list);
  EXPECT_TRUE(showsMessage("网络错误，请稍后重试"));
  // The loading flag has to drop after a failure as well as after a good answer.
  EXPECT_FALSE(list->isLoading);
  EXPECT_EQ(rowsOf(*list->tableView_, 0), std::vector<std::string>{"暂无数据"});
}

// The first answer already says page 3 of 3. Dragging up must neither raise the page number nor
// send a request, but tell the user that nothing more is there.
TEST_F(PlaneOrderTest, APullPastTheLastPageSendsNothing) {
  auto list = openList(orderPage(Value::array({orderRow("F1")}), "3", "3"));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->currentPage, 3);
  list->tableView_->simulateDrag({0, -600}, false);
  EXPECT_EQ(list->currentPage, 3);
  // The two steps close in on the delay of the message: not yet shown after 0.79 seconds, shown
  // after 0.81.
  env.advance(0.79);
  EXPECT_FALSE(showsMessage("没有更多信息"));
  env.advance(0.02);
  EXPECT_TRUE(showsMessage("没有更多信息")) << driver.screen();
  // The one request counted is the first page's.
  EXPECT_EQ(requestsOf("QKAriOrderQuery").size(), 1u);
}

TEST_F(PlaneOrderTest, TheDetailShowsTheFirstPassengersFareAndEveryPassenger) {
  auto list = openList(orderPage(Value::array({orderRow("F77")}), "1", "0"));
  ASSERT_TRUE(list);
  // The two passengers differ in fare, cabin and fees, so the labels can show which one was read:
  // 1000, Y, 50 and 60 belong to the first. Reading the second would give 900, M, 0 and 0, and a
  // sum of the fares 1900.
  Value passengers = Value::array({{{"TRUENAME", "张三"},
                                    {"CARD_NO", "110101199003077777"},
                                    {"PRICE_SALE", "1000"},
                                    {"SEAT", "Y"},
                                    {"JJ", "50"},
                                    {"RY", "60"}},
                                   {{"TRUENAME", "李四"},
                                    {"CARD_NO", "110101199001017777"},
                                    {"PRICE_SALE", "900"},
                                    {"SEAT", "M"},
                                    {"JJ", "0"},
                                    {"RY", "0"}}});
  // Both parts of the answer are arrays holding one record, and the passengers are nested in the
  // business record. It is queued before the row is selected because the detail asks for its data
  // on opening.
  answerNext("QKAriOrderDetailQuery",
             {{"resultBean",
               {{"ORDER_COMMON", Value::array({{{"PAY_TIME", "2024-05-06 10:05:00"}}})},
                {"ORDER_BUSINESS", Value::array({{{"FLIGHT", "CA1501"},
                                                  {"DEP", "北京首都"},
                                                  {"ARR", "上海虹桥"},
                                                  {"GO_TIME", "08:00"},
                                                  {"TO_TIME", "10:15"},
                                                  {"GO_DATE", kFlightDay},
                                                  {"PASSENGER_DATA", passengers}}})}}}});
  driver.select("国航CA1501");
  auto detail = top<PlaneOrderDetailViewController>();
  ASSERT_TRUE(detail) << driver.screen();
  EXPECT_EQ(detail->title(), "订单详情");
  // The id comes from the selected row, which shows that the list passes on the right order.
  EXPECT_EQ(lastFields("QKAriOrderDetailQuery")["orderId"], "F77");
  // Label and expected text side by side. Some labels put a caption and a unit around the value,
  // others show the value alone, and baoxianLabel is expected to stay empty.
  const std::vector<std::pair<std::shared_ptr<ui::Label>, std::string>> labels = {
      {detail->payDateLabel, "支付时间：2024-05-06 10:05:00"},
      {detail->airNameLabel, "国航CA1501"},
      {detail->startCityLabel, "北京首都"},
      {detail->endCityLabel, "上海虹桥"},
      {detail->startTimeLabel, "08:00"},
      {detail->endTimeLabel, "10:15"},
      {detail->dateLabel, kFlightDay},
      {detail->priceLabel, "票价：1000元"},
      {detail->seatLabel, "仓位：Y"},
      {detail->jijianLabel, "机建费：50元"},
      {detail->ranyouLabel, "燃油费：60元"},
      {detail->baoxianLabel, ""}};
  for (const auto& [label, text] : labels) EXPECT_EQ(label->text(), text);
  EXPECT_EQ(rowsOf(*detail->tableView, 0),
            (std::vector<std::string>{"张三|110101199003077777", "李四|110101199001017777"}));
  // The quotes are part of the search, so the heading has to stand in the screen text by itself
  // and not inside a longer text.
  EXPECT_NE(driver.screen().find("\"乘机人\""), std::string::npos);
}

TEST_F(PlaneOrderTest, ADetailLackingItsPartsLeavesTheirLabelsEmpty) {
  auto list = openList(orderPage(Value::array({orderRow("F77")}), "1", "0"));
  ASSERT_TRUE(list);
  // Three ways for data to be missing: both arrays present but empty, ORDER_COMMON absent with a
  // flight that has no passengers, and a resultBean that is a string instead of a record.
  const Value answers[] = {
      {{"resultBean", {{"ORDER_COMMON", Value::array()}, {"ORDER_BUSINESS", Value::array()}}}},
      {{"resultBean",
        {{"ORDER_BUSINESS",
          Value::array({{{"FLIGHT", "CA1"}, {"PASSENGER_DATA", Value::array()}}})}}}},
      {{"resultBean", "not a record"}},
  };
  // One list serves all the answers. Going back at the end of a turn uncovers its row again, so
  // the next turn can select it and open a fresh detail.
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.dump());
    answerNext("QKAriOrderDetailQuery", answer);
    driver.select("国航CA1501");
    auto detail = top<PlaneOrderDetailViewController>();
    ASSERT_TRUE(detail) << driver.screen();
    EXPECT_EQ(detail->payDateLabel->text(), "");
    EXPECT_EQ(detail->priceLabel->text(), "");
    EXPECT_EQ(detail->seatLabel->text(), "");
    EXPECT_TRUE(rowsOf(*detail->tableView, 0).empty());
    driver.back();
  }
  // A refusal shows its text.
  answerNext("QKAriOrderDetailQuery", Value::object(), "0011", "订单不存在");
  driver.select("国航CA1501");
  EXPECT_TRUE(showsMessage("订单不存在"));
}

// Runs the whole path against the test server instead of queued answers: search, cabin, passenger,
// checkout, card payment, then the order list and detail. Later steps depend on what earlier ones
// stored on the server.
TEST_F(PlaneOrderTest, AFlightBookedAndPaidByCardIsListedWithItsDetail) {
  ModelUserInfo::setValueOfUserInfo("赵六", "realName");
  addLinkMan("张三", "110101199003077777");
  seedFlights("PEK", "SHA", kFlightDay,
              Value::array({flight_test::flightRecord(
                  "CA1501", Value::array({flight_test::cabinRecord("Y", "1000")}))}));
  // When the app asks the reader for a card, the fake only reports the prompt state. The card data
  // itself follows further down, once the swipe screen is up.
  reader->onGetCardData([](FakeReaderAdapter& a) { a.reportState(1, "请刷卡"); });

  // Search, choose the cabin, add the passenger, book.
  auto form = open<PlaneViewController>("PlaneViewController");
  ASSERT_TRUE(form);
  // Both ends go through the same airport picker: tap the field, search by code, select the name
  // found.
  for (const auto& [field, code, name] : {std::tuple{"@startTextField", "PEK", "北京首都"},
                                          std::tuple{"@endTextField", "SHA", "上海虹桥"}}) {
    driver.tap(field);
    driver.type("@searchBarView", code);
    driver.select(name);
  }
  driver.tap("@dateTextField");
  // Two days after 2024-05-06 is 2024-05-08, the day the flight was seeded for. Another date would
  // find no flight to choose.
  ASSERT_TRUE(
      form->pickerShadowView->datePickerView()->datePickerView_()->spinTo(env.now() + 2 * 86400));
  driver.tap("Done");
  driver.tap("搜 索");
  ASSERT_TRUE(top<AirListViewController>()) << driver.screen();
  driver.select("仓位：Y");
  ASSERT_TRUE(top<PlaneDetailViewController>()) << driver.screen();
  driver.tapBarItem("添加乘机人");
  driver.select("张三");
  driver.tap("提 交");

  // Paid by card at the checkout.
  auto checkout = top<RequestOrderViewController>();
  ASSERT_TRUE(checkout) << driver.screen();
  auto order = ModelQKOrder::shareModelOrder();
  EXPECT_EQ(order->merchantId(), "0001000005");
  // The order amount is in hundredths: 112000 is 1120.00. The cabin's fare is 1000, so 120 of it
  // comes on top of the fare, which is why the list later shows 1120.00 and the detail 1000.
  EXPECT_EQ(order->orderAmount(), 112000);
  // Copied now, to be compared with the id of the detail at the end of the test.
  const std::string orderId = order->orderDesc();
  driver.select("支付方式");
  ASSERT_TRUE(checkout->pickerShadowView);
  // The payment method is chosen by position: first row of the first column.
  ASSERT_TRUE(checkout->pickerShadowView->customPickerView()->dataPickerView()->spinTo(0, 0));
  driver.tap("Done");
  driver.tapBarItem("下一步");
  ASSERT_TRUE(top<SwipeViewController>()) << driver.screen();
  reader->reportCardData(checkout_test::kCardData, std::string("123456"));
  env.runUntilIdle();
  // Exactly one payment must reach the server; a second one would charge the same order twice.
  auto pays = requestsOf("TivoxCardPay");
  ASSERT_EQ(pays.size(), 1u);
  EXPECT_EQ(pays[0]["respCode"], "0000") << pays[0].dump();
  EXPECT_EQ(pays[0]["fields"]["merchantId"], "0001000005");
  ASSERT_TRUE(shownAlert()) << driver.screen();
  EXPECT_EQ(shownAlert()->title(), "交易成功");
  driver.alert("确定");
  // Asks the server for its own record, so that the paid state is confirmed independently of what
  // the screens show.
  auto booked = server.control({{"get", "flightOrders"}, {"mobile", kMember}})["flightOrders"];
  ASSERT_EQ(booked.size(), 1u);
  EXPECT_EQ(booked[0]["STATE"], "已支付");

  // Found among today's orders, with its detail.
  nav->popToRootViewController(false);
  env.runUntilIdle();
  auto query = openQuery();
  ASSERT_TRUE(query);
  // The query still runs from today to today, while the flight leaves two days later. The order is
  // therefore found by the day it was made, not by the day of the flight.
  driver.select("查 询");
  auto list = top<PlaneOrderListViewController>();
  ASSERT_TRUE(list);
  EXPECT_EQ(rowsOf(*list->tableView_, 0).size(), 1u);
  auto cell = std::dynamic_pointer_cast<OrderListCell>(
      list->tableView_->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->seatLabel->text(), "已支付");
  EXPECT_EQ(cell->priceLabel->text(), "￥1120.00");
  driver.select("国航CA1501");
  auto detail = top<PlaneOrderDetailViewController>();
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->orderId, orderId);
  EXPECT_EQ(detail->priceLabel->text(), "票价：1000元");
  // Finding the text at position 0 is a prefix test: caption and day are fixed, and the time of
  // day after them is left open.
  EXPECT_EQ(detail->payDateLabel->text().rfind(std::string("支付时间：") + kToday, 0), 0u)
      << detail->payDateLabel->text();
  EXPECT_EQ(rowsOf(*detail->tableView, 0), std::vector<std::string>{"张三|110101199003077777"});
}

}  // namespace
