// The prepaid cards against the payment server: the rows a card list
// gives, expanding, the balance of a card and of the merged account,
// merging with the login password, unbinding, adding a card and paying in
// pay mode.
#include "account/cards/card_manager_view_controller.h"

#include <gtest/gtest.h>

#include "account/cards/card_add_view_controller.h"
#include "account/cards/card_balance_view_controller.h"
#include "account/cards/yf_card_cell.h"
#include "app/widgets/long_number_field.h"
#include "app/widgets/zs_label.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "server/models/model_qk_order.h"
#include "tests/account/centre/centre_test_support.h"

namespace {

using centre_test::kMember;
using centre_test::Value;

// What a row of the list shows: its texts, button titles and pictures.
struct RowContent {
  // Only direct children of the cell's content view are gathered, in the order they were added.
  // The pictures are kept as resource names, so that a test can compare a whole row with plain
  // string lists.
  std::vector<std::string> labels, buttons, images;
};

// Fixture with two sources of cards. Those from issue() live at the server, so merging, unbinding
// and balances work on them, while answerCardList() puts a prepared text in place of one list
// reply, for records the server would not give by itself. The screen asks for its list on opening,
// so either has to be set up before openList().
class PrepaidCardTest : public centre_test::CentreTest {
 protected:
  // Amounts are in cents: 12345 is shown as ￥123.45. Returns the index the server gave the card.
  // With bound false the card exists but belongs to nobody, which is what the test of adding a
  // card needs.
  std::string issue(const std::string& cardNo, const std::string& type, const std::string& alias,
                    std::int64_t balance, bool bound = true) {
    // All issued cards share this password, and the adding test types the same digits to bind one.
    Value card = {{"cardNo", cardNo},
                  {"cardPassword", "654321"},
                  {"cardType", type},
                  {"cardAlias", alias},
                  {"balance", balance}};
    // The owner goes beside the card record, not in it; an empty mobile leaves the card unbound.
    Value issued = server.control({{"prepaidCard", card}, {"mobile", bound ? kMember : ""}});
    EXPECT_TRUE(platform::boolOf(issued, "ok")) << issued.dump();
    return platform::stringOf(issued, "cardIdx");
  }
  // Records are separated by "|" and have four fields separated by commas: index, type, alias and
  // last digits, as in "1,01,礼品卡,8888". The prepared reply serves one request; a later refresh
  // reaches the server again. An empty string gives a list without records.
  void answerCardList(const std::string& cardList) {
    answerOnceWith(
        R"(<RLPay application="GetUserCardList.Rsp"><respCode>0000</respCode><respDesc>ok</respDesc>)"
        "<cardList>" +
        cardList + "</cardList></RLPay>");
  }
  // By the time this returns, open() has run the loop until idle, so the first list reply is
  // already in cardArray. A failed open is only recorded there, hence the ASSERT on the pointer in
  // the callers.
  std::shared_ptr<CardManagerViewController> openList() {
    return open<CardManagerViewController>("CardManagerViewController");
  }
  // Gives an empty RowContent when the table has no YFCardCell at the index, so a missing row
  // shows up as a failed comparison and not as a crash.
  RowContent row(CardManagerViewController& list, int index) {
    RowContent out;
    auto cell = std::dynamic_pointer_cast<YFCardCell>(
        list.ctableView->cellForRowAtIndexPath(ui::IndexPath::forRow(index, 0)));
    if (!cell) return out;
    for (const auto& view : cell->contentView()->subviews()) {
      // The background is no part of the content being compared, so it is passed over before the
      // type checks.
      if (view == cell->bgView) continue;
      if (auto label = std::dynamic_pointer_cast<ui::Label>(view))
        out.labels.push_back(label->text());
      // The arrow is a button with a picture and no title. Leaving out untitled buttons makes a
      // collapsed row give an empty list, and an expanded one just its actions.
      if (auto button = std::dynamic_pointer_cast<ui::Button>(view);
          button && !button->currentTitle().empty())
        out.buttons.push_back(button->currentTitle());
      // An image view with no image set adds nothing, so a row without an icon compares equal to
      // an empty list.
      if (auto image = std::dynamic_pointer_cast<ui::ImageView>(view); image && image->image())
        out.images.push_back(image->image()->name());
    }
    return out;
  }
  // Taps the button of the expanded row (a finger on the row's band).
  void tapRowButton(CardManagerViewController& list, const std::string& title) {
    // The search is limited to the row at selectedIndex, so the test must expand a row first, by
    // driver.select or by its arrow.
    auto cell =
        list.ctableView->cellForRowAtIndexPath(ui::IndexPath::forRow(list.selectedIndex, 0));
    // A failed ASSERT leaves only this helper; the calling test runs on with the failure recorded.
    ASSERT_TRUE(cell) << "no row is expanded";
    for (const auto& view : cell->contentView()->subviews()) {
      auto button = std::dynamic_pointer_cast<ui::Button>(view);
      if (button && button->currentTitle() == title) {
        button->simulateTap();
        // The request sent by the tap is answered here, so callers can check the sent fields and
        // the new screen straight away.
        env.runUntilIdle();
        return;
      }
    }
    ADD_FAILURE() << "no button " << title << " in the expanded row";
  }
  // Types into a field of a table row (the keyboard's keys, one by one).
  void typeInto(ui::TextField& field, const std::string& text) {
    // Focus is asked for only if the field lacks it; typing needs a field that has accepted it.
    ASSERT_TRUE(field.isFirstResponder() || field.becomeFirstResponder());
    field.typeText(text);
    env.runUntilIdle();
  }
  // A gift card's row expanded and its merge panel up, the server keeping
  // the passwords it is sent.
  std::shared_ptr<CardManagerViewController> openMergePanel() {
    // Has to come before the merge request, since the tests read the password back from the
    // "secrets" part of the logged request.
    server.control({{"keepSecrets", true}});
    issue("8800000011112222", "01", "礼品卡", 5000);
    auto list = openList();
    // open() has already recorded the failure; returning here avoids using a null screen, and the
    // caller's ASSERT ends the test.
    if (!list) return nullptr;
    // A row's text is the alias, a space and the last four digits of the number: 8800000011112222
    // becomes "礼品卡 2222".
    driver.select("礼品卡 2222");
    tapRowButton(*list, "合并");
    // An EXPECT because the fatal ASSERT macros cannot be used in a function that returns a value.
    EXPECT_FALSE(list->passwordView->isHidden());
    return list;
  }
  // Finds the arrow by its tag, the row index plus kArrowTagBase. Null means that there is no cell
  // or that the cell has no arrow; the pay mode test relies on the second case.
  std::shared_ptr<ui::Button> arrow(CardManagerViewController& list, int index) {
    auto cell = list.ctableView->cellForRowAtIndexPath(ui::IndexPath::forRow(index, 0));
    return cell ? std::dynamic_pointer_cast<ui::Button>(cell->contentView()->viewWithTag(
                      index + CardManagerViewController::kArrowTagBase))
                : nullptr;
  }
};

// Mixes both sources: the list is a prepared reply, while the balance of 1234 cents is held by the
// server and must come back through the enquiry as ￥12.34.
TEST_F(PrepaidCardTest, ACardRowAndTheMergedAccountRowWhoseBalanceIsTheAccountEnquiry) {
  ASSERT_TRUE(platform::boolOf(
      server.control({{"mergedAccount", {{"balance", 1234}}}, {"mobile", kMember}}), "ok"));
  answerCardList("1,01,礼品卡,8888|2,06,合并账户,0000");
  auto list = openList();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->title(), "预付卡列表");
  ASSERT_EQ(list->ctableView->numberOfRowsInSection(0), 2);
  RowContent card = row(*list, 0);
  EXPECT_EQ(card.labels, (std::vector<std::string>{"礼品卡 8888"}));
  EXPECT_EQ(card.images, (std::vector<std::string>{"tovaro-icon.png"}));
  EXPECT_TRUE(card.buttons.empty()) << "collapsed";
  RowContent account = row(*list, 1);
  // The last record has type 06, which makes it the account row: only the alias is shown, without
  // the digits 0000 of its record.
  EXPECT_EQ(account.labels, (std::vector<std::string>{"合并账户"}));
  EXPECT_TRUE(account.images.empty());

