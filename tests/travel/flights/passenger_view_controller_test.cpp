// The frequent-passenger picker of flights: the member's passengers from
// the server, read again on every return (from the entry of a new one
// too), deleted at the server with its own confirmation, and the tapped
// one handed to the delegate.
#include "travel/flights/passenger_view_controller.h"

#include <gtest/gtest.h>

#include "tests/travel/flights/flight_test_support.h"
#include "travel/common/train_passenger_add_view_controller.h"

namespace {

using platform::Value;

// The booking form as far as the picker meets it.
class PickedPassengers : public PassengerDelegate {
 public:
  // Records the contact and, at the same index of the second list, whether the picker was choosing
  // a passenger at that moment. The role is read during the call, as the picker leaves the screen
  // afterwards.
  void passengerViewController(PassengerViewController& picker, const Value& contact) override {
    picked.push_back(contact);
    roles.push_back(picker.isPassnager);
  }
  std::vector<Value> picked;
  std::vector<bool> roles;
};

class PassengerPickerTest : public flight_test::FlightTest {
 protected:
  // The role and the delegate are set before the push, so the picker has both when it appears.
  // Without a delegate the same screen is opened for the test of inert rows.
  std::shared_ptr<PassengerViewController> openPicker(bool withDelegate = true) {
    auto picker = std::dynamic_pointer_cast<PassengerViewController>(
        ui::createScreen("PassengerViewController"));
    EXPECT_TRUE(picker);
    if (!picker) return nullptr;
    picker->setIsPassnager(true);
    if (withDelegate) picker->setDelegate(delegate);
    nav->pushViewController(picker, false);
    env.runUntilIdle();
    return picker;
  }

  // Row texts join name, phone and identity number with bars; the part before the first bar is the
  // name. A row without a bar would come back whole.
  std::vector<std::string> names(PassengerViewController& picker) {
    std::vector<std::string> out;
    for (const auto& row : rowsOf(*picker.tableView, 0))
      out.push_back(row.substr(0, row.find('|')));
    return out;
  }

  // The fixture keeps its own reference, so the picks can still be read once the picker has gone.
  std::shared_ptr<PickedPassengers> delegate = std::make_shared<PickedPassengers>();
};

TEST_F(PassengerPickerTest, ListsThePassengersAndReadsThemAgainAfterTheEntryOfANewOne) {
  addLinkMan("张三", "110101199003077777");
  addLinkMan("李四", "110101199001017777", "13900139000");
  auto picker = openPicker();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->title(), "乘客列表");
  EXPECT_EQ(lastFields("GetHistoryLinkManInfo")["mobileNo"], flight_test::kMember);
  EXPECT_EQ(rowsOf(*picker->tableView, 0),
            (std::vector<std::string>{"张三|13700137000|110101199003077777",
                                      "李四|13900139000|110101199001017777"}));
  EXPECT_EQ(picker->tableView->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).height(), 60);

  driver.tapBarItem("新增");
  auto entry = top<TrainPassengerAddViewController>();
  ASSERT_TRUE(entry) << driver.screen();
  EXPECT_FALSE(entry->isEditing()) << "a new passenger";
  // Added straight at the server while the entry screen is open. The picker is never told, so the
  // name can only show up if the return reads the list again; hence two requests, one for the
  // opening and one for the return.
  addLinkMan("王五", "110101199202027777");  // saved meanwhile
  driver.back();
  EXPECT_EQ(names(*picker), (std::vector<std::string>{"张三", "李四", "王五"}));
  EXPECT_EQ(requestsOf("GetHistoryLinkManInfo").size(), 2u);
}

