// The contract of AudioBaseManager::detach over every adapter type, each
// with its simulated reader: once detached while a request or a search of
// its is under way, no report reaches the listener however the reader
// goes on, the adapter holds no audio and no radio, nothing of its is
// outstanding and the register of work in progress holds nothing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/audio_session.h"
#include "platform/ble/simulated_radio.h"
#include "platform/foundation/thread.h"
#include "platform/foundation/work_in_progress.h"
#include "readers/first_vendor/emv/adapters/audio_kwposic.h"
#include "readers/first_vendor/emv/adapters/bt_kwpos.h"
#include "readers/first_vendor/emv/emv_device_controller.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"
#include "readers/first_vendor/link/swiper/audio_zezud.h"
#include "readers/first_vendor/link/swiper/dozuzuz_controller.h"
#include "readers/second_vendor/audio/audio_tavro.h"
#include "readers/second_vendor/audio/vcom.h"
#include "readers/second_vendor/bluetooth/bt_dfb.h"
#include "readers/terminal/adapter/bt_zf.h"
#include "tests/checkout/reader_screens_test_support.h"
#include "tests/sim/first_vendor/emv_reader/emv_audio_reader.h"
#include "tests/sim/first_vendor/emv_reader/emv_ble_pad.h"
#include "tests/sim/first_vendor/swiper_reader.h"
#include "tests/sim/second_vendor/tavro_audio_reader.h"
#include "tests/sim/second_vendor/tavro_ble_module.h"
#include "tests/sim/zf200/sim_zf200_peripheral.h"
#include "tests/support/recording_reader_listener.h"

namespace {

// An adapter type with its reader: `bring` puts the reader in the jack or
// in range and answers the adapter; `start` asks the adapter for what keeps
// it busy; `goOn` makes the reader send; `held` says what the adapter or
// its library still holds ("" for nothing).
struct AdapterCase {
  const char* name;
  std::function<std::shared_ptr<AudioBaseManager>()> bring;
  std::function<void(AudioBaseManager&)> start;
  std::function<void()> goOn;
  std::function<std::string()> held;
};

class AdapterDetachTest : public ReaderScreensTest, public ::testing::WithParamInterface<AdapterCase> {
 protected:
  void SetUp() override {
    ReaderScreensTest::SetUp();
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
  }
  void TearDown() override {
    audio::AudioSession::sharedInstance()->unplug();
    env.runUntilIdle();
  }

