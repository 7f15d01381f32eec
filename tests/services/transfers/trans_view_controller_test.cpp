// The transfer menu: the kinds of the menu file open their screens with
// their items, anew each time; a kind whose screen does not exist says so.
#include "services/transfers/trans_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "services/transfers/super_trans_view_controller.h"
#include "services/transfers/transfer_card_table_view_controller.h"
#include "tests/services/services_test_support.h"

namespace {

// Opens the transfer menu and checks what a tap on a kind leads to. The menu reads its kinds from
// the TransType list in AppList.plist, and each entry names the screen class to open. The first
// test uses the bundle's own file, while the others put a replacement in place before they open
// the menu.
class TransferMenuTest : public services_test::ServicesTest {};

TEST_F(TransferMenuTest, EachKindOpensItsScreenWithItsItemEachTime) {
  auto menu = open<TransViewController>("TransViewController");
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->title(), "转账");
  ASSERT_GE(menu->listArray.size(), 3u);
  driver.select("转账汇款");
  auto payees = std::dynamic_pointer_cast<TransferCardTableViewController>(nav->topViewController());
  ASSERT_TRUE(payees) << driver.screen();
  EXPECT_EQ(payees->viewType, 1);
  EXPECT_TRUE(payees->hidesBottomBarWhenPushed());
  driver.back();
  driver.select("转账汇款");
  // payees still holds the first screen, so its memory cannot be reused and a different pointer
  // really means a new screen.
  auto again = std::dynamic_pointer_cast<TransferCardTableViewController>(nav->topViewController());
  EXPECT_TRUE(again && again != payees) << "a new screen";
  driver.back();
  driver.select("ATM转账");
  auto atm = std::dynamic_pointer_cast<SuperTransViewController>(nav->topViewController());
  ASSERT_TRUE(atm) << driver.screen();
  EXPECT_EQ(atm->transType, 1);
}

TEST_F(TransferMenuTest, AKindWithoutAScreenSaysSo) {
  // The replacement must be in place before the menu opens. Its one entry names a class that no
  // screen has, so the tap has nothing to push.
  order_entry_test::useBundleWith(env, {{"AppList.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>TransType</key><array>
<dict><key>title</key><string>跨境汇款</string><key>class</key><string>NoSuchTransferViewController</string></dict>
</array></dict></plist>)"}});
  auto menu = open<TransViewController>("TransViewController");
  ASSERT_EQ(menu->listArray.size(), 1u);
  driver.select("跨境汇款");
  EXPECT_TRUE(showsMessage("即将推出")) << driver.screen();
  EXPECT_EQ(nav->topViewController(), menu);
}

TEST_F(TransferMenuTest, AMenuFileWithoutKindsGivesAnEmptyMenu) {
  order_entry_test::useBundleWith(env, {{"AppList.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict></dict></plist>)"}});
  // The dictionary has no TransType key at all, which must give an empty list and no rows rather
  // than a failure.
  auto empty = open<TransViewController>("TransViewController");
  EXPECT_TRUE(empty->listArray.empty());
  EXPECT_EQ(empty->tableView->numberOfRowsInSection(0), 0);
}

}  // namespace
