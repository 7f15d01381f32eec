// The checkout screen: what it shows, the pay-type picker and the dispatch
// of "下一步".
#include "checkout/request_order_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "app/widgets/custom_picker_view.h"
#include "app/widgets/picker_shadow_view.h"
#include "checkout/account_pay_view_controller.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/label.h"
#include "platform/ui/progress_hud.h"
#include "tests/checkout/checkout_test_support.h"

namespace {

using checkout_test::CheckoutTest;
using checkout_test::kBalance;
using checkout_test::OrderSetup;
using platform::Value;

// The higher code is written first here while the picker test expects the lower one first, so the
// order written does not decide the order shown.
const Value kTwoPayTypes = {{"0000001", "账户支付"}, {"0000000", "刷卡支付"}};

// The amount goes in as fen and is shown as yuan: 12345 must appear as ￥123.45. The balance comes
// in a separate answer, so its row also shows that openCheckout() waited for that answer.
TEST_F(CheckoutTest, ShowsTheOrderTheAccountAndItsBalance) {
  auto checkout = openCheckout({.fen = 12345});
  ASSERT_TRUE(checkout);
  EXPECT_EQ(checkout->title(), "订单");
  EXPECT_EQ(row(*checkout, "交易名称"), "手机充值");
  EXPECT_EQ(row(*checkout, "我的账户"), "13800138000");
  EXPECT_EQ(row(*checkout, "账户余额"), "￥500.00") << "the balance answer arrived";
  EXPECT_EQ(row(*checkout, "订单号"), ModelQKOrder::shareModelOrder()->orderId());
  EXPECT_EQ(row(*checkout, "订单金额"), "￥123.45");
  std::string screen = driver.screen();
  EXPECT_NE(screen.find("￥500.00"), std::string::npos) << screen;
  EXPECT_NE(screen.find("下一步"), std::string::npos) << screen;
  EXPECT_EQ(ui::ProgressHUD::allShown(*window).size(), 0u) << "the loading indicator stopped\n" << screen;
}

// A single offered type needs no tap: its code and name are set when the checkout opens. With two
// types both stay empty until the picker sets them, and "下一步" relies on that empty code to ask for
// a choice.
TEST_F(CheckoutTest, OneOfferedPayTypeIsChosenAtOnceTwoWaitForAChoice) {
  struct Case {
    Value payTypes;
    const char* shown;
    const char* code;
  } cases[] = {
      {{{"0000000", "刷卡支付"}}, "刷卡支付", "0000000"},
      {{{"0000001", "账户支付"}}, "账户支付", "0000001"},
      {kTwoPayTypes, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    auto checkout = openCheckout({.payTypes = c.payTypes});
    ASSERT_TRUE(checkout);
    EXPECT_EQ(row(*checkout, "支付方式"), c.shown);
    EXPECT_EQ(checkout->payTypeCode, c.code);
    // Each case goes back to the root and lets the run loop settle, so the next checkout opens on
    // a stack without this one.
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(CheckoutTest, NextStepWithoutAPayTypeAsksForOne) {
  auto checkout = openCheckout({.payTypes = kTwoPayTypes});
  ASSERT_TRUE(checkout);
  driver.tapBarItem("下一步");
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "提示");
  EXPECT_EQ(alert->message(), "请先选择支付方式");
  // The missing pay type must stop the step before the reader is asked for a card.
  EXPECT_EQ(reader->count("getCardData"), 0);
  EXPECT_EQ(nav->topViewController(), checkout);
}

TEST_F(CheckoutTest, PickerListsThePayTypesInAscendingOrderAndTheChoiceIsShown) {
  auto checkout = openCheckout({.payTypes = kTwoPayTypes});
  ASSERT_TRUE(checkout);
  driver.select("支付方式");
  ASSERT_TRUE(checkout->pickerShadowView);
  auto panel = checkout->pickerShadowView->customPickerView();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->keysArray().at(0), (std::vector<std::string>{"0000000", "0000001"}));
  EXPECT_NE(driver.screen().find("支付方式"), std::string::npos);
  // Index 1 of the sorted keys is "0000001", so Done must store that code and show its name,
  // "账户支付".
  ASSERT_TRUE(panel->dataPickerView()->spinTo(1, 0));
  driver.tap("Done");
  EXPECT_EQ(checkout->payTypeCode, "0000001");
  EXPECT_EQ(row(*checkout, "支付方式"), "账户支付");
  EXPECT_NE(driver.screen().find("账户支付"), std::string::npos) << driver.screen();
  EXPECT_FALSE(checkout->tableView_->indexPathForSelectedRow()) << "the row is deselected";
}

// The limit is inclusive: an order of exactly kBalance fen opens the pay screen, and one fen more
// is refused with an alert while the checkout stays on top.
TEST_F(CheckoutTest, BalancePaymentNeedsTheWholeAmountInTheBalance) {
  struct Case {
    std::int64_t fen;
    bool proceeds;
  } cases[] = {{kBalance, true}, {kBalance + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    auto checkout = openCheckout({.fen = c.fen, .payTypes = {{"0000001", "账户支付"}}});
    ASSERT_TRUE(checkout);
    driver.tapBarItem("下一步");
    if (c.proceeds) {
      EXPECT_TRUE(std::dynamic_pointer_cast<AccountPayViewController>(driver.topScreen())) << driver.screen();
      EXPECT_FALSE(shownAlert());
    } else {
      auto alert = shownAlert();
      ASSERT_TRUE(alert) << driver.screen();
      EXPECT_EQ(alert->title(), "提示");
      EXPECT_EQ(alert->message(), "账户余额不足");
      EXPECT_EQ(nav->topViewController(), checkout);
      driver.alert("知道了");
    }
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(CheckoutTest, ReaderFeeNoteOnlyForItsMerchant) {
  std::string appName = platform::asString(platform::Bundle::main()->infoValue("CFBundleDisplayName"));
  // The expected note is built from this name, so an empty one is ruled out first; otherwise a
  // note without a name could match.
  ASSERT_FALSE(appName.empty());
  std::string note = "注：" + appName + "终端至付款开通T+90天止，便民缴费刷满30万的用户可享有300元的现金返还奖励。";

  auto checkout = openCheckout({.merchantId = "0011000001"});
  ASSERT_TRUE(checkout);
  auto& table = *checkout->tableView_;
  // Height and view belong together: this merchant gets 60 points and a footer view, the other one
  // further down gets 0 and null.
  EXPECT_EQ(checkout->tableViewHeightForFooterInSection(table, 0), 60.0);
  auto footer = checkout->tableViewViewForFooterInSection(table, 0);
  ASSERT_TRUE(footer);
  auto label = std::dynamic_pointer_cast<ui::Label>(footer->subviews().at(0));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), note);
  EXPECT_EQ(label->font().name, "Arial");
  EXPECT_EQ(label->frame().x(), 10);
  // Starting at x 10 and at most 300 wide, the label ends at 310 or before.
  EXPECT_LE(label->frame().width(), 300);
  EXPECT_NE(driver.screen().find(note), std::string::npos) << driver.screen();
  nav->popToRootViewController(false);
  env.runUntilIdle();

  checkout = openCheckout({.merchantId = "0001000001"});
  ASSERT_TRUE(checkout);
  EXPECT_EQ(checkout->tableViewHeightForFooterInSection(*checkout->tableView_, 0), 0.0);
  EXPECT_FALSE(checkout->tableViewViewForFooterInSection(*checkout->tableView_, 0));
  // Only the opening "注：" is searched for, so a note with any other wording after it would be
  // caught too.
  EXPECT_EQ(driver.screen().find("注："), std::string::npos);
}

TEST_F(CheckoutTest, ClearedOrderPopsTheCheckoutWhenItComesBack) {
  auto checkout = openCheckout();
  ASSERT_TRUE(checkout);
  // A plain screen covers the checkout while the order is cleared. The later pop removes only that
  // screen, so the starter can be on top only if the checkout then leaves by itself.
  nav->pushViewController(std::make_shared<ui::ViewController>(), false);
  env.runUntilIdle();
  ModelQKOrder::clearOrder();
  nav->popViewController(false);
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen(), starter) << driver.screen();
}

// Leaving by back is not a cancellation: the shared order outlives its checkout with the same id
// and is not cleared.
TEST_F(CheckoutTest, BackLeavesTheOrderAsItIs) {
  auto checkout = openCheckout();
  ASSERT_TRUE(checkout);
  std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  driver.back();
  EXPECT_EQ(driver.topScreen(), starter);
  EXPECT_EQ(ModelQKOrder::shareModelOrder()->orderId(), orderId);
  EXPECT_FALSE(ModelQKOrder::shareModelOrder()->hasClear());
}

// A single offered type is chosen at once, so "下一步" gets past the request for a pay type and
// reaches the dispatch with these codes. They must start neither a screen, an alert nor a card
// read.
TEST_F(CheckoutTest, UnhandledPayTypesDoNothing) {
  for (const char* code : {"0000004", "0000009"}) {
    SCOPED_TRACE(code);
    auto checkout = openCheckout({.payTypes = {{code, "其他"}}});
    ASSERT_TRUE(checkout);
    driver.tapBarItem("下一步");
    EXPECT_EQ(driver.topScreen(), checkout);
    EXPECT_FALSE(shownAlert());
    EXPECT_EQ(reader->count("getCardData"), 0);
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

}  // namespace
