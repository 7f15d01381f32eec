// The transfer to a mobile number: the server's switch of the name lookup,
// and the order it hands to the checkout.
#include "checkout/account_payment_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "app/widgets/money_text_field.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "tests/checkout/order_entry_test_support.h"

namespace {

using order_entry_test::kMember;
using platform::Value;

constexpr const char* kTransferPayee = "13900139000";

class TransferTest : public order_entry_test::OrderEntryTest {
 protected:
  std::shared_ptr<AccountPaymentViewController> openTransfer() {
    auto screen = open<AccountPaymentViewController>("AccountPaymentViewController");
    // Cleared after the screen has opened, so what a test later finds in the shared order was put
    // there by the screen's next step and not left over from earlier.
    if (screen) ModelQKOrder::clearOrder();
    return screen;
  }

  void fillForm(AccountPaymentViewController& screen, const std::string& yuan) {
    driver.type("@recvPhoneTxt", kTransferPayee);
    driver.type("@recvPhoneTxt2", kTransferPayee);
    driver.type("@moneyTxt", yuan);
    screen.view()->endEditing(false);
    env.runUntilIdle();
  }
};

TEST_F(TransferTest, ASwitchedOffLookupShowsOnlyItsAlertAndTheTransferStillGoes) {
  // The payee has a name at the server, so the "--" expected below comes from the lookup being off
  // and not from an unknown number.
  addUser({{"mobileNo", kTransferPayee}, {"realName", "李四"}});
  switchOff("UserInfoQuery.Req_1111111111_1111111111");
  auto screen = openTransfer();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "手机号付款");
  EXPECT_EQ(screen->helpKey, "mobile_pay");
  EXPECT_EQ(screen->moneyTxt->maxNumber(), "100000");
  // Each end of editing meets the gate, which only shows its alert.
  auto expectGate = [&] {
    auto gate = shownAlert();
    // A failed ASSERT leaves only this lambda; the test itself goes on.
    ASSERT_TRUE(gate) << driver.screen();
    EXPECT_EQ(gate->title(), "友情提示");
    EXPECT_EQ(gate->message(), "系统维护中");
    EXPECT_FALSE(showsAnyMessage()) << driver.screen();
    driver.alert("确定");
  };
  driver.type("@recvPhoneTxt", kTransferPayee);
  // Typing here ends the editing of the first number, which brings the first alert. Typing the
  // amount ends this field in turn and brings the second.
  driver.type("@recvPhoneTxt2", kTransferPayee);
  expectGate();
  driver.type("@moneyTxt", "20");
  expectGate();
  screen->view()->endEditing(false);
  env.runUntilIdle();
  // The end of editing in the amount field brings no alert, unlike the two number fields.
  EXPECT_FALSE(shownAlert());
  EXPECT_TRUE(requestsOf("UserInfoQuery").empty());
  EXPECT_EQ(screen->receiveName->text(), "--");

  driver.tap("下一步");
  auto confirm = shownAlert();
  ASSERT_TRUE(confirm) << driver.screen();
  EXPECT_EQ(confirm->title(), "友情提示");
  EXPECT_EQ(confirm->message(), "您确认向【13900139000】支付【￥20.00】元吗？");
  driver.alert("确定");

  auto order = ModelQKOrder::shareModelOrder();
  EXPECT_EQ(order->orderType(), 1u);
  EXPECT_EQ(order->mobileNo(), kMember);
  EXPECT_EQ(order->merchantName(), "手机号付款");
  EXPECT_EQ(order->merchantId(), "0002000002");
  EXPECT_EQ(order->productId(), "0000000000");
  // The 20 yuan typed are kept as 2000 fen.
  EXPECT_EQ(order->orderAmount(), 2000);
  // The payee's number travels as description and remark, while mobileNo above holds the member.
  EXPECT_EQ(order->orderDesc(), kTransferPayee);
  EXPECT_EQ(order->orderRemark(), kTransferPayee);
  EXPECT_FALSE(order->needHandsign());
  EXPECT_EQ(order->payTypeDics(), (Value{{"0000001", "账户支付"}}));
  EXPECT_TRUE(std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController()))
      << driver.screen();
}

// The cases follow the order of the checks. Each one gets past the check of the case before: a
// number is there, then it is a valid one, then both match and only the amount is missing.
TEST_F(TransferTest, NextStepChecksTheNumbersAndTheAmount) {
  struct Case {
    const char* first;
    const char* second;
    const char* yuan;
    const char* message;
  } cases[] = {
      {"", "", "5", "请输入收款人手机号码!"},
      {"12900139000", "12900139000", "5", "请输入正确的手机号！"},
      {kTransferPayee, "13900139001", "5", "两次输入的手机号不一致！"},
      {kTransferPayee, kTransferPayee, "", "请输入正确的金额!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto screen = openTransfer();
    ASSERT_TRUE(screen);
    // An empty entry means that the field is not touched at all.
    if (*c.first) driver.type("@recvPhoneTxt", c.first);
    if (*c.second) driver.type("@recvPhoneTxt2", c.second);
    if (*c.yuan) driver.type("@moneyTxt", c.yuan);
    screen->view()->endEditing(false);
    env.runUntilIdle();
    // Leaving the fields may already have put up a message. It has to go first, so that the one
    // found below comes from "下一步".
    letMessagesGo();
    driver.tap("下一步");
    EXPECT_TRUE(showsMessage(c.message)) << driver.screen();
    // The confirmation alert would mean that the wrong form had passed the checks.
    EXPECT_FALSE(shownAlert()) << "no confirmation";
    nav->popToRootViewController(false);
    letMessagesGo();
  }
}

}  // namespace
