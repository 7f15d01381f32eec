// The utilities menu opens the paid services by the class names of its rows.
#include <gtest/gtest.h>

#include <string>

#include "app/shell/apps_view_controller.h"
#include "app/shell/plist_reader.h"
#include "tests/services/services_test_support.h"

namespace {

// Finds menu rows in the AppList plist by their class entry, opens each through openMenuItem on
// the starting screen and checks which controller then lies on top of the navigation stack. The
// first test checks nib name and title, the second the class name. All rows of a test share one
// navigation stack, so each round ends by popping to the root and letting messages go; otherwise
// the next row would open over the last screen.
class ServiceMenuTest : public services_test::ServicesTest {};

TEST_F(ServiceMenuTest, TheMenuRowsOpenTheirScreens) {
  const auto list = PlistReader::getDictionary("AppList", "AppList");
  ASSERT_TRUE(list && list->is_array()) << "resources/AppList.plist has no AppList";
  const platform::Value& sections = *list;
  for (const char* className : {"PhoneViewController", "CreditCardTableViewController"}) {
    SCOPED_TRACE(className);
    platform::Value row;
    for (const auto& section : sections) {
      for (const auto& item : section) {
        // There is no break here, so with two rows of the same class the last one is opened.
        if (platform::stringOf(item, "class") == className) row = item;
      }
    }
    ASSERT_TRUE(row.is_object()) << "no AppList row opens " << className;
    openMenuItem(*starter, row);
    env.runUntilIdle();
    auto top = nav->topViewController();
    ASSERT_TRUE(top);
    EXPECT_EQ(top->nibName(), className) << driver.screen();
    // The std::string makes this a comparison of text; two const char* would be compared by
    // address.
    EXPECT_EQ(top->title(), className == std::string("PhoneViewController") ? "手机充值" : "信用卡列表");
    nav->popToRootViewController(false);
    env.runUntilIdle();
    letMessagesGo();
  }
}

TEST_F(ServiceMenuTest, EveryServiceRowOpensARegisteredScreen) {
  const auto list = PlistReader::getDictionary("AppList", "AppList");
  ASSERT_TRUE(list && list->is_array());
  const char* const built[] = {"AlipayViewController",   "GameChargeViewController",    "QQCoinViewController",
                               "JiFenChargeViewController", "TransViewController",       "CardHelperViewController",
                               "PayDeviceViewController", "AlipayGongjiaoViewController", "CaiPiaoWebViewController",
                               "EShopViewController",     "MovieViewController",         "TicketBuyViewController"};
  for (const char* className : built) {
    SCOPED_TRACE(className);
    platform::Value row;
    for (const auto& section : *list) {
      for (const auto& item : section) {
        // Here the first match is kept: once row is an object, later rows of that class are passed
        // over.
        if (platform::stringOf(item, "class") == className && !row.is_object()) row = item;
      }
    }
    ASSERT_TRUE(row.is_object()) << "no AppList row opens " << className;
    openMenuItem(*starter, row);
    env.runUntilIdle();
    auto top = nav->topViewController();
    ASSERT_TRUE(top);
    EXPECT_EQ(top->className(), className) << driver.screen();
    // The right class on top does not rule out a message over it, so the notice is checked on its
    // own. The loop after it runs until no alert is shown, since closing one can bring up another,
    // and none may cover the next row's screen.
    EXPECT_FALSE(showsMessage("即将推出"));
    while (auto alert = shownAlert()) alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    nav->popToRootViewController(false);
    env.runUntilIdle();
    letMessagesGo();
  }
}

}  // namespace
