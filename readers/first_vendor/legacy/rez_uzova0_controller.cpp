/*
 * Keeps one shared core that claims the audio hub, starts its audio and holds an amount set in
 * advance. Starting the audio does not claim the hub; that is a separate call.
 */
#include "readers/first_vendor/legacy/rez_uzova0_controller.h"

#include "platform/foundation/singleton.h"

namespace {

platform::Singleton<RezUzova0Controller>& rezUzova0Singleton() {
  static platform::Singleton<RezUzova0Controller> s;
  return s;
}

}  // namespace

std::shared_ptr<RezUzova0Controller> RezUzova0Controller::sharedController() {
  return rezUzova0Singleton().get([] { return std::shared_ptr<RezUzova0Controller>(new RezUzova0Controller()); });
}

void RezUzova0Controller::updateControllerDelegateSetting() { claimHub(shared_from_this(), kClientCode); }

bool RezUzova0Controller::startAudio() {
  const bool started = GA_GenericAudioController::sharedController()->startGA_GenericAudioController();
  // The delegate is told after every attempt, so a failed start is reported too, even if the state
  // was already uninitialised.
  changeState(started ? kStateIdle : kStateCommLinkUninitialized);
  return started;
}

void RezUzova0Controller::setAmount(const platform::Value& amountDict) {
  std::lock_guard lock(amountMutex_);
  // Replaces the whole earlier amount; nothing is merged.
  presetAmount_ = amountDict;
}

platform::Value RezUzova0Controller::presetAmount() const {
  std::lock_guard lock(amountMutex_);
  return presetAmount_;
}

void RezUzova0Controller::changeState(int state) {
  setControllerState(state);
  if (auto d = delegate()) d->onRezUzova0ControllerStateChanged(state);
}
