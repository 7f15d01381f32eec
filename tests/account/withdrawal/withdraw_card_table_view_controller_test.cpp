// The withdrawal card list against the payment server: the rows of each
// list answer, the swipe deletion that goes at once and comes back when
// the server keeps the card, and the way on to the amount screen.
#include "account/withdrawal/withdraw_card_table_view_controller.h"

#include <gtest/gtest.h>

#include "account/withdrawal/withdraw_view_controller.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "services/credit_cards/credit_card_cell.h"
#include "tests/account/withdrawal/withdrawal_test_support.h"

namespace {

using withdrawal_test::Value;

// The three cards differ in bank and in their last four digits, so a masked number is enough to
// tell which row is meant: 6222021234567890123 shows as 6222****0123.
const Value kFirstCard = {{"name", "张三"},        {"bankName", "中国工商银行"}, {"bankId", "102"},
                          {"bankProvince", "上海市"}, {"bankCity", "上海市"},      {"accountNo", "6222021234567890123"}};
const Value kSecondCard = {{"name", "张三"},        {"bankName", "中国建设银行"}, {"bankId", "105"},
                           {"bankProvince", "浙江省"}, {"bankCity", "杭州市"},      {"accountNo", "6227001234567894321"}};
const Value kThirdCard = {{"name", "张三"},        {"bankName", "中国农业银行"}, {"bankId", "103"},
                          {"bankProvince", "江苏省"}, {"bankCity", "南京市"},      {"accountNo", "6228481234567897777"}};

// Tests seed their cards before calling openList(), because the screen fetches its list while
// opening and a card seeded later stays out of the rows until the next list request.
class WithdrawCardListTest : public withdrawal_test::WithdrawalTest {
 protected:
  std::shared_ptr<WithdrawCardTableViewController> openList() {
    return open<WithdrawCardTableViewController>("WithdrawCardTableViewController");
  }
  // A finger held on the row, then lifted.
  void longPressRow(WithdrawCardTableViewController& list, int row) {
    auto cell = list.tblView->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
    // A failed ASSERT leaves only this helper, not the calling test, so callers check for the
    // alert or the request themselves afterwards.
    ASSERT_TRUE(cell);
    // The press is dispatched to the cell itself, and a recognizer in the result shows that
    // something took it; without this check a press nobody handles would pass unnoticed here.
    EXPECT_TRUE(ui::GestureRecognizer::dispatch(*cell, ui::GestureKind::LongPress).recognizer);
    env.runUntilIdle();
  }
  // The number shown on each row, in order.
  std::vector<std::string> shownNumbers(WithdrawCardTableViewController& list) {
    std::vector<std::string> out;
    for (int row = 0; row < list.tblView->numberOfRowsInSection(0); ++row) {
      auto cell = std::dynamic_pointer_cast<CreditCardCell>(
          list.tblView->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
      // A row with a missing cell or one of another type yields "?", so the remaining numbers keep
      // their positions and a failed comparison points at the odd row.
      out.push_back(cell ? cell->cardNoLbl->text() : "?");
    }
    return out;
  }
};

TEST_F(WithdrawCardListTest, CardsShowInAnswerOrderWithMaskedNumbersAndTheHelpFooter) {
  seedCard(kFirstCard);
  seedCard(kSecondCard);
  auto list = openList();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->title(), "提款借记卡");
  EXPECT_EQ(list->helpKey, "withdraw");
  EXPECT_TRUE(list->tblView->tableFooterView());
  EXPECT_EQ(shownNumbers(*list), (std::vector<std::string>{"6222****0123", "6227****4321"}));
  EXPECT_TRUE(list->hasCard);
  EXPECT_EQ(list->tableViewEditingStyleForRowAtIndexPath(*list->tblView, ui::IndexPath::forRow(0, 0)),
            ui::TableViewCellEditingStyle::Delete);
  Value sent = lastFields("GetBankCardList2");
  EXPECT_EQ(platform::stringOf(sent, "bindType"), "01");
  EXPECT_EQ(platform::stringOf(sent, "cardIdx"), "0");
  EXPECT_EQ(platform::stringOf(sent, "cardNum"), "10");
}

TEST_F(WithdrawCardListTest, NoCardCountEmptiesTheListAndOffersNoDeletionWhateverTheRowsSay) {
  seedCard(kFirstCard);
  auto list = openList();
  ASSERT_TRUE(list);
  // One row has to be there first; otherwise the empty table further down would not prove that the
  // second answer cleared it.
  ASSERT_EQ(list->tableData.size(), 1u);
  // The answer contradicts itself on purpose: numOfCard is 0 while resultBean holds one card. The
  // count has to win, giving zero rows rather than one.
  answerOnceWith(
      R"(<RLPay application="GetBankCardList2.Rsp"><respCode>0000</respCode><respDesc>ok</respDesc>)"
      R"(<numOfCard>0</numOfCard><dataType>json</dataType>)"
      R"(<data>{"resultBean":[{"cardIdx":"9","accountNo":"6222021234567890123"}]}</data></RLPay>)");
  list->requestCardInfo();
  env.runUntilIdle();
  EXPECT_TRUE(list->tableData.empty());
  EXPECT_FALSE(list->hasCard);
  EXPECT_EQ(list->tblView->numberOfRowsInSection(0), 0);
  // The row no longer exists, so the delegate method is asked directly; the answer must be None
  // even for an index outside the table.
  EXPECT_EQ(list->tableViewEditingStyleForRowAtIndexPath(*list->tblView, ui::IndexPath::forRow(0, 0)),
            ui::TableViewCellEditingStyle::None);
}

TEST_F(WithdrawCardListTest, ASwipeDeletionGoesAtOnceAndAGoodUnbindAsksForTheListAgain) {
  const std::string first = seedCard(kFirstCard);
  seedCard(kSecondCard);
  auto list = openList();
  ASSERT_TRUE(list);
  // Counted after opening, so the request made by the opening itself is left out and the later +1
  // can only be the reload that follows the unbind.
  const std::size_t listsBefore = requestsOf("GetBankCardList2").size();
  // The server holds its answer: the row is already gone.
  server.control({{"fault", "hang"}, {"count", 1}});
  // The swipe merely uncovers the button and returns its title; the deletion starts with
  // confirmDelete.
  EXPECT_EQ(list->tblView->swipeToDelete(ui::IndexPath::forRow(0, 0)), "Delete");
  ASSERT_TRUE(list->tblView->confirmDelete(ui::IndexPath::forRow(0, 0)));
  // Read before the held answer is released, so the row's absence cannot come from a server reply.
  EXPECT_EQ(shownNumbers(*list), (std::vector<std::string>{"6227****4321"}));
  ASSERT_EQ(runUntilInFlight(1), 1) << "the unbind is held at the server";
  server.control({{"release", true}});
  env.runUntilIdle();
  EXPECT_EQ(platform::stringOf(lastFields("BankCardUnBind"), "cardIdx"), first);
  EXPECT_EQ(requestsOf("GetBankCardList2").size(), listsBefore + 1);
  EXPECT_EQ(serverCards().size(), 1u);
  // The same single row as before the release, but now it comes from the fresh list answer instead
  // of the local removal.
  EXPECT_EQ(shownNumbers(*list), (std::vector<std::string>{"6227****4321"}));
}

TEST_F(WithdrawCardListTest, ARefusedUnbindShowsTheReasonAndTheCardReturnsOnTheNextAppearance) {
  seedCard(kFirstCard);
  auto list = openList();
  ASSERT_TRUE(list);
  const std::size_t listsBefore = requestsOf("GetBankCardList2").size();
  // This scripted refusal takes the place of the server's own unbind, so the first card stays in
  // its books. The last check of the test depends on that.
  answerOnceWith(R"(<RLPay application="BankCardUnBind.Rsp"><respCode>0031</respCode>)"
                 R"(<respDesc>该卡有未完成的提款</respDesc></RLPay>)");
  list->tblView->swipeToDelete(ui::IndexPath::forRow(0, 0));
  ASSERT_TRUE(list->tblView->confirmDelete(ui::IndexPath::forRow(0, 0)));
  env.runUntilIdle();
  EXPECT_TRUE(showsHud("该卡有未完成的提款")) << driver.screen();
  EXPECT_TRUE(list->tableData.empty()) << "the row stays away until the next list";
  EXPECT_EQ(requestsOf("GetBankCardList2").size(), listsBefore);

  // Away to the amount screen and back: the list is asked for again.
  seedCard(kSecondCard);
  // No list has been requested since the second card was seeded, so its row is put in by hand to
  // have something to tap. Both the model entry and the reload are needed for it to show.
  list->tableData.push_back(ModelBankCard::cardWithDictionary(kSecondCard));
  list->tblView->reloadData();
  driver.select("6227****4321");
  ASSERT_TRUE(std::dynamic_pointer_cast<WithdrawViewController>(driver.topScreen())) << driver.screen();
  driver.back();
  env.runUntilIdle();
  EXPECT_EQ(requestsOf("GetBankCardList2").size(), listsBefore + 1);
  // Two rows, not three: the new answer replaces the row added by hand instead of appending to it,
  // and brings the refused card back.
  EXPECT_EQ(shownNumbers(*list), (std::vector<std::string>{"6222****0123", "6227****4321"}));
}

TEST_F(WithdrawCardListTest, ATapOpensTheAmountScreenForThatCard) {
  seedCard(kFirstCard);
  seedCard(kSecondCard);
  auto list = openList();
  ASSERT_TRUE(list);
  driver.select("6227****4321");
  auto amount = std::dynamic_pointer_cast<WithdrawViewController>(driver.topScreen());
  ASSERT_TRUE(amount) << driver.screen();
  EXPECT_EQ(amount->bankLabel->text(), "中国建设银行");
  EXPECT_EQ(amount->bankCityLabel->text(), "浙江省 杭州市");
  // The mask here differs from the list's: the first thirteen digits and the last two stay, and
  // four stars cover 8943 of 6227001234567894321.
  EXPECT_EQ(amount->cardNoLabel->text(), "6227001234567****21");
}

TEST_F(WithdrawCardListTest, TheAddControlOpensTheCardForm) {
  auto list = openList();
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->tableData.empty());
  driver.tap("添加提款银行卡");
  EXPECT_EQ(driver.topScreen()->className(), "WithdrawCardAddViewController");
}

