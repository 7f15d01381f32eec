// The train order form: the seat classes, the travellers from the picker
// (a recording stand-in registered under the picker's class name), the
// running total, the checks, the wire texts of the booking (refused when a
// value holds a separator) and the booked order paid at the checkout.
#include "travel/trains/train_order_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/device/contacts.h"
#include "platform/foundation/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/text_input.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "server/models/model_user_info.h"
#include "tests/travel/travel_test_support.h"
#include "travel/common/train_passenger_picking.h"

namespace {

using platform::Value;
using travel_test::kMember;

// 1 March 2015, noon in Shanghai.
constexpr platform::TimeInterval kFirstOfMarch2015 = 1425139200 + 4 * 3600;

// The frequent-passenger picker as far as the form meets it.
class PassengerPickerStandIn : public OrinViewController, public TrainPassengerSelection {
 public:
  PassengerPickerStandIn() { setTitle("乘客列表"); }
  // Both lists are kept exactly as handed over, so that chooseTravellers can compare each with the
  // form's own passengersList.
  void setSelectPassengers(const Value& p) override { selectPassengers = p; }
  void setConfirmPassengers(const Value& p) override { confirmPassengers = p; }
  // The user confirms these travellers: the screen below hears them first.
  void confirm(const Value& passengers) {
    // The picker must have been pushed onto another screen: index size() - 2 is the one directly
    // under it, so with three screens on the stack it is index 1. The lookup has to come before
    // the pop, because afterwards the same index would name a different screen.
    auto nav = navigationController();
    const auto& stack = nav->viewControllers();
    auto below = std::dynamic_pointer_cast<TrainPassengerReceiver>(stack.at(stack.size() - 2));
    // A screen below that does not take travellers is passed over, and the picker still leaves.
    if (below) below->insertPassengers(passengers);
    nav->popViewController(false);
  }
  Value selectPassengers, confirmPassengers;
};

// Only the CID and the name vary. Two travellers therefore differ in a booking's wire text by name
// alone, which keeps the expected strings easy to compare.
Value traveller(const std::string& cid, const std::string& name) {
  return {{"CID", cid},      {"CTYPE", "成人"}, {"CNAME", name}, {"PIDTYPE", "二代身份证"},
          {"PID", "110101199001017777"}, {"MOBILENO", "13700137000"}, {"SEX", "男"}};
}

// Three classes in the train's own order: business has a RESERVE of "0", while second (index 1
// here) and first have "1". The form lists just the latter two, so second class is SEAT[1] in the
// record but row 0 on the form. The parameters change the second class price and the insureCost
// text.
Value trainRecord(const std::string& price = "553.50", const std::string& insureCost = "") {
  return {{"TRAIN_NO", "G101"},
          {"outDate", platform::makeDate(kFirstOfMarch2015)},
          {"DEP_STATION", "北京南"},
          {"ARR_STATION", "上海虹桥"},
          {"GO_TIME", "07:00"},
          {"TO_TIME", "12:30"},
          {"insureCost", insureCost},
          {"SEAT",
           {{{"NAME", "商务座"}, {"PRICE", "1748.00"}, {"RESERVE", "0"}},
            {{"NAME", "二等座"}, {"PRICE", price}, {"RESERVE", "1"}},
            {{"NAME", "一等座"}, {"PRICE", "933.00"}, {"RESERVE", "1"}}}}};
}

class TrainOrderTest : public travel_test::TravelTest {
 protected:
  // The base fixture goes first and may skip or fail. A fatal assertion there returns only from
  // the base SetUp, so its outcome is checked again before anything more is set up.
  void SetUp() override {
    TravelTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ui::registerScreen<PassengerPickerStandIn>("TrainPassengerViewController");
    // This name becomes the first contact text of a new form; the second is the signed-in member's
    // number.
    ModelUserInfo::setValueOfUserInfo("张三", "realName");
    server.control({{"keepSecrets", true}});  // the log shows the travellers' identity numbers as sent
  }

  // The server sells the train the form is given, as the list hands the
  // form a train of the server's timetable: without the list's additions.
  void sell(const Value& train) {
    // A copy is stripped, since openForm hands the caller's record, with outDate and insureCost
    // still in it, to the form afterwards.
    Value sold = train;
    sold.erase("outDate");
    sold.erase("insureCost");
    seed({{"trainTimetable",
           {{"outCity", platform::stringOf(train, "DEP_STATION")},
            {"arrCity", platform::stringOf(train, "ARR_STATION")},
            {"trains", Value::array({sold})}}}});
  }

