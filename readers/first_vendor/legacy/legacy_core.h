// What the two legacy protocol cores share: a delegate held weakly, the
// claim on the hub with the core's client code, and the controller state
// they report.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "readers/first_vendor/link/generic_audio_controller.h"

// How a core asks the unified controller to reset itself (back to its own
// protocol with no product known, the hub its own again). The unified
// controller installs the hook; the cores cannot reach it otherwise.
inline std::mutex& legacyUnifiedResetMutex() {
  static std::mutex mutex;
  return mutex;
}
inline std::function<void()>& legacyUnifiedResetSlot() {
  static std::function<void()> hook;
  return hook;
}
inline void setLegacyUnifiedControllerReset(std::function<void()> hook) {
  std::lock_guard lock(legacyUnifiedResetMutex());
  legacyUnifiedResetSlot() = std::move(hook);
}
inline void resetUnifiedControllerFromLegacyCore() {
  std::function<void()> hook;
  {
    std::lock_guard lock(legacyUnifiedResetMutex());
    hook = legacyUnifiedResetSlot();
  }
  if (hook) hook();
}

template <class Delegate>
class LegacyCoreBase : public GA_GenericAudioControllerDelegate {
 public:
  void setDelegate(std::weak_ptr<Delegate> delegate) {
    std::lock_guard lock(delegateMutex_);
    delegate_ = std::move(delegate);
  }
  std::shared_ptr<Delegate> delegate() const {
    std::lock_guard lock(delegateMutex_);
    return delegate_.lock();
  }
  int getControllerState() const { return state_.load(); }

  // The hub's device events and audio states: the core's protocol acts on
  // them; nothing here yet.
  void onEvent(int /*eventCode*/) override {}
  void onAudioStateChange(int /*audioState*/) override {}

 protected:
  // The hub's delegate becomes this core, with its client code.
  void claimHub(const std::shared_ptr<GA_GenericAudioControllerDelegate>& self, int clientCode) {
    auto hub = GA_GenericAudioController::sharedController();
    hub->setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate>(self));
    hub->setClientCode(clientCode);
  }
  void setControllerState(int state) { state_.store(state); }

 private:
  mutable std::mutex delegateMutex_;
  std::weak_ptr<Delegate> delegate_;
  std::atomic<int> state_;

 protected:
  explicit LegacyCoreBase(int initialState) : state_(initialState) {}
};
