// A scripted stand-in for the audio EMV reader's controller: it records
// every call the console makes and answers as the test sets it; the test
// plays the controller's callbacks on the delegate the console gave it.
// `shared` is what the console asks for the shared controller: it counts
// the asks and hands out this one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "readers/first_vendor/emv/rez_uzova_console_api.h"

class FakeRezUzovaController : public RezUzovaConsoleApi, public std::enable_shared_from_this<FakeRezUzovaController> {
 public:
  void setDelegate(std::weak_ptr<RezUzovaControllerDelegate> delegate) override {
    calls.push_back(delegate.lock() ? "setDelegate" : "setDelegate none");
    delegate_ = std::move(delegate);
  }
  std::shared_ptr<RezUzovaControllerDelegate> delegate() const { return delegate_.lock(); }

  std::string getApiVersion() const override { return "2.5.0-Beta6"; }
  std::string getApiBuildNumber() const override { return "W108.7.1.3.1028.T1"; }
  int getRezUzovaControllerState() override { return state; }
  void resetRezUzovaController() override { calls.push_back("resetRezUzovaController"); }
  void releaseRezUzovaController() override { calls.push_back("releaseRezUzovaController"); }

  void setDetectDeviceChange(bool detect) override {
    calls.push_back(std::string("setDetectDeviceChange ") + (detect ? "YES" : "NO"));
  }
  bool isDevicePresent() const override { return present; }
  bool startAudio() override {
    calls.push_back("startAudio");
    return startAudioAnswer;
  }
  void stopAudio() override { calls.push_back("stopAudio"); }

  // The console's way to the shared controller.
  std::function<std::shared_ptr<RezUzovaConsoleApi>()> shared() {
    return [self = weak_from_this()]() -> std::shared_ptr<RezUzovaConsoleApi> {
      auto fake = self.lock();
      if (fake) fake->calls.push_back("sharedController");
      return fake;
    };
  }

  std::vector<std::string> calls;
  bool present = false;
  bool startAudioAnswer = true;
  int state = 1;

 private:
  std::weak_ptr<RezUzovaControllerDelegate> delegate_;
};