  // Brings the case's reader, starts the adapter's work, detaches it
  // through `detach`, and checks what a detached adapter promises: at
  // once, and however the reader goes on afterwards.
  using Detach = std::function<void(const std::shared_ptr<AudioBaseManager>&)>;
  void detachAndCheck(const Detach& detach);
};

// The simulated readers live as long as the test's case needs them.
std::shared_ptr<audio::JackDevice> gJackReader;
std::shared_ptr<sim::TavroAudioReader> gTavroReader;
std::shared_ptr<ble::SimulatedPeripheral> gPeripheral;
std::function<void()> gAdvertise;

std::string searchHeld(const BTBaseManager& adapter) { return adapter.searching() ? "a search" : ""; }

const AdapterCase kCases[] = {
    {"swiper",
     [] {
       gJackReader = std::make_shared<sim::SwiperReader>();
       audio::AudioSession::sharedInstance()->plugIn(gJackReader);
       registerAudioZEZUD();
       return std::shared_ptr<AudioBaseManager>(AudioZEZUD::sharedAudioPosInstance());
     },
     [](AudioBaseManager& a) { a.getCardNo(); },
     [] { std::static_pointer_cast<sim::SwiperReader>(gJackReader)->swipe("6222021234567890123", "2512"); },
     [] {
       auto controller = DOzuzuzController::sharedController();
       if (controller->delegate()) return std::string("the controller's delegate");
       if (controller->getDOzuzuzState() != 0) return std::string("a request");
       return std::string();
     }},
    {"emv audio reader",
     [] {
       auto reader = std::make_shared<sim::EmvAudioReader>();
       reader->cards();
       gJackReader = reader;
       audio::AudioSession::sharedInstance()->plugIn(gJackReader);
       registerAudioKWPOSIC();
       return std::shared_ptr<AudioBaseManager>(AudioKWPOSIC::sharedAudioPosInstance());
     },
     [](AudioBaseManager& a) { a.getKsn(); },
     [] {},
     [] {
       auto controller = EmvDeviceController::sharedController();
       if (controller->delegate()) return std::string("the controller's delegate");
       if (controller->communicationMode() != EmvDeviceController::kModeNone) return std::string("its audio");
       return std::string();
     }},
    {"tavro audio reader",
     [] {
       sim::TavroAudioReader::Link link;
       link.model = "2";
       gTavroReader = std::make_shared<sim::TavroAudioReader>(link);
       gTavroReader->plugIn();
       registerTavroAudioAdapter();
       return std::shared_ptr<AudioBaseManager>(AudioTavro::sharedAudioPosInstance());
     },
     [](AudioBaseManager& a) { a.getCardNo(); },
     [] { gTavroReader->swipe("6222021234567890", "2512"); },
     [] {
       auto api = vcom::getInstance();
       if (api->eventListener()) return std::string("vcom's listener");
       if (api->itTimer()) return std::string("a command's timer");
       return std::string();
     }},
    {"tavro bluetooth reader",
     [] {
       auto module = sim::TavroBleModule::create();
       module->switchOn();
       gPeripheral = module;
       gAdvertise = [module] { ble::SimulatedRadio::shared()->advertise(module); };
       registerTavroBluetoothAdapter();
       return std::shared_ptr<AudioBaseManager>(BTDFB::sharedAudioPosInstance());
     },
     [](AudioBaseManager& a) { static_cast<BTBaseManager&>(a).startSearch(); },
     [] { gAdvertise(); },
     [] {
       auto adapter = BTDFB::sharedAudioPosInstance();
       if (adapter->isConnected() || gPeripheral->isConnected()) return std::string("the link");
       return searchHeld(*adapter);
     }},
    {"zf200 terminal",
     [] {
       auto terminal = sim::SimZF200Peripheral::create();
       terminal->switchOn();
       gPeripheral = terminal;
       gAdvertise = [terminal] { ble::SimulatedRadio::shared()->advertise(terminal); };
       registerTerminalAdapter();
       return std::shared_ptr<AudioBaseManager>(BTZF::sharedAudioPosInstance());
     },
     [](AudioBaseManager& a) { static_cast<BTBaseManager&>(a).startSearch(); },
     [] { gAdvertise(); },
     [] {
       if (gPeripheral->isConnected()) return std::string("the link");
       return searchHeld(*BTZF::sharedAudioPosInstance());
     }},
    {"pin pad",
     [] {
       auto pad = sim::EmvBlePad::create();
       pad->switchOn();
       gPeripheral = pad;
       gAdvertise = [pad] { ble::SimulatedRadio::shared()->advertise(pad); };
       registerBTKWPOS();
       return std::shared_ptr<AudioBaseManager>(BTKWPOS::sharedAudioPosInstance());
     },
     [](AudioBaseManager& a) { static_cast<BTBaseManager&>(a).startSearch(); },
     [] { gAdvertise(); },
     [] {
       if (gPeripheral->isConnected()) return std::string("the link");
       return searchHeld(*BTKWPOS::sharedAudioPosInstance());
     }},
};

void AdapterDetachTest::detachAndCheck(const Detach& detach) {
  const AdapterCase& c = GetParam();
  auto adapter = c.bring();
  ASSERT_TRUE(adapter);
  env.runUntilIdle();
  auto listener = std::make_shared<RecordingReaderListener>();
  adapter->setListener(listener);
  c.start(*adapter);
  detach(adapter);
  EXPECT_EQ(c.held(), "") << "once the main thread had its turn";
  // The reader goes on as if nothing happened; every time-out passes.
  c.goOn();
  env.advance(1);
  c.goOn();
  env.advance(200);
  env.runUntilIdle();
  EXPECT_EQ(listener->take(), std::vector<std::string>{});
  EXPECT_EQ(c.held(), "");
  EXPECT_EQ(platform::WorkInProgress::underWay(), std::vector<std::string>{});
  EXPECT_EQ(platform::WorkInProgress::forPerson(), std::vector<std::string>{});
  gJackReader = nullptr;
  gTavroReader = nullptr;
  gPeripheral = nullptr;
  gAdvertise = nullptr;
}

TEST_P(AdapterDetachTest, AfterDetachNothingReachesTheListenerAndNothingIsHeld) {
  detachAndCheck([](const std::shared_ptr<AudioBaseManager>& adapter) { adapter->detach(); });
}

// Detached on a reader's thread, the adapter's library is released by the
// main run loop's next task.
TEST_P(AdapterDetachTest, DetachedOnAReaderThreadTheMainThreadReleasesTheRest) {
  detachAndCheck([this](const std::shared_ptr<AudioBaseManager>& adapter) {
    platform::Thread reader("reader library");
    reader.start();
    reader.performAndWait([adapter] { adapter->detach(); });
    reader.stop();
    env.runUntilIdle();
  });
}

// The search of a Bluetooth adapter holds its work while a reader it
// would take is in range and not reported yet, and nothing once it is.
TEST_F(AdapterDetachTest, ABluetoothSearchHoldsItsWorkWhileItCanFindSomething) {
  registerTerminalAdapter();
  auto adapter = BTZF::sharedAudioPosInstance();
  auto listener = std::make_shared<RecordingReaderListener>();
  adapter->setListener(listener);
  // The scan starts a moment after each search is asked for: a step held
  // until then (the clock stands still here).
  const std::string scanStarts = "the main run loop's step due 0.5 s after its post";
  adapter->startSearch();
  env.runUntilIdle();
  EXPECT_EQ(platform::WorkInProgress::underWay(), std::vector<std::string>{scanStarts}) << "nothing in range";
  adapter->endSearch();
  auto terminal = sim::SimZF200Peripheral::create();
  terminal->switchOn();
  adapter->startSearch();
  env.runUntilIdle();
  EXPECT_EQ(platform::WorkInProgress::underWay(),
            (std::vector<std::string>{scanStarts, "a Bluetooth search is under way", scanStarts}));
  env.advance(0.5);
  ble::SimulatedRadio::shared()->advertise(terminal);
  env.runUntilIdle();
  const auto found = listener->take();
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front(), "devices 23 1");
  EXPECT_EQ(platform::WorkInProgress::underWay(), std::vector<std::string>{}) << "reported";
  // The time is up: the scan stops, the list found stays.
  env.advance(15);
  EXPECT_FALSE(adapter->searching());
  EXPECT_EQ(listener->take(), std::vector<std::string>{});
  adapter->detach();
  env.runUntilIdle();
}

INSTANTIATE_TEST_SUITE_P(EveryAdapter, AdapterDetachTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AdapterCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (ch == ' ') ch = '_';
                           }
                           return name;
                         });

}  // namespace
