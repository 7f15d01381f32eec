// A card payment whose answer never came before the app ended stays in
// doubt across the restart: the next launch asks the server about it,
// which answers with the payment's first answer, and the user reads the
// outcome with its amount; the order is charged once, and the next order
// is paid as usual.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/orin/host_reader_test_support.h"

namespace {

class PaymentInDoubtHostTest : public host_reader_test::HostReaderTest {};

TEST_F(PaymentInDoubtHostTest, ACardPaymentLeftInDoubtByTheLastRunIsSettledAtTheLaunch) {
  const std::string cardPayment =
      "terminal swipe\n"
      "wait 0.5\n"
      "terminal keys confirm\n"
      "wait 0.5\n"
      "terminal keys 123456 confirm\n"
      "wait 2\n";
  // The server holds the payment's answer; the app ends meanwhile.
  ASSERT_TRUE(platform::boolOf(
      server.control({{"fault", "hang"}, {"count", 1}, {"action", "TivoxCardPay"}}), "ok"));
  std::string first;
  const int status = host_reader_test::runHostScript(
      env,
      "terminal on\n" + host_reader_test::kSignIn + host_reader_test::kTerminalOrderUpToTheCard + cardPayment +
          "quit\n",
      config + " --idle-limit 2", first);
  EXPECT_EQ(status, 1) << "the run ended with the payment unanswered\n" << first;
  EXPECT_NE(first.find("at exit: a request was still waiting for the payment server"), std::string::npos)
      << first;
  EXPECT_EQ(first.find("交易失败"), std::string::npos) << first;
  ASSERT_EQ(cardPayments().size(), 0u) << "held, not yet logged";
  server.control({{"release", true}});
  ASSERT_EQ(platform::intOf(server.control({{"waitInFlight", 0}}), "inFlight"), 0);
  auto payments = cardPayments();
  ASSERT_EQ(payments.size(), 1u);
  ASSERT_EQ(platform::stringOf(payments[0], "respCode"), "0000") << "the server charged";
  const std::string order1 = platform::stringOf(payments[0]["fields"], "orderId");

  // The next launch, on the same data: the outcome comes, once.
  std::string second;
  ASSERT_EQ(host_reader_test::runHostScript(env,
                                            "screen\nalert 确定\nterminal on\n" +
                                                host_reader_test::kTerminalOrderUpToTheCard + cardPayment +
                                                "quit\n",
                                            config, second),
            0)
      << second;
  // Every message shown is printed once, before the screen it came over.
  const std::string told = "message: alert \"交易成功\": \"支付￥20.50（";
  const auto at = second.find(told);
  ASSERT_NE(at, std::string::npos) << second;
  EXPECT_NE(second.find("订单号" + order1 + "）：交易成功\" [确定]", at), std::string::npos) << second;
  EXPECT_EQ(second.find(told, at + 1), std::string::npos) << "told once\n" << second;
  payments = cardPayments();
  ASSERT_EQ(payments.size(), 3u) << "the first payment, asked about again, and the second order's";
  EXPECT_TRUE(platform::boolOf(payments[1], "repeat")) << payments[1].dump();
  EXPECT_EQ(platform::stringOf(payments[1]["fields"], "orderId"), order1);
  EXPECT_NE(platform::stringOf(payments[2]["fields"], "orderId"), order1);
  EXPECT_EQ(platform::stringOf(payments[2], "respCode"), "0000");
  EXPECT_NE(second.find("alert \"交易成功\": \"交易成功\""), std::string::npos) << "the second order's\n" << second;
}

}  // namespace
