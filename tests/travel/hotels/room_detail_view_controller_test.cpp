// The room booking: the room's rows and header, the total over rooms and
// nights, the guest rows that follow the room count, the contact, the
// checks in their order, the booking as sent and as the server keeps it.
#include "travel/hotels/room_detail_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/device/contacts.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "server/models/model_user_info.h"
#include "tests/travel/hotels/hotel_test_support.h"
#include "travel/common/detail_text_view_controller.h"
#include "travel/common/text_edit_view_controller.h"

namespace {

using hotel_test::kMember;
using hotel_test::Value;

// Books a room through the form and compares three views of the booking: the labels, the fields
// sent and what the server keeps. SetUp gives the session a real name and the server a hotel at
// 288 a night, and openBooking hands the form the matching room and stay. The total is price times
// rooms times nights, and the stepper changes the room count, the total and the guest rows
// together. The server works against its own catalogue and clock, so a booking that passes the
// form's checks can still be refused.
class RoomBookingTest : public hotel_test::HotelTest {
 protected:
  void SetUp() override {
    HotelTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that method, so it is checked
    // here before the server is used.
    if (IsSkipped() || HasFatalFailure()) return;
    // The form takes its default contact name from the session, so this must be set before a form
    // is opened.
    ModelUserInfo::setValueOfUserInfo("张三", "realName");
    offer(Value::array({hotel_test::hotel("H1", "锦程大酒店")}));
  }
  // The booking of the hotel's standard room for the stay, over a stand-in
  // of the hotel detail, as the detail opens it.
  std::shared_ptr<RoomDetailViewController> openBooking(const std::string& from, const std::string& to,
                                                        const Value& room = hotel_test::room("101", "标准间")) {
    // A plain screen under the form gives a successful booking something to pop back to.
    detail = std::make_shared<OrinViewController>();
    detail->setTitle("酒店详情");
    nav->pushViewController(detail, false);
    // The form expects one room beside the hotel's own fields, so the list of rooms is replaced by
    // a single Room and the stay is added.
    Value roomDic = hotel_test::hotel("H1", "锦程大酒店");
    roomDic.erase("Rooms");
    roomDic["Room"] = room;
    roomDic["startDate"] = from;
    roomDic["endDate"] = to;
    auto form = std::dynamic_pointer_cast<RoomDetailViewController>(ui::createScreen("RoomDetailViewController"));
    // ASSERT cannot be used in a function that returns a value, hence the EXPECT with an early
    // return; callers assert the pointer themselves.
    EXPECT_TRUE(form) << "RoomDetailViewController is not registered";
    if (!form) return nullptr;
    // The room is set before the push, since the form fills its rows and total from it.
    form->setRoomDic(roomDic);
    form->setTitle("标准间");
    nav->pushViewController(form, false);
    env.runUntilIdle();
    return form;
  }
  void nameGuest(int number, const std::string& name) {
    driver.select("房客姓名" + std::to_string(number));
    ASSERT_TRUE(std::dynamic_pointer_cast<TextEditViewController>(nav->topViewController())) << driver.screen();
    driver.type("@textView", name);
    driver.tapBarItem("Done");
  }
  std::string day(int fromToday) { return platform::formatDate(env.now() + fromToday * 86400.0, "yyyy-MM-dd"); }

  std::shared_ptr<OrinViewController> detail;
};

TEST_F(RoomBookingTest, TheRoomsRowsAndTheDefaultContact) {
  auto form = openBooking("2024-05-06", "2024-05-08");
  ASSERT_TRUE(form);
  EXPECT_EQ(rowLines(*form->tableView),
            (std::vector<std::string>{"房型|标准间", "价格|￥288元/间", "房型描述|标准间，含双早",
                                      "优惠|连住两晚\n赠送接机", "入住日期|2024-05-06", "离开日期|2024-05-08",
                                      "联系人|张三|" + std::string(kMember), "房客姓名1"}));
  // 288 for one room over the two nights from the 6th to the 8th makes 576.00.
  EXPECT_EQ(form->priceLabel->text(), "总价：576.00元 共1间");
  // A room without a picture gets the low header.
  EXPECT_EQ(form->tableViewHeightForHeaderInSection(*form->tableView, 0), 10);
  driver.select("优惠");
  auto viewer = std::dynamic_pointer_cast<DetailTextViewController>(nav->topViewController());
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->title(), "优惠");
  // The viewer gets line breaks as br tags, while the row itself keeps the newline.
  EXPECT_EQ(viewer->contentText, "连住两晚<br>赠送接机");
}

