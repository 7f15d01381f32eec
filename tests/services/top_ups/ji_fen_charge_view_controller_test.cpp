// The points top-up: the user's own account, the amount typed in yuan
// (at most 10000), and an order paid by card only.
#include "services/top_ups/ji_fen_charge_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "app/widgets/money_text_field.h"
#include "tests/services/services_test_support.h"

namespace {

using platform::Value;
using services_test::kMember;

// Submits the points form once empty and once with an amount, then reads the shared order. The
// empty try must stop at a message before anything reaches the server; the second must open the
// checkout with the typed yuan turned into fen. No account is typed: the signed-in member's number
// is shown in a row and goes into the order.
class PointsTopUpTest : public services_test::ServicesTest {};

TEST_F(PointsTopUpTest, AnEmptyAmountIsRefusedAndAnAmountInYuanIsOrderedInFen) {
  auto screen = open<JiFenChargeViewController>("JiFenChargeViewController");
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "积分充值");
  EXPECT_NE(driver.screen().find("row \"账号\" \"13800138000\""), std::string::npos) << driver.screen();
  driver.tapBarItem("提交");
  EXPECT_TRUE(showsMessage("请输入充值金额")) << driver.screen();
  // The message alone would not prove that the order was held back, so the server's record is
  // checked too.
  EXPECT_TRUE(requestsOf("RequestOrder").empty());
  letMessagesGo();

  // The amount field is the second row's accessory.
  auto amount = screen->amountField();
  ASSERT_TRUE(amount);
  EXPECT_EQ(amount->maxNumber(), "10000");
  EXPECT_EQ(amount->keyboardType(), ui::KeyboardType::DecimalPad);
  ASSERT_TRUE(amount->becomeFirstResponder());
  // The limit is applied at each key: 1, 10, 100 and 1000 fit, but the last digit would make
  // 10001, so it is refused and "1000" stays.
  amount->typeText("10001");
  EXPECT_EQ(amount->text(), "1000") << "no more than 10000 yuan can be typed";
  // The leftover "1000" has to go first, or the next keys would be added to it.
  amount->setText("");
  amount->typeText("9.99");
  driver.tapBarItem("提交");
  ASSERT_TRUE(std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController())) << driver.screen();
  auto order = ModelQKOrder::shareModelOrder();
  // The fraction must survive the change of unit: 9.99 yuan is 999 fen.
  EXPECT_EQ(order->orderAmount(), 999);
  EXPECT_EQ(order->orderType(), 1u);
  EXPECT_EQ(order->merchantId(), "0006000001");
  EXPECT_EQ(order->merchantName(), "积分充值");
  EXPECT_EQ(order->productId(), "0000000000");
  EXPECT_EQ(order->mobileNo(), kMember);
  EXPECT_EQ(order->orderDesc(), kMember) << "the user's own account";
  EXPECT_EQ(order->orderRemark(), "积分充值");
  EXPECT_FALSE(order->needHandsign());
  EXPECT_EQ(order->payTypeDics(), (Value{{"0000000", "刷卡支付"}})) << "card only";
}

}  // namespace
