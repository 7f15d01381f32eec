// The old audio reader's core on the jack with the simulated old-firmware
// reader plugged in, a recording delegate, and helpers that run the
// virtual clock until something happens.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/bytes.h"
#include "readers/first_vendor/emv/global/global_emv_enum.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_controller.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"
#include "tests/readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_recording_delegate.h"
#include "tests/sim/first_vendor/emv_reader/old_audio_reader.h"
#include "tests/support/orin_test.h"

class RezCoreTest : public OrinTest {
 protected:
  using Bytes = platform::bytes::Bytes;
  using Calls = std::vector<std::string>;
  using Message = sim::OldAudioFirmware::Message;
  using Faults = sim::OldAudioFirmware::Faults;

  // The reader answers at this bit rate (4000, or 7350).
  virtual double replyBitRate() const { return 4000; }

  void SetUp() override {
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
    reader = std::make_shared<sim::OldAudioReader>(replyBitRate());
    reader->plugIn();
    core = RezUzova0Controller::sharedController();
    delegate = std::make_shared<RezRecordingDelegate>();
    // As the unified controller hands a reader over.
    core->setDelegate(delegate);
    core->updateControllerDelegateSetting();
    ASSERT_TRUE(core->startAudio());
    env.runUntilIdle();
    delegate->clear();
  }

  sim::OldAudioFirmware& firmware() { return reader->firmware(); }
  // The reader leaves the next `commands` commands unanswered.
  void leaveUnanswered(int commands) {
    Faults faults;
    faults.unansweredCommands = commands;
    firmware().setFaults(faults);
  }
  // The reader's next acknowledgements carry these statuses.
  void acknowledgeWith(std::deque<std::uint8_t> statuses) {
    Faults faults;
    faults.ackStatuses = std::move(statuses);
    firmware().setFaults(faults);
  }
  std::shared_ptr<GA_GenericAudioController> hub() { return GA_GenericAudioController::sharedController(); }
  std::shared_ptr<RezUzova0_CmdTempData> record() { return RezUzova0_CmdTempData::sharedInstance(); }

  // Runs the clocks until `done` holds or `seconds` of virtual time pass.
  bool waitFor(const std::function<bool()>& done, double seconds = 10) {
    for (double t = 0; t < seconds; t += 0.01) {
      env.runUntilIdle();
      if (done()) return true;
      env.advance(0.01);
    }
    env.runUntilIdle();
    return done();
  }
  // Waits until the delegate has `n` calls, then a little longer to see
  // that no more come.
  Calls callsAfter(std::size_t n, double quiet = 0.5, double seconds = 10) {
    waitFor([&] { return delegate->calls.size() >= n; }, seconds);
    env.advance(quiet);
    env.runUntilIdle();
    return delegate->calls;
  }
  // Runs the clocks for `seconds` of virtual time.
  void runFor(double seconds) {
    for (double t = 0; t < seconds; t += 0.01) {
      env.runUntilIdle();
      env.advance(0.01);
    }
    env.runUntilIdle();
  }
  // The commands the reader heard, by ID (acknowledgements left out).
  std::vector<int> heardIDs() {
    std::vector<int> ids;
    for (const auto& h : firmware().heardCommands()) ids.push_back(h.id);
    return ids;
  }
  // The data of the last command of that ID the reader heard.
  Bytes lastHeard(int id) {
    Bytes data;
    bool found = false;
    for (const auto& h : firmware().heardCommands()) {
      if (h.id == id) {
        data = h.data;
        found = true;
      }
    }
    EXPECT_TRUE(found) << "the reader heard no command " << id;
    return data;
  }
  // Waits until the reader heard a command of that ID (n times).
  bool waitForCommand(int id, int times = 1, double seconds = 10) {
    return waitFor([&] { return firmware().timesHeard(static_cast<std::uint8_t>(id)) >= times; }, seconds);
  }
  // Whether the hub has a frame with this ID in its history (received or
  // sent).
  bool inHistory(int id, bool received) {
    for (const auto& entry : hub()->commandHistory()) {
      if (platform::intOf(entry, "cCmdID", -1) == id && platform::boolOf(entry, "isReceived") == received) return true;
    }
    return false;
  }
  // How many frames with this ID the hub has in its history.
  int countInHistory(int id, bool received) {
    int n = 0;
    for (const auto& entry : hub()->commandHistory()) {
      if (platform::intOf(entry, "cCmdID", -1) == id && platform::boolOf(entry, "isReceived") == received) ++n;
    }
    return n;
  }
  // Starts a transaction the reader takes: afterwards the guard lets
  // transaction messages pass.
  void startTransaction() {
    core->startEmv(GlobalEmvEnum_EmvOption_Start);
    ASSERT_TRUE(waitFor([&] { return inHistory(0xF1, true); })) << "the reader took the start";
    env.runUntilIdle();
  }
  static std::string hex(const Bytes& bytes) { return platform::bytes::hexEncode(bytes, true); }
  static Bytes bytes(const std::string& hexText) { return GA_GenericAudioController::hexStringToBytes(hexText); }

  std::shared_ptr<sim::OldAudioReader> reader;
  std::shared_ptr<RezUzova0Controller> core;
  std::shared_ptr<RezRecordingDelegate> delegate;
};
