// The checkout pays one order once: a pay answer reports to the order it
// pays, even after the user has left its checkout and started another
// order; one tap opens one pay screen; a paid order or one that is no
// longer current is not paid from its checkout.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "checkout/account_pay_view_controller.h"
#include "checkout/request_order_view_controller.h"
#include "checkout/swipe_view_controller.h"
#include "platform/ui/bar_items.h"
#include "tests/checkout/checkout_test_support.h"

namespace {

using checkout_test::kAccountPayOnly;
using checkout_test::kCardData;
using checkout_test::kCardPayOnly;
using checkout_test::ShoppingCardListStandIn;
using checkout_test::StarterScreen;
using checkout_test::WaitingPlugin;
using platform::Value;

class OnePaymentTest : public checkout_test::EmvReaderCheckoutTest {
 protected:
  // The account-payment screens on the stack.
  long payScreens() {
    const auto& stack = nav->viewControllers();
    return std::count_if(stack.begin(), stack.end(), [](const auto& screen) {
      return std::dynamic_pointer_cast<AccountPayViewController>(screen) != nullptr;
    });
  }
};

// Order 1 is paid by card; its answer is held while the user goes back and
// starts order 2 of another service from another screen (and, in one case,
// has order 2's card read on the same reader). Order 1's answer reaches order 1's page and
// starting screen only, and the reader only while it is not busy with
// order 2's card; closing its result leaves order 2 alone, which its
// checkout then pays once.
TEST_F(OnePaymentTest, AnAnswerAfterTheUserStartedAnotherOrderReportsToItsOwnOrderOnly) {
  struct Case {
    const char* name;
    bool order2ByCard;
  } cases[] = {
      {"order 2 paid from the balance", false},
      {"order 2's card on the reader", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto plugin1 = std::make_shared<WaitingPlugin>();
    auto plugin2 = std::make_shared<WaitingPlugin>();
    starter->outcomes.clear();
    reader->clearCalls();

    app->setCdvPlugin(plugin1);
    auto checkout1 = openCheckout({.fen = 2500, .payTypes = kCardPayOnly});
    ASSERT_TRUE(checkout1);
    const std::string order1 = ModelQKOrder::shareModelOrder()->orderId();
    auto starter2 = std::make_shared<StarterScreen>();
    std::string order2;
    {
      checkout_test::HeldAnswerSteps held(env);
      ASSERT_EQ(startHeldCardPayment(), 1) << "order 1's payment is held at the server";

      // The pay indicator lets touches through: back, and another order.
      driver.back();
      ASSERT_EQ(nav->topViewController(), starter) << driver.screen();
      nav->pushViewController(starter2, false);
      app->setCdvPlugin(plugin2);
      auto order = ModelQKOrder::shareModelOrder();
      order->setMerchantId("0004000005");
      order->setProductId("0000000001");
      order->setMerchantName("演示商店");
      order->setOrderAmount(1800);
      order->setOrderDesc("13900139000");
      order->setPayTypeDics(c.order2ByCard ? kCardPayOnly : kAccountPayOnly);
      order->setViewController(starter2);
      starter2->goOrderView();
      ASSERT_TRUE(env.runUntil([&] {
        return std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController()) !=
               nullptr;
      })) << driver.screen();
      order2 = order->orderId();
      ASSERT_NE(order2, order1);
      if (c.order2ByCard) {
        driver.tapBarItem("下一步");
        ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen()))
            << "the reader waits for order 2's card\n"
            << driver.screen();
      }
      server.control({{"release", true}});
    }
    env.runUntilIdle();
    auto checkout2 =
        std::dynamic_pointer_cast<RequestOrderViewController>(nav->viewControllers().at(2));
    ASSERT_TRUE(checkout2) << driver.screen();

