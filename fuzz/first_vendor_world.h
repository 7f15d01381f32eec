// The first vendor's link and readers kept from one fuzz input to the next
// (fuzz::processEnvironment): the hub, its audio session and the
// controllers are process singletons with worker threads, which a fresh
// world per input would start and stop every time. These bring each back
// to the state a newly made one has, its threads kept; the harnesses'
// replay check (fuzz_world.h) proves it input by input.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "fuzz/fuzz_world.h"
#include "platform/foundation/test_environment.h"
#include "readers/first_vendor/emv/global/global_emv_enum.h"
#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_cmd_temp_data.h"
#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_controller.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_cmd_temp_data.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_controller.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"
#include "readers/first_vendor/link/generic_audio_controller.h"

namespace fuzz {

// The two steps of a kept world's reset for these controllers (KeptWorld in
// fuzz_world.h): quieten (the hub's audio resources released as well), and
// renew.

// The hub's delegate dropped, its audio and Bluetooth resources released
// and the delayed work of it and of its child objects cancelled.
inline void quietenHub() {
  auto hub = GA_GenericAudioController::sharedController();
  hub->setDelegate({});
  const std::vector<const void*> children = {hub->objAudioController().get(), hub->objValidateSignalResult().get(),
                                             hub->objAudioPlayerAndRecorder().get(),
                                             hub->objAudioCommandGenerator().get()};
  hub->releaseSharedController();
  // The hub's own cancel, on the worker thread too: the delayed look at
  // the Bluetooth buffer lives there, and it is marked pending.
  hub->cancelAllCallbackSelector();
  if (auto worker = hub->cmdValidateThread()) {
    platform::performOn(worker, [hub] { hub->cancelAllCallbackSelector(); }, true);
  }
  cancelDelayedWorkEverywhere(hub.get());
  for (const void* child : children) {
    if (child) cancelDelayedWorkEverywhere(child);
  }
  // The look for queued frames is posted with no target.
  cancelDelayedWorkEverywhere(nullptr);
}

// The hub as init() leaves it: client code 2, no buffers or history, its
// child objects and the audio session made afresh.
inline void renewHub() {
  AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
  GA_GenericAudioController::sharedController()->initAllObject();
}

// The two legacy cores, made by every world of a harness that reaches
// them, before the input: made halfway through an input (the old PIN
// pad's core claims the hub when it is made) they would act differently
// from cores an earlier input made. The hub is then as new again, claimed
// by nobody.
inline void makeLegacyCores() {
  RezUzova0Controller::sharedController();
  DireRuz0Controller::sharedController();
  quietenHub();
  renewHub();
}

// A controller without a delegate, `stop` (one of its members) ending its
// command and timers, its delayed work cancelled.
template <class Controller, class Stop>
void quietenController(const std::shared_ptr<Controller>& controller, Stop stop) {
  controller->setDelegate({});
  std::invoke(stop, *controller);
  cancelDelayedWorkEverywhere(controller.get());
}

// Both cores quietened.
inline void quietenLegacyCores() {
  quietenController(RezUzova0Controller::sharedController(), &RezUzova0Controller::ResetTimerAndResetTempData);
  quietenController(DireRuz0Controller::sharedController(), &DireRuz0Controller::resetDireRuz0Controller);
}

// The legacy cores as makeLegacyCores() leaves them, their threads kept:
// records as new, neither of them claiming the hub.
inline void renewLegacyCores() {
  auto rez = RezUzova0Controller::sharedController();
  RezUzova0_CmdTempData::sharedInstance()->update([](RezUzova0CmdFields& f) { f = RezUzova0CmdFields{}; });
  rez->setGA_GenericAudioControllerDelegate({});
  rez->setIsReleasedAudioResource(false);
  rez->setDetectDeviceChange(true);
  rez->setObjFormatProtocol(std::make_shared<RezUzova0_FormatProtocol>());
  rez->updateControllerState(RezUzova0Controller::kStateStopped);
  // What DireRuz0Controller::initAllObject() sets, but for its claim on
  // the hub.
  auto dire = DireRuz0Controller::sharedController();
  DireRuz0_CmdTempData::sharedInstance()->update([](DireRuz0CmdFields& f) { f = DireRuz0CmdFields{}; });
  dire->setSetAmountErrorType(GlobalEmvEnum_ErrorType_InvalidInput);
  dire->updateControllerState(DireRuz0Controller::kStateIdle);
  dire->setCommMode(DireRuz0Controller::kModeBTv4);
}

}  // namespace fuzz
