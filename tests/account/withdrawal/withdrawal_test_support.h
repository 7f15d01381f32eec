// The withdrawal road as a person meets it: a verified member signed in at
// the stand-in payment server with 100.00 yuan, the account tab showing,
// the withdrawal screens pushed over it, and an audio reader in the jack
// (a scripted one, reporting from its own thread when a test asks).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "account/signin/security_password_field.h"
#include "checkout/reader_screens.h"
#include "platform/audio/audio_session.h"
#include "platform/foundation/thread.h"
#include "platform/ui/controls.h"
#include "readers/facade/qk_pos_manager.h"
#include "services/service_screens.h"
#include "tests/account/account_test_support.h"
#include "tests/support/fake_reader_adapter.h"

namespace withdrawal_test {

using platform::Value;

inline constexpr const char* kWithdrawer = "13900139000";
inline constexpr const char* kWithdrawerPassword = "pass135";
inline constexpr const char* kWithdrawerName = "张三";
inline constexpr std::int64_t kWithdrawerBalance = 10000;

class WithdrawalTest : public account_test::AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    if (HasFatalFailure()) return;
    registerReaderScreens();
    // The bank-card row cell of the card list.
    registerServiceScreens();
    signedIn({{"mobileNo", kWithdrawer},
              {"password", kWithdrawerPassword},
              {"realName", kWithdrawerName},
              {"authenFlag", "3"},
              {"balance", kWithdrawerBalance}},
             {{"realName", kWithdrawerName}, {"authenFlag", "3"}});
    driver.tab("我的账户");
    root = driver.topScreen();
    ASSERT_TRUE(root && root->navigationController()) << driver.screen();
    readerThread.start();
  }
  void TearDown() override {
    readerThread.stop();
    AccountTest::TearDown();
  }

  std::shared_ptr<ui::NavigationController> nav() const { return root->navigationController(); }

  // Pushes the screen of the class over the account tab.
  template <class T>
  std::shared_ptr<T> open(const std::string& className) {
    auto screen = std::dynamic_pointer_cast<T>(pushAccountScreen(*root, className));
    env.runUntilIdle();
    EXPECT_TRUE(screen) << className << "\n" << driver.screen();
    return screen;
  }

  // Binds a withdrawal card to the member at the server; its cardIdx.
  std::string seedCard(const Value& card) {
    Value added = server.control({{"bankCard", card}, {"mobile", kWithdrawer}, {"bindType", "01"}});
    EXPECT_TRUE(platform::boolOf(added, "ok")) << added.dump();
    return platform::stringOf(added, "cardIdx");
  }
  Value serverCards() {
    return server.control(
        {{"get", "bankCards"}, {"mobile", kWithdrawer}, {"bindType", "01"}})["bankCards"];
  }

  // An audio swiper in the jack, detected by the facade, reporting from
  // its own thread.
  void attachReader() {
    reader->onGetKsn([](FakeReaderAdapter& a) { a.reportKsn("0123456789ABCDEF"); });
    QKPOSManager::setUserPOSType(4);
    audio::AudioSession::sharedInstance()->setRoute(audio::AudioRoute::headset());
    QKPOSManager::sharedQKPOSManager();
    env.runUntilIdle();
    ASSERT_EQ(QKPOSManager::sharedQKPOSManager()->currentPOSType(), 4);
    reader->reportFrom(&readerThread);
    reader->clearCalls();
    // The facade's services count transaction log numbers from the start
    // again: a later second keeps requests from repeating earlier ones.
    env.advance(1);
  }

  std::shared_ptr<ui::ViewController> root;
  std::shared_ptr<FakeReaderAdapter> reader = FakeReaderAdapter::install(4);
  platform::Thread readerThread{"card reader"};
};

}  // namespace withdrawal_test