  driver.select("合并账户");
  EXPECT_EQ(list->selectedIndex, 1);
  // The merged account can be neither merged nor unbound, so the balance is its one action.
  EXPECT_EQ(row(*list, 1).buttons, (std::vector<std::string>{"余额"}));
  // The expanded row is 24 points higher than a collapsed one (92 against 68), which makes room
  // for its buttons.
  EXPECT_EQ(list->tableViewHeightForRowAtIndexPath(*list->ctableView, ui::IndexPath::forRow(1, 0)),
            92);
  EXPECT_EQ(list->tableViewHeightForRowAtIndexPath(*list->ctableView, ui::IndexPath::forRow(0, 0)),
            68);
  tapRowButton(*list, "余额");
  // The account row uses the account enquiry; an ordinary card sends UserCardBalanceEnquiry
  // instead.
  EXPECT_EQ(platform::stringOf(lastFields("TivoxAcctEnquiry"), "acctType"), "01");
  auto balance = std::dynamic_pointer_cast<CardBalanceViewController>(driver.topScreen());
  ASSERT_TRUE(balance) << driver.screen();
  EXPECT_EQ(balance->title(), "余额");
  EXPECT_EQ(balance->balanceLabel->text(), "￥12.34");
  EXPECT_EQ(balance->card.cardAlias(), "合并账户");
  // The card handed to the balance screen has the display text as its type, not the code 06 from
  // the list record.
  EXPECT_EQ(balance->card.cardType(), "合并账户");
}

