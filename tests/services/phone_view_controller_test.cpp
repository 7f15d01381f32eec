// The mobile top-up: the submit checks in their order, the order it hands
// to the checkout, the amount picker, the number fields' limit and the
// numbers taken from the address book or the session; paid from the
// balance end to end.
#include "services/top_ups/phone_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "app/widgets/custom_picker_view.h"
#include "app/widgets/picker_shadow_view.h"
#include "checkout/account_pay_view_controller.h"
#include "platform/device/contacts.h"
#include "platform/ui/text_input.h"
#include "tests/services/services_test_support.h"

namespace {

using platform::Value;
using services_test::kMember;

// Drives the top-up form through its fields and buttons, then reads the result from the shared
// order, the navigation stack and the requests and balance the test server holds. The form's
// submit fills the one shared order that the checkout then works from, so openTopUp clears that
// order once the screen is up and each test begins without leftovers. Amounts are yuan on the form
// and fen in the order.
class PhoneTopUpTest : public services_test::ServicesTest {
 protected:
  std::shared_ptr<PhoneViewController> openTopUp() {
    auto screen = open<PhoneViewController>("PhoneViewController");
    if (screen) ModelQKOrder::clearOrder();
    return screen;
  }
};

TEST_F(PhoneTopUpTest, TheChecksStopAtTheFirstFailureWithTheirMessage) {
  // Each row shows which check comes first. The empty number also differs from its repeat, yet the
  // message about the missing number wins; the 128 number is repeated correctly, so only its form
  // can be at fault. An empty repeat has no message of its own and counts as a mismatch.
  struct Case {
    const char* number;
    const char* again;
    const char* message;
  } cases[] = {
      {"", "13800138000", "请输入要充值的手机号码!"},
      {"12800138000", "12800138000", "请输入正确的手机号！"},
      {"13800138000", "13800138001", "两次手机号码不匹配"},
      {"13800138000", "", "两次手机号码不匹配"},
  };
  auto screen = openTopUp();
  ASSERT_TRUE(screen);
  for (const auto& c : cases) {
    // One screen serves all the rows, so the previous row's numbers must be emptied before the
    // next are typed.
    driver.clear("@czPhoneNumber");
    driver.clear("@czPhoneNumber2");
    driver.type("@czPhoneNumber", c.number);
    driver.type("@czPhoneNumber2", c.again);
    driver.tap("立即充值");
    EXPECT_EQ(alertText(), std::string("提示|") + c.message) << c.number << " / " << c.again;
    // The alert is closed before the next row, which would otherwise read the old message. The
    // condition covers a row that raised no alert and has already failed above.
    if (shownAlert()) driver.alert("确定");
    EXPECT_TRUE(requestsOf("RequestOrder").empty()) << c.number;
    EXPECT_EQ(nav->topViewController(), screen) << c.number;
  }
}

TEST_F(PhoneTopUpTest, AValidFormHandsTheNumberAndTheStartingAmountToTheCheckout) {
  auto screen = openTopUp();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "手机充值");
  EXPECT_EQ(screen->czMoney->text(), "￥100元");
  EXPECT_FALSE(screen->czMoney->isEnabled());
  // What an earlier checkout left, as after leaving it with the back button.
  auto order = ModelQKOrder::shareModelOrder();
  // These leftovers are put in after openTopUp has cleared the order, so only the submit itself
  // can remove them. The same pointer is read after the tap, which means the submit has to refill
  // this object rather than put a new one in its place.
  order->setViewController(starter);
  order->setOrderType(7);
  order->setC2corderid("C2C-OLD");

  driver.type("@czPhoneNumber", "13800138000");
  driver.type("@czPhoneNumber2", "13800138000");
  driver.tap("立即充值");
  ASSERT_FALSE(shownAlert()) << alertText();
  EXPECT_EQ(order->orderType(), 1u);
  EXPECT_EQ(order->merchantId(), "0001000001");
  EXPECT_EQ(order->merchantName(), "手机充值");
  EXPECT_EQ(order->productId(), "0000000000");
  EXPECT_EQ(order->mobileNo(), kMember);
  // The starting amount of 100 yuan is 100 × 100 = 10000 fen.
  EXPECT_EQ(order->orderAmount(), 10000);
  // The number to be topped up travels in the description, while mobileNo holds the signed-in
  // member's number.
  EXPECT_EQ(order->orderDesc(), "13800138000");
  EXPECT_EQ(order->orderRemark(), "备注");
  EXPECT_FALSE(order->needHandsign());
  EXPECT_EQ(order->payTypeDics(), (Value{{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}));
  EXPECT_EQ(order->viewController(), nullptr) << "the old screen is not told";
  EXPECT_EQ(order->c2corderid(), "");
  ASSERT_EQ(requestsOf("RequestOrder").size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController()))
      << driver.screen();
}

TEST_F(PhoneTopUpTest, ANumberFieldTakesElevenDigitsAndTheBackspaceAlways) {
  auto screen = openTopUp();
  ASSERT_TRUE(screen);
  // Twelve digits are typed and the last one, the 9, is refused, leaving the first eleven.
  driver.type("@czPhoneNumber", "138001380009");
  EXPECT_EQ(screen->czPhoneNumber->text(), "13800138000");
  // The field is full at this point, so a limit that looked only at the present length would block
  // deleting as well.
  driver.clear("@czPhoneNumber");
  EXPECT_EQ(screen->czPhoneNumber->text(), "");
}