TEST_F(WithdrawCardListTest, ALongPressAsksFirstAndUnbindsWithoutTakingTheRowOut) {
  seedCard(kFirstCard);
  const std::string second = seedCard(kSecondCard);
  auto list = openList();
  ASSERT_TRUE(list);
  // Views of the list's scroll view from tag 50000 on go after an unbind.
  auto kept = std::make_shared<ui::View>();
  // The two tags sit on either side of the limit: one below it must survive the unbind, the limit
  // itself must go.
  kept->setTag(WithdrawCardTableViewController::kRemovableViewTag - 1);
  auto dropped = std::make_shared<ui::View>();
  dropped->setTag(WithdrawCardTableViewController::kRemovableViewTag);
  list->scrollView->addSubview(kept);
  list->scrollView->addSubview(dropped);

  longPressRow(*list, 1);
  ASSERT_TRUE(shownAlert()) << driver.screen();
  EXPECT_EQ(shownAlert()->title(), "提示");
  EXPECT_EQ(shownAlert()->message(), "确定删除该银行卡?\n中国建设银行 6227****4321");
  driver.alert("取消");
  EXPECT_TRUE(requestsOf("BankCardUnBind").empty());

  const std::size_t listsBefore = requestsOf("GetBankCardList2").size();
  // The unbind's answer held back a while: the row stays meanwhile.
  env.setStallLimit(0.2);
  server.control({{"fault", "hang"}, {"count", 1}});
  longPressRow(*list, 1);
  driver.alert("确定");
  // Unlike the swipe, the long press leaves both rows in place after the confirmation; the row
  // goes only once the list has been fetched again.
  EXPECT_EQ(shownNumbers(*list), (std::vector<std::string>{"6222****0123", "6227****4321"}));
  ASSERT_EQ(runUntilInFlight(1), 1) << "the unbind is held at the server";
  server.control({{"release", true}});
  env.setStallLimit(10);  // the released answer may take its time
  env.runUntilIdle();
  EXPECT_EQ(platform::stringOf(lastFields("BankCardUnBind"), "cardIdx"), second);
  EXPECT_EQ(requestsOf("GetBankCardList2").size(), listsBefore + 1);
  EXPECT_EQ(shownNumbers(*list), (std::vector<std::string>{"6222****0123"}));
  EXPECT_TRUE(kept->superview());
  EXPECT_FALSE(dropped->superview());
}

