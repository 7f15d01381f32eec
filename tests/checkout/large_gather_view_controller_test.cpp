// The large-amount collection: the reason picked (never typed), the checks
// of the next step and the order it hands to the checkout.
#include "checkout/large_gather_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "app/widgets/custom_picker_view.h"
#include "app/widgets/money_text_field.h"
#include "app/widgets/picker_shadow_view.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "tests/checkout/order_entry_test_support.h"

namespace {

using order_entry_test::kMember;
using platform::Value;

class CollectionTest : public order_entry_test::OrderEntryTest {
 protected:
  std::shared_ptr<LargeGatherViewController> openCollection() {
    auto screen = open<LargeGatherViewController>("LargeGatherViewController");
    if (screen) ModelQKOrder::clearOrder();
    return screen;
  }
};

TEST_F(CollectionTest, TheReasonIsPickedNeverTypedAndItsKeyIsTheRemark) {
  auto screen = openCollection();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "大额收款");
  EXPECT_EQ(screen->helpKey, "receipt");
  EXPECT_EQ(screen->accountLabel->text(), kMember);
  EXPECT_EQ(screen->moneyTextField->maxNumber(), "100000");
  driver.type("@moneyTextField", "888");

  // Although "货款" is the reason's key from the start, none is picked yet.
  EXPECT_EQ(screen->payReason, "货款");
  // The amount typed above is valid, so this refusal can only come from the reason that has not
  // been picked.
  driver.tap("下一步");
  EXPECT_TRUE(showsMessage("请输入收款理由！")) << driver.screen();
  letMessagesGo();

  // A tap on the reason field (it answers that it does not edit).
  EXPECT_FALSE(screen->reasonTextField->simulateTap());
  env.runUntilIdle();
  EXPECT_FALSE(screen->reasonTextField->isFirstResponder()) << "no keyboard";
  EXPECT_FALSE(screen->moneyTextField->isFirstResponder()) << "editing ended";
  ASSERT_TRUE(screen->pickerShadowView);
  auto panel = screen->pickerShadowView->customPickerView();
  ASSERT_TRUE(panel);
  EXPECT_NE(driver.screen().find("收款理由"), std::string::npos);
  EXPECT_EQ(panel->keysArray().at(0), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  // Row 1 is the second entry, key "2". The field shows its text while payReason holds the key,
  // and the key is what the order carries as its remark.
  ASSERT_TRUE(panel->dataPickerView()->spinTo(1, 0));
  driver.tap("Done");
  EXPECT_EQ(screen->reasonTextField->text(), "服务费");
  EXPECT_EQ(screen->payReason, "2");

  driver.tap("下一步");
  auto order = ModelQKOrder::shareModelOrder();
  EXPECT_EQ(order->orderType(), 1u);
  EXPECT_EQ(order->mobileNo(), kMember);
  EXPECT_EQ(order->merchantName(), "大额收款");
  EXPECT_EQ(order->merchantId(), "0002000002");
  EXPECT_EQ(order->productId(), "0000000003");
  // The field takes yuan and the order holds fen: 888 typed gives 888 x 100 = 88800.
  EXPECT_EQ(order->orderAmount(), 88800);
  EXPECT_EQ(order->orderDesc(), kMember);
  EXPECT_EQ(order->orderRemark(), "2");
  EXPECT_TRUE(order->needHandsign());
  EXPECT_EQ(order->payTypeDics(), (Value{{"0000000", "刷卡支付"}}));
  auto registered = requestsOf("RequestOrder");
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0]["respCode"], "0000") << registered[0].dump();
  EXPECT_TRUE(std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController()))
      << "no confirmation: straight to the checkout\n" << driver.screen();
}

TEST_F(CollectionTest, AZeroAmountIsRefusedAndTooLargeAnAmountCannotBeTyped) {
  auto screen = openCollection();
  ASSERT_TRUE(screen);
  driver.tap("下一步");
  EXPECT_TRUE(showsMessage("请输入正确的金额!")) << driver.screen();
  // 1000001 is above the field's maximum of 100000. The first six digits equal the maximum, so
  // they stay and the seventh is dropped.
  driver.type("@moneyTextField", "1000001");
  EXPECT_EQ(screen->moneyTextField->text(), "100000");
  EXPECT_TRUE(requestsOf("RequestOrder").empty());
}

}  // namespace