// Of the four records the first has three fields and the third has five. Both are dropped, so the
// second and the fourth become rows 0 and 1.
TEST_F(PrepaidCardTest, MalformedRecordsAreLeftOutAndTheTypesDecideIconAndMerging) {
  answerCardList("1,01,残缺|2,05,话费卡,1111|3,01,多,余,字段|4,99,专用卡,2222");
  auto list = openList();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->cardArray.size(), 2u);
  EXPECT_EQ(row(*list, 0).images, (std::vector<std::string>{"icon_tel.png"}));
  EXPECT_EQ(row(*list, 0).labels, (std::vector<std::string>{"话费卡 1111"}));
  // Standing last is not enough to be the account row; the type counts too.
  EXPECT_FALSE(list->isAccountRow(1)) << "type 99 last is an ordinary row";
  EXPECT_EQ(row(*list, 1).labels, (std::vector<std::string>{"专用卡 2222"}));
  driver.select("专用卡 2222");
  // Type 99 gets no merge button, while type 05 below has all three. Selecting the other row moves
  // the expansion there.
  EXPECT_EQ(row(*list, 1).buttons, (std::vector<std::string>{"解绑", "余额"}));
  driver.select("话费卡 1111");
  EXPECT_EQ(row(*list, 0).buttons, (std::vector<std::string>{"合并", "解绑", "余额"}));
}

// The arrow and the row behave differently: an arrow toggles its row, a tap on the row only
// expands it.
TEST_F(PrepaidCardTest, ArrowsExpandARowAndCollapseTheExpandedOne) {
  issue("8800000011112222", "01", "礼品卡", 100);
  issue("8800000033334444", "01", "购物卡", 100);
  auto list = openList();
  ASSERT_TRUE(list);
  // Two cards were issued; the server adds the merged account as the third record.
  ASSERT_EQ(list->cardArray.size(), 3u) << "the merged account comes last";
  EXPECT_EQ(arrow(*list, 1)->currentImage()->name(), "ka_right_arrow.png");
  arrow(*list, 1)->simulateTap();
  EXPECT_EQ(list->selectedIndex, 1);
  EXPECT_EQ(arrow(*list, 1)->currentImage()->name(), "ka_down_arrow.png");
  // Tapping the arrow of another row moves the expansion from 1 to 0 in one step. Only a second
  // tap on the same arrow gives -1, the value for no expanded row.
  arrow(*list, 0)->simulateTap();
  EXPECT_EQ(list->selectedIndex, 0);
  arrow(*list, 0)->simulateTap();
  EXPECT_EQ(list->selectedIndex, -1);
  driver.select("购物卡 4444");
  driver.select("购物卡 4444");
  EXPECT_EQ(list->selectedIndex, 1) << "a tap on the expanded row keeps it expanded";
}

