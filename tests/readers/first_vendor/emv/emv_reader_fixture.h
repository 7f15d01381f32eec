// The unified controller on the jack with the simulated EMV reader plugged
// in.
#pragma once

#include <algorithm>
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
  }

  // Asks the reader for its key serial numbers.
  static void getKsn(EmvDeviceController& c) { c.getKsn(); }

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

  // The TLV body (hex) of the last command of that ID the reader heard
  // whole; "" when it heard none.
  std::string sentBody(const std::string& id) {
    const auto heard = reader->firmware().heard();
    for (auto it = heard.rbegin(); it != heard.rend(); ++it) {
      if (it->apiId != id || it->data.size() < 6) continue;
      const std::size_t length = static_cast<std::size_t>(it->data[3]) << 8 | it->data[4];
      return platform::bytes::hexEncode(platform::bytes::ByteView(it->data.data() + 5, length), true);
    }
    return {};
  }
  // Waits for the reader to hear a command of that ID; its body.
  std::string bodyOnceSent(const std::string& id, double seconds = 3) {
    waitFor([&] { return !sentBody(id).empty() || heardCount(id) > 0; }, seconds);
    return sentBody(id);
  }
  std::size_t heardCount(const std::string& id) {
    const auto heard = reader->firmware().heardCommands();
    return static_cast<std::size_t>(std::count(heard.begin(), heard.end(), id));
  }
  // The last error reported: its global value and text.
  std::pair<int, std::string> lastError() {
    env.runUntilIdle();
    for (auto it = delegate->generic.rbegin(); it != delegate->generic.rend(); ++it) {
      const platform::Value* name = it->find(kKey_Wrapper_CallbackName);
      if (!name || name->get<std::string>() != "PS_onError:") continue;
      return {getDictData_GlobalEmvEnum(*it, kKey_Wrapper_EnumValue1),
              getDictData_StringData(*it, kKey_Wrapper_StringData1)};
    }
    return {0, ""};
  }

  std::shared_ptr<EmvDevice_CmdTempData> record = EmvDevice_CmdTempData::sharedInstance();
  std::shared_ptr<sim::EmvAudioReader> reader;
};
