// The two credit-card lists: the user's cards from the server as rows,
// their removal (the row out at once, back with the reason when the server
// does not remove the card), the edit button, the bank icons and the row
// that opens the card's repayment.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/widgets/utils.h"
#include "platform/foundation/paths.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "server/py_conn.h"
#include "services/credit_cards/credit_card_cell.h"
#include "services/credit_cards/credit_card_list_view_controller.h"
#include "services/credit_cards/credit_card_table_view_controller.h"
#include "services/credit_cards/creditcard_payment_view_controller.h"
#include "services/credit_cards/jx_card_cell.h"
#include "tests/services/services_test_support.h"

namespace {

using platform::Value;
using services_test::kMember;

// Both list screens run against the test server, so the cards are bound there first and a screen
// opened afterwards. Nothing is put into a screen directly; its rows come from the answer it gets.
class CardListsTest : public services_test::ServicesTest {
 protected:
  // Binds a credit card of the member at the server; answers its index.
  std::string bind(const std::string& name, const std::string& number, const std::string& bankId = "102") {
    // The type "04" is also what both screens ask for and what boundOnServer counts. A card bound
    // with another type would not be the kind these tests look for.
    auto answer = server.control({{"bankCard", {{"name", name}, {"accountNo", number}, {"bankId", bankId}}},
                                  {"mobile", kMember},
                                  {"bindType", "04"}});
    EXPECT_TRUE(platform::boolOf(answer, "ok")) << answer.dump();
    // The index the server gives is the key the tests compare, because holder names and numbers
    // repeat between cards.
    return platform::stringOf(answer, "cardIdx");
  }
  // All three cards share one number, so only the holder's name and the index tell them apart. The
  // indexes are kept in binding order: indexes[1] belongs to 李四.
  void bindThree() {
    for (const char* name : {"张三", "李四", "王五"}) indexes.push_back(bind(name, "6222021234567890"));
  }
  std::vector<std::string> holders(const std::vector<ModelBankCard>& cards) {
    std::vector<std::string> out;
    for (const auto& c : cards) out.push_back(c.cardUserName());
    return out;
  }
  // Counts at the server and not on the screen, so a removal can be checked apart from the rows,
  // which change before any answer.
  std::size_t boundOnServer() {
    return server.control({{"get", "bankCards"}, {"mobile", kMember}, {"bindType", "04"}})["bankCards"].size();
  }

  std::vector<std::string> indexes;
};

TEST_F(CardListsTest, BothListsShowTheCardsOfTheAnswerAndAnotherAnswerReplacesThem) {
  bindThree();
  auto table = open<CreditCardTableViewController>("CreditCardTableViewController");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->title(), "信用卡列表");
  auto asked = requestsOf("GetBankCardList2");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["fields"]["bindType"], "04");
  EXPECT_EQ(asked[0]["fields"]["cardIdx"], "0");
  EXPECT_EQ(asked[0]["fields"]["cardNum"], "10");
  EXPECT_EQ(asked[0]["fields"]["mobileNo"], kMember);
  // The rows keep the order in which the cards were bound.
  EXPECT_EQ(holders(table->tableData()), (std::vector<std::string>{"张三", "李四", "王五"}));
  auto cell = std::dynamic_pointer_cast<JXCardCell>(table->tblView->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
  ASSERT_TRUE(cell);
  // The title joins the holder and the masked number: of 6222021234567890 the first four and the
  // last four digits stay, with four stars between.
  EXPECT_EQ(cell->titleLabel->text(), "张三 6222****7890");
  EXPECT_EQ(table->tblView->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).height(), 50);

  bind("赵六", "6222021234560000");
  // The refresh has to replace the rows. Three old rows with four new ones added would make seven,
  // where exactly four are expected.
  table->refresh();
  env.runUntilIdle();
  EXPECT_EQ(holders(table->tableData()), (std::vector<std::string>{"张三", "李四", "王五", "赵六"}));

  auto list = open<CreditCardListViewController>("CreditCardListViewController");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->helpKey, "credit_refund");
  EXPECT_EQ(list->creditCardArray().size(), 4u);
  // Row 3 is the fourth card, the one bound after the first screen opened, so this list must have
  // taken its rows from a newer answer.
  auto row = std::dynamic_pointer_cast<CreditCardCell>(list->tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(3, 0)));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->nameLbl->text(), "赵六");
  EXPECT_EQ(row->cardNoLbl->text(), "6222****0000");
  EXPECT_EQ(list->tableView->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).height(), 70);
}

