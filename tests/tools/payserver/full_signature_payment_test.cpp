// A card payment at the application's checkout whose cardholder fills the
// whole signature pad: the upload is a form well beyond 8 KB, and the
// stand-in payment server takes it and the payment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checkout/freehand_drawing_view.h"
#include "checkout/swipe_view_controller.h"
#include "platform/foundation/value.h"
#include "tests/checkout/checkout_test_support.h"

namespace {

class FullSignaturePaymentTest : public checkout_test::CheckoutTest {};

TEST_F(FullSignaturePaymentTest, ASignatureOfManyStrokesFillingThePadIsTakenAndThePaymentMade) {
  reader->onGetCardData([](FakeReaderAdapter& a) { a.reportState(1, "请刷卡"); });
  auto checkout = openCheckout({.fen = 8800, .needHandsign = true});
  ASSERT_TRUE(checkout);
  std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  driver.tapBarItem("下一步");
  ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen())) << driver.screen();
  reader->reportCardData(checkout_test::kCardData, "123456");
  env.runUntilIdle();

  // Sixty strokes wandering all over the pad, as a restless hand signs.
  auto pad = std::dynamic_pointer_cast<FreehandDrawingView>(driver.find("@drawingView"));
  ASSERT_TRUE(pad) << driver.screen();
  const double width = pad->frame().width(), height = pad->frame().height();
  unsigned seed = 12345;
  auto next = [&seed](double range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>((seed >> 8) % 10000) / 10000.0 * range;
  };
  for (int s = 0; s < 60; ++s) {
    std::vector<ui::Point> stroke;
    for (int p = 0; p < 40; ++p) stroke.push_back({next(width), next(height)});
    pad->drawStroke(stroke);
  }
  ASSERT_EQ(pad->strokeCount(), 60u);
  driver.tap("Done");

  auto uploads = requestsOf("UserSignatureUpload");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0]["respCode"], "0000") << uploads[0]["respDesc"];
  platform::Value stored = server.control({{"get", "signature"}, {"orderId", orderId}})["signature"];
  ASSERT_TRUE(stored.is_object()) << stored.dump();
  EXPECT_GT(2 * platform::int64Of(stored, "pngBytes"), 8 * 1024)
      << "the upload carries the PNG as hex, twice its size: a form beyond 8 KB";

  auto payments = requestsOf("TivoxCardPay");
  ASSERT_EQ(payments.size(), 1u);
  EXPECT_EQ(payments[0]["respCode"], "0000") << payments[0]["respDesc"];
  EXPECT_EQ(orderStatus(orderId), "paid");
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "交易成功");
}

}  // namespace
