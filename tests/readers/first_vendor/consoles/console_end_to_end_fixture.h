// A test console over the real controllers and the simulated readers,
// opened in a window in virtual time, its log lines kept; the readers it
// may have under it: the EMV audio reader or the one with old firmware in
// the jack, the PIN pad or the one with old firmware on the Bluetooth LE
// radio. The controllers run their own threads and the hub's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ble/simulated_radio.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "readers/first_vendor/emv/emv_device_controller.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"
#include "tests/sim/first_vendor/emv_reader/emv_audio_reader.h"
#include "tests/sim/first_vendor/emv_reader/emv_ble_pad.h"
#include "tests/sim/first_vendor/emv_reader/old_audio_reader.h"
#include "tests/sim/first_vendor/emv_reader/old_pad_peripheral.h"
#include "tests/support/advance_until.h"
#include "tests/support/orin_test.h"

template <typename Console>
class ConsoleEndToEndTest : public OrinTest {
 protected:
  void SetUp() override {
    // The audio session of the environment is new: so must be the audio
    // controller's memory of having set it up.
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
  }
  void TearDown() override {
    // The pads off the radio, the audio stopped and every thread idle
    // before the environment goes.
    if (pad) pad->switchOff();
    if (oldPad) ble::SimulatedRadio::shared()->removePeripheral(oldPad);
    env.advance(1);
    env.runUntilIdle();
    EmvDeviceController::sharedController()->stopAudio();
    window->setRootViewController(nullptr);
    console.reset();
    env.runUntilIdle();
  }

  void open() {
    console = std::make_shared<Console>();
    console->consoleLogObserver = [this](const std::string& line) { lines.push_back(line); };
    window->setRootViewController(console);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }
  // The EMV audio reader in the jack under the console.
  void openWithTheAudioReader() {
    reader->cards();
    reader->plugIn();
    open();
  }
  // The EMV audio reader with old firmware in the jack under the console.
  void openWithTheOldAudioReader() {
    oldReader = std::make_shared<sim::OldAudioReader>();
    oldReader->cards();
    oldReader->plugIn();
    open();
  }
  // The PIN pad in range under the console, not yet connected.
  void openWithThePadInRange() {
    pad = sim::EmvBlePad::create();
    pad->switchOn();
    env.runUntilIdle();
    open();
  }
  // The PIN pad with old firmware in range under the console, not yet
  // connected.
  void openWithTheOldPadInRange() {
    oldPad = std::make_shared<sim::OldPadPeripheral>();
    oldPad->appear();
    env.runUntilIdle();
    open();
  }
  // The unified console answers each request of the reader by itself: the
  // amount, the application, the PIN and the final confirmation.
  void answerEveryRequest() {
    for (auto toggle : {&Console::switchIsAutoSetAmount, &Console::switchIsAutoSelectApplication,
                        &Console::switchIsAutoEnterPin, &Console::switchIsAutoFinalConfirm})
      ((*console).*toggle)->setOn(true);
  }
  // Scans from the console and connects the first device it lists.
  void connectTheFirstListed() {
    driver.tap("Scan BTv4");
    ASSERT_TRUE(waitFor([&] { return !console->txtScanDeviceList->text().empty(); }, 5))
        << status();
    driver.tap("Connect 1");
    ASSERT_TRUE(waitFor([&] { return status() == "onBTv4Connected"; }, 6)) << status();
  }

  // Runs the clocks until `done` holds or `seconds` of virtual time pass.
  bool waitFor(const std::function<bool()>& done, double seconds) {
    return advanceUntil(env, done, seconds, 0.05);
  }
  // The general message, also under an alert.
  std::string status() const { return console->lblGeneralData->text(); }
  std::string log() const { return console->txtDebugMessage->text(); }
  bool logged(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // The alert on top, null when none is shown.
  static std::shared_ptr<ui::AlertView> shownAlert() {
    const auto alerts = ui::AlertView::visibleAlerts();
    return alerts.empty() ? nullptr : alerts.back();
  }

  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<Console> console;
  std::shared_ptr<sim::EmvAudioReader> reader = std::make_shared<sim::EmvAudioReader>();
  std::shared_ptr<sim::OldAudioReader> oldReader;
  std::shared_ptr<sim::EmvBlePad> pad;
  std::shared_ptr<sim::OldPadPeripheral> oldPad;
  std::vector<std::string> lines;
  ui::Driver driver{[this] { env.runUntilIdle(); }};
};
