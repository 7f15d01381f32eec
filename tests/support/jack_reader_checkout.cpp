#include "tests/support/jack_reader_checkout.h"

#include "app/device/nv_location.h"
#include "checkout/reader_screens.h"
#include "checkout/swipe_view_controller.h"
#include "platform/device/location_manager.h"
#include "readers/facade/qk_pos_manager.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"
#include "server/models/model_qk_order.h"

void JackReaderCheckoutTest::SetUp() {
  ConnectedPayServerTest::SetUp();
  if (IsSkipped() || HasFatalFailure()) return;
  AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
  registerCheckoutScreens();
  registerReaderScreens();
  registerAdapter();
  device::LocationServices::shared()->setAuthorizationStatus(
      device::LocationAuthorizationStatus::AuthorizedWhenInUse);
  ui::Application::shared()->launch(app);
  nav = NVNavigationController::withRoot(starter);
  window->setRootViewController(nav);
  app->setWindow(window);
  window->makeKeyAndVisible();
  device::LocationServices::shared()->moveTo(31.23, 121.47);
  useServerKeys();
  signIn({{"mobileNo", kMember}, {"password", "abc123"}, {"balance", 50000}});

  // The reader goes into the jack; the facade detects it as the type chosen.
  const std::shared_ptr<sim::AudioLinkReader> reader = readerForTheJack();
  QKPOSManager::setUserPOSType(readerType());
  QKPOSManager::sharedQKPOSManager();
  reader->plugIn();
  awaitDetection();
  if (HasFatalFailure()) return;
  ASSERT_EQ(QKPOSManager::sharedQKPOSManager()->currentPOSType(), readerType()) << driver.screen();
  ASSERT_TRUE(NVLocation::sharedNVLocation()->located());
}

std::shared_ptr<RequestOrderViewController> JackReaderCheckoutTest::openCheckout(
    const Order& setup) {
  auto order = ModelQKOrder::shareModelOrder();
  order->setOrderType(1);
  order->setMerchantId("0001000001");
  order->setProductId("0000000000");
  order->setMerchantName("手机充值");
  order->setMobileNo(kMember);
  order->setOrderAmount(setup.fen);
  order->setOrderDesc(kMember);
  order->setOrderRemark("");
  order->setPayTypeDics({{"0000000", "刷卡支付"}});
  order->setNeedHandsign(setup.needHandsign);
  order->setViewController(starter);
  starter->goOrderView();
  env.runUntilIdle();
  auto checkout = std::dynamic_pointer_cast<RequestOrderViewController>(driver.topScreen());
  EXPECT_TRUE(checkout) << driver.screen();
  return checkout;
}

void JackReaderCheckoutTest::startReading() {
  driver.tapBarItem("下一步");
  ASSERT_TRUE(waitFor([&] { return driver.screen().find("请刷卡") != std::string::npos; }, 5))
      << driver.screen();
  ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen()))
      << driver.screen();
}

void JackReaderCheckoutTest::typePinOnThePhone(const std::string& pin) {
  ASSERT_TRUE(waitFor([&] { return driver.exists("@psdTextField"); }, 5)) << driver.screen();
  driver.type("@psdTextField", pin);
  driver.tapBarItem("Done");
  env.runUntilIdle();
}

std::vector<std::shared_ptr<ui::AlertView>> JackReaderCheckoutTest::shownAlerts() {
  std::vector<std::shared_ptr<ui::AlertView>> out;
  for (const auto& alert : ui::AlertView::visibleAlerts()) {
    if (alert->isVisible()) out.push_back(alert);
  }
  return out;
}

std::shared_ptr<ui::AlertView> JackReaderCheckoutTest::shownAlert() {
  const auto alerts = shownAlerts();
  return alerts.empty() ? nullptr : alerts.front();
}

std::vector<platform::Value> JackReaderCheckoutTest::requestsOf(const std::string& action) {
  std::vector<platform::Value> out;
  const platform::Value log = server.control({{"get", "log"}});
  // A server that cannot be asked must not look like one that got nothing.
  EXPECT_TRUE(platform::boolOf(log, "ok")) << log.dump();
  for (const auto& entry : log["log"]) {
    if (platform::stringOf(entry, "action") == action) out.push_back(entry);
  }
  return out;
}

platform::Value JackReaderCheckoutTest::paidOrder(const std::string& orderId) {
  return server.control({{"order", orderId}})["order"];
}
