// What the register of work in progress holds through a payment with each
// reader family the checkout offers, in virtual time: from the person's act
// at the reader (the card swiped or inserted) to the payment's outcome on
// the screen, every sample, a millisecond apart, shows work under way, but while a
// person is awaited (a PIN on the phone or the reader, a signature).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ble/simulated_radio.h"
#include "platform/foundation/work_in_progress.h"
#include "readers/facade/pos_audio_manager.h"
#include "readers/facade/qk_pos_manager.h"
#include "readers/first_vendor/emv/adapters/audio_kwposic.h"
#include "readers/first_vendor/emv/adapters/bt_kwpos.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"
#include "readers/first_vendor/link/swiper/audio_zezud.h"
#include "tests/sim/first_vendor/swiper_reader.h"
#include "tests/sim/first_vendor/emv_reader/emv_audio_reader.h"
#include "tests/sim/first_vendor/emv_reader/old_pad_peripheral.h"
#include "tests/sim/persons_act.h"
#include "tests/support/advance_until.h"
#include "tests/support/checkout_app.h"

namespace {

class PaymentRegisterTest;

// A reader family: how the checkout is brought to the card with it, what
// the person does at the reader, and the person's later steps.
struct Family {
  const char* name;
  // Before the checkout opens: the adapter registered, the reader there.
  std::function<void(PaymentRegisterTest&)> prepare;
  // From the open checkout to the reader waiting for the card.
  std::function<void(PaymentRegisterTest&)> upToTheCard;
  // The person's act at the reader.
  std::function<void(PaymentRegisterTest&)> act;
  // A later step of the person's, when the screen asks for it (a PIN
  // typed on the phone): answers whether it was done. None: nothing asked.
  std::function<bool(PaymentRegisterTest&)> laterStep = nullptr;
  friend void PrintTo(const Family& f, std::ostream* out) { *out << f.name; }
};

class PaymentRegisterTest : public checkout_app::CheckoutAppTest<>, public ::testing::WithParamInterface<Family> {
 public:
  // The families' steps drive the screens and the clocks.
  using CheckoutAppTest::driver;
  using CheckoutAppTest::env;

  bool settleUntil(const std::function<bool()>& done, double seconds) { return advanceUntil(env, done, seconds); }

  // The old pad, or any Bluetooth PIN pad, on the simulated radio.
  std::shared_ptr<sim::OldPadPeripheral> oldPad;
  // The EMV reader in the jack.
  std::shared_ptr<sim::EmvAudioReader> emvReader;
  // The swiper in the jack.
  std::shared_ptr<sim::SwiperReader> swiper;

 protected:
  void TearDown() override {
    if (oldPad) ble::SimulatedRadio::shared()->removePeripheral(oldPad);
    env.advance(1);
    env.runUntilIdle();
    CheckoutAppTest::TearDown();
  }

  // A sample with nothing under way and no person awaited.
  struct Gap {
    double at;
    std::string screen;
  };

