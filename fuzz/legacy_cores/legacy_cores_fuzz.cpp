// The decoders of the first vendor's two legacy protocol cores (the old
// audio reader's and the old PIN pad's), in a world of their own per input
// (virtual clock, fresh services): each validated frame of the reader, its
// command ID, flag byte and payload, reaches the core as the hub hands it
// over; or, through the hub, the audio reader's frames as the jack
// delivers them (checked as C05 frames) and the PIN pad's Bluetooth LE
// notifications (byte-stuffed frames gathered and checked). The clock then
// runs on so that the decoded callbacks, acknowledgements and time-outs
// happen.
//
// Input: byte 0 bit 0 the core (the PIN pad's, else the audio reader's),
// bit 1 through the hub; then the items: validated frames, each the
// command ID, the flag byte, a two-byte length (little-endian) and that
// many payload bytes; through the hub, each a two-byte length and that many
// bytes of a frame or of a notified value.
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/foundation/log.h"
#include "platform/foundation/test_environment.h"
#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_controller.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_controller.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"
#include "readers/first_vendor/link/generic_audio_controller.h"

namespace {

// Take every callback the cores offer, and do nothing with it.
class RezListener : public RezUzova0ControllerDelegate {
 public:
  bool implements(Callback) const override { return true; }
};
class DireListener : public DireRuz0ControllerDelegate {
 public:
  bool implements(Callback) const override { return true; }
};

struct Frame {
  std::uint8_t cmdID = 0;
  std::uint8_t flag = 0;
  platform::bytes::Bytes payload;  // through the hub: the bytes received
};

// The core claims the hub as it does before its first command.
void claimHub(RezUzova0Controller& core) { core.updateControllerDelegateSetting(); }
void claimHub(DireRuz0Controller& core) { core.updateClientSetting(); }

template <class Core, class Listener>
void decode(const std::vector<Frame>& frames, bool throughHub, platform::TestEnvironment& env) {
  auto core = Core::sharedController();
  auto listener = std::make_shared<Listener>();
  core->setDelegate(listener);
  if (throughHub) claimHub(*core);
  env.runUntilIdle();
  auto hub = GA_GenericAudioController::sharedController();
  for (const Frame& f : frames) {
    if (!throughHub) {
      core->onDataReceived(f.cmdID, f.payload, f.flag);
    } else if (std::is_same_v<Core, DireRuz0Controller>) {
      hub->onBTv4DataReceived(f.payload);
    } else {
      hub->validateSignalResult(static_cast<int>(f.payload.size()), f.payload, false);
    }
    env.runUntilIdle();
  }
  // The delayed callbacks, acknowledgements, time-outs and resends.
  env.advance(5);
  env.runUntilIdle();
  core->setDelegate({});
  env.runUntilIdle();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  platform::setLogLevel(platform::LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t flags = in.byte();
  const bool pad = flags & 1;
  const bool throughHub = flags & 2;
  std::vector<Frame> frames;
  while (in.remaining() > 0) {
    Frame f;
    if (!throughHub) {
      f.cmdID = in.byte();
      f.flag = in.byte();
    }
    f.payload = in.takeBytes(in.u16());
    frames.push_back(std::move(f));
  }

  platform::TestEnvironment env;
  platform::setLogLevel(platform::LogLevel::Off);
  AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
  if (pad) {
    decode<DireRuz0Controller, DireListener>(frames, throughHub, env);
  } else {
    decode<RezUzova0Controller, RezListener>(frames, throughHub, env);
  }
  return 0;
}
