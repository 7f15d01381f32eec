// The flight booking form: the fare shown as the list handed it, one to
// four passengers and the contact picked in the passenger picker, the
// checks, the booking's wire texts (refused when a value holds a
// separator), the booked amount to fen as "%0.0f" rounds it, the
// server's refusals, and a booking paid by card at the checkout.
#include "travel/flights/plane_detail_view_controller.h"

#include <gtest/gtest.h>

#include "checkout/request_order_view_controller.h"
#include "checkout/swipe_view_controller.h"
#include "platform/ui/label.h"
#include "server/models/model_user_info.h"
#include "tests/travel/flights/flight_test_support.h"
#include "travel/flights/passenger_view_controller.h"

namespace {

using flight_test::kFlightDay;
using flight_test::kMember;
using platform::Value;

// A cabin of CA1501 as the flight list hands it over.
Value fareRecord() {
  // The two prices differ on purpose: the form's label shows PRICE_STAND (1130), while the booked
  // sum rests on PRICE_SALE (1000). The keys are those the flight list puts together for a cabin.
  return {{"startCity", "北京首都"},
          {"endCity", "上海虹桥"},
          {"FLIGHT", "CA1501"},
          {"GO_TIME", "08:00"},
          {"TO_TIME", "10:15"},
          {"IS_JT", "0"},
          {"JJ", "50"},
          {"RY", "50"},
          {"PTYPE", "738"},
          {"SEAT", "Y"},
          {"ZK", "100"},
          {"PRICE_STAND", "1130"},
          {"PRICE_SALE", "1000"},
          {"PRICE_COST", "950"},
          {"COUNT", ""},
          {"DATE", kFlightDay},
          {"ARR", "SHA"},
          {"DEP", "PEK"},
          {"TEXT", "航空意外险"},
          {"INSURE", "20"},
          {"INSURE_COST", "5"}};
}

class PlaneBookingTest : public flight_test::FlightTest {
 protected:
  void SetUp() override {
    FlightTest::SetUp();
    // When the base set-up was skipped or failed, the test will not run, and the server and
    // session the next lines use may not be there.
    if (IsSkipped() || HasFatalFailure()) return;
    // The real name of the signed-in member is the contact's name on a new form, next to the
    // member's phone number.
    ModelUserInfo::setValueOfUserInfo("赵六", "realName");
    server.control({{"keepSecrets", true}});  // the log shows the travellers' identity numbers as sent
    // The server gets the same flight, cabin and sale price as fareRecord, so a booking from the
    // form finds its fare there.
    seedFlights("PEK", "SHA", kFlightDay,
                Value::array({flight_test::flightRecord(
                    "CA1501", Value::array({flight_test::cabinRecord("Y", "1000")}))}));
  }

  std::shared_ptr<PlaneDetailViewController> openForm(const Value& fare = fareRecord()) {
    auto form = std::dynamic_pointer_cast<PlaneDetailViewController>(
        ui::createScreen("PlaneDetailViewController"));
    EXPECT_TRUE(form);
    if (!form) return nullptr;
    form->setInfoDic(fare);
    nav->pushViewController(form, false);
    env.runUntilIdle();
    // The shared order is emptied once the form stands, so the order values a test reads later
    // come from its own booking.
    ModelQKOrder::clearOrder();
    return form;
  }

  // Picks the passenger in the picker, or, with `contactRow` (the text of
  // the contact row), the contact.
  void pick(const std::string& name, const std::string& contactRow = {}) {
    const bool passenger = contactRow.empty();
    if (passenger)
      driver.tapBarItem("添加乘机人");
    else
      driver.select(contactRow);
    auto picker = top<PassengerViewController>();
    ASSERT_TRUE(picker) << driver.screen();
    EXPECT_EQ(picker->isPassnager, passenger);
    driver.select(name);
  }

  std::vector<std::string> passengerRows(PlaneDetailViewController& form) {
    return rowsOf(*form.tableView, PlaneDetailViewController::kPassengerSection);
  }