TEST_F(PassengerPickerTest, ADeleteGoesByTheServersConfirmation) {
  const std::string first = addLinkMan("张三", "110101199003077777");
  addLinkMan("李四", "110101199001017777");
  auto picker = openPicker();
  ASSERT_TRUE(picker);
  // The swipe only uncovers the delete button; the confirmation is what sends the request.
  ASSERT_TRUE(picker->tableView->swipeToDelete(ui::IndexPath::forRow(0, 0)));
  ASSERT_TRUE(picker->tableView->confirmDelete(ui::IndexPath::forRow(0, 0)));
  env.runUntilIdle();
  // The passenger is named by the server's CID, not by the row's position.
  EXPECT_EQ(lastFields("DeleteLinkManInfo")["linkManNum"], first);
  EXPECT_EQ(lastFields("DeleteLinkManInfo")["mobileNo"], flight_test::kMember);
  EXPECT_TRUE(showsMessage("删除成功")) << driver.screen();
  EXPECT_EQ(names(*picker), std::vector<std::string>{"李四"});
  // Looks at the server's own list, so the row did not merely vanish from the screen.
  EXPECT_EQ(linkMen().size(), 1u);

  // A refused delete keeps the row and reads nothing again.
  letMessagesGo();
  answerNext("DeleteLinkManInfo", Value::object(), "0005", "常用联系人不存在");
  ASSERT_TRUE(picker->tableView->swipeToDelete(ui::IndexPath::forRow(0, 0)));
  ASSERT_TRUE(picker->tableView->confirmDelete(ui::IndexPath::forRow(0, 0)));
  env.runUntilIdle();
  EXPECT_TRUE(showsMessage("常用联系人不存在"));
  EXPECT_EQ(names(*picker), std::vector<std::string>{"李四"});
  // Still two: the opening and the reading after the successful delete. The refused one added
  // none.
  EXPECT_EQ(requestsOf("GetHistoryLinkManInfo").size(), 2u);
}

TEST_F(PassengerPickerTest, ATappedPassengerGoesToTheDelegateAndThePickerLeaves) {
  const std::string cid = addLinkMan("张三", "110101199003077777");
  auto picker = openPicker();
  ASSERT_TRUE(picker);
  driver.select("张三");
  ASSERT_EQ(delegate->picked.size(), 1u);
  EXPECT_EQ(delegate->picked[0]["CID"], cid);
  EXPECT_EQ(delegate->picked[0]["CTYPE"], "成人") << "every field passes through";
  EXPECT_EQ(delegate->roles, std::vector<bool>{true});
  // The picker takes itself off the stack after the pick, which leaves the screen it was opened
  // over.
  EXPECT_EQ(nav->topViewController(), starter);

  // Without a delegate rows are inert.
  auto alone = openPicker(false);
  ASSERT_TRUE(alone);
  driver.select("张三");
  EXPECT_EQ(top<PassengerViewController>(), alone);
}

TEST_F(PassengerPickerTest, AnEmptyUnreadableOrSwitchedOffListShowsNoRows) {
  auto picker = openPicker();
  ASSERT_TRUE(picker);
  EXPECT_TRUE(rowsOf(*picker->tableView, 0).empty()) << "no no-data row here";
  letMessagesGo();

  seed({{"fault", "malformedXml"}, {"count", 1}});
  // Calling the appearance by hand makes the picker read again without leaving the screen, so the
  // fault set just before hits this request.
  picker->viewWillAppear(false);
  env.runUntilIdle();
  EXPECT_TRUE(showsMessage("网络错误，请稍后重试")) << driver.screen();
  letMessagesGo();

  switchOff("GetHistoryLinkManInfo.Req_1111111111_1111111111");
  // Counted before the return to compare against: a switched-off query must raise the maintenance
  // alert and send nothing.
  const std::size_t sent = requestsOf("GetHistoryLinkManInfo").size();
  picker->viewWillAppear(false);
  env.runUntilIdle();
  EXPECT_EQ(requestsOf("GetHistoryLinkManInfo").size(), sent);
  EXPECT_EQ(alertText(), "友情提示|系统维护中");
}

}  // namespace