  // Opens the form on a train the server also sells; a booking of an unseeded train would have no
  // timetable entry behind it. The result is null when the screen cannot be created, so callers
  // assert on it before using it.
  std::shared_ptr<TrainOrderViewController> openForm(const Value& train = trainRecord()) {
    sell(train);
    auto screen = std::dynamic_pointer_cast<TrainOrderViewController>(ui::createScreen("TrainOrderViewController"));
    EXPECT_TRUE(screen) << "TrainOrderViewController is not registered";
    if (!screen) return nullptr;
    // The train is set before the push, so the form has its data by the time its view is shown.
    screen->setTrainInfo(train);
    nav->pushViewController(screen, false);
    env.runUntilIdle();
    // The order model is shared between screens. Clearing it here means that whatever a test later
    // reads from it was put there after the form opened.
    ModelQKOrder::clearOrder();
    return screen;
  }
  // The travellers chosen through the picker.
  void chooseTravellers(TrainOrderViewController& form, const Value& travellers) {
    // Goes the user's way: the add button, the picker on top, the confirmation and the return to
    // the form. The picker must open with the form's current travellers in both lists, which is
    // checked before they are replaced.
    driver.select("添加乘客");
    auto picker = std::dynamic_pointer_cast<PassengerPickerStandIn>(nav->topViewController());
    // A fatal assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(picker) << driver.screen();
    EXPECT_EQ(picker->selectPassengers, form.passengersList);
    EXPECT_EQ(picker->confirmPassengers, form.passengersList);
    picker->confirm(travellers);
    env.runUntilIdle();

  }
  // Rows are found by tag, the base tag plus the row among the visible classes, not the index in
  // the train's SEAT list.
  std::shared_ptr<ui::Button> seatRadio(TrainOrderViewController& form, int row) {
    return std::dynamic_pointer_cast<ui::Button>(form.seatTableView->viewWithTag(TrainOrderViewController::kSeatRadioTag + row));
  }
  std::shared_ptr<ui::TextField> contactField(TrainOrderViewController& form, int row) {
    return std::dynamic_pointer_cast<ui::TextField>(form.contactTableView->viewWithTag(TrainOrderViewController::kContactFieldTag + row));
  }
  // Answers the fields of the latest booking request, or a null value when none was sent; the
  // booking test tells the two apart with is_object().
  Value sentFields() {
    auto sent = requestsOf("SaveTrainOrderInfo");
    return sent.empty() ? Value() : sent.back()["fields"];
  }
};

// Of three classes the one without reserve is dropped, leaving two rows of 44 and 60 more, a table
// height of 148. With no travellers the total is 0, although the price line already shows the
// chosen class. The price text loses its trailing zero: "553.50" is shown as 553.5.
TEST_F(TrainOrderTest, TheFormShowsTheTrainAndItsBookableClassesWithTheSecondChosen) {
  auto form = openForm();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->title(), "订单填写");
  EXPECT_EQ(form->trainNoLabel->text(), "G101 (高铁)");
  EXPECT_EQ(form->trainDateLabel->text(), "2015-03-01    星期日");
  EXPECT_EQ(form->outCityLabel->text(), "北京南");
  EXPECT_EQ(form->arrTimeLabel->text(), "12:30");
  ASSERT_EQ(form->visibleSeats.size(), 2u);
  EXPECT_EQ(form->visibleSeats[0]["NAME"], "二等座");
  EXPECT_EQ(form->selectedSeatIndex, 0);
  EXPECT_EQ(seatRadio(*form, 0)->currentImage()->name(), "tick_check.png");
  EXPECT_EQ(seatRadio(*form, 1)->currentImage()->name(), "tick.png");
  EXPECT_EQ(form->seatTableView->frame().height(), 44 * 2 + 60);
  EXPECT_EQ(form->passengerLabel->text(), "553.5元 (票价) * 0人");
  EXPECT_EQ(form->totalPriceLabel->text(), "共计0元 (驰安程: 20元/人)");
  EXPECT_EQ(form->contactList, (std::vector<std::string>{"张三", kMember}));
  EXPECT_EQ(contactField(*form, 1)->text(), kMember);
}

