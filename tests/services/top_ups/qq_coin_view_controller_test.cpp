// The Q-coin top-up: the QQ number typed twice, the count of coins, what
// the number fields take, and the order of whole yuan (a count that is no
// whole number of coins is refused, never rounded).
#include "services/top_ups/qq_coin_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "app/widgets/number_text_field.h"
#include "tests/services/services_test_support.h"

namespace {

using platform::Value;
using services_test::kMember;

// Fills in the number, its repeat and the count of coins, taps the button and checks for a message
// or for the checkout with its order. One coin costs one yuan, so the order is the count times 100
// fen. The amount is read from the shared order in one test and from the request the server
// received in another. The table-driven tests open a new screen for each row and pop it
// afterwards, so no typed text carries over.
class QQCoinTest : public services_test::ServicesTest {
 protected:
  bool onCheckout() const {
    return std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController()) != nullptr;
  }
};

TEST_F(QQCoinTest, TheChecksStopAtTheFirstFailure) {
  // Four digits are too few for a number and get the same message as a missing one, while five
  // pass. Each later row corrects the previous fault, which shows the order of the checks. A count
  // of 0.5 holds no whole coin and is answered like an empty one.
  const struct {
    const char* qq;
    const char* again;
    const char* count;
    const char* message;
  } cases[] = {
      {"1234", "1234", "10", "请输入QQ号"},
      {"12345", "", "10", "请再次输入QQ号"},
      {"12345", "12346", "10", "两次输入的QQ号不一致"},
      {"12345", "12345", "", "请输入充值的Q币数量"},
      {"12345", "12345", "0.5", "请输入充值的Q币数量"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    open<QQCoinViewController>("QQCoinViewController");
    driver.type("@QQTextField", c.qq);
    driver.type("@QQ2TextField", c.again);
    driver.type("@qBNumTextField", c.count);
    driver.tap("立即充值");
    EXPECT_TRUE(showsMessage(c.message)) << driver.screen();
    EXPECT_FALSE(onCheckout());
    nav->popToRootViewController(false);
    letMessagesGo();
  }
  EXPECT_TRUE(requestsOf("RequestOrder").empty());
}

TEST_F(QQCoinTest, TheFieldsTakeNoMoreThanTheirLargestValue) {
  auto screen = open<QQCoinViewController>("QQCoinViewController");
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "Q币充值");
  // Fourteen digits are typed and the last is refused, which leaves thirteen eights.
  driver.type("@QQTextField", "88888888888889");
  EXPECT_EQ(screen->QQTextField->text(), "8888888888888");
  // 1, 10 and 100 are taken, but 1001 is above the limit, so the last digit is dropped.
  driver.type("@qBNumTextField", "1001");
  EXPECT_EQ(screen->qBNumTextField->text(), "100");
}

TEST_F(QQCoinTest, TheOrderIsTheCountInWholeYuan) {
  auto screen = open<QQCoinViewController>("QQCoinViewController");
  ASSERT_TRUE(screen);
  auto order = ModelQKOrder::shareModelOrder();
  // The flag is set beforehand because a fresh order might have it off anyway; only a form that
  // resets it passes the check below.
  order->setNeedHandsign(true);  // what an earlier order left
  driver.type("@QQTextField", "123456");
  driver.type("@QQ2TextField", "123456");
  driver.type("@qBNumTextField", "10");
  driver.tap("立即充值");
  ASSERT_TRUE(onCheckout()) << driver.screen();
  EXPECT_EQ(order->orderAmount(), 1000);
  EXPECT_EQ(order->merchantId(), "0003000001");
  EXPECT_EQ(order->merchantName(), "Q币充值");
  EXPECT_EQ(order->productId(), "0000000000");
  EXPECT_EQ(order->mobileNo(), kMember);
  EXPECT_EQ(order->orderDesc(), "123456");
  EXPECT_EQ(order->orderRemark(), "");
  EXPECT_EQ(order->orderType(), 1u) << "a payment";
  EXPECT_FALSE(order->needHandsign()) << "without a signature";
  EXPECT_EQ(order->payTypeDics(), (Value{{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}));
}

TEST_F(QQCoinTest, ACountIsOrderedExactlyOrRefused) {
  // 1.005 coins would be 100.5 fen, so any rounding would order an amount nobody typed. 1.5 would
  // be a whole 150 fen but is no whole number of coins, so it is refused as well. 2.0 is whole
  // despite its point and gives 200.
  const struct {
    const char* count;
    std::int64_t fen;  // 0: refused
  } cases[] = {{"1.005", 0}, {"2.005", 0}, {"1.5", 0}, {"0.0", 0},
               {"1", 100},   {"2.0", 200}, {"100", 10000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    // The server's record grows over the rounds, so a refusal is judged against the size before
    // this round, not against zero.
    const std::size_t registered = requestsOf("RequestOrder").size();
    open<QQCoinViewController>("QQCoinViewController");
    driver.type("@QQTextField", "123456");
    driver.type("@QQ2TextField", "123456");
    driver.type("@qBNumTextField", c.count);
    driver.tap("立即充值");
    if (c.fen == 0) {
      EXPECT_TRUE(showsMessage("请输入充值的Q币数量")) << driver.screen();
      EXPECT_FALSE(onCheckout());
      EXPECT_EQ(requestsOf("RequestOrder").size(), registered);
    } else {
      ASSERT_TRUE(onCheckout()) << driver.screen();
      // The amount is taken from the request itself, which shows that the exact fen were sent and
      // not only kept in the order.
      EXPECT_EQ(platform::stringOf(requestsOf("RequestOrder").back()["fields"], "orderAmt"), std::to_string(c.fen));
    }
    nav->popToRootViewController(false);
    env.runUntilIdle();
    letMessagesGo();
  }
}

}  // namespace