TEST_F(CardListsTest, ARemovedRowGoesAtOnceAndTheServerRemovesTheCard) {
  bindThree();
  // Both screens go through the same steps by way of their common base class. Only the name of the
  // table and the second request for the list differ.
  for (const char* kind : {"CreditCardTableViewController", "CreditCardListViewController"}) {
    SCOPED_TRACE(kind);
    // The server keeps its cards between the two passes, so the loop below only fills up to three:
    // nothing is bound in the first pass, one card in the second, after the first removal left
    // two.
    indexes.clear();
    nav->popToRootViewController(false);
    env.runUntilIdle();
    while (boundOnServer() < 3) indexes.push_back(bind("新卡", "6222021234561111"));
    auto screen = open<CreditCardRowsViewController>(kind);
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->cards().size(), 3u);
    // The index is copied before the removal, since afterwards position 1 holds the card that was
    // third.
    const std::string second = screen->cards()[1].cardIdx();
    // Counted after the screen has opened, so its own first request is not taken for one that
    // follows the removal.
    const std::size_t listsBefore = requestsOf("GetBankCardList2").size();
    auto table = std::dynamic_pointer_cast<ui::TableView>(driver.find("@" + std::string(
        std::string(kind) == "CreditCardTableViewController" ? "tblView" : "tableView")));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->swipeToDelete(ui::IndexPath::forRow(1, 0)), "删除");
    ASSERT_TRUE(table->confirmDelete(ui::IndexPath::forRow(1, 0)));
    // The event loop has not run since the confirmation, so the two rows can only come from the
    // screen's own change and not from an answer.
    EXPECT_EQ(screen->cards().size(), 2u) << "before any answer";
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    env.runUntilIdle();
    auto removal = requestsOf("BankCardUnBind");
    ASSERT_FALSE(removal.empty());
    // The last request is the one to look at, because in the second pass the log still holds the
    // removal of the first.
    EXPECT_EQ(removal.back()["fields"]["cardIdx"], second);
    EXPECT_EQ(removal.back()["respCode"], "0000");
    EXPECT_EQ(boundOnServer(), 2u);
    EXPECT_EQ(screen->cards().size(), 2u);
    // The list without an edit button asks for the cards again.
    const bool asksAgain = std::string(kind) == "CreditCardListViewController";
    // The number of list requests grows by one for CreditCardListViewController and stays the same
    // for CreditCardTableViewController.
    EXPECT_EQ(requestsOf("GetBankCardList2").size(), listsBefore + (asksAgain ? 1 : 0));
    letMessagesGo();
  }
}

