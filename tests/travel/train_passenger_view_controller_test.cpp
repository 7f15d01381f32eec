// The frequent passengers of a train order: the order's passengers marked
// when the list comes, up to five marked, the marked ones (or the order's
// own, on back) handed to the order form below, and a deletion removing
// the passenger the request named, whatever the list looks like when the
// answer comes.
#include "travel/trains/train_passenger_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/travel/travel_test_support.h"
#include "travel/common/train_passenger_add_view_controller.h"
#include "travel/common/train_passenger_picking.h"

namespace {

using platform::Value;
using travel_test::kMember;

// The order form as far as the picker meets it.
class OrderFormStandIn : public OrinViewController, public TrainPassengerReceiver {
 public:
  OrderFormStandIn() { setTitle("订单填写"); }
  void insertPassengers(const Value& passengers) override { handed.push_back(passengers); }
  std::vector<Value> handed;
};

class TrainPassengerChoiceTest : public travel_test::TravelTest {
 protected:
  // Passengers kept at the server for the member; answers their records.
  Value addPassengers(const std::vector<std::string>& names) {
    // The seeded records differ in the name alone and carry no CID. A deletion names its passenger
    // by CID, so the tests work with the records linkMen() answers and not with these names.
    for (const auto& name : names) {
      seed({{"linkMan",
             {{"CTYPE", "成人"},
              {"CNAME", name},
              {"PIDTYPE", "二代身份证"},
              {"PID", "110101199001017777"},
              {"MOBILENO", "13700137000"},
              {"SEX", "男"}}},
            {"mobile", kMember}});
    }
    return linkMen();
  }

  // The picker opened from the order form with the order's passengers.
  std::shared_ptr<TrainPassengerViewController> openPicker(const Value& ordered = Value::array()) {
    // The form goes on the stack first because the picker hands its passengers to the screen below
    // it.
    nav->pushViewController(form, false);
    auto picker = std::dynamic_pointer_cast<TrainPassengerViewController>(
        ui::createScreen("TrainPassengerViewController"));
    EXPECT_TRUE(picker);
    if (!picker) return nullptr;
    auto selection = std::static_pointer_cast<TrainPassengerSelection>(picker);
    // Both lists start from the order and then part: taps change selectPassengers, which 确定 hands
    // over, while back hands over confirmPassengers. They are set before the push, so they are in
    // place when the list arrives during runUntilIdle and the marks are made.
    selection->setSelectPassengers(ordered);
    selection->setConfirmPassengers(ordered);
    nav->pushViewController(picker, false);
    env.runUntilIdle();
    return picker;
  }

  static std::vector<std::string> names(const Value& passengers) {
    std::vector<std::string> out;
    for (const auto& p : passengers) out.push_back(platform::stringOf(p, "CNAME"));
    return out;
  }
  // The names of the rows with the check mark.
  static std::vector<std::string> marked(TrainPassengerViewController& picker) {
    std::vector<std::string> out;
    // Rows are walked in table order, so the result follows the list and not the order of tapping,
    // unlike selectPassengers. A row is scrolled into view before its cell is asked for; one
    // without a cell counts as unmarked.
    for (const auto& row : picker.passengerTableView->rowTexts()) {
      bool tick = false;
      picker.passengerTableView->scrollToRowAtIndexPath(row.indexPath,
                                                        ui::TableViewScrollPosition::None, false);
      if (auto cell = picker.passengerTableView->cellForRowAtIndexPath(row.indexPath))
        tick = cell->accessoryType() == ui::TableViewCellAccessoryType::Checkmark;
      if (tick) out.push_back(row.texts.at(0));
    }
    return out;
  }
  void deleteRow(TrainPassengerViewController& picker, int index) {
    // A passenger is a section with one row, so the index is the section and the row is 0. The
    // event loop is not run here: the caller decides when the answer is taken in. A failed ASSERT
    // ends this helper alone, not the test.
    const ui::IndexPath row = ui::IndexPath::forRow(0, index);
    ASSERT_TRUE(picker.passengerTableView->swipeToDelete(row));
    ASSERT_TRUE(picker.passengerTableView->confirmDelete(row));
  }

