// What the audio EMV reader's test console asks of the reader's public
// controller: the operations its buttons and set-up call. RezUzovaController
// implements it; tests give the console a scripted stand-in. The answers
// come back through RezUzovaControllerDelegate.
#pragma once

#include <memory>
#include <string>

#include "readers/first_vendor/emv/rez_uzova_controller_delegate.h"

class RezUzovaConsoleApi {
 public:
  virtual ~RezUzovaConsoleApi() = default;

  // Life and versions.
  virtual void setDelegate(std::weak_ptr<RezUzovaControllerDelegate> delegate) = 0;
  virtual std::string getApiVersion() const = 0;
  virtual std::string getApiBuildNumber() const = 0;
  virtual int getRezUzovaControllerState() = 0;
  virtual void resetRezUzovaController() = 0;
  virtual void releaseRezUzovaController() = 0;

  // The audio link and the reporting of plug changes.
  virtual void setDetectDeviceChange(bool detect) = 0;
  virtual bool isDevicePresent() const = 0;
  virtual bool startAudio() = 0;
  virtual void stopAudio() = 0;
};