TEST_F(CardListsTest, ARemovalThatDidNotGoThroughBringsTheCardBackWithTheReason) {
  bindThree();
  // Two ways to fail: the server refuses because the card is already gone, or no connection is
  // made at all. The refusal is tried on both screens, the broken transport on one.
  struct Case {
    const char* kind;
    bool transportFails;
    const char* reason;
  } cases[] = {
      {"CreditCardTableViewController", false, "该卡不存在或已解绑"},
      {"CreditCardListViewController", false, "该卡不存在或已解绑"},
      {"CreditCardTableViewController", true, "网络错误，请稍后重试"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.transportFails ? " transport" : ""));
    auto screen = open<CreditCardRowsViewController>(c.kind);
    ASSERT_TRUE(screen);
    ASSERT_GE(screen->cards().size(), 2u);
    // A copy of the whole card, since the row is taken out of the list before its index is
    // compared again.
    const ModelBankCard second = screen->cards()[1];
    const std::size_t shown = screen->cards().size();
    // Declared outside the branch so that the refusing address lives until the removal has been
    // tried. Inside the branch it would be destroyed before the request is made.
    std::unique_ptr<checkout_test::RefusingAddress> nobody;
    // The address is static state of PyConn and would stay changed for the next case, so it is
    // kept here and put back at the end.
    const std::string serverUrl = PyConn::baseUrl();
    if (c.transportFails) {
      // Switched only after the screen has loaded its cards; otherwise there would be no row to
      // remove.
      nobody = std::make_unique<checkout_test::RefusingAddress>();
      PyConn::setBaseUrl(nobody->url());
    } else {
      // Another phone of the member removed the card meanwhile.
      auto other = open<CreditCardListViewController>("CreditCardListViewController");
      // The second list removes the same row 1 at the server and is closed again. The first screen
      // still shows that card, so its own removal is then refused.
      ASSERT_TRUE(other);
      auto otherTable = other->tableView;
      otherTable->swipeToDelete(ui::IndexPath::forRow(1, 0));
      otherTable->confirmDelete(ui::IndexPath::forRow(1, 0));
      env.runUntilIdle();
      nav->popViewController(false);
      env.runUntilIdle();
      letMessagesGo();
    }
    auto table = std::dynamic_pointer_cast<ui::TableView>(
        driver.find(std::string(c.kind) == "CreditCardTableViewController" ? "@tblView" : "@tableView"));
    ASSERT_TRUE(table);
    table->swipeToDelete(ui::IndexPath::forRow(1, 0));
    ASSERT_TRUE(table->confirmDelete(ui::IndexPath::forRow(1, 0)));
    // The row leaves first even when the removal is going to fail; only the answer brings it back.
    EXPECT_EQ(screen->cards().size(), shown - 1);
    env.runUntilIdle();
    EXPECT_TRUE(showsMessage(c.reason)) << driver.screen();
    // An ASSERT, because the next line reads position 1 and needs the row to be there.
    ASSERT_EQ(screen->cards().size(), shown);
    EXPECT_EQ(screen->cards()[1].cardIdx(), second.cardIdx()) << "back in its place";
    EXPECT_EQ(table->numberOfRowsInSection(0), static_cast<int>(shown));
    // Put back before the screens close and the next case opens, so that their requests reach the
    // server again.
    PyConn::setBaseUrl(serverUrl);
    letMessagesGo();
    nav->popToRootViewController(false);
    env.runUntilIdle();
    // Replaces the card that the other list removed. Without it three cards would shrink to two
    // and then to one, and the last case would fail its demand for at least two rows.
    if (!c.transportFails) bind("补卡", "6222021234562222");
  }
}

TEST_F(CardListsTest, TheEditButtonSwitchesTheDeleteControls) {
  bindThree();
  auto table = open<CreditCardTableViewController>("CreditCardTableViewController");
  ASSERT_TRUE(table);
  // The bar item is found by its title, so each tap also checks the title: 编辑 becomes 完成 while
  // editing, and the third tap needs 编辑 to be back.
  driver.tapBarItem("编辑");
  EXPECT_TRUE(table->tblView->isEditing());
  driver.tapBarItem("完成");
  EXPECT_FALSE(table->tblView->isEditing());
  EXPECT_NO_THROW(driver.tapBarItem("编辑"));
}

TEST_F(CardListsTest, ARowOpensTheRepaymentOfItsCardAndNoRowStaysSelected) {
  bindThree();
  auto table = open<CreditCardTableViewController>("CreditCardTableViewController");
  ASSERT_TRUE(table);
  // The row is chosen by its full title. The masked number is the same in all three rows, so the
  // name decides, and the index below proves which card was passed on.
  driver.select("李四 6222****7890");
  auto repayment = std::dynamic_pointer_cast<CreditcardPaymentViewController>(nav->topViewController());
  ASSERT_TRUE(repayment) << driver.screen();
  EXPECT_EQ(repayment->card.cardIdx(), indexes[1]);
  // A card opened from the list brings no repayment day with it.
  EXPECT_EQ(repayment->card.repaymentDate(), "");
  driver.back();
  EXPECT_EQ(nav->topViewController(), table);
  // The selection has to be gone after the return, or the row would still look marked.
  EXPECT_FALSE(table->tblView->indexPathForSelectedRow());

  driver.tap("添加新卡还款");
  EXPECT_EQ(nav->topViewController()->title(), "新增信用卡");
}

