// The protocol core of the first vendor's old audio-jack EMV readers (the
// one-byte protocol, client code 4). The unified EMV controller hands such
// a reader to it after Init and is its delegate; the core's operations
// and callbacks are filled in with the legacy protocol.
#pragma once

#include <memory>

#include "platform/foundation/value.h"
#include "readers/first_vendor/legacy/legacy_core.h"

// Told of the core's state changes.
class RezUzova0ControllerDelegate {
 public:
  virtual ~RezUzova0ControllerDelegate() = default;
  virtual void onRezUzova0ControllerStateChanged(int /*state*/) {}
};

class RezUzova0Controller : public LegacyCoreBase<RezUzova0ControllerDelegate>,
                            public std::enable_shared_from_this<RezUzova0Controller> {
 public:
  static constexpr int kClientCode = 4;
  // Controller states.
  static constexpr int kStateCommLinkUninitialized = 0;
  static constexpr int kStateIdle = 1;

  static std::shared_ptr<RezUzova0Controller> sharedController();

  // The core claims the hub: it becomes the hub's delegate, client code 4.
  void updateControllerDelegateSetting();
  // Starts the hub's audio; the state becomes idle, or stays uninitialised
  // when the audio does not start.
  bool startAudio();
  // The amount given before the reader asks for it; the core sends it when
  // the reader does.
  void setAmount(const platform::Value& amountDict);
  platform::Value presetAmount() const;

 private:
  RezUzova0Controller() : LegacyCoreBase(kStateCommLinkUninitialized) {}
  void changeState(int state);

  mutable std::mutex amountMutex_;
  platform::Value presetAmount_ = platform::Value::object();
};
