// The swiper's controller with the simulated swiper in the jack, in
// virtual time, and a recording delegate.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "readers/first_vendor/link/swiper/dozuzuz_controller.h"
#include "tests/readers/first_vendor/link/link_test_support.h"
#include "tests/readers/first_vendor/link/swiper/swiper_recorder.h"
#include "tests/sim/first_vendor/swiper_reader.h"
#include "tests/support/orin_test.h"

namespace swiper_test {

using Bytes = platform::bytes::Bytes;
using CB = DOzuzuzControllerDelegate::Callback;
using Heard = sim::SwiperReader::Heard;

class SwiperOnTheJackTest : public OrinTest {
 protected:
  void SetUp() override {
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
    reader->plugIn();
    controller = DOzuzuzController::sharedController();
    controller->setDelegate(recorder);
    // The plug-in runs to its end first and its events are thrown away, so a test's first take()
    // holds only what the test caused.
    env.runUntilIdle();
    recorder->take();
  }

  // A command and its answer over the jack.
  void exchange(double seconds = 1.5) { env.advance(seconds); }

  // In the order heard, repeats included.
  std::vector<std::uint8_t> heardIDs() {
    std::vector<std::uint8_t> ids;
    for (const Heard& h : reader->heardCommands()) ids.push_back(h.cmdID);
    return ids;
  }

  // Starts a swipe that the reader acknowledges.
  void startAcknowledgedSwipe() {
    // The comparison below is exact, so events a test has not taken yet make it fail. A failed
    // ASSERT leaves only this helper; the test itself goes on.
    controller->startDOzuzuz("30313233", "000123");
    exchange();
    ASSERT_EQ(recorder->take(), (std::vector<std::string>{"waiting for device", "waiting for swipe"}));
  }

  std::shared_ptr<sim::SwiperReader> reader = std::make_shared<sim::SwiperReader>();
  std::shared_ptr<DOzuzuzController> controller;
  // Opts in to the PIN, key, encryption and APDU callbacks, which implements() would otherwise
  // deny unless the base class reports them.
  std::shared_ptr<SwiperRecorder> recorder = std::make_shared<SwiperRecorder>(
      std::set<CB>{CB::onWaitingForPinEntry, CB::onPinEntryDetected, CB::onEPBDetected, CB::onSetMasterKeyCompleted,
                   CB::onEncryptDataCompleted, CB::onApduResponseReceived, CB::onBatchApduResponseReceived});
};

}  // namespace swiper_test
