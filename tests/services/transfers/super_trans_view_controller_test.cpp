// The one-screen transfers: the three forms, the rows as they are typed
// and left, the checks (digits in every form's card rows, a separator in a
// name, amounts no order can hold), the confirmation and the order, and
// the card number read with the reader.
#include "services/transfers/super_trans_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "app/shell/apps_view_controller.h"
#include "checkout/swipe_view_controller.h"
#include "services/transfers/transfer_view_controller.h"
#include "tests/services/services_test_support.h"

namespace {

using platform::Value;
using services_test::kMember;

// Fills in the one-screen transfer forms row by row and follows them to the alert, the order or
// the card reader. The transType text picks the form: "0", "1" and "2" have six, three and four
// rows, and "3" has none. Rows are reached by number, so a test's numbers fit just one form. A row
// has two values, the text on show and the plain content behind it, and the tests read the content
// after the row has been left. openForm must run first, since the helpers work on the form it
// stores.
class FastTransferTest : public services_test::ServicesTest {
 protected:
  std::shared_ptr<SuperTransViewController> openForm(const std::string& transType) {
    openMenuItem(*starter, {{"title", "转账"}, {"class", "SuperTransViewController"}, {"transType", transType}});
    env.runUntilIdle();
    // The cast gives null when another screen came up, so the tests assert the returned pointer
    // before they touch form.
    form = std::dynamic_pointer_cast<SuperTransViewController>(nav->topViewController());
    return form;
  }

  // The text of the row (counted from 0).
  std::shared_ptr<ui::TextView> rowText(int row) {
    // Called for its effect: asking for the cell makes the table build the row, so that the tagged
    // text can be found in the next step. The tag is the base tag plus the row number.
    form->tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
    return std::dynamic_pointer_cast<ui::TextView>(
        form->tableView->viewWithTag(SuperTransViewController::kTextViewTag + row));
  }

  // Types into the row's text and leaves it.
  void typeRow(int row, const std::string& text) {
    auto view = rowText(row);
    ASSERT_TRUE(view) << "no text for row " << row;
    view->typeText(text);
    // Leaving the row is part of the input. An amount typed as 12 shows as ￥12.00元 once the row
    // has been left.
    view->resignFirstResponder();
    env.runUntilIdle();
  }

  void submit() { driver.select("确 定"); }

  bool onCheckout() const {
    return std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController()) != nullptr;
  }

  std::shared_ptr<SuperTransViewController> form;
};

TEST_F(FastTransferTest, AnAtmTransferOfTwelveYuanToASixteenDigitCard) {
  ASSERT_TRUE(openForm("1"));
  EXPECT_EQ(form->title(), "ATM转账");
  EXPECT_EQ(form->helpKey, "ATMTransfer");
  auto card = rowText(0);
  card->typeText("6222021234567890");
  EXPECT_EQ(card->text(), "6222 0212 3456 7890") << "a blank before the 5th, 9th and 13th digit";
  card->resignFirstResponder();
  // The blanks are for display only; the content holds the bare 16 digits, and these go into the
  // alert and the order.
  EXPECT_EQ(form->contentOf("收款人卡号"), "6222021234567890");
  typeRow(1, "6222021234567890");
  typeRow(2, "12");
  EXPECT_EQ(rowText(2)->text(), "￥12.00元");
  // The row shows yuan while its content is in fen, so 12 becomes ￥12.00元 on show and 1200 behind
  // it.
  EXPECT_EQ(form->contentOf("转账金额"), "1200");
  submit();
  EXPECT_EQ(alertText(), "友情提醒|您确定向银行卡卡号为：【6222021234567890】转账【￥12.00元】吗？");
  // The order is read only after this confirmation, which is what leads on to the checkout.
  driver.alert("确定");
  ASSERT_TRUE(onCheckout()) << driver.screen();
  auto order = ModelQKOrder::shareModelOrder();
  EXPECT_EQ(order->orderAmount(), 1200);
  EXPECT_EQ(order->merchantId(), "0007000002");
  EXPECT_EQ(order->merchantName(), "ATM转账");
  EXPECT_EQ(order->productId(), "0000000000");
  EXPECT_EQ(order->orderDesc(), "6222021234567890");
  // This form asks for no payee name, and all five fields of the remark are empty, leaving four
  // commas.
  EXPECT_EQ(order->orderRemark(), ",,,,");
  EXPECT_EQ(order->orderType(), 1u);
  EXPECT_EQ(order->mobileNo(), kMember);
  EXPECT_FALSE(order->needHandsign());
  EXPECT_EQ(order->payTypeDics(), (Value{{"0000000", "刷卡支付"}}));
}

