// What the audio swiper's controller tells its delegate. Methods up to
// onNoDeviceDetected are required, the others optional: the controller
// calls one only when implements() answers true for it (the required ones
// by default). Every callback is posted to the main run loop.
#pragma once

#include <string>

#include "platform/foundation/value.h"

class DOzuzuzControllerDelegate {
 public:
  enum class Callback {
    onGetFirmwareVersionCompleted,
    onGetKsnCompleted,
    onGetBatteryVoltageCompleted,
    onWaitingForDevice,
    onWaitingForCardSwipe,
    onCardSwipeDetected,
    onDecodingStart,
    onInterrupted,
    onIllegalStateError,
    onTimeout,
    onDecodeError,
    onDecodeCompleted,
    onError,
    onNoDeviceDetected,
    // Optional from here on.
    onWaitingForPinEntry,
    onPinEntryDetected,
    onEPBDetected,
    onSetMasterKeyCompleted,
    onEncryptDataCompleted,
    onApduResponseReceived,
    onBatchApduResponseReceived,
    onDevicePlugged,
    onDeviceUnplugged,
    // Not of the protocol, but sent to a delegate that takes them.
    onReturnPinPadMappingFromVoVOD,
    onReturnEPBFromVoVOD,
  };

  virtual ~DOzuzuzControllerDelegate() = default;
  virtual bool implements(Callback callback) const { return callback <= Callback::onNoDeviceDetected; }

  virtual void onGetFirmwareVersionCompleted(const std::string& version) = 0;
  virtual void onGetKsnCompleted(const std::string& ksn) = 0;
  virtual void onGetBatteryVoltageCompleted(const std::string& voltage) = 0;
  // A command was sent and a reply is awaited.
  virtual void onWaitingForDevice() = 0;
  virtual void onWaitingForCardSwipe() = 0;
  virtual void onCardSwipeDetected() = 0;
  virtual void onDecodingStart() = 0;
  // Audio interrupted, or a running operation stopped by stopDOzuzuz.
  virtual void onInterrupted() = 0;
  // A command was asked for while another one runs.
  virtual void onIllegalStateError() = 0;
  virtual void onTimeout() = 0;
  // 0 the swipe failed, 1 a checksum failed, 2 malformed, unknown or of
  // the wrong length.
  virtual void onDecodeError(int decodeResult) = 0;
  virtual void onDecodeCompleted(const platform::Value& decodeData) = 0;
  virtual void onError(int errorCode, const std::string& message) = 0;
  virtual void onNoDeviceDetected() = 0;

  virtual void onWaitingForPinEntry() {}
  virtual void onPinEntryDetected(int /*pinKeyResult*/) {}
  virtual void onEPBDetected() {}
  virtual void onSetMasterKeyCompleted(bool /*isSuccess*/) {}
  virtual void onEncryptDataCompleted(const platform::Value& /*data*/) {}
  virtual void onApduResponseReceived(const std::string& /*apdu*/) {}
  virtual void onBatchApduResponseReceived(const platform::Value& /*responses*/) {}
  virtual void onDevicePlugged() {}
  virtual void onDeviceUnplugged() {}
  virtual void onReturnPinPadMappingFromVoVOD(const std::string& /*mapping*/) {}
  virtual void onReturnEPBFromVoVOD(const std::string& /*epb*/) {}
};
