// The PIN pad console's device functions: the pad's information once or in
// a loop (the loop shared with the key-injection loop), the key-injection
// data, the session key, data encryption, a phone number typed on the
// pad, a chip card's EMV data and the battery warnings. Each button calls
// one operation of the controller with the console's fixed test data;
// the answers go to the general label and the console log.
#include "readers/first_vendor/consoles/dire_ruz_console.h"

#include <string>

#include "platform/foundation/format.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/text_input.h"
#include "readers/first_vendor/consoles/console_helpers.h"
#include "readers/first_vendor/consoles/console_test_data.h"

bool DireRuz_ViewController::implementsDeviceFunctions(Callback callback) {
  switch (callback) {
    case Callback::onDireRuzReturnDeviceInfo:
    case Callback::onDireRuzReturnInjectSessionKeyResult:
    case Callback::onDireRuzReturnEncryptDataResult:
    case Callback::onDireRuzReturnPhoneNumber:
    case Callback::onDireRuzReturnEmvCardDataResult:
    case Callback::onDireRuzBatteryLow:
      return true;
    default:
      return false;
  }
}

// ---- Device information ----

void DireRuz_ViewController::btnAction_GetDeviceInfo() {
  logAction("btnAction_GetDeviceInfo:");
  isLoopGetDeviceInfo = false;
  loopCounter_GetDeviceInfo = 0;
  if (txtDebugMessage) txtDebugMessage->setText("");
  setGeneralText("Getting device info ...");
  controllerGetDeviceInfo();
}

void DireRuz_ViewController::controllerGetDeviceInfo() {
  consoleLog("[[DireRuzController sharedController] getDeviceInfo]");
  controller_->getDeviceInfo();
}

std::string DireRuz_ViewController::deviceInfoTrackText(const platform::Value& deviceInfo) {
  const char* const keys[] = {"isSupportedTrack1", "isSupportedTrack2", "isSupportedTrack3"};
  bool track[3] = {};
  for (int i = 0; i < 3; ++i) {
    const platform::Value* flag = platform::member(deviceInfo, keys[i]);
    if (!flag || flag->is_null()) return "Unknown";
    track[i] = platform::asBool(*flag);
  }
  if (track[0] && track[1] && track[2]) return "T1,T2,T3";
  if (track[0] && track[1]) return "T1,T2";
  if (track[1] && track[2]) return "T2,T3";
  return "";
}

std::string DireRuz_ViewController::deviceInfoText(const platform::Value& deviceInfo) {
  // A missing member prints as "(null)".
  const auto value = [&](const char* key) -> platform::FormatArg {
    const platform::Value* member = platform::member(deviceInfo, key);
    if (!member || member->is_null()) return nullptr;
    return *member;
  };
  return platform::format("BootL.:%@, FW Ver: %@\nCharge: %d, Batt: %@V (%@%%)\n HW Ver: %@, Track: %@",
                          value("bootLoaderVersion"), value("firmwareVersion"),
                          platform::boolOf(deviceInfo, "isCharging") ? 1 : 0, value("batteryLevel"),
                          value("batteryPercentage"), value("hardwareVersion"), deviceInfoTrackText(deviceInfo));
}

// Nothing goes to the on-screen log: the line and its count go to the
// general label.
void DireRuz_ViewController::onDireRuzReturnDeviceInfo(const platform::Value& deviceInfo) {
  consoleLog("onDireRuzReturnDeviceInfo");
  if (loopCounter_GetDeviceInfo == 0) consoleLog(platform::format("deviceInfo: %@", deviceInfo));
  setGeneralText(deviceInfoText(deviceInfo));
  countDeviceInfoAnswer();
}

// ---- Key injection ----