TEST_F(FastTransferTest, TheSuperFastFormCarriesThePayersIdentityAndNamesInItsRemark) {
  ASSERT_TRUE(openForm("0"));
  EXPECT_EQ(form->title(), "极速转账");
  EXPECT_EQ(form->helpKey, "superTransfer");
  // Rows of this form: payer's name, payer's identity number, payee's name, card number, card
  // number again, amount.
  typeRow(0, "李四");
  typeRow(1, "11010119900307777x");
  typeRow(2, "张三");
  typeRow(3, "6222021234567890");
  typeRow(4, "6222021234567890");
  typeRow(5, "19.99");
  submit();
  EXPECT_EQ(alertText(), "友情提醒|您确定向银行卡卡号为：【6222021234567890】的【张三】转账【￥19.99元】吗？");
  driver.alert("确定");
  ASSERT_TRUE(onCheckout()) << driver.screen();
  auto order = ModelQKOrder::shareModelOrder();
  // Seven fields: the payee's name, four empty ones, the identity number and the payer's name.
  // Payer and payee swap places against the rows, so different names are used to tell them apart.
  EXPECT_EQ(order->orderRemark(), "张三,,,,,11010119900307777x,李四");
  // 19.99 has no exact binary form, and 19.99 * 100 in doubles lies just under 1999. Cutting off
  // the fraction would give 1998, so this amount shows that no fen is lost.
  EXPECT_EQ(order->orderAmount(), 1999);
  EXPECT_EQ(order->merchantId(), "0002000005");
  EXPECT_EQ(order->productId(), "0000000002");
}

