/*
 * Brings a checkout test to the point where a simulated reader is plugged in and detected, then
 * drives the phone's screens through card prompt and PIN entry. SetUp relies on the fixture's
 * overrides for adapter, type, reader and detection, and the later steps assume it succeeded.
 */
#include "tests/support/jack_reader_checkout.h"

#include "app/device/nv_location.h"
#include "checkout/swipe_view_controller.h"
#include "readers/facade/qk_pos_manager.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"

void JackReaderCheckoutTest::SetUp() {
  CheckoutAppTest::SetUp();
  // A skip or fatal failure in the base only returns from the base's own SetUp, so it has to be
  // checked here before going on.
  if (IsSkipped() || HasFatalFailure()) return;
  AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
  registerAdapter();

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

void JackReaderCheckoutTest::startReading() {
  driver.tapBarItem("下一步");
  ASSERT_TRUE(waitFor([&] { return driver.screen().find("请刷卡") != std::string::npos; }, 5))
      << driver.screen();
  // The prompt's text alone would not prove which screen shows it, so the top screen's type is
  // checked too.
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

platform::Value JackReaderCheckoutTest::paidOrder(const std::string& orderId) {
  return server.control({{"order", orderId}})["order"];
}
