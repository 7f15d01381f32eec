// The decoders of the first vendor's two legacy protocol cores (the old
// audio reader's and the old PIN pad's): each validated frame of the reader, its
// command ID, flag byte and payload, reaches the core as the hub hands it
// over; or, through the hub, the audio reader's frames as the jack
// delivers them (checked as C05 frames) and the PIN pad's Bluetooth LE
// notifications (byte-stuffed frames gathered and checked). The clock then
// runs on so that the decoded callbacks, acknowledgements and time-outs
// happen. One world serves the whole process (virtual clock, run loops,
// both cores, the hub and their threads), brought back after each input
// to the state a fresh one has; ORIN_FUZZ_CHECK_REPLAY=1 checks that
// against a fresh world per input (fuzz_world.h).
//
// Input: byte 0 bit 0 the core (the PIN pad's, else the audio reader's),
// bit 1 through the hub; then the items: validated frames, each the
// command ID, the flag byte, a two-byte length (little-endian) and that
// many payload bytes; through the hub, each a two-byte length and that many
// bytes of a frame or of a notified value.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "fuzz/first_vendor_world.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_world.h"
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/test_environment.h"
#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_controller.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_controller.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"
#include "readers/first_vendor/link/generic_audio_controller.h"

namespace {

// Take every callback the cores offer, and note each in the trace.
template <class Delegate>
class Listener : public Delegate {
 public:
  explicit Listener(fuzz::Trace& trace) : trace_(trace) {}
  bool implements(typename Delegate::Callback callback) const override {
    trace_.add(platform::format("callback %d", static_cast<int>(callback)));
    return true;
  }

 private:
  fuzz::Trace& trace_;
};

struct Frame {
  std::uint8_t cmdID = 0;
  std::uint8_t flag = 0;
  platform::bytes::Bytes payload;  // through the hub: the bytes received
};

// The core claims the hub as it does before its first command.
void claimHub(RezUzova0Controller& core) { core.updateControllerDelegateSetting(); }
void claimHub(DireRuz0Controller& core) { core.updateClientSetting(); }

// What making the core does to the hub: the old PIN pad's core claims it.
void claimOnMaking(RezUzova0Controller& /*core*/) {}
void claimOnMaking(DireRuz0Controller& core) { core.updateClientSetting(); }

// What the core and the hub show after a step: the core's state, the frame
// the hub wrote last and the client it serves.
template <class Core>
void noteStep(fuzz::Trace& trace, Core& core, GA_GenericAudioController& hub) {
  if (!fuzz::Trace::kept()) return;
  trace.add(platform::format("state %d sent [%s] client %d", core.getControllerState(),
                             hub.getDebugHexString_SendByte().c_str(), hub.objClientCode()));
}

template <class Core, class Delegate>
void decode(const std::vector<Frame>& frames, bool throughHub, platform::TestEnvironment& env, fuzz::Trace& trace) {
  auto core = Core::sharedController();
  claimOnMaking(*core);
  auto listener = std::make_shared<Listener<Delegate>>(trace);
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
    noteStep(trace, *core, *hub);
  }
  // The delayed callbacks, acknowledgements, time-outs and resends.
  env.advance(5);
  env.runUntilIdle();
  noteStep(trace, *core, *hub);
  core->setDelegate({});
  env.runUntilIdle();
  noteStep(trace, *core, *hub);
}

// Runs one input in `env` and answers its trace.
std::string runInput(const std::uint8_t* data, std::size_t size, platform::TestEnvironment& env) {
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

  fuzz::Trace trace;
  if (pad) {
    decode<DireRuz0Controller, DireRuz0ControllerDelegate>(frames, throughHub, env, trace);
  } else {
    decode<RezUzova0Controller, RezUzova0ControllerDelegate>(frames, throughHub, env, trace);
  }
  return trace.text();
}

// The world every input starts from: both cores and the hub.
void makeWorld() {
  AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
  fuzz::makeLegacyCores();
}

// The reset's steps (fuzz::KeptWorld): the cores and the hub quietened;
// then made as new in makeWorld()'s order.
void quietenWorld() {
  fuzz::quietenLegacyCores();
  fuzz::quietenHub();
}
void renewWorld() {
  fuzz::renewHub();
  fuzz::renewLegacyCores();
}

constexpr fuzz::KeptWorld kWorld{makeWorld, quietenWorld, renewWorld, runInput};

}  // namespace

ORIN_FUZZ_KEPT_WORLD_ENTRY_POINTS(kWorld)
