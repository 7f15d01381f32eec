// What the register of work in progress holds through a payment with each
// reader family the checkout offers, in virtual time: from the person's act
// at the reader (the card swiped or inserted) to the payment's outcome on
// the screen, and through what the reader does after it (a receipt
// printed), every sample, a millisecond apart, shows work under way, but
// while a person is awaited (a PIN on the phone or the reader), and the
// person is awaited for what the payment asks of them.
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
#include "readers/second_vendor/audio/audio_tavro.h"
#include "readers/second_vendor/bluetooth/bt_dfb.h"
#include "readers/terminal/adapter/bt_zf.h"
#include "tests/sim/first_vendor/emv_reader/emv_audio_reader.h"
#include "tests/sim/first_vendor/emv_reader/emv_ble_pad.h"
#include "tests/sim/first_vendor/emv_reader/old_audio_reader.h"
#include "tests/sim/first_vendor/emv_reader/old_pad_peripheral.h"
#include "tests/sim/first_vendor/swiper_reader.h"
#include "tests/sim/persons_act.h"
#include "tests/sim/second_vendor/tavro_audio_reader.h"
#include "tests/sim/second_vendor/tavro_ble_module.h"
#include "tests/sim/zf200/sim_zf200_peripheral.h"
#include "tests/sim/zf200/zf200_test_cards.h"
#include "tests/support/advance_until.h"
#include "tests/support/checkout_app.h"
#include "tests/support/device_time_zone.h"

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
  // The waits for a person the payment goes through after the act, in
  // order.
  std::vector<std::string> awaited = {};
  // What the reader still does after the outcome shows (a receipt
  // printed), done when this answers true. None: the outcome ends it.
  std::function<bool(PaymentRegisterTest&)> doneAfterTheOutcome = nullptr;
  friend void PrintTo(const Family& f, std::ostream* out) { *out << f.name; }
};

class PaymentRegisterTest : public checkout_app::CheckoutAppTest<>,
                            public ::testing::WithParamInterface<Family> {
  // The phone's zone, which the readers' transaction dates are in.
  DeviceTimeZone zone_{"Asia/Shanghai"};

 public:
  // The families' steps drive the screens and the clocks.
  using CheckoutAppTest::driver;
  using CheckoutAppTest::env;

  // Makes `device`, switched on in range of the simulated radio, with
  // nothing in the jack.
  template <class Device>
  void switchOnInRange(std::shared_ptr<Device>& device) {
    device = Device::create();
    device->switchOn();
    POSAudioManager::sharedPOSAudioManager()->setDetected(false);
  }

  bool settleUntil(const std::function<bool()>& done, double seconds) {
    return advanceUntil(env, done, seconds);
  }
  // Settles until the screen shows `text`, at most `seconds`.
  bool settleUntilShown(const std::string& text, double seconds) {
    return settleUntil([&] { return driver.screen().find(text) != std::string::npos; }, seconds);
  }
  // From the order: the reader type's row chosen, then the device of that
  // name once the search shows it.
  void chooseBluetoothDevice(const char* row, const std::string& device) {
    driver.tapBarItem("下一步");
    driver.select(row);
    ASSERT_TRUE(settleUntilShown(device, 3)) << driver.screen();
    driver.select(device);
  }

  // The old pad, or any Bluetooth PIN pad, on the simulated radio.
  std::shared_ptr<sim::OldPadPeripheral> oldPad;
  // The EMV reader in the jack.
  std::shared_ptr<sim::EmvAudioReader> emvReader;
  // The EMV reader of old firmware in the jack.
  std::shared_ptr<sim::OldAudioReader> oldAudioReader;
  // The EMV PIN pad on the simulated radio.
  std::shared_ptr<sim::EmvBlePad> emvPad;
  // The swiper in the jack.
  std::shared_ptr<sim::SwiperReader> swiper;
  // A Tavro audio reader in the jack.
  std::shared_ptr<sim::TavroAudioReader> tavroReader;
  // The Tavro Bluetooth module on the simulated radio.
  std::shared_ptr<sim::TavroBleModule> tavroModule;
  // The ZF200 terminal on the simulated radio.
  std::shared_ptr<sim::SimZF200Peripheral> terminal;
  // Whether the person's PIN was keyed at the reader.
  bool pinKeyed = false;

 protected:
  void TearDown() override {
    if (oldPad) ble::SimulatedRadio::shared()->removePeripheral(oldPad);
    if (emvPad) emvPad->switchOff();
    if (tavroModule) tavroModule->switchOff();
    if (terminal) terminal->switchOff();
    env.advance(1);
    env.runUntilIdle();
    CheckoutAppTest::TearDown();
  }

  // The waits for a person the samples showed, in order.
  std::vector<std::string> awaited;

  // A sample with nothing under way and no person awaited.
  struct Gap {
    double at;
    std::string screen;
  };

  // Runs the checkout in steps of 1 ms of virtual time until the
  // payment's outcome shows and the reader is done after it (at most
  // 60 s), doing the person's steps as they come and keeping the waits for
  // a person seen (awaited); answers the samples with nothing held. Fails
  // when no outcome came.
  std::vector<Gap> gapsUpToTheOutcome() {
    constexpr double kStep = 0.001;
    std::vector<Gap> gaps;
    for (double t = 0; t < 60;) {  // t moves only when the clock does
      env.runUntilIdle();
      if (shownAlert() &&
          (!GetParam().doneAfterTheOutcome || GetParam().doneAfterTheOutcome(*this)))
        return gaps;
      const std::vector<std::string> waits = platform::WorkInProgress::forPerson();
      if (platform::WorkInProgress::underWay().empty() && waits.empty())
        gaps.push_back({t, driver.screen()});
      for (const std::string& wait : waits) {
        if (awaited.empty() || awaited.back() != wait) awaited.push_back(wait);
      }
      if (GetParam().laterStep && GetParam().laterStep(*this)) continue;
      env.advance(kStep);
      t += kStep;
    }
    ADD_FAILURE() << "no outcome\n" << driver.screen();
    return gaps;
  }
};