  // The space belongs to the button's title, which is how the button is found.
  void submit() { driver.tap("提 交"); }
};

TEST_F(PlaneBookingTest, TheFormShowsTheFareAndTheSignedInContact) {
  auto form = openForm();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->title(), "订单详情");
  const std::vector<std::pair<std::shared_ptr<ui::Label>, std::string>> labels = {
      {form->startCity, "北京首都"},
      {form->endCity, "上海虹桥"},
      {form->dateLabel, kFlightDay},
      {form->startTime, "08:00"},
      {form->endTime, "10:15"},
      {form->airNameLabel, "国航CA1501"},
      {form->ticketPriceLabel, "票价：1130元"},
      {form->seatLabel, "仓位：Y"},
      {form->jijianLabel, "基建费：50元"},
      {form->ranyouLabel, "燃油费：50元"},
      {form->baoxianLabel, "保险费：20元"}};
  for (const auto& [label, text] : labels) EXPECT_EQ(label->text(), text);
  EXPECT_EQ(rowsOf(*form->tableView, 0), std::vector<std::string>{std::string("赵六|") + kMember});
  EXPECT_TRUE(passengerRows(*form).empty());
  EXPECT_NE(driver.screen().find("\"联系人\""), std::string::npos) << driver.screen();

  // A record lacking the fare prints "(null)" where the form formats it.
  Value partial = fareRecord();
  // PRICE_STAND goes through a format, so its absence prints "(null)". The flight number is set
  // without one, and its label stays empty.
  partial.erase("PRICE_STAND");
  partial.erase("FLIGHT");
  auto second = openForm(partial);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->ticketPriceLabel->text(), "票价：(null)元");
  EXPECT_EQ(second->airNameLabel->text(), "");
}

TEST_F(PlaneBookingTest, UpToFourPassengersEachOnceAndTheContactFromTheSameList) {
  int n = 0;
  // The running number ends each identity number, from 10 to 14, so the five are different people
  // to the form.
  for (const char* name : {"张三", "李四", "王五", "钱七", "孙八"})
    addLinkMan(name, "1101011990030700" + std::to_string(10 + n++));
  auto form = openForm();
  ASSERT_TRUE(form);
  pick("张三");
  // The repeated pick must leave the list at one entry; were it counted, the later three would
  // make five and the limit message would come too early.
  pick("张三");  // again: ignored without a word
  EXPECT_FALSE(showsAnyMessage());
  for (const char* name : {"李四", "王五", "钱七"}) pick(name);
  EXPECT_EQ(form->passengerArray.size(), 4u);
  pick("孙八");
  EXPECT_TRUE(showsMessage("最多只能添加四个乘机人")) << driver.screen();
  EXPECT_EQ(form->passengerArray.size(), 4u);
  EXPECT_EQ(top<PlaneDetailViewController>(), form) << "the picker left";
  ASSERT_EQ(passengerRows(*form).size(), 4u);
  EXPECT_EQ(passengerRows(*form)[0].substr(0, passengerRows(*form)[0].find('|')), "张三");

  // The contact is chosen from the same list but is no passenger: it is accepted with four already
  // there and leaves their number alone. Only the name and phone are taken over, under keys of
  // their own.
  pick("孙八", "赵六");
  EXPECT_EQ(form->contactDic, (Value{{"name", "孙八"}, {"phone", "13700137000"}}));
  EXPECT_EQ(form->passengerArray.size(), 4u);

  // A swipe takes a passenger off; the contact row cannot be deleted.
  EXPECT_FALSE(form->tableView->swipeToDelete(
      ui::IndexPath::forRow(0, PlaneDetailViewController::kContactSection)));
  // Deleting row 0 moves the others up, so the second passenger picked, 李四, is now first.
  ASSERT_TRUE(form->tableView->swipeToDelete(
      ui::IndexPath::forRow(0, PlaneDetailViewController::kPassengerSection)));
  ASSERT_TRUE(form->tableView->confirmDelete(
      ui::IndexPath::forRow(0, PlaneDetailViewController::kPassengerSection)));
  EXPECT_EQ(form->passengerArray.size(), 3u);
  EXPECT_EQ(platform::stringOf(form->passengerArray[0], "CNAME"), "李四");
}