    // Order 1's answer: its result, to its own page and starting screen.
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->title(), "交易成功");
    EXPECT_EQ(starter->outcomes, std::vector<bool>{true});
    EXPECT_TRUE(starter2->outcomes.empty());
    EXPECT_EQ(plugin1->scripts, std::vector<std::string>{"successOrder();"});
    EXPECT_TRUE(plugin2->scripts.empty());
    EXPECT_EQ(reader->count("posPaySucceed(1)"), c.order2ByCard ? 0 : 1)
        << "a reader busy with order 2's card hears nothing of order 1";
    EXPECT_EQ(orderStatus(order1), "paid");
    driver.alert("确定");
    EXPECT_EQ(ModelQKOrder::shareModelOrder()->orderId(), order2) << "order 2 is intact";
    EXPECT_FALSE(ModelQKOrder::shareModelOrder()->hasClear());
    EXPECT_EQ(nav->viewControllers().at(2), checkout2) << driver.screen();

    // Order 2 is paid once, and only its own page and screen hear of it.
    reader->clearCalls();
    if (c.order2ByCard) {
      reader->reportCardData(kCardData, "123456");
      env.runUntilIdle();
    } else {
      driver.tapBarItem("下一步");
      ASSERT_EQ(payScreens(), 1);
      confirm(checkout_test::kPassword, requestCode());
    }
    alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->title(), "交易成功");
    EXPECT_EQ(paymentsOf(c.order2ByCard ? "TivoxCardPay" : "TivoxAcctPay", order2).size(), 1u);
    EXPECT_EQ(orderStatus(order2), "paid");
    EXPECT_EQ(starter2->outcomes, std::vector<bool>{true});
    EXPECT_EQ(starter->outcomes, std::vector<bool>{true});
    EXPECT_EQ(plugin2->scripts, std::vector<std::string>{"successOrder();"});
    EXPECT_EQ(plugin1->scripts.size(), 1u);
    EXPECT_EQ(reader->count("posPaySucceed(1)"), c.order2ByCard ? 1 : 0);
    driver.alert("确定");
    EXPECT_EQ(nav->topViewController(), starter2);
    EXPECT_TRUE(ModelQKOrder::shareModelOrder()->hasClear());
    EXPECT_EQ(paymentsOf("TivoxCardPay", order1).size(), 1u);
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

// Two taps on "下一步" before the run loop turns: one pay screen, one payment.
TEST_F(OnePaymentTest, ADoubleTapOnNextOpensOnePayScreen) {
  auto checkout = openCheckout({.payTypes = kAccountPayOnly});
  ASSERT_TRUE(checkout);
  const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  auto next = checkout->navigationItem().rightBarButtonItem();
  ASSERT_TRUE(next);
  next->trigger();
  next->trigger();
  env.runUntilIdle();
  EXPECT_EQ(payScreens(), 1) << driver.screen();

  confirm(checkout_test::kPassword, requestCode());
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "交易成功");
  EXPECT_EQ(paymentsOf("TivoxAcctPay", orderId).size(), 1u);
  EXPECT_EQ(payScreens(), 0);
}

// A paid shopping-card order opens the card list and stays; back at its
// checkout, "下一步" does not pay it again.
TEST_F(OnePaymentTest, APaidOrderIsNotPaidAgainFromItsCheckout) {
  auto checkout = openCheckout({.merchantId = "0012000001", .payTypes = kAccountPayOnly});
  ASSERT_TRUE(checkout);
  const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  driver.tapBarItem("下一步");
  confirm(checkout_test::kPassword, requestCode());
  ASSERT_TRUE(std::dynamic_pointer_cast<ShoppingCardListStandIn>(nav->topViewController()))
      << driver.screen();

  nav->popViewController(false);
  env.runUntilIdle();
  ASSERT_EQ(nav->topViewController(), checkout);
  driver.tapBarItem("下一步");
  EXPECT_EQ(nav->topViewController(), checkout) << "no pay screen\n" << driver.screen();
  EXPECT_EQ(payScreens(), 0);
  EXPECT_EQ(paymentsOf("TivoxAcctPay", orderId).size(), 1u);
  EXPECT_FALSE(shownAlert()) << driver.screen();
}

// The current order was cleared, or replaced by another one, while the
// checkout stayed on its stack: "下一步" pays nothing and the checkout goes.
TEST_F(OnePaymentTest, ACheckoutWhoseOrderWentPaysNothing) {
  struct Case {
    const char* name;
    bool replaced;
  } cases[] = {
      {"cleared", false},
      {"replaced", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto checkout = openCheckout({.payTypes = kCardPayOnly});
    ASSERT_TRUE(checkout);
    if (c.replaced) {
      ModelQKOrder::shareModelOrder()->setOrderAmount(900);
      ModelQKOrder::requestOrder([](bool, const std::string&) {});
      env.runUntilIdle();
    } else {
      ModelQKOrder::clearOrder();
    }
    reader->clearCalls();
    driver.tapBarItem("下一步");
    EXPECT_EQ(nav->topViewController(), starter) << driver.screen();
    EXPECT_EQ(reader->count("getCardData"), 0);
    EXPECT_TRUE(requestsOf("TivoxCardPay").empty());
  }
}

}  // namespace