TEST_F(RoomBookingTest, ARoomWithAPictureGetsTheTallHeader) {
  auto form = openBooking("2024-05-06", "2024-05-08",
                          hotel_test::room("101", "标准间", "288", "https://127.0.0.1:1/r/101.jpg"));
  ASSERT_TRUE(form);
  // The address alone decides the height: nothing answers at it, so no picture ever arrives, yet
  // the header is tall.
  EXPECT_EQ(form->tableViewHeightForHeaderInSection(*form->tableView, 0), 105);
}

TEST_F(RoomBookingTest, TheTotalCountsRoomsAndNights) {
  auto form = openBooking("2015-03-01", "2015-03-03");
  ASSERT_TRUE(form);
  EXPECT_EQ(RoomDetailViewController::dayCount("2015-03-01", "2015-03-03"), 2);
  ASSERT_TRUE(form->roomStepper->increment());
  // 288 times 2 rooms times 2 nights is 1152.00. The second room also adds a second guest row.
  EXPECT_EQ(form->priceLabel->text(), "总价：1152.00元 共2间");
  EXPECT_EQ(form->tableView->numberOfRowsInSection(1), 2);
  nameGuest(1, "张三");
  nameGuest(2, "李四");
  driver.tapBarItem("预订");
  const Value sent = lastFields("QKHotelOrderPub");
  EXPECT_EQ(platform::stringOf(sent, "roomcount"), "2");
  EXPECT_EQ(platform::stringOf(sent, "totalprice"), "1152.00");
  // Guest names travel as one field joined by "|", in row order.
  EXPECT_EQ(platform::stringOf(sent, "guestnames"), "张三|李四");
  // The server keeps no stay that began in the past.
  EXPECT_EQ(alertText(), "提示|入住日期不能早于今天");
  EXPECT_EQ(nav->topViewController(), form);

  // Removing a room drops the last guest, 李四, and keeps the names before it.
  ASSERT_TRUE(form->roomStepper->decrement());
  EXPECT_EQ(form->tableView->numberOfRowsInSection(1), 1);
  EXPECT_EQ(form->roomerListArray, std::vector<std::string>{"张三"});
  EXPECT_EQ(form->priceLabel->text(), "总价：576.00元 共1间");
}

TEST_F(RoomBookingTest, TheChecksStopAtTheFirstFailure) {
  auto form = openBooking(day(0), day(1));
  ASSERT_TRUE(form);
  // Two steps up make three rooms. Only guests 1 and 3 are named, so the first gap is guest 2.
  form->roomStepper->increment();
  form->roomStepper->increment();
  nameGuest(1, "张三");
  nameGuest(3, "王五");
  driver.tapBarItem("预订");
  EXPECT_TRUE(showsMessage("请输入房客2姓名")) << driver.screen();
  letMessagesGo();
  nameGuest(2, "   ");
  driver.tapBarItem("预订");
  EXPECT_TRUE(showsMessage("请输入房客2姓名")) << "blanks are no name";
  letMessagesGo();
  // The "|" separates names in the request, so a name containing it would arrive as two guests.
  nameGuest(2, "李|四");
  driver.tapBarItem("预订");
  EXPECT_TRUE(showsMessage(RoomDetailViewController::kSeparatorInField));
  letMessagesGo();

  // Guest 2 is still called 李|四, so this message and the next one also show that both contact
  // checks run before the separator check.
  form->setContactName("赵六", "12345");
  driver.tapBarItem("预订");
  EXPECT_TRUE(showsMessage("请选择正确的联系人手机号"));
  letMessagesGo();
  form->setContactName("", "13700137000");
  driver.tapBarItem("预订");
  EXPECT_TRUE(showsMessage("请选择联系人姓名"));
  EXPECT_TRUE(requestsOf("QKHotelOrderPub").empty());
}