TEST_F(PlaneBookingTest, TheChecksComeBeforeTheBookingInTheirOrder) {
  addLinkMan("张|三", "110101199003077777");
  addLinkMan("李四", "110101199001017777");
  auto form = openForm();
  ASSERT_TRUE(form);
  // The gate first: its alert, no passenger check.
  switchOff("KDHWMakeAirOrder.Req_1111111111_1111111111");
  // No passenger has been added yet, so the gate and the passenger check would both stop this
  // submit. Only the alert may show, which proves that the gate comes first.
  submit();
  EXPECT_EQ(alertText(), "友情提示|系统维护中");
  EXPECT_FALSE(showsAnyMessage());
  driver.alert("确定");
  // Clears the switched-off services; otherwise the gate would stop every later submit before the
  // checks under test.
  ModelTradeControl::setModelTradeControlData(Value::object());

  submit();
  EXPECT_TRUE(showsMessage("请添加乘机人"));
  letMessagesGo();
  // The bar separates the fields of the booking's texts, so a name holding one would shift the
  // fields after it.
  pick("张|三");
  submit();
  EXPECT_TRUE(showsMessage(PlaneDetailViewController::kSeparatorInField));
  letMessagesGo();
  // Deleting the only passenger brings the first check back.
  ASSERT_TRUE(form->tableView->swipeToDelete(ui::IndexPath::forRow(0, 1)));
  ASSERT_TRUE(form->tableView->confirmDelete(ui::IndexPath::forRow(0, 1)));
  submit();
  EXPECT_TRUE(showsMessage("请添加乘机人"));
  letMessagesGo();
  pick("李四");
  // "^" parts one passenger from the next and is refused too, in the contact as well as in a
  // passenger.
  form->contactDic["phone"] = "138^0013";
  submit();
  EXPECT_TRUE(showsMessage(PlaneDetailViewController::kSeparatorInField));
  letMessagesGo();
  // The contact is mended first, so that only the flight's value is at fault and its own message
  // can show.
  form->contactDic["phone"] = kMember;
  form->infoDic["PTYPE"] = "7|38";
  submit();
  EXPECT_TRUE(showsMessage(PlaneDetailViewController::kSeparatorInFlight));
  // Holds for all the submits above: no check let a request out.
  EXPECT_TRUE(requestsOf("KDHWMakeAirOrder").empty());
}