TEST_F(WithdrawCardListTest, ALongPressUnbindsTheCardOfThePressedRowAfterAnEarlierDeletion) {
  seedCard(kFirstCard);
  const std::string second = seedCard(kSecondCard);
  seedCard(kThirdCard);
  auto list = openList();
  ASSERT_TRUE(list);
  // The first card's swipe unbind is refused: its row is gone, the others
  // moved up.
  answerOnceWith(R"(<RLPay application="BankCardUnBind.Rsp"><respCode>0031</respCode>)"
                 R"(<respDesc>该卡有未完成的提款</respDesc></RLPay>)");
  list->tblView->swipeToDelete(ui::IndexPath::forRow(0, 0));
  ASSERT_TRUE(list->tblView->confirmDelete(ui::IndexPath::forRow(0, 0)));
  env.runUntilIdle();
  ASSERT_EQ(shownNumbers(*list), (std::vector<std::string>{"6227****4321", "6228****7777"}));
  env.advance(2);

  // The second card has moved from row 1 to row 0. A handler still using the old position 1 would
  // ask about 6228****7777, and one using the original order would name the first card.
  longPressRow(*list, 0);
  ASSERT_TRUE(shownAlert()) << driver.screen();
  EXPECT_EQ(shownAlert()->message(), "确定删除该银行卡?\n中国建设银行 6227****4321");
  driver.alert("确定");
  EXPECT_EQ(platform::stringOf(lastFields("BankCardUnBind"), "cardIdx"), second);
  // Of three seeded cards two must remain, the first because its unbind was refused and the third
  // because it was never touched.
  Value kept = serverCards();
  ASSERT_EQ(kept.size(), 2u) << kept.dump();
  for (const auto& card : kept) EXPECT_NE(platform::stringOf(card, "cardIdx"), second);
}

