// The instant collection: the form's checks, in their order, and the form
// kept when it passes.
#include "checkout/receipt_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/text_input.h"
#include "platform/ui/view.h"
#include "tests/checkout/order_entry_test_support.h"

namespace {

// Adds nothing to its base; it gives these tests a suite name of their own.
class InstantCollectionTest : public order_entry_test::OrderEntryTest {};

TEST_F(InstantCollectionTest, TheFirstFailingCheckIsShownInAnAlert) {
  // Most cases spoil one field and leave the other good, so the message points to a single check.
  // The yen sign alone counts as no amount, and a bare "5" is refused although "5.0" and the sign
  // followed by 5 pass.
  struct Case {
    const char* amount;
    const char* payer;
    const char* message;  // empty: the form passes
  } cases[] = {
      {"", "13800138000", "请输入收款金额!"},
      {"\u00A5", "13800138000", "请输入收款金额!"},
      {"5", "13800138000", "请输入正确的金额!"},
      {"0", "13800138000", "请输入正确的金额!"},
      {"1.234", "13800138000", "请输入正确的金额!"},
      {"12345678901.00", "13800138000", "请输入正确的金额!"},
      {"0.00", "13800138000", "请输入正确的金额!"},
      {"5.0", "", "请输入付款方手机号码!"},
      {"\u00A55", "1380013800", "输入的手机号码少于11位。"},
      {"5.0", "13800138000", ""},
      {"\u00A55", "13800138000", ""},
      {"0.5", "13800138000", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.amount) + " / " + c.payer);
    auto screen = open<ReceiptViewController>("ReceiptViewController");
    ASSERT_TRUE(screen);
    // Empty entries are not typed at all, so those fields stay as the screen opened them.
    if (*c.amount) driver.type("@moneyTxt", c.amount);
    if (*c.payer) driver.type("@phoneTxt", c.payer);
    driver.type("@memoTxt", "午餐");
    driver.tap("确认收款");
    auto alert = shownAlert();
    if (*c.message) {
      ASSERT_TRUE(alert) << driver.screen();
      EXPECT_EQ(alert->title(), "提示");
      EXPECT_EQ(alert->message(), c.message);
      ASSERT_EQ(alert->numberOfButtons(), 1);
      EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
      // A refused form must leave nothing behind for a caller to take as checked.
      EXPECT_FALSE(screen->checkedForm());
      driver.alert("确定");
    } else {
      EXPECT_FALSE(alert) << driver.screen();
      std::string amount = c.amount;
      // The yen sign takes two bytes in UTF-8, so dropping two leaves "5" of the sign and 5. The
      // form keeps the amount without its sign but otherwise as typed: "0.5" stays "0.5".
      if (amount.starts_with("\u00A5")) amount = amount.substr(2);
      ASSERT_TRUE(screen->checkedForm());
      EXPECT_EQ(*screen->checkedForm(), (ReceiptViewController::Collection{amount, c.payer, "午餐"}));
    }
    nav->popToRootViewController(false);
  }
  // Looked at once after all the cases, so it covers the forms that passed as well as the refused
  // ones.
  EXPECT_TRUE(requestsOf("RequestOrder").empty()) << "the form sends nothing";
}

TEST_F(InstantCollectionTest, TheFormIsARoundedPanel) {
  auto screen = open<ReceiptViewController>("ReceiptViewController");
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "即收款");
  EXPECT_EQ(screen->bgview->layer().cornerRadius, 8);
  EXPECT_TRUE(screen->bgview->clipsToBounds());
}

}  // namespace