  std::shared_ptr<OrderFormStandIn> form = std::make_shared<OrderFormStandIn>();
};

TEST_F(TrainPassengerChoiceTest, TheOrdersPassengersAreMarkedTwoMoreCanBeAndASixthIsRefused) {
  const Value all = addPassengers({"甲", "乙", "丙", "丁", "戊", "己"});
  auto picker = openPicker(Value::array({all[0], all[2], all[4]}));
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->title(), "乘客列表");
  ASSERT_EQ(fieldsSent("GetHistoryLinkManInfo").size(), 1u);
  EXPECT_EQ(fieldsSent("GetHistoryLinkManInfo")[0]["mobileNo"], kMember);
  EXPECT_EQ(marked(*picker), (std::vector<std::string>{"甲", "丙", "戊"}));
  driver.select("丁");
  driver.select("乙");
  // Newly marked passengers join at the end, in the order tapped: 丁 before 乙, although 乙 stands
  // first in the list.
  EXPECT_EQ(names(picker->selectPassengers),
            (std::vector<std::string>{"甲", "丙", "戊", "丁", "乙"}));
  driver.select("己");
  EXPECT_TRUE(showsMessage("最多只能选择5位乘客!")) << driver.screen();
  EXPECT_EQ(picker->selectPassengers.size(), 5u);
  // A tap on a marked passenger takes the mark away. Five less 甲 leaves four, so 己, refused a
  // moment ago, now fits.
  driver.select("甲");
  EXPECT_EQ(marked(*picker), (std::vector<std::string>{"乙", "丙", "丁", "戊"}));
  driver.select("己");
  driver.tap("确定");
  ASSERT_EQ(form->handed.size(), 1u);
  // 甲 has gone from the front and 己 has joined at the end: the form gets the passengers in the
  // order of selection, not of the list.
  EXPECT_EQ(names(form->handed[0]), (std::vector<std::string>{"丙", "戊", "丁", "乙", "己"}));
  EXPECT_EQ(nav->topViewController(), form);
}

TEST_F(TrainPassengerChoiceTest, BackHandsTheOrdersPassengersAsTheyWere) {
  const Value all = addPassengers({"甲", "乙", "丙"});
  auto picker = openPicker(Value::array({all[1]}));
  ASSERT_TRUE(picker);
  // After these two taps the selection is 甲 alone. Back still has to give 乙, which shows that it
  // does not read the selection.
  driver.select("甲");
  driver.select("乙");
  driver.back();
  ASSERT_EQ(form->handed.size(), 1u);
  EXPECT_EQ(form->handed[0], Value::array({all[1]}));
  EXPECT_EQ(nav->topViewController(), form);
}

TEST_F(TrainPassengerChoiceTest, DeletingAMarkedPassengerTakesItOutOfBothLists) {
  const Value all = addPassengers({"甲", "乙", "丙"});
  auto picker = openPicker(Value::array({all[0], all[1]}));
  ASSERT_TRUE(picker);
  driver.tapBarItem("编辑");
  EXPECT_TRUE(picker->passengerTableView->isEditing());
  // 乙 is marked and belongs to the order, so it stands in the list, the selection and the
  // confirmed passengers at once. It has to leave all three, or back would hand over a passenger
  // the server no longer has.
  deleteRow(*picker, 1);
  env.runUntilIdle();
  auto sent = fieldsSent("DeleteLinkManInfo");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["linkManNum"], all[1]["CID"]);
  EXPECT_TRUE(showsMessage("删除成功")) << driver.screen();
  EXPECT_EQ(names(picker->passengerList), (std::vector<std::string>{"甲", "丙"}));
  EXPECT_EQ(names(picker->selectPassengers), (std::vector<std::string>{"甲"}));
  EXPECT_EQ(names(picker->confirmPassengers), (std::vector<std::string>{"甲"}));
  EXPECT_EQ(picker->passengerTableView->numberOfSections(), 2);
  driver.back();
  EXPECT_EQ(names(form->handed.at(0)), (std::vector<std::string>{"甲"}));
}

TEST_F(TrainPassengerChoiceTest, AnAnswerToAnEarlierDeletionRemovesThePassengerItNamed) {
  const Value all = addPassengers({"甲", "乙", "丙"});
  auto picker = openPicker();
  ASSERT_TRUE(picker);
  // The fault holds a single request. The deletion of 乙 is therefore answered while that of 甲
  // waits, which puts the two answers in reverse order.
  seed({{"fault", "hang"}, {"count", 1}});
  {
    checkout_test::HeldAnswerSteps held(env);
    deleteRow(*picker, 0);
    // The second deletion may start only when the first is under way, or the one hang could fall
    // on the wrong request.
    ASSERT_EQ(runUntilInFlight(1), 1);
    // A second deletion, answered while the first waits.
    deleteRow(*picker, 1);
    EXPECT_TRUE(env.runUntil([&] { return picker->passengerList.size() == 2; }));
    EXPECT_EQ(names(picker->passengerList), (std::vector<std::string>{"甲", "丙"}));
  }
  seed({{"release", true}});
  env.runUntilIdle();
  // The row asked for last was 1, where 丙 stands by now. 甲 goes all the same, because the late
  // answer belongs to the request with its CID.
  EXPECT_EQ(names(picker->passengerList), (std::vector<std::string>{"丙"}));
  EXPECT_EQ(names(linkMen()), (std::vector<std::string>{"丙"}));
}