// Checks that the enquiry names the card by its index and last four digits, and that the 12345
// cents appear as ￥123.45.
TEST_F(PrepaidCardTest, TheBalanceOfACardIsItsOwnEnquiry) {
  issue("8800000033334444", "05", "话费卡", 12345);
  auto list = openList();
  ASSERT_TRUE(list);
  driver.select("话费卡 4444");
  tapRowButton(*list, "余额");
  Value sent = lastFields("UserCardBalanceEnquiry");
  EXPECT_EQ(platform::stringOf(sent, "cardIdx"), list->cardArray[0].cardIdx());
  EXPECT_EQ(platform::stringOf(sent, "cardTag"), "4444");
  auto balance = std::dynamic_pointer_cast<CardBalanceViewController>(driver.topScreen());
  ASSERT_TRUE(balance) << driver.screen();
  EXPECT_EQ(balance->balanceLabel->text(), "￥123.45");
  // The row shows four digits only, but the card on the balance screen holds the whole number.
  EXPECT_EQ(balance->card.cardNo(), "8800000033334444");
  EXPECT_TRUE(balance->hidesBottomBarWhenPushed());
}

// Two rounds in one test: first the panel is confirmed with nothing typed, then with the right
// password. The refused round must leave the row expanded, or the second tap on the merge button
// would find no row.
TEST_F(PrepaidCardTest, MergingSendsTheEncryptedPasswordAlsoWhenEmptyAndRefreshesTheList) {
  auto list = openMergePanel();
  ASSERT_TRUE(list);
  driver.tap("确定");
  // The panel closes on confirming even though the server refuses, so the second round has to open
  // it again.
  EXPECT_TRUE(list->passwordView->isHidden());
  EXPECT_TRUE(showsHud("登录密码错误")) << driver.screen();
  auto empty = requestsOf("UserCardMerger").back();
  // "ok" is true with an empty password: the field is sent in encrypted form and not left out when
  // nothing was typed.
  EXPECT_TRUE(platform::boolOf(empty["secrets"]["password"], "ok")) << empty.dump();
  EXPECT_EQ(platform::stringOf(empty["secrets"]["password"], "password"), "");
  env.advance(3);

  // Counted after the first round, so the difference of one below belongs to the successful merge
  // alone.
  const auto listsBefore = requestsOf("GetUserCardList").size();
  tapRowButton(*list, "合并");
  typeOnKeypad(*list->passwordTxt, centre_test::kMemberPassword);
  driver.tap("确定");
  EXPECT_TRUE(showsHud("合并成功")) << driver.screen();
  auto sent = requestsOf("UserCardMerger").back();
  EXPECT_EQ(platform::stringOf(sent["secrets"]["password"], "password"),
            centre_test::kMemberPassword);
  EXPECT_EQ(platform::stringOf(sent["fields"], "cardTag"), "2222");
  EXPECT_EQ(requestsOf("GetUserCardList").size(), listsBefore + 1);
  // The merged card is gone and only the account row of type 06 remains, now at index 0.
  ASSERT_EQ(list->cardArray.size(), 1u);
  EXPECT_EQ(list->cardArray[0].cardType(), "06");
  EXPECT_TRUE(list->isAccountRow(0));
  // The whole 5000 of the card has moved to the account at the server.
  EXPECT_EQ(
      platform::int64Of(server.control({{"get", "mergedAccount"}, {"mobile", kMember}}), "balance"),
      5000);
  // Index 0 was the gift card and is now the account row: the index is kept, not the card.
  // Unbinding resets it to -1 instead.
  EXPECT_EQ(list->selectedIndex, 0) << "a merge leaves the expanded row as it was";
}

TEST_F(PrepaidCardTest, TheMergePasswordIsMaskedAndARefusedOneIsTypedAnew) {
  auto list = openMergePanel();
  ASSERT_TRUE(list);
  typeOnKeypad(*list->passwordTxt, "wrong99");
  EXPECT_TRUE(list->passwordTxt->isSecureTextEntry());
  // The screen text must not contain the typed characters anywhere, besides the field being marked
  // as secure.
  EXPECT_EQ(driver.screen().find("wrong99"), std::string::npos) << driver.screen();
  driver.tap("确定");
  EXPECT_TRUE(showsHud("登录密码错误")) << driver.screen();
  env.advance(3);
  // The field has to be emptied after a refusal. Otherwise the second attempt would send
  // "wrong99pass135" and not the password typed anew.
  EXPECT_EQ(list->passwordTxt->text(), "");

  tapRowButton(*list, "合并");
  typeOnKeypad(*list->passwordTxt, centre_test::kMemberPassword);
  driver.tap("确定");
  EXPECT_TRUE(showsHud("合并成功")) << driver.screen();
  EXPECT_EQ(platform::stringOf(requestsOf("UserCardMerger").back()["secrets"]["password"], "password"),
            centre_test::kMemberPassword);
}

