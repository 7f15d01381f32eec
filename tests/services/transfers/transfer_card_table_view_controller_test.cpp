// The payee list: the transfer payee cards of the user, the help of each
// transfer kind, a tap transferring to the card, the add control, and a
// removal that comes back when the server does not make it.
#include "services/transfers/transfer_card_table_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "app/shell/apps_view_controller.h"
#include "services/transfers/transfer_card_add_view_controller.h"
#include "services/transfers/transfer_view_controller.h"
#include "tests/services/services_test_support.h"

namespace {

using platform::Value;
using services_test::kMember;

// Lists payee cards that the tests have first bound at the test server, then taps, adds and
// removes them. bindPayee works on the server directly, so cards must be bound before openList to
// be in the first answer. The list keeps its own copy of the rows, which can fall behind the
// server, and the removal test makes use of this. The kind given to openList is passed on to the
// transfer form and to the card entry.
class PayeeListTest : public services_test::ServicesTest {
 protected:
  std::string bindPayee(const std::string& name, const std::string& accountNo) {
    Value added = server.control({{"bankCard",
                                   {{"name", name}, {"bankName", "中国工商银行"}, {"bankId", "102"},
                                    {"bankProvince", "上海市"}, {"bankCity", "上海市"}, {"bankCityId", "310100"},
                                    {"branchBankId", "10231010001"}, {"accountNo", accountNo}}},
                                  {"mobile", kMember},
                                  {"bindType", "02"}});
    EXPECT_TRUE(platform::boolOf(added, "ok")) << added.dump();
    // The index given by the server names the card in later requests, such as the unbinding behind
    // the screen's back.
    return platform::stringOf(added, "cardIdx");
  }

  std::shared_ptr<TransferCardTableViewController> openList(const std::string& viewType) {
    openMenuItem(*starter,
                 {{"title", "转账汇款"}, {"class", "TransferCardTableViewController"}, {"viewType", viewType}});
    env.runUntilIdle();
    return std::dynamic_pointer_cast<TransferCardTableViewController>(nav->topViewController());
  }
};

TEST_F(PayeeListTest, ThePayeeCardsAreListedWithTheHelpOfTheKind) {
  bindPayee("张三", "6222021234567890");
  // The cards are the same for both kinds; only the help differs.
  for (const auto& [viewType, help] : {std::pair{"1", "transfer"}, std::pair{"2", "superTransfer"}}) {
    SCOPED_TRACE(viewType);
    auto screen = openList(viewType);
    ASSERT_TRUE(screen) << driver.screen();
    EXPECT_EQ(screen->title(), "收款账户列表");
    EXPECT_EQ(screen->helpKey, help);
    Value asked = lastRequestOf("GetBankCardList2");
    EXPECT_EQ(asked["bindType"], "02");
    EXPECT_EQ(asked["cardIdx"], "0");
    EXPECT_EQ(asked["cardNum"], "10");
    ASSERT_EQ(screen->tableData().size(), 1u);
    // The list shows the first and last four digits around four stars, while a tap on the card
    // hands the full number to the transfer form.
    EXPECT_NE(driver.screen().find("6222****7890"), std::string::npos) << driver.screen();
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(PayeeListTest, ATapTransfersToTheCardAndAddOpensTheEntry) {
  bindPayee("张三", "6222021234567890");
  auto screen = openList("1");
  ASSERT_TRUE(screen);
  // The row is found by the holder's name, and the form that opens must carry both the card and
  // the list's kind.
  driver.select("张三");
  auto transfer = std::dynamic_pointer_cast<TransferViewController>(nav->topViewController());
  ASSERT_TRUE(transfer) << driver.screen();
  EXPECT_EQ(transfer->viewType, 1);
  EXPECT_EQ(transfer->usernameTxt->text(), "张三");
  EXPECT_EQ(transfer->cardNoTxt->text(), "6222021234567890");
  EXPECT_EQ(transfer->cardCityTxt->text(), "上海市 上海市");
  driver.back();
  driver.tap("添加收款账户");
  auto entry = std::dynamic_pointer_cast<TransferCardAddViewController>(nav->topViewController());
  ASSERT_TRUE(entry) << driver.screen();
  EXPECT_EQ(entry->viewType, 1);
}

TEST_F(PayeeListTest, ARemovalTheServerRefusesBringsTheRowBackWithTheReason) {
  const std::string first = bindPayee("张三", "6222021234567890");
  bindPayee("李四", "6225880000000001");
  auto screen = openList("2");
  ASSERT_EQ(screen->tableData().size(), 2u);
  driver.tap("编辑");
  EXPECT_TRUE(screen->tblView->isEditing());
  // Meanwhile the first card went at the server.
  send({{"application", "BankCardUnBind"}, {"mobileNo", kMember}, {"cardIdx", first}});
  env.advance(1);
  EXPECT_EQ(screen->tblView->swipeToDelete(ui::IndexPath::forRow(0, 0)), "删除");
  ASSERT_TRUE(screen->tblView->confirmDelete(ui::IndexPath::forRow(0, 0)));
  env.runUntilIdle();
  EXPECT_TRUE(showsMessage("该卡不存在或已解绑")) << driver.screen();
  // The row was put back from the list's own copy. Reading again from the server would have given
  // one card, not two.
  ASSERT_EQ(screen->tableData().size(), 2u) << "the row is back";
  // It also returns to its old place at index 0, in front of the other card.
  EXPECT_EQ(screen->tableData()[0].cardIdx(), first);
  letMessagesGo();

  screen->tblView->swipeToDelete(ui::IndexPath::forRow(1, 0));
  ASSERT_TRUE(screen->tblView->confirmDelete(ui::IndexPath::forRow(1, 0)));
  env.runUntilIdle();
  // One request from opening the list and one after this removal. The refused removal asked for no
  // new list, or there would be three.
  EXPECT_EQ(requestsOf("GetBankCardList2").size(), 2u) << "read again after the removal";
  // Both rows go at once: 李四 by this removal, and 张三 because the new answer no longer has the card
  // unbound earlier.
  ASSERT_EQ(screen->tableData().size(), 0u) << "the server's cards: none left";
  driver.tapBarItem("完成");
  EXPECT_FALSE(screen->tblView->isEditing());
}

}  // namespace