TEST_F(TrainOrderTest, ASeatWithoutAPriceShowsNullAndCountsNothing) {
  Value train = trainRecord();
  // Index 1 is second class, the row the form selects at first, so the missing price reaches both
  // the price line and the total. One traveller then costs 0 + 20 = 20.
  train["SEAT"][1].erase("PRICE");
  auto form = openForm(train);
  ASSERT_TRUE(form);
  chooseTravellers(*form, Value::array({traveller("1", "李四")}));
  EXPECT_EQ(form->passengerLabel->text(), "(null)元 (票价) * 1人");
  EXPECT_EQ(form->totalPriceLabel->text(), "共计20元 (驰安程: 20元/人)");
  EXPECT_NE(driver.screen().find("￥(null)"), std::string::npos) << driver.screen();
}

TEST_F(TrainOrderTest, TravellersAndTheSeatClassChangeTheTotalAndTheForm) {
  auto form = openForm();
  ASSERT_TRUE(form);
  // The layout without travellers is recorded first. Later heights and positions are checked as
  // differences from it, and must return to it once the travellers are gone.
  const double contactTop = form->contactView->frame().y();
  const double blockHeight = form->passengerAddView->frame().height();
  chooseTravellers(*form, Value::array({traveller("1", "李四"), traveller("2", "王五")}));
  EXPECT_EQ(form->passengersList.size(), 2u);
  EXPECT_EQ(form->passengerLabel->text(), "553.5元 (票价) * 2人");
  // Each traveller adds the seat price and the fixed 20: (553.5 + 20) * 2 = 1147. After the change
  // to first class it is (933 + 20) * 2 = 1906.
  EXPECT_EQ(form->totalPriceLabel->text(), "共计1147元 (驰安程: 20元/人)");
  // The table has one row more than there are travellers.
  EXPECT_EQ(form->passengerTableView->numberOfRowsInSection(0), 3);
  // Two travellers make the block 136 taller, 68 for each, and the contact block beneath moves
  // down by the same amount.
  EXPECT_EQ(form->passengerAddView->frame().height(), blockHeight + 136);
  EXPECT_EQ(form->contactView->frame().y(), contactTop + 136);

  // The chosen class's radio changes nothing; another one moves the tick.
  seatRadio(*form, 0)->sendActionsForControlEvents(ui::kTouchDown);
  EXPECT_EQ(form->selectedSeatIndex, 0);
  seatRadio(*form, 1)->sendActionsForControlEvents(ui::kTouchDown);
  EXPECT_EQ(form->selectedSeatIndex, 1);
  EXPECT_EQ(seatRadio(*form, 0)->currentImage()->name(), "tick.png");
  EXPECT_EQ(seatRadio(*form, 1)->currentImage()->name(), "tick_check.png");
  EXPECT_EQ(form->passengerLabel->text(), "933元 (票价) * 2人");
  EXPECT_EQ(form->totalPriceLabel->text(), "共计1906元 (驰安程: 20元/人)");

  // The travellers' delete buttons, the last one first.
  for (int row : {1, 0}) {
    // Delete buttons are tagged by row. Starting with row 1 leaves row 0 in place; starting with
    // row 0 would move the other traveller up, and the lookup for row 1 would then find nothing.
    auto remove = std::dynamic_pointer_cast<ui::Button>(
        form->passengerTableView->viewWithTag(TrainOrderViewController::kDeleteTag + row));
    ASSERT_TRUE(remove) << row;
    remove->sendActionsForControlEvents(ui::kTouchUpInside);
    env.runUntilIdle();
  }
  EXPECT_TRUE(form->passengersList.empty());
  EXPECT_EQ(form->passengerLabel->text(), "933元 (票价) * 0人");
  EXPECT_EQ(form->totalPriceLabel->text(), "共计0元 (驰安程: 20元/人)");
  EXPECT_EQ(form->passengerAddView->frame().height(), blockHeight);
  EXPECT_EQ(form->contactView->frame().y(), contactTop);
}

