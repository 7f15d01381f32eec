// The unified controller on the jack with the simulated EMV reader plugged
// in, and an operation that waits behind Init like the controller's own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "readers/first_vendor/emv/emv_device_format_protocol.h"
#include "tests/readers/first_vendor/emv/emv_controller_fixture.h"
#include "tests/sim/first_vendor/emv_reader/emv_audio_reader.h"

class EmvReaderTest : public EmvControllerTest {
 protected:
  using Calls = std::vector<std::string>;
  using Bytes = platform::bytes::Bytes;

  void SetUp() override {
    EmvControllerTest::SetUp();
    reader = std::make_shared<sim::EmvAudioReader>();
    reader->plugIn();
    ASSERT_TRUE(controller->startAudio());
    env.runUntilIdle();
    delegate->calls.clear();
    controller->setDeferredOperation("getKsn", [](EmvDeviceController& c, const platform::Value&) { getKsn(c); });
  }

  // Asks the reader for its key serial numbers, as an operation of the
  // controller does.
  static void getKsn(EmvDeviceController& c) {
    if (!c.isAllowToSendCommand("HostCmd_GetKsn_0x8238", "getKsn", platform::Value::object())) return;
    c.submitTlvCommand("HostCmd_GetKsn_0x8238", {});
  }

  // Runs the clocks until `done` holds or `seconds` of virtual time pass.
  bool waitFor(const std::function<bool()>& done, double seconds = 10) {
    for (double t = 0; t < seconds; t += 0.05) {
      env.runUntilIdle();
      if (done()) return true;
      env.advance(0.05);
    }
    env.runUntilIdle();
    return done();
  }
  // Waits until the delegate has `n` calls, then for a little longer to
  // see that no more come.
  Calls callsAfter(std::size_t n, double quiet = 0.5) {
    waitFor([&] { return delegate->calls.size() >= n; });
    env.advance(quiet);
    env.runUntilIdle();
    return delegate->calls;
  }
  // The reader's key serial numbers as its result carries them.
  static sim::EmvReaderMessage ksnResult() {
    return {0x0239, 0x00, sim::emvReaderTlv({{"DF05", {0x11, 0x22}}, {"DF06", {0x33, 0x44}}})};
  }
  // Identifies the reader and leaves the controller idle with a known product.
  void identify() {
    controller->init0x50();
    ASSERT_TRUE(waitFor([&] { return !controller->isUnknownProduct(); })) << "no Init result";
    env.advance(0.3);
    env.runUntilIdle();
    delegate->calls.clear();
  }

  std::shared_ptr<EmvDevice_CmdTempData> record = EmvDevice_CmdTempData::sharedInstance();
  std::shared_ptr<sim::EmvAudioReader> reader;
};
