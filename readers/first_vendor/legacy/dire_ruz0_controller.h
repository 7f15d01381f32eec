// The protocol core of the first vendor's old Bluetooth LE PIN pads (the
// one-byte protocol, client code 7). The unified EMV controller hands such
// a pad to it after Init and is its delegate; the core's operations and
// callbacks are filled in with the legacy protocol.
#pragma once

#include <memory>

#include "platform/foundation/value.h"
#include "readers/first_vendor/legacy/legacy_core.h"

// Told of the core's state changes.
class DireRuz0ControllerDelegate {
 public:
  virtual ~DireRuz0ControllerDelegate() = default;
  virtual void onDireRuz0ControllerStateChanged(int /*state*/) {}
};

class DireRuz0Controller : public LegacyCoreBase<DireRuz0ControllerDelegate>,
                           public std::enable_shared_from_this<DireRuz0Controller> {
 public:
  static constexpr int kClientCode = 7;
  // Controller states.
  static constexpr int kStateCommLinkUninitialized = 27;
  static constexpr int kStateIdle = 28;

  static std::shared_ptr<DireRuz0Controller> sharedController();

  // The core claims the hub in the communication mode given (3: Bluetooth
  // LE): it becomes the hub's delegate, client code 7, and is idle.
  void updateControllerDelegateSetting(int communicationMode);
  int communicationMode() const { return communicationMode_.load(); }
  // Forgets the pad's device information.
  void clearDeviceProductDict();
  platform::Value deviceInfo() const;

 private:
  DireRuz0Controller() : LegacyCoreBase(kStateCommLinkUninitialized) {}
  void changeState(int state);

  std::atomic<int> communicationMode_{0};
  mutable std::mutex infoMutex_;
  platform::Value deviceInfo_ = platform::Value::object();
};
