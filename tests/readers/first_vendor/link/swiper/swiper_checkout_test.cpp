// A payment at the checkout with the simulated swiper in the jack, in
// virtual time, against the stand-in payment server: the reader is
// detected as type 4, the order's swipe reaches it, the card it reads is
// paid with the PIN typed on the phone and the signature.
#include <gtest/gtest.h>

#include "checkout/freehand_drawing_view.h"
#include "checkout/swipe_view_controller.h"
#include "platform/foundation/user_defaults.h"
#include "readers/facade/qk_pos_manager.h"
#include "readers/first_vendor/link/swiper/audio_zezud.h"
#include "server/models/model_qk_order.h"
#include "tests/sim/first_vendor/swiper_reader.h"
#include "tests/support/jack_reader_checkout.h"

namespace {

class SwiperCheckoutTest : public JackReaderCheckoutTest {
 protected:
  // The order the swiper pays, which the payer signs.
  static constexpr Order kSignedOrder{.fen = 2500, .needHandsign = true};

  void SetUp() override {
    JackReaderCheckoutTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(platform::UserDefaults::standard()->integerForKey("POS_Type"), 4);
  }

  void registerAdapter() override { registerAudioZEZUD(); }
  int readerType() const override { return 4; }
  std::shared_ptr<sim::AudioLinkReader> readerForTheJack() override { return reader; }
  // The swiper is given two seconds to be detected.
  void awaitDetection() override { env.advance(2.0); }

  // In place of the shared step: "下一步", and the swipe prompt and the
  // swipe command at the reader 1.5 s later.
  void startReading() {
    driver.tapBarItem("下一步");
    env.advance(1.5);
    ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen())) << driver.screen();
    ASSERT_NE(driver.screen().find("请刷卡"), std::string::npos) << driver.screen();
  }

  std::shared_ptr<sim::SwiperReader> reader = std::make_shared<sim::SwiperReader>();
};

TEST_F(SwiperCheckoutTest, ACardSwipedOnTheSwiperIsPaidWithThePinAndTheSignature) {
  server.control({{"keepSecrets", true}});  // the log shows the record that arrived
  ASSERT_TRUE(openCheckout(kSignedOrder));
  startReading();
  auto order = ModelQKOrder::shareModelOrder();
  const std::string transLogo = order->transLogo();
  ASSERT_EQ(transLogo.size(), 6u);
  const auto swipe = reader->heardCommands().back();
  EXPECT_EQ(swipe.cmdID, 0x1C);
  EXPECT_EQ(platform::bytes::hexEncode(swipe.payload, true),
            "0000" + AudioZEZUD::orderNumberText(order->orderId()) + transLogo)
      << "00 00, the order number's digit codes, the log number's three bytes";

  reader->swipe("6222021234567890123", "2512");
  env.advance(1.5);
  typePinOnThePhone("123456");
  auto pad = std::dynamic_pointer_cast<FreehandDrawingView>(driver.find("@drawingView"));
  ASSERT_TRUE(pad) << driver.screen();
  pad->drawStroke({{40, 60}, {120, 90}, {200, 70}});
  driver.tap("Done");
  env.runUntilIdle();

  const auto alerts = shownAlerts();
  ASSERT_EQ(alerts.size(), 1u) << driver.screen();
  EXPECT_EQ(alerts[0]->title(), "交易成功");
  const auto payments = requestsOf("TivoxCardPay");
  ASSERT_EQ(payments.size(), 1u);
  EXPECT_EQ(platform::stringOf(payments[0]["fields"], "cardInfo"), "FF" + reader->lastFinalMessage());
  EXPECT_EQ(platform::stringOf(payments[0]["fields"], "transLogNo"), transLogo);
  EXPECT_EQ(platform::stringOf(payments[0], "respCode"), "0000");
}

TEST_F(SwiperCheckoutTest, WithoutACardTheReadTimesOut) {
  ASSERT_TRUE(openCheckout(kSignedOrder));
  startReading();
  env.advance(20);
  const auto alerts = shownAlerts();
  ASSERT_EQ(alerts.size(), 1u) << driver.screen();
  EXPECT_EQ(alerts[0]->message(), "超时，请重试");
  EXPECT_FALSE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen())) << "the prompt is gone";
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty());
}

TEST_F(SwiperCheckoutTest, PullingTheSwiperOutWhileItWaitsCancelsOnce) {
  ASSERT_TRUE(openCheckout(kSignedOrder));
  startReading();
  reader->unplug();
  env.advance(20);
  const auto alerts = shownAlerts();
  ASSERT_EQ(alerts.size(), 1u) << driver.screen();
  EXPECT_EQ(alerts[0]->message(), "已取消");
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty());
}

}  // namespace