// In contrast to a merge, unbinding resets selectedIndex to -1. The table stays visible because
// the account row is still in it, and the server no longer lists the card for the member.
TEST_F(PrepaidCardTest, UnbindingACardDropsItsRowAndCollapsesTheList) {
  issue("8800000011112222", "01", "礼品卡", 5000);
  auto list = openList();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->cardArray.size(), 2u);
  driver.select("礼品卡 2222");
  tapRowButton(*list, "解绑");
  EXPECT_TRUE(showsHud("解绑成功")) << driver.screen();
  EXPECT_EQ(platform::stringOf(lastFields("UserCardUnBind"), "cardTag"), "2222");
  ASSERT_EQ(list->cardArray.size(), 1u);
  EXPECT_EQ(list->cardArray[0].cardType(), "06");
  EXPECT_EQ(list->selectedIndex, -1);
  EXPECT_FALSE(list->ctableView->isHidden());
  EXPECT_TRUE(
      server.control({{"get", "prepaidCards"}, {"mobile", kMember}})["prepaidCards"].empty());
}

// The prepared list holds one card and no account row, which is how unbinding can leave nothing at
// all.
TEST_F(PrepaidCardTest, UnbindingTheLastCardHidesTheListUntilAListWithCardsComes) {
  answerCardList("7,99,专用卡,2222");
  auto list = openList();
  ASSERT_TRUE(list);
  driver.select("专用卡 2222");
  // The server did not issue this card, so the unbinding needs a prepared reply too. It is set
  // after the list has loaded and right before the request it is meant for.
  answerOnceWith(
      R"(<RLPay application="UserCardUnBind.Rsp"><respCode>0000</respCode><respDesc>解绑成功</respDesc></RLPay>)");
  tapRowButton(*list, "解绑");
  EXPECT_TRUE(showsHud("解绑成功")) << driver.screen();
  EXPECT_TRUE(list->cardArray.empty());
  EXPECT_TRUE(list->ctableView->isHidden());

  // A successful reply with no records must not bring the table back.
  answerCardList("");
  list->refresh();
  env.runUntilIdle();
  EXPECT_TRUE(list->ctableView->isHidden()) << "an empty list keeps it hidden";
  // The prepared replies are used up, so the next refresh gets the server's own list with this new
  // card.
  issue("8800000033334444", "01", "购物卡", 100);
  list->refresh();
  env.runUntilIdle();
  EXPECT_FALSE(list->ctableView->isHidden());
  EXPECT_EQ(row(*list, 0).labels, (std::vector<std::string>{"购物卡 4444"}));
}

