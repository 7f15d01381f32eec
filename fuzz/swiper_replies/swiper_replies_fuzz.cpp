// The first vendor's audio swiper's replies as its controller decodes them
// (key serial numbers, versions, battery, the swiped card's packet, PIN
// entry and encryption answers, swipe errors), in a world of its own per
// input (virtual clock, fresh services). The controller decodes only while
// it waits for its reader, so the input says how far it got; the clock
// then runs on so that the delegate's reports and the time-outs happen.
//
// Input: byte 0 bits 0-1 the controller's state (0 idle, 1 waiting for the
// reader, 2 recording, 3 decoding), bit 2 through the hub; then the items:
// validated replies, each the command ID, a two-byte length (little-endian)
// and that many bytes (a generic answer, 0x22, begins with its two-byte
// command-set ID); through the hub, each a two-byte length and that many
// bytes of a frame as the jack delivers it (checked as C04 frames).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/test_environment.h"
#include "platform/foundation/value.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"
#include "readers/first_vendor/link/generic_audio_controller.h"
#include "readers/first_vendor/link/swiper/dozuzuz_controller.h"

namespace {

// Takes every report the controller offers, and does nothing with it.
class Listener : public DOzuzuzControllerDelegate {
 public:
  bool implements(Callback) const override { return true; }
  void onGetFirmwareVersionCompleted(const std::string&) override {}
  void onGetKsnCompleted(const std::string&) override {}
  void onGetBatteryVoltageCompleted(const std::string&) override {}
  void onWaitingForDevice() override {}
  void onWaitingForCardSwipe() override {}
  void onCardSwipeDetected() override {}
  void onDecodingStart() override {}
  void onInterrupted() override {}
  void onIllegalStateError() override {}
  void onTimeout() override {}
  void onDecodeError(int) override {}
  void onDecodeCompleted(const platform::Value&) override {}
  void onError(int, const std::string&) override {}
  void onNoDeviceDetected() override {}
};

struct Item {
  std::uint8_t cmdID = 0;
  platform::bytes::Bytes bytes;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  platform::setLogLevel(platform::LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t flags = in.byte();
  const int state = flags & 3;
  const bool throughHub = flags & 4;
  std::vector<Item> items;
  while (in.remaining() > 0) {
    Item item;
    if (!throughHub) item.cmdID = in.byte();
    item.bytes = in.takeBytes(in.u16());
    items.push_back(std::move(item));
  }

  platform::TestEnvironment env;
  platform::setLogLevel(platform::LogLevel::Off);
  AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
  auto controller = DOzuzuzController::sharedController();
  auto listener = std::make_shared<Listener>();
  controller->setDelegate(listener);
  env.runUntilIdle();
  auto hub = GA_GenericAudioController::sharedController();
  for (const Item& item : items) {
    controller->updateControllerState(state);
    if (throughHub) {
      hub->validateSignalResult(static_cast<int>(item.bytes.size()), item.bytes, false);
    } else {
      // The generic answer's command-set ID goes apart, as the check
      // hands it over.
      platform::Value dict = platform::Value::object();
      platform::bytes::Bytes payload = item.bytes;
      if (item.cmdID == 0x22 && payload.size() >= 2) {
        dict["cmdSetID"] = platform::format("%02X%02X", payload[0], payload[1]);
        payload.erase(payload.begin(), payload.begin() + 2);
      }
      controller->onDataReceived(item.cmdID, payload, dict);
    }
    env.runUntilIdle();
  }
  // The delegate's reports and the time-outs.
  env.advance(5);
  env.runUntilIdle();
  controller->stopAudio();
  env.runUntilIdle();
  return 0;
}