// ---- The first vendor's PIN pad of old firmware on Bluetooth LE ----

void chooseTheOldPad(PaymentRegisterTest& t) {
  auto& driver = t.driver;
  ASSERT_NO_FATAL_FAILURE(t.chooseBluetoothDevice("DireRuz 蓝牙密码键盘", "DireRuz-P27"));
  ASSERT_TRUE(t.settleUntil([] { return BTKWPOS::sharedAudioPosInstance()->isConnected(); }, 10))
      << driver.screen();
  // The key read from the device information, then the amount confirmed
  // on the pad and the wait for the card.
  t.env.advance(5);
  t.env.runUntilIdle();
  driver.tapBarItem("下一步");
  ASSERT_TRUE(t.settleUntilShown("请刷卡", 10)) << driver.screen();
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
    nullptr,
    {"the PIN pad waits for a card"},
};

// ---- The first vendor's EMV reader in the jack ----

void startReading(PaymentRegisterTest& t) {
  t.driver.tapBarItem("下一步");
  ASSERT_TRUE(t.settleUntilShown("请刷卡", 5)) << t.driver.screen();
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
      ASSERT_TRUE(
          t.settleUntil([] { return AudioKWPOSIC::sharedAudioPosInstance()->isConnected(); }, 10));
    },
    startReading,
    [](PaymentRegisterTest& t) { t.emvReader->cards().insert(sim::emvChipCard()); },
    pinOnThePhone,
    {"the EMV reader waits for a card", "the EMV reader waits for the PIN on the phone"},
};

// ---- The first vendor's EMV reader of old firmware in the jack ----

const Family kOldAudio{
    "first_vendor_old_audio",
    [](PaymentRegisterTest& t) {
      AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
      registerAudioKWPOSIC();
      t.oldAudioReader = std::make_shared<sim::OldAudioReader>(4000);
      t.oldAudioReader->cards();
      QKPOSManager::setUserPOSType(AudioKWPOSIC::kPosType);
      QKPOSManager::sharedQKPOSManager();
      t.oldAudioReader->plugIn();
      ASSERT_TRUE(
          t.settleUntil([] { return AudioKWPOSIC::sharedAudioPosInstance()->isConnected(); }, 10));
    },
    [](PaymentRegisterTest& t) {
      startReading(t);
      ASSERT_TRUE(t.settleUntil([&] { return t.oldAudioReader->cards().waitsForCard(); }, 5))
          << t.driver.screen();
    },
    [](PaymentRegisterTest& t) {
      sim::OldAudioTestCard card;
      card.chip = true;
      t.oldAudioReader->cards().insert(card);
    },
    pinOnThePhone,
    {"the EMV reader waits for a card", "the EMV reader waits for the PIN on the phone"},
};

