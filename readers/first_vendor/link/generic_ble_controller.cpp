/*
 * Builds the shared Bluetooth-only hub on first request, and sets a hub up with fresh children and
 * buffers.
 */
#include "readers/first_vendor/link/generic_ble_controller.h"

#include "platform/foundation/singleton.h"

std::shared_ptr<GA_GenericBleController> GA_GenericBleController::sharedController() {
  static platform::Singleton<GA_GenericBleController> s;
  return s.get([] {
    auto hub = std::make_shared<GA_GenericBleController>();
    hub->init();
    return hub;
  });
}

void GA_GenericBleController::initAndSetupChildController() {
  // Observers come off before the children and buffers are replaced and go back on last, so a
  // repeated setup drops the earlier registrations first.
  removeObserverForKvoAndNotifCenter();
  Children c;
  c.builder = std::make_shared<GA_CommandFormatBuilder>();
  c.validator = std::make_shared<GA_ValidateSignalResult>();
  setChildren(c);
  resetBuffers();
  addObserverForKvoAndNotifCenter();
}

void GA_GenericBleController::stopPlayerAndRecorderAndReset() {
  clearChildControllerTempData();
  setStartedAudioPlayerAndRecorder(false);
  TriggerCallback_AudioStateChange(GA_AudioState_Stopped);
}
