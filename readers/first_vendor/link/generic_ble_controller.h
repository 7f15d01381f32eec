// The link-layer hub for readers reached only over Bluetooth LE: the hub's
// whole interface without its audio objects. Questions to the audio answer
// no, and an audio transmission finds no reader in the jack (event 0).
// Its shared instance is its own, apart from the hub's.
#pragma once

#include <memory>

#include "readers/first_vendor/link/generic_audio_controller.h"

class GA_GenericBleController : public GA_GenericAudioController {
 public:
  static std::shared_ptr<GA_GenericBleController> sharedController();

  // The builder, validator, history and Bluetooth buffers made afresh, and
  // the observations started; no audio session, player or generator.
  void initAndSetupChildController() override;
  // Partial results dropped, audio not running, audio state 0; no audio
  // object is touched.
  void stopPlayerAndRecorderAndReset() override;
};