TEST_F(TrainPassengerChoiceTest, AListRefreshedBeforeADeletionsAnswerLosesThePassengerItNamed) {
  const Value all = addPassengers({"甲", "乙", "丙"});
  auto picker = openPicker();
  ASSERT_TRUE(picker);
  seed({{"fault", "hang"}, {"count", 1}});
  {
    checkout_test::HeldAnswerSteps held(env);
    deleteRow(*picker, 1);
    ASSERT_EQ(runUntilInFlight(1), 1);
    // Meanwhile 甲 goes on another phone, and the screen, coming into
    // view again, fetches the list.
    auto elsewhere = std::make_shared<AnswerRecorder>();
    PyConn::AsyncRequest(elsewhere, PyConn::baseUrl(),
                         {{"application", "DeleteLinkManInfo"},
                          {"mobileNo", kMember},
                          {"linkManNum", all[0]["CID"]}});
    ASSERT_TRUE(env.runUntil([&] { return !elsewhere->answers.empty(); }));
    ASSERT_EQ(platform::stringOf(elsewhere->answers[0], "respCode"), "0000");
    // Called by hand, this makes the picker fetch its list without leaving the screen. 乙 is still
    // in the answer, as its deletion is held, and now stands in section 0.
    picker->viewWillAppear(false);
    EXPECT_TRUE(env.runUntil([&] { return picker->passengerList.size() == 2; }));
    EXPECT_EQ(names(picker->passengerList), (std::vector<std::string>{"乙", "丙"}));
  }
  seed({{"release", true}});
  env.runUntilIdle();
  // Index 1 was 乙 when the deletion was asked and is 丙 after the refresh. Removing by index would
  // take 丙 and leave 乙.
  EXPECT_EQ(names(picker->passengerList), (std::vector<std::string>{"丙"}));
  EXPECT_EQ(picker->passengerTableView->numberOfSections(), 1);
}

TEST_F(TrainPassengerChoiceTest, ARefusedDeletionKeepsTheRowAndAnEmptyListKeepsTheRows) {
  addPassengers({"甲", "乙"});
  auto picker = openPicker();
  ASSERT_TRUE(picker);
  answerNextWith("DeleteLinkManInfo", Value::object(), "0005", "常用联系人不存在");
  deleteRow(*picker, 0);
  env.runUntilIdle();
  EXPECT_TRUE(showsMessage("常用联系人不存在")) << driver.screen();
  EXPECT_EQ(names(picker->passengerList), (std::vector<std::string>{"甲", "乙"}));
  letMessagesGo();

  // Back from the entry screen the list is asked again; an empty one changes nothing.
  driver.tap("添加乘客");
  ASSERT_TRUE(std::dynamic_pointer_cast<TrainPassengerAddViewController>(nav->topViewController()));
  // Set before going back, because the return itself sends the request that takes this answer.
  answerNextWith("GetHistoryLinkManInfo", {{"resultBean", Value::array()}});
  driver.back();
  EXPECT_EQ(fieldsSent("GetHistoryLinkManInfo").size(), 2u);
  EXPECT_TRUE(showsMessage("查询结果为空!")) << driver.screen();
  EXPECT_EQ(names(picker->passengerList), (std::vector<std::string>{"甲", "乙"}));
}

TEST_F(TrainPassengerChoiceTest, EditModeOpensAPassengerForEditingAndItsNewRecordIsTakenBack) {
  const Value all = addPassengers({"甲", "乙"});
  auto picker = openPicker(Value::array({all[0]}));
  ASSERT_TRUE(picker);
  // The edit buttons are found by tag, kUpdateButtonTag plus the passenger's index. The result is
  // null when there is no such button, so it is checked before use.
  auto cellButton = [&](int index) {
    return std::dynamic_pointer_cast<ui::Button>(picker->passengerTableView->viewWithTag(
        TrainPassengerViewController::kUpdateButtonTag + index));
  };
  EXPECT_FALSE(cellButton(0)) << "no edit button outside edit mode";
  driver.tapBarItem("编辑");
  EXPECT_TRUE(driver.exists("完成"));
  auto edit = cellButton(0);
  ASSERT_TRUE(edit && !edit->isHidden());
  edit->sendActionsForControlEvents(ui::kTouchUpInside);
  env.runUntilIdle();
  auto entry = std::dynamic_pointer_cast<TrainPassengerAddViewController>(nav->topViewController());
  ASSERT_TRUE(entry) << driver.screen();
  EXPECT_EQ(entry->passengerInfo, all[0]);
  // Changed elsewhere meanwhile: the list that comes back carries the change.
  Value update = {{"application", "UpdateLinkManInfo"},
                  {"mobileNo", kMember},
                  {"linkManNum", all[0]["CID"]},
                  {"linkManName", "甲甲"},
                  {"linkManSex", "男"},
                  {"cardType", "二代身份证"},
                  {"cardNum", "110101199001017777"},
                  {"linkManType", "成人"},
                  {"linkManPhone", "13700137000"},
                  {"sequenceNum", "1"}};
  // The update goes to the server directly and the entry screen is left without saving. The new
  // name can thus reach the picker only through the list fetched on return.
  ASSERT_EQ(platform::stringOf(send(update), "respCode"), "0000");
  driver.back();
  // The selection held the record named 甲. It is exchanged for the new one although the name
  // differs, so the name cannot be what links the two.
  EXPECT_EQ(names(picker->selectPassengers), (std::vector<std::string>{"甲甲"}));
  driver.tapBarItem("完成");
  EXPECT_FALSE(picker->passengerTableView->isEditing());
  EXPECT_TRUE(driver.exists("编辑"));
}

}  // namespace
