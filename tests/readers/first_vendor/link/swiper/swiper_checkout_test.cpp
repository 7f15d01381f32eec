// A payment at the checkout with the simulated swiper in the jack, in
// virtual time, against the stand-in payment server: the reader is
// detected as type 4, the order's swipe reaches it, the card it reads is
// paid with the PIN typed on the phone and the signature.
#include <gtest/gtest.h>

#include "app/device/nv_location.h"
#include "app/screens/orin_view_controller.h"
#include "app/shell/orin_app_delegate.h"
#include "app/widgets/nv_navigation_controller.h"
#include "checkout/freehand_drawing_view.h"
#include "checkout/reader_screens.h"
#include "checkout/request_order_view_controller.h"
#include "checkout/swipe_view_controller.h"
#include "platform/device/location_manager.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "readers/facade/qk_pos_manager.h"
#include "readers/first_vendor/link/swiper/audio_zezud.h"
#include "server/models/model_qk_order.h"
#include "tests/sim/first_vendor/swiper_reader.h"
#include "tests/support/connected_payserver.h"

namespace {

constexpr const char* kSwiperMember = "13800138000";

// The screen the payment starts from.
class SwiperPaymentStarter : public OrinViewController {
 public:
  SwiperPaymentStarter() { setTitle("缴费"); }
};

class SwiperCheckoutTest : public ConnectedPayServerTest {
 protected:
  void SetUp() override {
    ConnectedPayServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
    registerCheckoutScreens();
    registerReaderScreens();
    registerAudioZEZUD();
    device::LocationServices::shared()->setAuthorizationStatus(
        device::LocationAuthorizationStatus::AuthorizedWhenInUse);
    ui::Application::shared()->launch(app);
    nav = NVNavigationController::withRoot(starter);
    window->setRootViewController(nav);
    app->setWindow(window);
    window->makeKeyAndVisible();
    device::LocationServices::shared()->moveTo(31.23, 121.47);
    useServerKeys();
    signIn({{"mobileNo", kSwiperMember}, {"password", "abc123"}, {"balance", 50000}});

    // The swiper goes into the jack; the facade detects it.
    QKPOSManager::setUserPOSType(4);
    QKPOSManager::sharedQKPOSManager();
    reader->plugIn();
    env.advance(2.0);
    ASSERT_TRUE(NVLocation::sharedNVLocation()->located());
    ASSERT_EQ(QKPOSManager::sharedQKPOSManager()->currentPOSType(), 4) << driver.screen();
    ASSERT_EQ(platform::UserDefaults::standard()->integerForKey("POS_Type"), 4);
  }

  // Registers an order at the server and opens the checkout.
  std::shared_ptr<RequestOrderViewController> openCheckout() {
    auto order = ModelQKOrder::shareModelOrder();
    order->setOrderType(1);
    order->setMerchantId("0001000001");
    order->setProductId("0000000000");
    order->setMerchantName("手机充值");
    order->setMobileNo(kSwiperMember);
    order->setOrderAmount(2500);
    order->setOrderDesc(kSwiperMember);
    order->setOrderRemark("");
    order->setPayTypeDics({{"0000000", "刷卡支付"}});
    order->setNeedHandsign(true);
    order->setViewController(starter);
    starter->goOrderView();
    env.runUntilIdle();
    auto checkout = std::dynamic_pointer_cast<RequestOrderViewController>(driver.topScreen());
    EXPECT_TRUE(checkout) << driver.screen();
    return checkout;
  }

  // "下一步" up to the swipe prompt, with the swipe command at the reader.
  void startReading() {
    driver.tapBarItem("下一步");
    env.advance(1.5);
    ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen())) << driver.screen();
    ASSERT_NE(driver.screen().find("请刷卡"), std::string::npos) << driver.screen();
  }

  std::vector<std::shared_ptr<ui::AlertView>> shownAlerts() {
    std::vector<std::shared_ptr<ui::AlertView>> out;
    for (const auto& alert : ui::AlertView::visibleAlerts()) {
      if (alert->isVisible()) out.push_back(alert);
    }
    return out;
  }

  std::vector<platform::Value> requestsOf(const std::string& action) {
    std::vector<platform::Value> out;
    const platform::Value log = server.control({{"get", "log"}});
    EXPECT_TRUE(platform::boolOf(log, "ok")) << log.dump();
    for (const auto& entry : log["log"]) {
      if (platform::stringOf(entry, "action") == action) out.push_back(entry);
    }
    return out;
  }

  std::shared_ptr<OrinAppDelegate> app = std::make_shared<OrinAppDelegate>();
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<SwiperPaymentStarter> starter = std::make_shared<SwiperPaymentStarter>();
  std::shared_ptr<NVNavigationController> nav;
  std::shared_ptr<sim::SwiperReader> reader = std::make_shared<sim::SwiperReader>();
  ui::Driver driver;
};

TEST_F(SwiperCheckoutTest, ACardSwipedOnTheSwiperIsPaidWithThePinAndTheSignature) {
  ASSERT_TRUE(openCheckout());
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
  // The PIN is typed on the phone.
  driver.type("@psdTextField", "123456");
  driver.tapBarItem("Done");
  env.runUntilIdle();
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
  ASSERT_TRUE(openCheckout());
  startReading();
  env.advance(20);
  const auto alerts = shownAlerts();
  ASSERT_EQ(alerts.size(), 1u) << driver.screen();
  EXPECT_EQ(alerts[0]->message(), "超时，请重试");
  EXPECT_FALSE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen())) << "the prompt is gone";
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty());
}

TEST_F(SwiperCheckoutTest, PullingTheSwiperOutWhileItWaitsCancelsOnce) {
  ASSERT_TRUE(openCheckout());
  startReading();
  reader->unplug();
  env.advance(20);
  const auto alerts = shownAlerts();
  ASSERT_EQ(alerts.size(), 1u) << driver.screen();
  EXPECT_EQ(alerts[0]->message(), "已取消");
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty());
}

}  // namespace
