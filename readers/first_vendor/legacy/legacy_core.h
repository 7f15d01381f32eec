// What the two legacy protocol cores share: a delegate held weakly, the
// claim on the hub with the core's client code, the controller state they
// report, and the hooks through which they reach the layer above them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/value.h"
#include "platform/foundation/work_in_progress.h"
#include "readers/first_vendor/link/generic_audio_controller.h"

// What the legacy cores ask of the unified EMV controller and its
// configuration, which lie above them: the unified controller's library
// installs these. Until it does, a reset reaches nobody and the versions
// are empty dictionaries.
class LegacyCoreHooks {
 public:
  using Reset = std::function<void()>;
  using VersionQuery = std::function<platform::Value()>;

  // Back to the unified controller's own protocol, no product known.
  static void setResetUnifiedController(Reset reset);
  static void resetUnifiedController();
  // The integrated versions and build numbers of the reader controllers.
  static void setIntegratedApiQueries(VersionQuery version, VersionQuery buildNumber);
  static platform::Value integratedApiVersion();
  static platform::Value integratedApiBuildNumber();
};

// The byte helpers both cores offer under the same names.
namespace legacy_bytes {
// The low four bytes of the value, most significant first.
inline platform::bytes::Bytes longIntToBytes(std::int64_t value) {
  const auto low = static_cast<std::uint32_t>(value);
  return {static_cast<std::uint8_t>(low >> 24), static_cast<std::uint8_t>(low >> 16),
          static_cast<std::uint8_t>(low >> 8), static_cast<std::uint8_t>(low)};
}
// The two tag bytes, a two-byte length and the value the hex text holds.
inline void appendTagData(const std::uint8_t* tagId, platform::bytes::Bytes& cmdData, std::string_view hexString) {
  const platform::bytes::Bytes value = GA_GenericAudioController::hexStringToBytes(hexString);
  cmdData.push_back(tagId[0]);
  cmdData.push_back(tagId[1]);
  cmdData.push_back(static_cast<std::uint8_t>(value.size() >> 8));
  cmdData.push_back(static_cast<std::uint8_t>(value.size()));
  cmdData.insert(cmdData.end(), value.begin(), value.end());
}
}  // namespace legacy_bytes

// The hub a legacy core's worker threads use. The caller's side claims the
// shared hub (a command is sent, a connection made, a frame comes in from
// there first); the core's own threads only use the hub claimed last and
// never make one: work still running there while the services are being
// reset would make a hub that outlives them. When that hub is gone, such
// work gets one of its own that nobody shares and that ends with it.
class LegacyHubInUse {
 public:
  std::shared_ptr<GA_GenericAudioController> get(bool onCoreThread) {
    if (onCoreThread) {
      std::lock_guard lock(mutex_);
      if (auto h = inUse_.lock()) return h;
      return std::make_shared<GA_GenericAudioController>();
    }
    auto h = GA_GenericAudioController::sharedController();
    std::lock_guard lock(mutex_);
    inUse_ = h;
    return h;
  }
  // The hub claimed last, if it is still there.
  std::shared_ptr<GA_GenericAudioController> current() const {
    std::lock_guard lock(mutex_);
    return inUse_.lock();
  }

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<GA_GenericAudioController> inUse_;
};

// Whether a reader is there on the link of `communicationMode` (1 audio:
// one in the jack; 2 and 3: a Bluetooth reader connected), as the hub
// knows it. The one answer every first vendor's controller and core gives.
inline bool isReaderPresentOn(GA_GenericAudioController& hub, int communicationMode) {
  switch (communicationMode) {
    case 1:
      return hub.isDevicePresent();
    case 2:
      return hub.isBTv2DeviceConnected();
    case 3:
      return hub.isBTv4DeviceConnected();
    default:
      return false;
  }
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
  // The state; while it is one of the busy states (a command sent waits
  // for the reader's answer, or the pad prints) the core holds that as
  // work under way, in its words. The state and the work change in one
  // step: of two threads setting the state at once, the last one's state
  // is also the last one's work.
  void setControllerState(int state) {
    std::lock_guard lock(workMutex_);
    state_.store(state);
    if (state != busyState_ && state != otherBusyState_) {
      answerWait_.end();
    } else if (!answerWait_.isHeld()) {
      answerWait_ = platform::Work::underWay(answerWords_);
    }
  }

 private:
  mutable std::mutex delegateMutex_;
  std::weak_ptr<Delegate> delegate_;
  std::atomic<int> state_;
  const int busyState_;
  const int otherBusyState_;
  const std::string answerWords_;
  std::mutex workMutex_;
  platform::Work answerWait_;

 protected:
  LegacyCoreBase(int initialState, int busyState, int otherBusyState, std::string answerWords)
      : state_(initialState),
        busyState_(busyState),
        otherBusyState_(otherBusyState),
        answerWords_(std::move(answerWords)) {}
};
