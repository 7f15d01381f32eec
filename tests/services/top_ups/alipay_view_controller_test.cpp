// The Alipay top-up: the account typed twice alike, blanks refused while
// typing, the starting amount and the picked one, and the order.
#include "services/top_ups/alipay_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "account/account_screens.h"
#include "app/widgets/picker_shadow_view.h"
#include "tests/services/services_test_support.h"

namespace {

using platform::Value;
using services_test::kMember;

// Types into the top-up form through the driver and reads the outcome from the screen's fields and
// from the shared ModelQKOrder. Refused input must show its message and leave the checkout
// unopened; accepted input must bring the checkout up with the order filled in. The order object
// outlasts a single top-up, so a leftover view controller is planted in it to see that the form
// clears it.
class AlipayTopUpTest : public services_test::ServicesTest {
 protected:
  std::shared_ptr<AlipayViewController> openTopUp() { return open<AlipayViewController>("AlipayViewController"); }

  bool onCheckout() const {
    return std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController()) != nullptr;
  }
};

TEST_F(AlipayTopUpTest, TheAccountMustBeTypedTwiceAlike) {
  // The second row differs only in letter case, so the two accounts are compared case by case. An
  // empty repeat gets the same message as a different one.
  const struct {
    const char* account;
    const char* again;
    const char* message;
  } cases[] = {
      {"", "a@b.cn", "请输入支付宝账号"},  // the field's placeholder
      {"User@Mail.cn", "user@mail.cn", "请输入相同的支付宝账号!"},
      {"a@b.cn", "", "请输入相同的支付宝账号!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto screen = openTopUp();
    ASSERT_TRUE(screen);
    driver.type("@alipayNoTextField", c.account);
    driver.type("@alipayNoConfirmTextField", c.again);
    driver.tap("立即充值");
    EXPECT_TRUE(showsMessage(c.message)) << driver.screen();
    EXPECT_FALSE(onCheckout());
    nav->popToRootViewController(false);
    letMessagesGo();
  }
}

TEST_F(AlipayTopUpTest, ABlankTypedAloneIsRefusedAPastedOneTaken) {
  auto screen = openTopUp();
  ASSERT_TRUE(screen);
  // The keys arrive one at a time, so the blank comes alone and is dropped: "a b" leaves "ab".
  driver.type("@alipayNoTextField", "a b");
  EXPECT_EQ(screen->alipayNoTextField->text(), "ab");
  // Position 2, length 0 is the end of "ab". The inserted " c" is more than a lone blank, so it
  // goes in whole and gives "ab c".
  ASSERT_TRUE(screen->alipayNoTextField->replace({2, 0}, " c"));
  EXPECT_EQ(screen->alipayNoTextField->text(), "ab c");
  EXPECT_EQ(screen->alipayNoTextField->keyboardType(), ui::KeyboardType::EmailAddress);
}

TEST_F(AlipayTopUpTest, TheOrderCarriesTheAccountAndTheAmountInFen) {
  auto screen = openTopUp();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "支付宝充值");
  EXPECT_EQ(screen->czMoney->text(), "￥100元");
  EXPECT_FALSE(screen->czMoney->isEnabled());
  EXPECT_EQ(screen->helpKey, "alipay");
  ModelQKOrder::shareModelOrder()->setViewController(starter);  // what an earlier order left
  driver.type("@alipayNoTextField", "pay@orin.cn");
  driver.type("@alipayNoConfirmTextField", "pay@orin.cn");
  driver.tap("立即充值");
  ASSERT_TRUE(onCheckout()) << driver.screen();
  auto order = ModelQKOrder::shareModelOrder();
  // The form shows yuan and the order holds fen: 100 * 100 = 10000.
  EXPECT_EQ(order->orderAmount(), 10000);
  EXPECT_EQ(order->orderType(), 1u);
  EXPECT_EQ(order->merchantId(), "0001000002");
  EXPECT_EQ(order->merchantName(), "支付宝充值");
  EXPECT_EQ(order->productId(), "0000000000");
  EXPECT_EQ(order->mobileNo(), kMember);
  EXPECT_EQ(order->orderDesc(), "pay@orin.cn");
  EXPECT_EQ(order->orderRemark(), "");
  EXPECT_FALSE(order->needHandsign());
  EXPECT_EQ(order->viewController(), nullptr);
  EXPECT_EQ(order->payTypeDics(), (Value{{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}));

  driver.back();
  driver.tap("#101");
  ASSERT_TRUE(screen->pickerShadowView);
  auto panel = screen->pickerShadowView->customPickerView();
  EXPECT_NE(driver.screen().find("充值金额"), std::string::npos);
  // The expected amount comes from the picker's own first key, so the test does not depend on
  // which amounts are offered. A key of "50", say, would have to give 50 * 100 = 5000 fen.
  const auto& keys = panel->keysArray().at(0);
  ASSERT_FALSE(keys.empty());
  ASSERT_TRUE(panel->dataPickerView()->spinTo(0, 0));
  driver.tap("Done");
  EXPECT_EQ(screen->chargeMoney, keys.front());
  // This is the same screen as before the checkout, with both accounts still typed in, so only the
  // amount changes between the two orders.
  driver.tap("立即充值");
  EXPECT_EQ(ModelQKOrder::shareModelOrder()->orderAmount(), std::stoll(keys.front()) * 100);
}

TEST_F(AlipayTopUpTest, TheRegistrationCanBeOpened) {
  // The registration belongs to the account screens, which have to be registered before the tap
  // can open it by class name.
  registerAccountScreens();
  auto screen = openTopUp();
  ASSERT_TRUE(screen);
  driver.tap("注册新用户");
  ASSERT_TRUE(nav->topViewController());
  EXPECT_EQ(nav->topViewController()->className(), "RegisterViewController") << driver.screen();
}

}  // namespace
