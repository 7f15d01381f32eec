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

// Sends each device request to controller_ and returns at once; the answer arrives later in a
// matching onDireRuz callback, which replaces the progress text the button left on the general
// label. The device information loop adds shared state: isLoopGetDeviceInfo and
// loopCounter_GetDeviceInfo are reset by the single request and looked after by
// countDeviceInfoAnswer() as answers come in. The switch below is this group's part of
// implements().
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
  // Checked before anything is reset, so a refused tap leaves the loop flag, the counter and the
  // log text as this method found them.
  if (deviceInfoTapOnlyRefused()) return;
  isLoopGetDeviceInfo = false;
  // Zero also makes the next answer write its full contents to the console log, which
  // onDireRuzReturnDeviceInfo does only at this count.
  loopCounter_GetDeviceInfo = 0;
  if (txtDebugMessage) txtDebugMessage->setText("");
  // Set before the request, so that the text of an answer is not overwritten by this one, even if
  // it came during the call.
  setGeneralText("Getting device info ...");
  controllerGetDeviceInfo();
}

// Sends the request alone: the loop flag, the counter and the texts stay as they are, so a repeat
// through here does not restart the count.
void DireRuz_ViewController::controllerGetDeviceInfo() {
  consoleLog("[[DireRuzController sharedController] getDeviceInfo]");
  controller_->getDeviceInfo();
}

// Nothing goes to the on-screen log: the line and its count go to the
// general label.
void DireRuz_ViewController::onDireRuzReturnDeviceInfo(const platform::Value& deviceInfo) {
  consoleLog("onDireRuzReturnDeviceInfo");
  // Read before countDeviceInfoAnswer() runs, so the test sees the count as it stood when the
  // answer arrived. Moving that call up could change which answer is logged in full.
  if (loopCounter_GetDeviceInfo == 0) consoleLog(platform::format("deviceInfo: %@", deviceInfo));
  setGeneralText(consoles::deviceInfoText(deviceInfo));
  countDeviceInfoAnswer();
}

// ---- Key injection ----

void DireRuz_ViewController::prepareKeyInjectionData() {
  const std::string byteCount = txtKeyInjectionOption ? txtKeyInjectionOption->text() : std::string();
  // A missing control reads the same as one with nothing selected, and a missing text field the
  // same as an empty one, so consoles::keyInjectionData() has to cope with both.
  const int pattern = segmentedControlKeyInjectionOption ? segmentedControlKeyInjectionOption->selectedSegmentIndex()
                                                         : ui::SegmentedControl::kNoSegment;
  keyInjectionData = consoles::keyInjectionData(byteCount, pattern);
  // Two characters count as one byte: 32 characters give 16. The division is between integers, so
  // 33 would also give 16.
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
  // Halved as a floating-point number, so an odd length shows: 32 characters print 16.0, 33 print
  // 16.5.
  consoleLog(platform::format("data [Length of byte: %.1f]", static_cast<double>(data.size()) / 2));
  setGeneralText("Encrypting ...");
  controller_->encryptData(data);
}

void DireRuz_ViewController::onDireRuzReturnEncryptDataResult(const std::string& data, const std::string& ksn) {
  consoleLog(platform::format("onDireRuzReturnEncryptDataResult - encryptedData: %@, ksn: %@", data, ksn));
  // The label gets the ksn only; the encrypted data is in the console log line above.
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
  // The label shows the bare result number, whatever it is, and the phone number beside it; the
  // result's name goes to the console log only.
  setGeneralText(platform::format("result: %d\nphoneNumber: %@", result, phoneNumber));
}

// ---- EMV card data ----

void DireRuz_ViewController::btnAction_GetEmvCardData() {
  logAction("btnAction_GetEmvCardData:");
  setGeneralText("getEmvCardData ...");
  controller_->getEmvCardData();
}

void DireRuz_ViewController::onDireRuzReturnEmvCardDataResult(const std::string& tlv) {
  consoleLog(platform::format("onDireRuzReturnEmvCardDataResult - tlv: %@", consoles::tlvForLog(tlv)));
  // Only the callback's name is shown; the data goes to the console log, in the form tlvForLog()
  // gives it.
  setGeneralText("onDireRuzReturnEmvCardDataResult");
}

// ---- Battery ----

void DireRuz_ViewController::onDireRuzBatteryLow(int batteryStatus) {
  consoleLog(platform::format("onDireRuzBatteryLow - batteryStatus: %d", batteryStatus));
  // The status is passed on as it came, and no general text is set here, so what the tester sees
  // is decided in showBatteryWarning().
  showBatteryWarning(batteryStatus);
}