void DireRuz_ViewController::prepareKeyInjectionData() {
  const std::string byteCount = txtKeyInjectionOption ? txtKeyInjectionOption->text() : std::string();
  const int pattern = segmentedControlKeyInjectionOption ? segmentedControlKeyInjectionOption->selectedSegmentIndex()
                                                         : ui::SegmentedControl::kNoSegment;
  keyInjectionData = consoles::keyInjectionData(byteCount, pattern);
  consoleLog(platform::format("keyInjectionData [Length of byte: %d]: %@",
                              static_cast<int>(keyInjectionData.size() / 2), keyInjectionData));
}

void DireRuz_ViewController::onDireRuzReturnKeyInjectionResult(bool isSuccess) {
  consoleLog(platform::format("onDireRuzReturnKeyInjectionResult - isSuccess: %d", isSuccess));
  keyInjectionResult(isSuccess);
}

// ---- Session key ----

void DireRuz_ViewController::btnAction_SetSessionKey() {
  logAction("btnAction_SetSessionKey:");
  setGeneralText("Setting session key ...");
  const platform::Value sessionKey = consoles::sessionKeyDictionary();
  consoleLog(platform::format("[[DireRuzController sharedController] injectSessionKey:%@]", sessionKey));
  controller_->injectSessionKey(sessionKey);
}

void DireRuz_ViewController::onDireRuzReturnInjectSessionKeyResult(bool isSuccess) {
  const std::string text = platform::format("onDireRuzReturnInjectSessionKeyResult - result: %d", isSuccess);
  consoleLog(text);
  setGeneralText(text);
}

// ---- Encryption ----

void DireRuz_ViewController::btnAction_EncryptData() {
  logAction("btnAction_EncryptData:");
  const std::string data = consoles::twinEncryptionData();
  consoleLog(platform::format("data [Length of byte: %.1f]", static_cast<double>(data.size()) / 2));
  setGeneralText("Encrypting ...");
  controller_->encryptData(data);
}

void DireRuz_ViewController::onDireRuzReturnEncryptDataResult(const std::string& data, const std::string& ksn) {
  consoleLog(platform::format("onDireRuzReturnEncryptDataResult - encryptedData: %@, ksn: %@", data, ksn));
  setGeneralText(platform::format("onReturnEncryptDataResult\nksn: %@", ksn));
}

// ---- Phone number ----

void DireRuz_ViewController::btnAction_GetPhoneNumber() {
  logAction("btnAction_GetPhoneNumber:");
  setGeneralText("GetPhoneNumber");
  controller_->startGetPhoneNumber();
}

void DireRuz_ViewController::btnAction_CancelGetPhoneNumber() {
  logAction("btnAction_CancelGetPhoneNumber:");
  setGeneralText("CancelGetPhoneNumber");
  controller_->cancelGetPhoneNumber();
}

void DireRuz_ViewController::onDireRuzReturnPhoneNumber(int result, const std::string& phoneNumber) {
  consoleLog(platform::format("onDireRuzReturnPhoneNumber - result: %d, phoneNumber: %@", result, phoneNumber));
  consoleLog(platform::format("resultString: %@", consoles::phoneEntryResultName("DireRuz", result)));
  setGeneralText(platform::format("result: %d\nphoneNumber: %@", result, phoneNumber));
}

// ---- EMV card data ----

void DireRuz_ViewController::btnAction_GetEmvCardData() {
  logAction("btnAction_GetEmvCardData:");
  setGeneralText("getEmvCardData ...");
  controller_->getEmvCardData();
}

void DireRuz_ViewController::onDireRuzReturnEmvCardDataResult(const std::string& tlv) {
  consoleLog(platform::format("onDireRuzReturnEmvCardDataResult - tlv: %@", tlv));
  setGeneralText("onDireRuzReturnEmvCardDataResult");
}

// ---- Battery ----

void DireRuz_ViewController::onDireRuzBatteryLow(int batteryStatus) {
  consoleLog(platform::format("onDireRuzBatteryLow - batteryStatus: %d", batteryStatus));
  showBatteryWarning(batteryStatus);
}
