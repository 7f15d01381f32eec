// The unified EMV controller's receive path: a reader's replies reach it in
// one of four ways, and the clock then runs on so that the decoded
// callbacks, acknowledgements and time-outs happen. One world serves the
// whole process (virtual clock, run loops, the controller, its record, the
// hub and their threads), brought back after each input to the state a
// fresh one has; ORIN_FUZZ_CHECK_REPLAY=1 checks that against a fresh world
// per input (fuzz_world.h).
//
//   kind 0  channel frames as the hub receives them from the jack: checked
//           (C11, with their CRC) and handed over;
//   kind 1  channel frames whose CRC is taken as good: flags, block byte,
//           data, as the check hands them over (blocks, acknowledgements,
//           refusals, the API command's own check inside);
//   kind 2  API commands straight to the decoder: ID and TLV body;
//   kind 3  the values a Bluetooth LE reader notifies: the hub gathers
//           its byte-stuffed channel frames from them, checks them and
//           hands them over.
//
// Input: the kind (byte 0 mod 4), the product the controller knows (byte 1:
// none, a TLV reader "0301", a PIN pad "0501", the old audio reader's or the
// old pad's firmware), then the items, each a two-byte length
// (little-endian) and that many bytes (kind 1: flags and block byte first;
// kind 2: the two ID bytes first; kind 3: one notified value).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/channel_fields.h"
#include "fuzz/first_vendor_world.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_world.h"
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/test_environment.h"
#include "platform/foundation/value.h"
#include "readers/first_vendor/emv/emv_device_cmd_temp_data.h"
#include "readers/first_vendor/emv/emv_device_controller.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"
#include "readers/first_vendor/link/generic_audio_controller.h"

namespace {

// Takes every callback the controller offers, and notes each in the
// trace, with the values of its generic form.
class ListeningDelegate : public EmvDeviceControllerDelegate {
 public:
  explicit ListeningDelegate(fuzz::Trace& trace) : trace_(trace) {}
  bool implements(Callback callback) const override {
    trace_.add(platform::format("callback %d", static_cast<int>(callback)));
    return true;
  }
  void onEmvDeviceGenericCallback(const EmvWrapper& wrapperDict) override {
    if (fuzz::Trace::kept()) trace_.add("values " + fuzz::traceText(wrapperDict.values()));
  }

 private:
  fuzz::Trace& trace_;
};

constexpr std::array<const char*, 5> kProducts = {"", "0301", "0501", "ProductID_OldFW_RezUzova",
                                                  "ProductID_OldFW_DireRuz"};

platform::Value apiCommand(const platform::bytes::Bytes& item) {
  char id[5] = "0000";
  if (item.size() >= 2) std::snprintf(id, sizeof id, "%02X%02X", item[0], item[1]);
  const platform::bytes::Bytes body(item.begin() + std::min<std::ptrdiff_t>(2, static_cast<std::ptrdiff_t>(item.size())),
                                    item.end());
  return platform::Value{{"apiCommandID", std::string(id)}, {"apiCommandData", platform::makeData(body)}};
}

// What the controller and the hub show after a step: its state, the frame
// the hub wrote last and the audio state.
void noteStep(fuzz::Trace& trace, EmvDeviceController& controller, GA_GenericAudioController& hub) {
  if (!fuzz::Trace::kept()) return;
  trace.add(platform::format("state %d sent [%s] audio %d", controller.getEmvDeviceControllerState(),
                             hub.getDebugHexString_SendByte().c_str(), hub.audioState()));
}

// Runs one input in `env` and answers its trace.
std::string runInput(const std::uint8_t* data, std::size_t size, platform::TestEnvironment& env) {
  fuzz::Input in(data, size);
  const int kind = in.byte() % 4;
  const std::string product = kProducts[in.byte() % kProducts.size()];
  std::vector<platform::bytes::Bytes> items;
  while (in.remaining() > 0) items.push_back(in.takeBytes(in.u16()));

  fuzz::Trace trace;
  auto controller = EmvDeviceController::sharedController();
  auto delegate = std::make_shared<ListeningDelegate>(trace);
  controller->setDelegate(delegate);
  if (!product.empty()) {
    EmvDevice_CmdTempData::sharedInstance()->update(
        [&](EmvDeviceCmdFields& f) { f.deviceProductDict[kKey_deviceProductDict_deviceProductID] = product; });
  }
  auto hub = GA_GenericAudioController::sharedController();
  for (const auto& item : items) {
    switch (kind) {
      case 0: hub->validateSignalResult(static_cast<int>(item.size()), item, false); break;
      case 1: controller->onDataReceived(fuzz::channelFields(item)); break;
      case 2: controller->decodeTlvCommandFormat(apiCommand(item)); break;
      default: hub->onBTv4DataReceived(item); break;
    }
    env.runUntilIdle();
    noteStep(trace, *controller, *hub);
  }
  // The delayed callbacks, acknowledgements, time-outs and resends.
  env.advance(5);
  noteStep(trace, *controller, *hub);
  controller->stopAudio();
  env.runUntilIdle();
  noteStep(trace, *controller, *hub);
  return trace.text();
}

// The world every input starts from: the legacy cores (the controller
// hands an old reader's frames to them), then the controller with its
// record, and the hub.
void makeWorld() {
  AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
  fuzz::makeLegacyCores();
  EmvDeviceController::sharedController();
}

// The reset's steps (fuzz::KeptWorld): the controller, the cores and the
// hub quietened; then made as new in makeWorld()'s order.
void quietenWorld() {
  fuzz::quietenController(EmvDeviceController::sharedController(), &EmvDeviceController::ResetTimerAndResetTempData);
  fuzz::quietenLegacyCores();
  fuzz::quietenHub();
}
void renewWorld() {
  fuzz::renewHub();
  fuzz::renewLegacyCores();
  EmvDevice_CmdTempData::sharedInstance()->update([](EmvDeviceCmdFields& f) { f = EmvDeviceCmdFields{}; });
  EmvDeviceController::sharedController()->initAllObject();
}

constexpr fuzz::KeptWorld kWorld{makeWorld, quietenWorld, renewWorld, runInput};

}  // namespace

ORIN_FUZZ_KEPT_WORLD_ENTRY_POINTS(kWorld)