TEST_F(FastTransferTest, TheChecksComeInTheirOrderInEveryForm) {
  // Where a card number has letters, both rows hold the same text, so the comparison of the two
  // cannot be what answers. 0.001 yuan is less than one fen, and 1e30 is a readable number but far
  // beyond a 64-bit integer. The refused identity number has 15 characters, the accepted one
  // elsewhere 18.
  const struct {
    const char* transType;
    std::vector<const char*> rows;
    const char* message;
  } cases[] = {
      {"1", {"6222021234567890", "", "12"}, "请输入收款人卡号(确认)"},
      {"1", {"6222abcd", "6222abcd", "12"}, "银行卡号只能输入数字"},
      {"0", {"李四", "11010119900307777x", "张三", "6222abcd", "6222abcd", "12"}, "银行卡号只能输入数字"},
      {"2", {"张三", "6222021234567890", "6222021234567891", "12"}, "两次输入的银行卡号不一致"},
      {"1", {"6222021234567890", "6222021234567890", "0.001"}, "请输入转账金额"},
      {"1", {"6222021234567890", "6222021234567890", "1e30"}, "请输入转账金额"},
      {"0", {"李四", "110101900307777", "张三", "6222021234567890", "6222021234567890", "12"}, "请输入正确的身份证号"},
      {"2", {"张,三", "6222021234567890", "6222021234567890", "12"}, TransferViewController::kCommaInPayee},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ASSERT_TRUE(openForm(c.transType));
    for (std::size_t row = 0; row < c.rows.size(); ++row) typeRow(static_cast<int>(row), c.rows[row]);
    submit();
    EXPECT_EQ(alertText(), std::string("提示|") + c.message);
    driver.alert("知道了");
    EXPECT_EQ(nav->topViewController(), form);
    // The next form is opened from the first screen, so this one has to go first.
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
  // Checked once after the loop, which covers every case: no refusal may have registered an order.
  EXPECT_TRUE(requestsOf("RequestOrder").empty());
}

TEST_F(FastTransferTest, RowsTakeTwentyFiveCharactersAndAnAmountLeftTwiceStays) {
  ASSERT_TRUE(openForm("2"));
  auto card = rowText(1);
  // 24 digits are typed. The 25 characters allowed are used up by 20 digits and five blanks, so
  // the last four digits are dropped.
  card->typeText("622202123456789012345678");
  EXPECT_EQ(card->text(), "6222 0212 3456 7890 1234 ") << "20 digits, then no more";
  typeRow(3, "19.99");
  auto amount = rowText(3);
  // Going back into the row and out again formats a text that is already formatted. The amount
  // must come through as 1999, neither lost to the ￥ and 元 around it nor multiplied by 100 again.
  ASSERT_TRUE(amount->becomeFirstResponder());
  amount->resignFirstResponder();
  EXPECT_EQ(amount->text(), "￥19.99元");
  EXPECT_EQ(form->contentOf("转账金额"), "1999");
  amount->typeText("\n");  // the return key ends editing
  EXPECT_FALSE(amount->isFirstResponder());
}

TEST_F(FastTransferTest, ACardReadFillsBothCardRows) {
  ASSERT_TRUE(openForm("1"));
  // The reader's behaviour is set before the button is tapped, because the tap starts the read.
  reader->onGetCardNo([](FakeReaderAdapter& a) { a.reportState(1, "请刷卡"); });
  auto cell = form->tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0));
  auto button = std::dynamic_pointer_cast<ui::Button>(cell->accessoryView());
  ASSERT_TRUE(button) << "the card row has the reader button";
  EXPECT_EQ(button->tag(), SuperTransViewController::kReaderButtonTag);
  button->simulateTap();
  env.runUntilIdle();
  ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(nav->topViewController())) << driver.screen();
  reader->reportCardNo("6222021234567890");
  env.runUntilIdle();
  EXPECT_EQ(nav->topViewController(), form);
  EXPECT_EQ(form->cardNo, "6222021234567890");
  EXPECT_EQ(form->contentOf("收款人卡号"), "6222021234567890");
  EXPECT_EQ(form->contentOf("收款人卡号(确认)"), "6222021234567890");
  // A number from the reader ends in a blank, unlike the same 16 digits typed by hand. The content
  // above is free of blanks in both cases.
  EXPECT_EQ(rowText(0)->text(), "6222 0212 3456 7890 ") << "a blank after every four digits";
  EXPECT_EQ(rowText(1)->text(), "6222 0212 3456 7890 ");

  // A second read that fails must only report its reason; the number from the first read stays in
  // the row.
  button->simulateTap();
  reader->reportCardNoFailed("读卡失败");
  env.runUntilIdle();
  EXPECT_EQ(alertText(), "提示|读卡失败");
  driver.alert("确定");
  EXPECT_EQ(form->contentOf("收款人卡号"), "6222021234567890");
}

TEST_F(FastTransferTest, AnotherKindShowsOnlyTheSubmitRowWhichDoesNothing) {
  ASSERT_TRUE(openForm("3"));
  EXPECT_EQ(form->title(), "");
  // The input rows are in section 0 and the submit row is in section 1, so an unknown kind empties
  // the first and keeps the second.
  EXPECT_EQ(form->tableView->numberOfRowsInSection(0), 0);
  EXPECT_EQ(form->tableView->numberOfRowsInSection(1), 1);
  submit();
  EXPECT_FALSE(shownAlert());
  EXPECT_EQ(nav->topViewController(), form);
}

}  // namespace
