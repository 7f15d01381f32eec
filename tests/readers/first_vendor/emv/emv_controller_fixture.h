// The unified controller with a recording delegate, in a test environment.
#pragma once

#include <memory>

#include "readers/first_vendor/emv/emv_device_controller.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"
#include "tests/readers/first_vendor/emv/emv_recording_delegate.h"
#include "tests/support/orin_test.h"

class EmvControllerTest : public OrinTest {
 protected:
  void SetUp() override {
    // The audio session of the environment is new: so must be the audio
    // controller's memory of having set it up.
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
    controller = EmvDeviceController::sharedController();
    delegate = std::make_shared<EmvRecordingDelegate>();
    controller->setDelegate(delegate);
  }
  // The audio unit stopped and every thread idle before the environment
  // goes: the last reference to the controller is then dropped here, not
  // on one of its threads while the clock ends.
  void TearDown() override {
    controller->stopAudio();
    env.runUntilIdle();
  }

  static EmvWrapper errorWrapper(int value, const std::string& text) {
    EmvWrapper d;
    d.set(kKey_Wrapper_EnumValue1, value).set(kKey_Wrapper_StringData1, text);
    return d;
  }
  // Makes the product known, as a TLV reader's Init result would.
  void knowProduct(const std::string& id = "0301") {
    EmvDevice_CmdTempData::sharedInstance()->update(
        [&](EmvDeviceCmdFields& f) { f.deviceProductDict[kKey_deviceProductDict_deviceProductID] = id; });
  }
  std::vector<std::string> deliveredCalls() {
    env.runUntilIdle();
    return delegate->calls;
  }

  std::shared_ptr<EmvDeviceController> controller;
  std::shared_ptr<EmvRecordingDelegate> delegate;
};