// ---- The first vendor's EMV PIN pad on Bluetooth LE ----

const Family kEmvPad{
    "first_vendor_emv_pad",
    [](PaymentRegisterTest& t) {
      registerBTKWPOS();
      t.switchOnInRange(t.emvPad);
    },
    [](PaymentRegisterTest& t) {
      auto& driver = t.driver;
      ASSERT_NO_FATAL_FAILURE(
          t.chooseBluetoothDevice("DireRuz 蓝牙密码键盘", sim::EmvBlePad::kName));
      ASSERT_TRUE(
          t.settleUntil([] { return BTKWPOS::sharedAudioPosInstance()->isConnected(); }, 10))
          << driver.screen();
      // The amount on the pad, confirmed there, then the wait for the card.
      driver.tapBarItem("下一步");
      ASSERT_TRUE(t.settleUntil([&] { return !t.emvPad->cards().lastAmount().empty(); }, 5))
          << driver.screen();
      {
        const sim::PersonsAct act("the simulated reader answers what was done at it");
        t.emvPad->cards().padAmount(true);
      }
      ASSERT_TRUE(t.settleUntilShown("请刷卡", 5)) << driver.screen();
    },
    [](PaymentRegisterTest& t) { t.emvPad->cards().insert(sim::emvChipCard()); },
    // The PIN on the pad's keypad once it asks for it.
    [](PaymentRegisterTest& t) {
      if (t.pinKeyed || !t.emvPad->cards().takesPin()) return false;
      t.pinKeyed = true;
      const sim::PersonsAct act("the simulated reader answers what was done at it");
      t.emvPad->cards().padKeys("123456");
      return true;
    },
    {"the PIN pad waits for a card", "the PIN pad waits for its PIN"},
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
    {"the swiper waits for a card", "the card read waits for the PIN on the phone"},
};

// ---- The second vendor's audio readers in the jack ----

// The Tavro audio reader of the model, plugged in and chosen on the
// chooser's row.
std::function<void(PaymentRegisterTest&)> plugTheTavro(const char* model) {
  return [model](PaymentRegisterTest& t) {
    registerTavroAudioAdapter();
    QKPOSManager::sharedQKPOSManager();
    sim::TavroAudioReader::Link link;
    link.model = model;
    t.tavroReader = std::make_shared<sim::TavroAudioReader>(link);
    t.tavroReader->plugIn();
    t.env.runUntilIdle();
  };
}

std::function<void(PaymentRegisterTest&)> chooseTheTavro(const char* row) {
  return [row](PaymentRegisterTest& t) {
    t.driver.tapBarItem("下一步");
    t.env.runUntilIdle();
    t.driver.select(row);
    // The reader is detected once it answers.
    t.env.advance(2.0);
    ASSERT_EQ(t.driver.screen().find(std::string("row \"") + row + "\""), std::string::npos)
        << t.driver.screen();
    startReading(t);
  };
}

void swipeAtTheTavro(PaymentRegisterTest& t) { t.tavroReader->swipe("6222021234567890", "2512"); }

// The PIN on the reader's keypad once it asks for it.
bool pinOnTheTavrosKeypad(PaymentRegisterTest& t) {
  if (t.pinKeyed || !t.tavroReader->isWaitingForPin()) return false;
  t.pinKeyed = true;
  const sim::PersonsAct act("the simulated reader answers what was done at it");
  t.tavroReader->enterPin("123456");
  return true;
}

const Family kTavro1{
    "second_vendor_tavro_1",
    plugTheTavro("1"),
    chooseTheTavro("Tavro 音频刷卡器"),
    swipeAtTheTavro,
    pinOnThePhone,
    {"the reader waits for a card", "the card read waits for the PIN on the phone"}};
const Family kTavro2{"second_vendor_tavro_2",
                     plugTheTavro("2"),
                     chooseTheTavro("Tavro 音频密码键盘刷卡器"),
                     swipeAtTheTavro,
                     pinOnTheTavrosKeypad,
                     {"the Tavro 2 waits for a card and the PIN on its keypad"}};