TEST_F(WithdrawCardListTest, ATappedCardItemOpensItsCard) {
  seedCard(kFirstCard);
  seedCard(kSecondCard);
  auto list = openList();
  ASSERT_TRUE(list);
  // The tags count from 20001 for the first card, so 20002 opens the second. With two cards, 20003
  // lies just past the end and 20000 just before the start; both must be ignored.
  struct Case {
    int tag;
    const char* bank;  // nullptr: nothing opens
  } cases[] = {{20002, "中国建设银行"}, {20001, "中国工商银行"}, {20003, nullptr}, {20000, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    auto item = std::make_shared<ui::Button>();
    item->setTag(c.tag);
    // The button belongs to no view and carries nothing but its tag, so the tag alone decides
    // which card opens.
    list->bankItemPressed(*item);
    env.runUntilIdle();
    auto amount = std::dynamic_pointer_cast<WithdrawViewController>(driver.topScreen());
    if (!c.bank) {
      EXPECT_EQ(driver.topScreen(), list);
      continue;
    }
    ASSERT_TRUE(amount) << driver.screen();
    EXPECT_EQ(amount->bankLabel->text(), c.bank);
    // Each opened screen is closed again so that the next case starts from the list; the cases
    // that open nothing have no screen to leave and skip this.
    driver.back();
    env.runUntilIdle();
  }
}

}  // namespace
