/*
 * Keeps one shared core that takes over the audio hub as its delegate and reports its state.
 * Claiming stores the communication mode first, then takes the hub, then goes idle.
 */
#include "readers/first_vendor/legacy/dire_ruz0_controller.h"

#include "platform/foundation/singleton.h"

namespace {

platform::Singleton<DireRuz0Controller>& direRuz0Singleton() {
  static platform::Singleton<DireRuz0Controller> s;
  return s;
}

}  // namespace

std::shared_ptr<DireRuz0Controller> DireRuz0Controller::sharedController() {
  return direRuz0Singleton().get([] { return std::shared_ptr<DireRuz0Controller>(new DireRuz0Controller()); });
}

void DireRuz0Controller::updateControllerDelegateSetting(int communicationMode) {
  communicationMode_.store(communicationMode);
  claimHub(shared_from_this(), kClientCode);
  changeState(kStateIdle);
}

void DireRuz0Controller::clearDeviceProductDict() {
  std::lock_guard lock(infoMutex_);
  deviceInfo_ = platform::Value::object();
}

platform::Value DireRuz0Controller::deviceInfo() const {
  std::lock_guard lock(infoMutex_);
  return deviceInfo_;
}

void DireRuz0Controller::changeState(int state) {
  // The state is stored before the delegate hears of it, and no lock is held during the callback.
  setControllerState(state);
  if (auto d = delegate()) d->onDireRuz0ControllerStateChanged(state);
}
