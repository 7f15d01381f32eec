// The hand-off starts from a cleared order: nothing of an earlier order
// the checkout did not finish reaches the next one.
#include "server/models/order_hand_off.h"

#include <gtest/gtest.h>

#include "platform/ui/view_controller.h"
#include "server/models/model_qk_order.h"
#include "tests/support/orin_test.h"

namespace {

class OrderHandOffTest : public OrinTest {};

TEST_F(OrderHandOffTest, FieldsTheServiceLeavesOutHoldTheirClearedValues) {
  // A partner page's payment left at its checkout with the back button.
  auto order = ModelQKOrder::shareModelOrder();
  // Held to the end of the test, so the null view controller expected below cannot come from the
  // page merely being gone.
  auto partnerPage = std::make_shared<ui::ViewController>();
  order->setViewController(partnerPage);
  order->setC2corderid("C2C0001");
  order->setCardid("6222000011112222");
  order->setCardnum("2");
  order->setOrderType(1);
  order->setOrderId("20240506000001");
  order->setNeedHandsign(true);
  order->setBlesstype("1");

  // Fields not named here, such as orderType and orderId, take the defaults of the argument, not
  // the values set above. Designated initializers have to follow the order in which the fields are
  // declared.
  auto handed = handOffOrder({.merchantId = "0002000003",
                              .merchantName = "转账汇款",
                              .productId = "0000000001",
                              .mobileNo = "13800138000",
                              .orderAmount = 1234,
                              .orderDesc = "6222021234567890",
                              .orderRemark = "张三,310100,03,102290000,",
                              .payTypeDics = {{"0000000", "刷卡支付"}}});

  // The same shared object comes back refilled, so whoever already holds it sees the new order
  // too.
  EXPECT_EQ(handed, order);
  EXPECT_EQ(order->viewController(), nullptr);
  EXPECT_EQ(order->c2corderid(), "");
  EXPECT_EQ(order->cardid(), "");
  EXPECT_EQ(order->cardnum(), "");
  EXPECT_EQ(order->blesstype(), "");
  EXPECT_EQ(order->orderId(), "");
  // True while no order number is set; the next test hands one over and expects false.
  EXPECT_TRUE(order->hasClear());
  EXPECT_EQ(order->orderType(), 0u);
  EXPECT_FALSE(order->needHandsign());
  EXPECT_EQ(order->merchantId(), "0002000003");
  EXPECT_EQ(order->merchantName(), "转账汇款");
  EXPECT_EQ(order->productId(), "0000000001");
  EXPECT_EQ(order->mobileNo(), "13800138000");
  EXPECT_EQ(order->orderAmount(), 1234);
  EXPECT_EQ(order->orderDesc(), "6222021234567890");
  EXPECT_EQ(order->orderRemark(), "张三,310100,03,102290000,");
  EXPECT_EQ(order->payTypeDics(), (platform::Value{{"0000000", "刷卡支付"}}));
}

TEST_F(OrderHandOffTest, ABookedOrderNumberIsKept) {
  // Clearing has to come before the given fields are set; the other way round T0001 would be wiped
  // and hasClear would be true.
  auto order = handOffOrder({.orderType = 1, .orderDesc = "T0001", .orderId = "T0001"});
  EXPECT_EQ(order->orderId(), "T0001");
  EXPECT_FALSE(order->hasClear());
  EXPECT_EQ(order->orderType(), 1u);
}

}  // namespace