  // Runs the checkout in steps of 1 ms of virtual time until the
  // payment's outcome shows (at most 60 s), doing the person's steps as
  // they come; answers the samples with nothing held. Fails when no
  // outcome came.
  std::vector<Gap> gapsUpToTheOutcome() {
    constexpr double kStep = 0.001;
    std::vector<Gap> gaps;
    for (double t = 0; t < 60; t += kStep) {
      env.runUntilIdle();
      if (shownAlert()) return gaps;
      if (platform::WorkInProgress::underWay().empty() && platform::WorkInProgress::forPerson().empty()) {
        gaps.push_back({t, driver.screen()});
      }
      if (GetParam().laterStep && GetParam().laterStep(*this)) continue;
      env.advance(kStep);
    }
    ADD_FAILURE() << "no outcome\n" << driver.screen();
    return gaps;
  }
};

// ---- The first vendor's PIN pad of old firmware on Bluetooth LE ----

void chooseTheOldPad(PaymentRegisterTest& t) {
  auto& driver = t.driver;
  driver.tapBarItem("下一步");
  driver.select("DireRuz 蓝牙密码键盘");
  ASSERT_TRUE(t.settleUntil([&] { return driver.screen().find("DireRuz-P27") != std::string::npos; }, 3))
      << driver.screen();
  driver.select("DireRuz-P27");
  ASSERT_TRUE(t.settleUntil([] { return BTKWPOS::sharedAudioPosInstance()->isConnected(); }, 10)) << driver.screen();
  // The key read from the device information, then the amount confirmed
  // on the pad and the wait for the card.
  t.env.advance(5);
  t.env.runUntilIdle();
  driver.tapBarItem("下一步");
  ASSERT_TRUE(t.settleUntil([&] { return driver.screen().find("请刷卡") != std::string::npos; }, 10))
      << driver.screen();
}

const Family kOldPad{
    "first_vendor_old_pad",
    [](PaymentRegisterTest& t) {
      registerBTKWPOS();
      t.oldPad = std::make_shared<sim::OldPadPeripheral>();
      t.oldPad->firmware().setAsksForCard(true);
      POSAudioManager::sharedPOSAudioManager()->setDetected(false);
      t.oldPad->appear();
    },
    chooseTheOldPad,
    [](PaymentRegisterTest& t) { t.oldPad->firmware().insertCard(); },
};

// ---- The first vendor's EMV reader in the jack ----

void startReading(PaymentRegisterTest& t) {
  t.driver.tapBarItem("下一步");
  ASSERT_TRUE(t.settleUntil([&] { return t.driver.screen().find("请刷卡") != std::string::npos; }, 5))
      << t.driver.screen();
}

bool pinOnThePhone(PaymentRegisterTest& t) {
  if (!t.driver.exists("@psdTextField")) return false;
  t.driver.type("@psdTextField", "123456");
  t.driver.tapBarItem("Done");
  return true;
}

const Family kEmvAudio{
    "first_vendor_emv_audio",
    [](PaymentRegisterTest& t) {
      AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
      registerAudioKWPOSIC();
      t.emvReader = std::make_shared<sim::EmvAudioReader>();
      t.emvReader->cards();
      QKPOSManager::setUserPOSType(AudioKWPOSIC::kPosType);
      QKPOSManager::sharedQKPOSManager();
      t.emvReader->plugIn();
      ASSERT_TRUE(t.settleUntil([] { return AudioKWPOSIC::sharedAudioPosInstance()->isConnected(); }, 10));
    },
    startReading,
    [](PaymentRegisterTest& t) { t.emvReader->cards().insert(sim::emvChipCard()); },
    pinOnThePhone,
};

// ---- The first vendor's swiper in the jack ----

const Family kSwiper{
    "first_vendor_swiper",
    [](PaymentRegisterTest& t) {
      AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
      registerAudioZEZUD();
      t.swiper = std::make_shared<sim::SwiperReader>();
      QKPOSManager::setUserPOSType(AudioZEZUD::kPosType);
      QKPOSManager::sharedQKPOSManager();
      t.swiper->plugIn();
      // The swiper is given two seconds to be detected.
      t.env.advance(2.0);
    },
    startReading,
    [](PaymentRegisterTest& t) { t.swiper->swipe("6222021234567890123", "2512"); },
    pinOnThePhone,
};

TEST_P(PaymentRegisterTest, FromTheCardToTheOutcomeWorkIsUnderWayButWhileAPersonIsAwaited) {
  const Family& family = GetParam();
  family.prepare(*this);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(openCheckout({.fen = 2050}));
  family.upToTheCard(*this);
  if (HasFatalFailure()) return;
  EXPECT_FALSE(platform::WorkInProgress::forPerson().empty()) << "the wait for the card is a person's";
  {
    const sim::PersonsAct act("the simulated reader answers what was done at it");
    family.act(*this);
  }
  const std::vector<Gap> gaps = gapsUpToTheOutcome();
  std::ostringstream told;
  for (const Gap& g : gaps) told << "at " << g.at << " s nothing held:\n" << g.screen << "\n";
  EXPECT_TRUE(gaps.empty()) << told.str();
  ASSERT_TRUE(shownAlert());
  EXPECT_EQ(shownAlert()->title(), "交易成功");
}

INSTANTIATE_TEST_SUITE_P(EveryReaderFamily, PaymentRegisterTest, ::testing::Values(kEmvAudio, kOldPad, kSwiper),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

}  // namespace