// Each case passes the checks before the one it aims at. The first lacks travellers and contact
// alike and must report the travellers. Ten and twelve digits are refused while eleven letters
// book, so the mobile check looks at length and not at digits. The separator cases have a valid
// length, which leaves the name as the sole reason to refuse.
TEST_F(TrainOrderTest, TheChecksRunInTheirOrder) {
  struct Case {
    bool travellers;
    const char* name;
    const char* mobile;
    const char* message;  // "" : it books
  } cases[] = {
      {false, "", "", "请添加乘客!"},
      {true, "", "13800138000", "请完善联系人信息!"},
      {true, "张三", "", "请完善联系人信息!"},
      {true, "张三", "1380013800", "输入的手机号码格式错误。"},
      {true, "张三", "138001380001", "输入的手机号码格式错误。"},
      {true, "张三", "abcdefghijk", ""},
      {true, "张|三", "13800138000", TrainOrderViewController::kSeparatorInField},
      {true, "张^三", "13800138000", TrainOrderViewController::kSeparatorInField},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.mobile);
    auto form = openForm();
    ASSERT_TRUE(form);
    if (c.travellers) chooseTravellers(*form, Value::array({traveller("1", "李四")}));
    // The texts are written straight into the form's list, bypassing the fields, so that each case
    // controls exactly what the checks read.
    form->contactList = {c.name, c.mobile};
    // Requests add up over the loop: the case that books raises the count for those after it. Each
    // case is therefore measured against its own starting count.
    const std::size_t before = requestsOf("SaveTrainOrderInfo").size();
    driver.tap("提交订单");
    if (*c.message) {
      EXPECT_TRUE(showsMessage(c.message)) << driver.screen();
      EXPECT_EQ(requestsOf("SaveTrainOrderInfo").size(), before);
    } else {
      EXPECT_EQ(requestsOf("SaveTrainOrderInfo").size(), before + 1);
    }
    // Several cases expect the same text, so a message left on screen could satisfy the next case
    // wrongly.
    letMessagesGo();
    // A case that books may leave another screen above the form; going back to the root gives
    // every case the same start.
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(TrainOrderTest, TheBookingCarriesTheWireTextsAndTheTypedContact) {
  auto form = openForm();
  ASSERT_TRUE(form);
  chooseTravellers(*form, Value::array({traveller("1", "李四"), traveller("2", "王五")}));
  // Typed and submitted without leaving the field.
  auto name = contactField(*form, 0);
  ASSERT_TRUE(name && name->becomeFirstResponder());
  // Puts the caret behind the last character, counted in UTF-16 units as text ranges are: position
  // 2 for "张三". Deleting backwards from there empties the field, and the loop also ends if a
  // deletion is refused.
  name->setSelectedRange({platform::text::utf16Length(name->text()), 0});
  while (!name->text().empty() && name->deleteBackward()) {
  }
  name->typeText("赵六");
  driver.tap("提交订单");
  Value sent = sentFields();
  ASSERT_TRUE(sent.is_object()) << driver.screen();
  EXPECT_EQ(sent["mobileNo"], kMember);
  EXPECT_EQ(sent["trainInfo"], "G101|2015-03-01|北京南|上海虹桥|07:00|12:30");
  // Fields are divided by "|" and travellers by "^", which is why neither may occur in a value.
  // The last field is the insureCost text; it is empty here, so each traveller ends in "|". The
  // price travels as the train gave it, "553.50", not in the shortened form shown on screen.
  EXPECT_EQ(sent["passenageInfo"],
            "成人|李四|二代身份证|110101199001017777|13700137000|二等座|553.50|5|5|"
            "^成人|王五|二代身份证|110101199001017777|13700137000|二等座|553.50|5|5|");
  EXPECT_EQ(sent["contactInfo"], std::string("赵六|") + kMember);
  EXPECT_EQ(sent["expInfo"], "0|||||");
  auto booked = requestsOf("SaveTrainOrderInfo").back();
  EXPECT_EQ(booked["respCode"], "0000") << booked.dump();

  // The booked order goes to the checkout at the server's amount.
  ASSERT_TRUE(std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController())) << driver.screen();
  auto order = ModelQKOrder::shareModelOrder();
  EXPECT_EQ(order->merchantId(), "0004000004");
  EXPECT_EQ(order->merchantName(), "火车票订单");
  EXPECT_EQ(order->productId(), "0000000000");
  // The amount is in hundredths of a yuan: (553.50 + 20) * 2 = 1147.00 becomes 114700.
  EXPECT_EQ(order->orderAmount(), 114700);
  auto trains = server.control({{"get", "trainOrders"}, {"mobile", kMember}})["trainOrders"];
  ASSERT_EQ(trains.size(), 1u) << trains.dump();
  // The order description carries the server's order number, linking the checkout to the booked
  // train order.
  EXPECT_EQ(order->orderDesc(), platform::stringOf(trains[0], "ORDERID"));
  EXPECT_EQ(platform::stringOf(trains[0], "STATE"), "新订单");
  EXPECT_EQ(order->orderRemark(), "");
  EXPECT_EQ(order->payTypeDics(), (Value{{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}));
}

TEST_F(TrainOrderTest, AnAddressBookContactReplacesBothContactTexts) {
  auto form = openForm();
  ASSERT_TRUE(form);
  auto book = std::dynamic_pointer_cast<ui::Button>(form->contactTableView->viewNamed("selectContactInfo"));
  ASSERT_TRUE(book);
  book->sendActionsForControlEvents(ui::kTouchUpInside);
  env.runUntilIdle();
  auto picker = std::dynamic_pointer_cast<device::PeoplePickerNavigationController>(nav->presentedViewController());
  ASSERT_TRUE(picker) << driver.screen();
  // The family name and the given name are joined around an absent middle name, and the hyphens
  // are taken out of the number, so that it has the eleven characters the mobile check wants.
  picker->selectPerson(device::Person{"赵", {}, "六", {{device::kPhoneMobileLabel, "139-0013-9000"}}});
  env.runUntilIdle();
  EXPECT_EQ(form->contactList, (std::vector<std::string>{"赵六", "13900139000"}));
  EXPECT_EQ(contactField(*form, 0)->text(), "赵六");
}

TEST_F(TrainOrderTest, ABookedTrainPaidFromTheBalanceBecomesPaid) {
  auto form = openForm(trainRecord("103.5", "10"));
  ASSERT_TRUE(form);
  chooseTravellers(*form, Value::array({traveller("1", "李四")}));
  driver.tap("提交订单");
  // With an insureCost of "10" the last field is filled. The amount below is still 103.5 + 20 =
  // 123.50, or 12350: the 10 is sent but not added.
  EXPECT_EQ(sentFields()["passenageInfo"], "成人|李四|二代身份证|110101199001017777|13700137000|二等座|103.5|5|5|10");
  auto checkout = std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController());
  ASSERT_TRUE(checkout) << driver.screen();
  EXPECT_EQ(ModelQKOrder::shareModelOrder()->orderAmount(), 12350);
  // Copied before paying, so the comparison at the end does not depend on what payment does to the
  // shared order model.
  const std::string trainOrderId = ModelQKOrder::shareModelOrder()->orderDesc();
  payFromBalance(*checkout);
  ASSERT_TRUE(shownAlert()) << driver.screen();
  EXPECT_EQ(shownAlert()->title(), "交易成功");
  auto trains = server.control({{"get", "trainOrders"}, {"mobile", kMember}})["trainOrders"];
  ASSERT_EQ(trains.size(), 1u) << trains.dump();
  EXPECT_EQ(platform::stringOf(trains[0], "ORDERID"), trainOrderId);
  EXPECT_EQ(platform::stringOf(trains[0], "STATE"), "已支付");
}

TEST_F(TrainOrderTest, WithoutASessionNothingIsBookedUntilSignIn) {
  auto form = openForm();
  ASSERT_TRUE(form);
  chooseTravellers(*form, Value::array({traveller("1", "李四")}));
  // The session is cleared only after the form has been filled in, so every other check passes and
  // the missing sign-in alone holds the booking back.
  ModelUserInfo::ClearUserInfoDic();
  driver.tap("提交订单");
  // hadLogin() reports the end of sign-in whatever its outcome. As no user data was set, the
  // waiting booking must be dropped.
  ModelUserInfo::shareModelUserInfo()->hadLogin();  // sign-in closed
  env.runUntilIdle();
  EXPECT_TRUE(requestsOf("SaveTrainOrderInfo").empty());
}

}  // namespace