TEST_F(PlaneBookingTest, TheBookingCarriesTheWireTexts) {
  addLinkMan("张三", "110101199003077777");
  addLinkMan("李四", "110101199001017777");
  auto form = openForm();
  ASSERT_TRUE(form);
  pick("张三");
  pick("李四");
  submit();
  Value sent = lastFields("KDHWMakeAirOrder");
  ASSERT_TRUE(sent.is_object()) << driver.screen();
  EXPECT_EQ(sent["mobileNo"], kMember);
  EXPECT_EQ(sent["flight_info"],
            std::string("CA1501|738|") + kFlightDay + "|PEK|SHA|北京首都|上海虹桥|08:00|10:15");
  EXPECT_EQ(sent["seat_info"], "Y|100|1130");
  EXPECT_EQ(sent["contactInfo"], std::string("赵六|") + kMember);
  // Per passenger: type, name, document type and number, an empty field, then PRICE_SALE,
  // PRICE_COST, JJ, RY and the insurance as TEXT-INSURE-INSURE_COST, then four zeros. "^" stands
  // between passengers only, with none at the end.
  EXPECT_EQ(sent["passenageInfo"],
            "adu|张三|NI|110101199003077777||1000|950|50|50|航空意外险-20-5|0|0|0|0"
            "^adu|李四|NI|110101199001017777||1000|950|50|50|航空意外险-20-5|0|0|0|0");
  EXPECT_EQ(sent["expInfo"], "0|||||");
  EXPECT_FALSE(platform::has(sent, "obj_loading"));

  // The booked order at the server's amount goes to the checkout.
  ASSERT_TRUE(top<RequestOrderViewController>()) << driver.screen();
  auto order = ModelQKOrder::shareModelOrder();
  EXPECT_EQ(order->orderType(), 1u);
  EXPECT_EQ(order->merchantId(), "0001000005");
  EXPECT_EQ(order->merchantName(), "机票支付");
  EXPECT_EQ(order->productId(), "0000000000");
  EXPECT_EQ(order->mobileNo(), kMember);
  // Each passenger costs 1000 + 50 + 50 + 20 = 1120 yuan, so two make 2240 yuan, or 224000 fen.
  // PRICE_STAND plays no part in it.
  EXPECT_EQ(order->orderAmount(), 224000);
  EXPECT_EQ(order->orderRemark(), kMember);
  EXPECT_FALSE(order->needHandsign());
  EXPECT_EQ(order->payTypeDics(), (Value{{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}));
  auto booked = server.control({{"get", "flightOrders"}, {"mobile", kMember}})["flightOrders"];
  ASSERT_EQ(booked.size(), 1u);
  // The order's description is the server's booking number, which ties the payment to the booking.
  EXPECT_EQ(order->orderDesc(), platform::stringOf(booked[0], "ORDERID"));
}

TEST_F(PlaneBookingTest, TheBookedAmountTurnsIntoFenAsPercentZeroFRoundsIt) {
  addLinkMan("张三", "110101199003077777");
  auto form = openForm();
  ASSERT_TRUE(form);
  pick("张三");
  // Ties go to the even fen: 0.125 is 12.5 fen and gives 12, 0.135 is 13.5 and gives 14. As a
  // double 1.005 lies just under its decimal value, so it gives 100, not 101. Zero, negative
  // amounts and text that is not a plain decimal are refused, "1e3" among them.
  const struct {
    const char* amount;
    std::int64_t fen;  // 0: no order
  } cases[] = {{"8.5", 850},   {"0.29", 29},        {"0.125", 12}, {"0.135", 14},
               {"1.005", 100}, {"1120.00", 112000}, {"abc", 0},    {"0", 0},
               {"-5", 0},      {"1e3", 0},          {"", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    // Set anew in each round, as it serves one request only. The passenger stays on the form from
    // round to round, so none is picked again.
    answerNext("KDHWMakeAirOrder",
               {{"resultBean",
                 {{"RESULT", "0"}, {"MSG", "成功"}, {"ORDERID", "F1"}, {"AMOUNT", c.amount}}}});
    submit();
    if (c.fen) {
      ASSERT_TRUE(top<RequestOrderViewController>()) << driver.screen();
      EXPECT_EQ(ModelQKOrder::shareModelOrder()->orderAmount(), c.fen);
      EXPECT_EQ(ModelQKOrder::shareModelOrder()->orderDesc(), "F1");
      // Back from the checkout to the same form, without animation, for the next amount.
      nav->popToViewController(form, false);
      env.runUntilIdle();
    } else {
      EXPECT_TRUE(showsMessage(PlaneDetailViewController::kBadAmount)) << driver.screen();
      EXPECT_EQ(top<PlaneDetailViewController>(), form);
    }
    // A message left standing would let the next refused amount pass on the old text.
    letMessagesGo();
  }
  // In decimal this is 9223372036854775807 fen, the largest 64-bit count, but a double cannot hold
  // that number: the nearest is 2^63, one too many.
  EXPECT_EQ(PlaneDetailViewController::bookedFen("92233720368547758.07"), std::nullopt)
      << "more fen than fit";
}

TEST_F(PlaneBookingTest, RefusalsShowTheirTextAndHandNothingOff) {
  addLinkMan("张三", "110101199003077777");
  auto form = openForm();
  ASSERT_TRUE(form);
  pick("张三");
  // Three ways to fail, each shown differently: a RESULT other than "0" inside an accepted answer
  // is an alert with its MSG, a refusing respCode is a passing message with its text, and an
  // unreadable answer is the network message.
  answerNext("KDHWMakeAirOrder", {{"resultBean", {{"RESULT", "1"}, {"MSG", "余票不足"}}}});
  submit();
  EXPECT_EQ(alertText(), "提示|余票不足");
  // The alert is dismissed first so that the next submit can reach the button.
  driver.alert("知道了");
  answerNext("KDHWMakeAirOrder", Value::object(), "0005", "手机号码与登录用户不符");
  submit();
  EXPECT_TRUE(showsMessage("手机号码与登录用户不符"));
  letMessagesGo();
  seed({{"fault", "malformedXml"}, {"count", 1}});
  submit();
  EXPECT_TRUE(showsMessage("网络错误，请稍后重试"));
  EXPECT_EQ(top<PlaneDetailViewController>(), form);
  EXPECT_TRUE(requestsOf("RequestOrder").empty());
  // The form is as it was: the next submit books.
  letMessagesGo();
  // No fault is pending now and the passenger was never picked again, so this success shows that
  // the refusals left the form's data whole.
  submit();
  EXPECT_TRUE(top<RequestOrderViewController>()) << driver.screen();
}

}  // namespace