TEST_F(CardListsTest, TheBankIconIsTheBanksPictureOrTheDefaultOne) {
  // The picture of bank 102 only lends its bytes: stored under the name bank_03.jpg it gives the
  // cells a real image to load.
  auto logo = platform::readFile(platform::TestEnvironment::sourceRoot() + "/resources/bank_102.jpg");
  ASSERT_TRUE(logo) << "resources/bank_102.jpg is missing: run tools/images/make_bank_images.py";
  order_entry_test::useBundleWith(env, {{"bank_03.jpg", *logo}});
  struct Case {
    const char* bankId;
    // Only "03" has a picture of its own in this bundle. An id without a picture, an empty id and
    // one that is no plain code all end at the default icon.
    const char* icon;
  } cases[] = {{"03", "bank_03.jpg"}, {"77", "bank_default.jpg"}, {"", "bank_default.jpg"},
               {"../x", "bank_default.jpg"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bankId);
    ModelBankCard card;
    card.setCardUserName("张三");
    card.setCardCardNo("6222021234567890");
    card.setBankId(c.bankId);
    auto jx = LayoutCell::fromLayout<JXCardCell>("JXCardCell");
    auto row = LayoutCell::fromLayout<CreditCardCell>("CreditCardCell");
    ASSERT_TRUE(jx && row);
    jx->setcardInfo(card);
    row->setcardInfo(card);
    // The image is checked before its name is read, since the name is asked of the object it
    // points to.
    ASSERT_TRUE(jx->iconView->image());
    ASSERT_TRUE(row->iconView->image());
    EXPECT_EQ(jx->iconView->image()->name(), c.icon);
    EXPECT_EQ(row->iconView->image()->name(), c.icon);
  }
}

TEST_F(CardListsTest, TheMarkedRowLooksBlueWithAWhiteTitle) {
  auto cell = LayoutCell::fromLayout<JXCardCell>("JXCardCell");
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->checkImageView->image()->name(), "v2_right_arrow_narmal.png");
  // The second argument turns animation off, so the colours can be read straight after the call.
  cell->setHighlighted(true, false);
  EXPECT_EQ(cell->bgView->backgroundColor(), *Utils::colorWithHexString("2147d4"));
  EXPECT_EQ(cell->titleLabel->textColor(), ui::Color::whiteColor());
  EXPECT_EQ(cell->checkImageView->image()->name(), "v2_right_arrow_selected.png");
  cell->setHighlighted(false, false);
  // Taking the highlight away must restore the grey title, or a row that was touched once would
  // stay white.
  EXPECT_EQ(cell->titleLabel->textColor(), *Utils::colorWithHexString("6f7278"));
  cell->setSelected(true, false);
  // Selection gives the same arrow as the highlight, though it is set through another method.
  EXPECT_EQ(cell->checkImageView->image()->name(), "v2_right_arrow_selected.png");
}

TEST_F(CardListsTest, WithTheListSwitchedOffNothingIsAsked) {
  bindThree();
  // Switched off before the screen opens, because opening is what sends the request. Three cards
  // are bound, so the empty list comes from the switch and not from a member without cards.
  switchOff("GetBankCardList2.Req_1111111111_1111111111");
  auto table = open<CreditCardTableViewController>("CreditCardTableViewController");
  ASSERT_TRUE(table);
  EXPECT_TRUE(requestsOf("GetBankCardList2").empty());
  EXPECT_TRUE(table->tableData().empty());
}

}  // namespace
