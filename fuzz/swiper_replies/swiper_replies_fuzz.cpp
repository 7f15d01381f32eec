// The first vendor's audio swiper's replies as its controller decodes them
// (key serial numbers, versions, battery, the swiped card's packet, PIN
// entry and encryption answers, swipe errors). The controller decodes
// only while it waits for its reader, so the input says how far it got;
// the clock then runs on so that the delegate's reports and the time-outs
// happen. One world serves the whole process (virtual clock, run loops,
// the controller, the hub and its thread), brought back after each input
// to the state a fresh one has; ORIN_FUZZ_CHECK_REPLAY=1 checks that
// against a fresh world per input (fuzz_world.h).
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

#include "fuzz/first_vendor_world.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_world.h"
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/test_environment.h"
#include "platform/foundation/value.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"
#include "readers/first_vendor/link/generic_audio_controller.h"
#include "readers/first_vendor/link/swiper/dozuzuz_controller.h"

namespace {

// Takes every report the controller offers, and notes each in the trace.
class Listener : public DOzuzuzControllerDelegate {
 public:
  explicit Listener(fuzz::Trace& trace) : trace_(trace) {}
  bool implements(Callback callback) const override {
    trace_.add(platform::format("callback %d", static_cast<int>(callback)));
    return true;
  }
  void onGetFirmwareVersionCompleted(const std::string& version) override { trace_.add("version " + version); }
  void onGetKsnCompleted(const std::string& ksn) override { trace_.add("ksn " + ksn); }
  void onGetBatteryVoltageCompleted(const std::string& voltage) override { trace_.add("battery " + voltage); }
  void onWaitingForDevice() override {}
  void onWaitingForCardSwipe() override {}
  void onCardSwipeDetected() override {}
  void onDecodingStart() override {}
  void onInterrupted() override {}
  void onIllegalStateError() override {}
  void onTimeout() override {}
  void onDecodeError(int error) override { trace_.add(platform::format("decode error %d", error)); }
  void onDecodeCompleted(const platform::Value& card) override {
    if (fuzz::Trace::kept()) trace_.add("card " + fuzz::traceText(card));
  }
  void onError(int code, const std::string& message) override {
    trace_.add(platform::format("error %d ", code) + message);
  }
  void onNoDeviceDetected() override {}

 private:
  fuzz::Trace& trace_;
};

struct Item {
  std::uint8_t cmdID = 0;
  platform::bytes::Bytes bytes;
};

// What the controller and the hub show after a step: the controller's
// state, the frame the hub wrote last and the client it serves.
void noteStep(fuzz::Trace& trace, DOzuzuzController& controller, GA_GenericAudioController& hub) {
  if (!fuzz::Trace::kept()) return;
  trace.add(platform::format("state %d sent [%s] client %d", controller.getDOzuzuzControllerState(),
                             hub.getDebugHexString_SendByte().c_str(), hub.objClientCode()));
}

// Runs one input in `env` and answers its trace.
std::string runInput(const std::uint8_t* data, std::size_t size, platform::TestEnvironment& env) {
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

  fuzz::Trace trace;
  auto controller = DOzuzuzController::sharedController();
  auto listener = std::make_shared<Listener>(trace);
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
    noteStep(trace, *controller, *hub);
  }
  // The delegate's reports and the time-outs.
  env.advance(5);
  env.runUntilIdle();
  noteStep(trace, *controller, *hub);
  controller->stopAudio();
  env.runUntilIdle();
  noteStep(trace, *controller, *hub);
  return trace.text();
}

// The world every input starts from: the controller, which claims the hub.
void makeWorld() {
  AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
  DOzuzuzController::sharedController();
}

// The reset's steps (fuzz::KeptWorld): the controller and the hub
// quietened; then made as new in makeWorld()'s order.
void quietenWorld() {
  fuzz::quietenController(DOzuzuzController::sharedController(), &DOzuzuzController::releaseAudioResource);
  fuzz::quietenHub();
}
void renewWorld() {
  fuzz::renewHub();
  DOzuzuzController::sharedController()->initAllObject();
}

constexpr fuzz::KeptWorld kWorld{makeWorld, quietenWorld, renewWorld, runInput};

}  // namespace

ORIN_FUZZ_KEPT_WORLD_ENTRY_POINTS(kWorld)
