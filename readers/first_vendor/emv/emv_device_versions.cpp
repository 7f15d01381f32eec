/*
 * Supplies the version texts; the build number asks the shared audio controller anew at each call,
 * so nothing is cached here.
 */
#include "readers/first_vendor/emv/emv_device_versions.h"

#include "readers/first_vendor/link/generic_audio_controller.h"

std::string emvDeviceApiVersion() { return "1.0.0"; }

std::string emvDeviceApiBuildNumber() {
  auto hub = GA_GenericAudioController::sharedController();
  return hub->getAudioEngineVersion() + "." + hub->getAudioDecoderVersion() + "." +
         GA_GenericAudioController::getGA_GenericAudioControllerVersion() + ".1028.T1";
}
