// The device functions the consoles share: the device-information loop,
// which the key-injection loop shares, and the battery warning.
#include <utility>

#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/label.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "readers/first_vendor/consoles/test_console.h"
#include "readers/first_vendor/emv/global/request_titles.h"

TestConsole::LoopMode& TestConsole::LoopMode::operator=(bool runs) {
  if (!runs) held_.end();
  else if (!held_.isHeld())
    held_ = platform::Work::personsLoop(console_.consoleWords() + " runs its device-information loop until Stop Loop");
  return *this;
}

void TestConsole::btnAction_LoopGetDeviceInfo() {
  logAction("btnAction_LoopGetDeviceInfo");
  loopName_ = pressedFunction().empty() ? std::string("the device-information loop") : pressedFunction();
  loopCounter_GetDeviceInfo = 0;
  isLoopGetDeviceInfo = true;
  startDebugTimer();
  setGeneralText(platform::format("Success loop count: %d", loopCounter_GetDeviceInfo));
  sendNextLoopRequest();
}

std::string TestConsole::readerWaitsFor() {
  if (auto turn = readerTurn()) return turn->waitsFor();
  return controllerStateNumber() == kControllerWaitingForResponse ? "the request before waits for the reader's answer"
                                                                   : "";
}

bool TestConsole::deviceInfoTapOnlyRefused() {
  if (readerWaitsFor().empty()) return false;
  controllerGetDeviceInfo();
  return true;
}

void TestConsole::sendNextLoopRequest() {
  platform::cancelPreviousPerformRequests(this, "sendNextLoopRequest");
  if (!isLoopGetDeviceInfo) return;
  // The loop waits its turn: a request of the tester's still waiting for
  // its answer goes first, and neither is refused for the other. Told
  // when the reader is free, the loop sends in that same task, so that no
  // tap comes between.
  if (!readerWaitsFor().empty()) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto next = [weak] {
      if (auto self = std::dynamic_pointer_cast<TestConsole>(weak.lock())) self->sendNextLoopRequest();
    };
    if (auto turn = readerTurn()) {
      // One turn asked at a time: a second would send a second request.
      if (std::exchange(loopTurnAsked_, true)) return;
      turn->whenFree([weak, next] {
        if (auto self = std::dynamic_pointer_cast<TestConsole>(weak.lock())) self->loopTurnAsked_ = false;
        next();
      });
    } else {
      platform::performAfterDelay(this, "sendNextLoopRequest", kLoopTurnCheck, next);
    }
    return;
  }
  // The loop's own request bears the loop's name, whenever it is sent,
  // and is the loop's work in the register.
  const EmvRequestAskedAs named(loopName_);
  const auto own = isLoopGetDeviceInfo.ownRequest();
  controllerGetDeviceInfo();
}

void TestConsole::btnAction_StopLoopGetDeviceInfo() {
  logAction("btnAction_StopLoopGetDeviceInfo");
  isLoopGetDeviceInfo = false;
  isLoopTransaction = false;
}

void TestConsole::btnAction_LoopKeyInjection() {
  logAction("btnAction_LoopKeyInjection");
  loopCounter_GetDeviceInfo = 0;
  isLoopGetDeviceInfo = true;
  isLoopTransaction = false;
  startDebugTimer();
  setGeneralText(platform::format("Success loop count: %d", loopCounter_GetDeviceInfo));
  const auto own = isLoopGetDeviceInfo.ownRequest();
  prepareKeyInjectionData();
}

void TestConsole::countDeviceInfoAnswer() {
  ++loopCounter_GetDeviceInfo;
  const std::string line = lblGeneralData ? lblGeneralData->text() : std::string();
  setGeneralText(platform::format("Success loop count: %d\n%@", loopCounter_GetDeviceInfo, line));
  if (!isLoopGetDeviceInfo) return;
  printDebugTimer();
  sendNextLoopRequest();
}

void TestConsole::keyInjectionResult(bool isSuccess) {
  ++loopCounter_GetDeviceInfo;
  if (isSuccess) {
    setGeneralText(platform::format("Success loop count: %d", loopCounter_GetDeviceInfo));
    if (!isLoopGetDeviceInfo) return;
    printDebugTimer();
    const auto own = isLoopGetDeviceInfo.ownRequest();
    prepareKeyInjectionData();
    return;
  }
  setGeneralText(platform::format("Success loop count: %d\nWait 0x91 Timeout!!!", loopCounter_GetDeviceInfo));
  printDebugTimer();
  isLoopGetDeviceInfo = false;
}

void TestConsole::showBatteryWarning(int batteryStatus) {
  std::string key;
  if (batteryStatus == 1) {
    resetUI();
    key = "onBatteryLow_VeryLowBattery";
  } else if (batteryStatus == 0) {
    key = "onBatteryLow_LowBattery";
  } else {
    return;
  }
  const std::string text = consoles::localizedText(key);
  setGeneralText(text);
  setLabel(lblError, text);
}