TEST_F(RoomBookingTest, ASessionWithoutARealNameAsksForTheContactsName) {
  // Replaces the whole session with one that lacks realName but keeps the token, so only the name
  // is missing.
  ModelUserInfo::setUserInfoDic({{"mobileNo", kMember}, {"token", platform::stringOf(ModelUserInfo::getUserInfoDic(), "token")}});
  auto form = openBooking(day(0), day(1));
  ASSERT_TRUE(form);
  // An empty name still leaves the separator in front of the number.
  EXPECT_EQ(form->contactName(), std::string("|") + kMember);
  nameGuest(1, "张三");
  driver.tapBarItem("预订");
  EXPECT_TRUE(showsMessage("请选择联系人姓名")) << driver.screen();
}

TEST_F(RoomBookingTest, TheContactComesFromTheAddressBook) {
  auto form = openBooking(day(0), day(1));
  ASSERT_TRUE(form);
  driver.select("联系人");
  auto picker = std::dynamic_pointer_cast<device::PeoplePickerNavigationController>(nav->presentedViewController());
  ASSERT_TRUE(picker) << driver.screen();
  // The name parts are joined without a space, and the number loses its country code, blank and
  // dashes, leaving the eleven digits that the form's check expects.
  picker->selectPerson(device::Person{"李", {}, "四", {{device::kPhoneMobileLabel, "+86 137-0013-7000"}}});
  env.runUntilIdle();
  EXPECT_EQ(form->contactPersonName, "李四");
  EXPECT_EQ(form->contactMobileNo, "13700137000");
  EXPECT_EQ(form->contactName(), "李四|13700137000");
  // Row 6 is the contact, the seventh row of the first section; it must be refreshed along with
  // the fields.
  auto cell = form->tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(6, 0));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->detailTextLabel()->text(), "李四|13700137000");
}

TEST_F(RoomBookingTest, AKeptBookingPopsTheFormAndIsListed) {
  auto form = openBooking(day(0), day(2));
  ASSERT_TRUE(form);
  nameGuest(1, "张三");
  driver.tapBarItem("预订");
  // The early and late arrival fields carry the check-in and check-out dates, not times of day.
  EXPECT_EQ(lastFields("QKHotelOrderPub"),
            (Value{{"cmobile", kMember},       {"hotelid", "H1"},           {"hotelname", "锦程大酒店"},
                   {"roomtypeid", "101"},       {"roomtypename", "标准间"},  {"rateplanid", "RP101"},
                   {"arrivedate", day(0)},      {"leavedate", day(2)},       {"arrivetimeearly", day(0)},
                   {"arrivetimelate", day(2)},  {"roomcount", "1"},          {"guestnames", "张三"},
                   {"connectormobile", kMember}, {"connectorname", "张三"},   {"totalprice", "576.00"}}));
  EXPECT_EQ(nav->topViewController(), detail);
  EXPECT_TRUE(showsMessage("预订成功")) << driver.screen();
  const Value kept = server.control({{"get", "hotelBookings"}, {"mobile", kMember}})["hotelBookings"];
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["SumPrice"], "576.00");
  // The server splits guestnames back into a list of guests, each an object with a Name.
  EXPECT_EQ(kept[0]["Gutests"], (Value::array({{{"Name", "张三"}}})));
}

TEST_F(RoomBookingTest, ARefusedBookingKeepsTheForm) {
  // The form's price is not the hotel's.
  auto form = openBooking(day(0), day(1), hotel_test::room("101", "标准间", "200"));
  ASSERT_TRUE(form);
  nameGuest(1, "张三");
  driver.tapBarItem("预订");
  EXPECT_EQ(alertText(), "提示|订单总价有误");
  driver.alert("知道了");
  EXPECT_EQ(nav->topViewController(), form);
  // The entered guest survives the refusal, so the user can try again without typing it anew.
  EXPECT_EQ(form->roomerListArray, std::vector<std::string>{"张三"});
}

}  // namespace