TEST_F(PhoneTopUpTest, ThePickedAmountIsKeptAndACancelledPickChangesNothing) {
  auto screen = openTopUp();
  ASSERT_TRUE(screen);
  driver.tap("#101");
  ASSERT_TRUE(screen->pickerShadowView);
  auto panel = screen->pickerShadowView->customPickerView();
  ASSERT_TRUE(panel);
  EXPECT_NE(driver.screen().find("充值金额"), std::string::npos);
  const auto& keys = panel->keysArray().at(0);
  // The row is looked up by its key, so the test doesn't depend on where 50 stands in the list.
  auto fifty = std::find(keys.begin(), keys.end(), "50");
  ASSERT_NE(fifty, keys.end()) << "the list offers 50 yuan";
  ASSERT_TRUE(panel->dataPickerView()->spinTo(static_cast<int>(fifty - keys.begin()), 0));
  driver.tap("Done");
  // chargeMoney keeps the bare key, from which the submit works out the amount; the currency signs
  // belong to the label alone.
  EXPECT_EQ(screen->chargeMoney, "50");
  EXPECT_EQ(screen->czMoney->text(), "￥50元");

  // Opened again it stands on 50; spun elsewhere and cancelled, 50 stays.
  driver.tap("#101");
  // The panel is the one fetched at the first opening, so this check speaks for the picker on
  // display only as long as the screen reuses it.
  EXPECT_EQ(panel->dataPickerView()->selectedRowInComponent(0), fifty - keys.begin());
  ASSERT_TRUE(panel->dataPickerView()->spinTo(0, 0));
  driver.tap("Cancel");
  EXPECT_EQ(screen->chargeMoney, "50");

  driver.type("@czPhoneNumber", "13800138000");
  driver.type("@czPhoneNumber2", "13800138000");
  driver.tap("立即充值");
  EXPECT_EQ(ModelQKOrder::shareModelOrder()->orderAmount(), 5000);

  // The key's leading whole number counts.
  driver.back();
  // Going back returns to the same form with both numbers still filled in, so only the amount
  // differs: "30.5" is cut to 30 yuan, giving 3000 fen and not 3050.
  screen->chargeMoney = "30.5";
  driver.tap("立即充值");
  EXPECT_EQ(ModelQKOrder::shareModelOrder()->orderAmount(), 3000);
}

TEST_F(PhoneTopUpTest, AContactsMobileNumberAndTheOwnNumberFillBothFields) {
  auto screen = openTopUp();
  ASSERT_TRUE(screen);
  driver.tap("通讯录");
  auto picker = std::dynamic_pointer_cast<device::PeoplePickerNavigationController>(nav->presentedViewController());
  ASSERT_TRUE(picker) << driver.screen();
  // The country code, space and hyphens must go: "+86 138-0013-8000" becomes the eleven digits
  // 13800138000. Filling both fields lets the number pass the matching check without being typed
  // again.
  picker->selectPerson(device::Person{"三", {}, "张", {{device::kPhoneMobileLabel, "+86 138-0013-8000"}}});
  env.runUntilIdle();
  EXPECT_EQ(screen->czPhoneNumber->text(), "13800138000");
  EXPECT_EQ(screen->czPhoneNumber2->text(), "13800138000");

  // Emptied first, so that what is read below can only come from the tap on 本机.
  driver.clear("@czPhoneNumber");
  driver.clear("@czPhoneNumber2");
  driver.tap("本机");
  EXPECT_EQ(screen->czPhoneNumber->text(), kMember);
  EXPECT_EQ(screen->czPhoneNumber2->text(), kMember);
}

TEST_F(PhoneTopUpTest, ABalanceTopUpLowersTheBalanceAndIsRecorded) {
  auto screen = openTopUp();
  ASSERT_TRUE(screen);
  driver.type("@czPhoneNumber", "13900139000");
  driver.type("@czPhoneNumber2", "13900139000");
  driver.tap("立即充值");
  auto checkout = std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController());
  ASSERT_TRUE(checkout) << driver.screen();
  // Noted before paying, to be matched with the order number the server records.
  const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  payFromBalance(*checkout);
  ASSERT_TRUE(shownAlert()) << driver.screen();
  EXPECT_EQ(shownAlert()->title(), "交易成功");
  EXPECT_EQ(serverBalance(), checkout_test::kBalance - 10000) << driver.screen();
  // The server is asked what the payment brought about, since a lower balance alone wouldn't show
  // which phone was topped up or that it happened just once.
  auto effects = server.control({{"get", "paidEffects"}})["paidEffects"];
  ASSERT_EQ(effects.size(), 1u) << effects.dump();
  EXPECT_EQ(platform::stringOf(effects[0], "kind"), "topUp");
  EXPECT_EQ(platform::stringOf(effects[0], "mobileNo"), "13900139000");
  EXPECT_EQ(platform::stringOf(effects[0], "orderId"), orderId);
}

}  // namespace