TEST_F(PrepaidCardTest, AddingACardChecksItsFieldsAndTheListAsksBeforeThePop) {
  server.control({{"keepSecrets", true}});  // the log shows the number and password that arrived
  // Issued without an owner, so the number and password are known to the server but the card can
  // still be bound.
  issue("8800000011112222", "01", "礼品卡", 5000, false);
  auto list = openList();
  ASSERT_TRUE(list);
  driver.tapBarItem("新增");
  auto add = std::dynamic_pointer_cast<CardAddViewController>(driver.topScreen());
  ASSERT_TRUE(add) << driver.screen();
  EXPECT_EQ(add->title(), "新增预付卡");

  // The number is checked before the password, and each check stops at its own alert. No bind
  // request may leave until both are filled.
  driver.tap("添加");
  auto alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "提示");
  EXPECT_EQ(alert->message(), "输入的预付卡卡号不能为空！");
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
  driver.alert("确定");
  typeInto(*add->cardNumberTxt, "8800000011112222");
  // Digits are grouped in fours while typing. The spaces are for display only: the request below
  // carries the sixteen digits without them.
  EXPECT_EQ(add->cardNumberTxt->text(), "8800 0000 1111 2222");
  driver.tap("添加");
  ASSERT_TRUE(shownAlert());
  EXPECT_EQ(shownAlert()->message(), "输入的预付卡密码不能为空！");
  driver.alert("确定");
  EXPECT_TRUE(requestsOf("UserCardBind").empty());

  typeInto(*add->cardPwdTxt, "654321");
  // Taken before the bind so that the one additional list request can be told from the one made on
  // opening.
  const auto listsBefore = requestsOf("GetUserCardList").size();
  driver.tap("添加");
  EXPECT_TRUE(showsHud("添加成功")) << driver.screen();
  Value sent = lastFields("UserCardBind");
  EXPECT_EQ(platform::stringOf(sent, "cardNo"), "8800000011112222");
  EXPECT_EQ(platform::stringOf(sent, "cardPassword"), "654321")
      << "the card password travels as typed";
  EXPECT_EQ(requestsOf("GetUserCardList").size(), listsBefore + 1) << "asked before the pop";
  EXPECT_EQ(driver.topScreen(), add);
  // The pop comes about two seconds after success: at 1.9 seconds the add screen is still on top,
  // at 2.1 the list is. The list was asked for earlier, so its new row is there on return.
  env.advance(1.9);
  EXPECT_EQ(driver.topScreen(), add);
  env.advance(0.2);
  EXPECT_EQ(driver.topScreen(), list);
  EXPECT_EQ(row(*list, 0).labels, (std::vector<std::string>{"礼品卡 2222"}));
}

// This number was not issued, so the server refuses it. Three seconds are longer than the delay of
// about two before a successful bind pops, so a wrong pop would have happened by then.
TEST_F(PrepaidCardTest, ARefusedBindShowsTheReasonAndKeepsTheScreen) {
  auto add = open<CardAddViewController>("CardAddViewController");
  ASSERT_TRUE(add);
  typeInto(*add->cardNumberTxt, "8800000099999999");
  typeInto(*add->cardPwdTxt, "111111");
  driver.tap("添加");
  EXPECT_TRUE(showsHud("预付卡卡号或密码错误")) << driver.screen();
  env.advance(3);
  EXPECT_EQ(driver.topScreen(), add);
}

// In pay mode selecting a row sends the order at once, with no button in between.
TEST_F(PrepaidCardTest, PayModeSendsTheMergedAccountOrACardAsPayToolWithTheWholeAmount) {
  issue("8800000011112222", "01", "礼品卡", 5000);
  auto order = ModelQKOrder::shareModelOrder();
  order->setMerchantId("0001000001");
  order->setProductId("0000000000");
  order->setOrderDesc("充值");
  order->setOrderRemark("");
  // More than a 32-bit integer can hold (2147483647) and far more than the 5000 on the card. The
  // request must still carry the full figure, neither cut to the balance nor overflowed.
  order->setOrderAmount(5000000000);
  auto list = open<CardManagerViewController>("CardManagerViewController");
  ASSERT_TRUE(list);
  // open() has already loaded the list in the ordinary mode, so the refresh is needed to draw the
  // rows again for paying.
  list->setMode(CardManagerViewController::kPay);
  list->setOrder(order);
  list->refresh();
  env.runUntilIdle();
  ASSERT_EQ(list->cardArray.size(), 2u);
  EXPECT_FALSE(arrow(*list, 0)) << "no arrows in pay mode";

  driver.select("合并账户");
  Value sent = lastFields("RequestOrder");
  // The account goes out as pay tool 03 and a card as 04, both through the same RequestOrder.
  EXPECT_EQ(platform::stringOf(sent, "payTool"), "03");
  EXPECT_EQ(platform::stringOf(sent, "orderAmt"), "5000000000");
  EXPECT_EQ(platform::stringOf(sent, "merchantId"), "0001000001");
  EXPECT_EQ(platform::stringOf(sent, "orderDesc"), "充值");
  driver.select("礼品卡 2222");
  EXPECT_EQ(platform::stringOf(lastFields("RequestOrder"), "payTool"), "04");
  EXPECT_EQ(list->selectedIndex, 0);
  // Each of the two selections registered an order of its own.
  EXPECT_EQ(server.control({{"get", "orders"}})["orders"].size(), 2u);
  EXPECT_EQ(driver.topScreen(), list) << "a registered order changes nothing here";
}

}  // namespace