const Family kTavro17{"second_vendor_tavro_17",
                      plugTheTavro("17"),
                      chooseTheTavro("Tavro 打印刷卡器"),
                      swipeAtTheTavro,
                      pinOnTheTavrosKeypad,
                      {"the Tavro 17 waits for a card and the PIN on its keypad"},
                      // The receipt is printed after the outcome shows.
                      [](PaymentRegisterTest& t) {
                        const auto receipts = t.tavroReader->receipts();
                        return receipts.size() == 1 && receipts[0].complete;
                      }};

// ---- The second vendor's Bluetooth reader ----

const Family kTavroBle{
    "second_vendor_tavro_bluetooth",
    [](PaymentRegisterTest& t) {
      registerTavroBluetoothAdapter();
      t.switchOnInRange(t.tavroModule);
    },
    [](PaymentRegisterTest& t) {
      auto& driver = t.driver;
      const std::string name = t.tavroModule->name().value_or("?");
      ASSERT_NO_FATAL_FAILURE(t.chooseBluetoothDevice("Tavro 蓝牙刷卡器", name));
      // The open's pause, and the key serial number read 2 s after the
      // connection.
      t.env.advance(3.0);
      ASSERT_EQ(QKPOSManager::getUserPOSType(), BTDFB::kPosType) << driver.screen();
      startReading(t);
    },
    [](PaymentRegisterTest& t) { t.tavroModule->insertChip(); },
};

// ---- The ZF200 terminal on Bluetooth LE ----

const Family kTerminal{
    "terminal_zf200",
    [](PaymentRegisterTest& t) {
      registerTerminalAdapter();
      t.switchOnInRange(t.terminal);
    },
    [](PaymentRegisterTest& t) {
      auto& driver = t.driver;
      ASSERT_NO_FATAL_FAILURE(
          t.chooseBluetoothDevice("ZF200 蓝牙终端", sim::SimZF200Peripheral::kName));
      // The connection, and the detection after it.
      t.env.advance(3.0);
      ASSERT_EQ(QKPOSManager::getUserPOSType(), BTZF::kPosType) << driver.screen();
      driver.tapBarItem("下一步");
      ASSERT_TRUE(t.settleUntilShown("请刷卡或插卡", 5)) << driver.screen();
    },
    [](PaymentRegisterTest& t) {
      // The chip's pass takes the PIN on the keypad.
      t.terminal->terminal()->setEmvOutcome({0, 0, {}, std::nullopt, {}, true});
      t.terminal->terminal()->insertChipCard(sim::zf200ChipCard(sim::zf200ChipData()));
    },
    // The PIN on the keypad once the terminal asks for it, confirmed.
    [](PaymentRegisterTest& t) {
      const auto& shown = t.terminal->terminal()->displayLog();
      if (t.pinKeyed || shown.empty() || shown.back().find("输入密码") == std::string::npos)
        return false;
      t.pinKeyed = true;
      const sim::PersonsAct act("the simulated reader answers what was done at it");
      t.terminal->terminal()->pressKeys("123456");
      t.terminal->terminal()->pressKey(13);
      return true;
    },
    {"the terminal waits for its PIN"},
};

TEST_P(PaymentRegisterTest, FromTheCardToTheOutcomeWorkIsUnderWayButWhileAPersonIsAwaited) {
  const Family& family = GetParam();
  family.prepare(*this);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(openCheckout({.fen = 2050}));
  family.upToTheCard(*this);
  if (HasFatalFailure()) return;
  EXPECT_FALSE(platform::WorkInProgress::forPerson().empty())
      << "the wait for the card is a person's";
  {
    const sim::PersonsAct act("the simulated reader answers what was done at it");
    family.act(*this);
  }
  const std::vector<Gap> gaps = gapsUpToTheOutcome();
  std::ostringstream told;
  for (const Gap& g : gaps) told << "at " << g.at << " s nothing held:\n" << g.screen << "\n";
  EXPECT_TRUE(gaps.empty()) << told.str();
  EXPECT_EQ(awaited, family.awaited);
  ASSERT_TRUE(shownAlert());
  EXPECT_EQ(shownAlert()->title(), "交易成功");
}

INSTANTIATE_TEST_SUITE_P(EveryReaderFamily, PaymentRegisterTest,
                         ::testing::Values(kEmvAudio, kOldAudio, kOldPad, kEmvPad, kSwiper, kTavro1,
                                           kTavro2, kTavro17, kTavroBle, kTerminal),
                         [](const ::testing::TestParamInfo<Family>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
