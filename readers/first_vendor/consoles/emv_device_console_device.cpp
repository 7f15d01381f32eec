// The unified console's device functions: device information once and in
// a loop, key serial numbers, the key-injection loop, the session key,
// encryption of the test data and the test PIN, phone-number entry, the
// chip card's EMV data, the swiped card's number, Init, echo and the update
// test, battery warnings, and the line every generic callback puts on
// screen.
#include "readers/first_vendor/consoles/emv_device_view_controller.h"

#include <string_view>

#include "platform/foundation/format.h"
#include "platform/foundation/value.h"
#include "platform/ui/label.h"
#include "readers/first_vendor/consoles/console_helpers.h"
#include "readers/first_vendor/consoles/console_test_data.h"

namespace {

// The generic callback's name of an error.
constexpr const char* kEmvDeviceErrorCallbackName = "onError";

}  // namespace

// Works like declareChipActions for the device buttons. A new button method in this part needs a
// line here, with its name spelled as the button sends it.
void EmvDevice_ViewController::declareDeviceActions() {
  using C = EmvDevice_ViewController;
  declareAction("btnAction_GetDeviceInfo:", &C::btnAction_GetDeviceInfo);
  declareAction("btnAction_GetKsn:", &C::btnAction_GetKsn);
  declareAction("btnAction_SetSessionKey:", &C::btnAction_SetSessionKey);
  declareAction("btnAction_InjectSessionKey:", &C::btnAction_InjectSessionKey);
  declareAction("btnAction_EncryptData:", &C::btnAction_EncryptData);
  declareAction("btnAction_EncryptPin:", &C::btnAction_EncryptPin);
  declareAction("btnAction_GetPhoneNumber:", &C::btnAction_GetPhoneNumber);
  declareAction("btnAction_CancelGetPhoneNumber:", &C::btnAction_CancelGetPhoneNumber);
  declareAction("btnAction_GetEmvCardData:", &C::btnAction_GetEmvCardData);
  declareAction("btnAction_getMagStripeCardNumber:", &C::btnAction_getMagStripeCardNumber);
  declareAction("btnAction_Init0x50:", &C::btnAction_Init0x50);
  declareAction("btnAction_Echo:", &C::btnAction_Echo);
  declareAction("btnAction_OTA:", &C::btnAction_OTA);
}

// ---- Device information ----

void EmvDevice_ViewController::btnAction_GetDeviceInfo() {
  logAction("btnAction_GetDeviceInfo");
  // The refusal comes before anything is changed, so a refused tap leaves the loop flag, the
  // counter and the debug text as they were.
  if (deviceInfoTapOnlyRefused()) return;
  isLoopGetDeviceInfo = false;
  // Zero also makes onEmvDeviceReturnDeviceInfo write the whole dictionary to the console log for
  // this request.
  loopCounter_GetDeviceInfo = 0;
  if (txtDebugMessage) txtDebugMessage->setText("");
  // Handed over ahead of the request, so the setting is already in place when getDeviceInfo() goes
  // out.
  controller_->setLogChannelCommand(isOn(switchIsLogChannelCommand));
  setGeneralText("Getting device info ...");
  controller_->getDeviceInfo();
}

// The bare request, without the button's refusal, resets and text, so a caller can repeat it
// without losing the loop's counter.
void EmvDevice_ViewController::controllerGetDeviceInfo() { controller_->getDeviceInfo(); }

// Handles the answer to a single tap and to a loop's request alike: the fields go to the debug
// log, a summary goes to the screen, and countDeviceInfoAnswer() comes last.
void EmvDevice_ViewController::onEmvDeviceReturnDeviceInfo(const platform::Value& deviceInfoDict) {
  consoleLog("onEmvDeviceReturnDeviceInfo");
  putOnTopOfDebugLog("\n*** onEmvDeviceReturnDeviceInfo ***\n");
  // One line per key in the answer's order, so the last one ends on top.
  if (deviceInfoDict.is_object()) {
    for (const auto& [key, value] : deviceInfoDict.items()) putOnTopOfDebugLog(platform::format("%@: %@\n", key, value));
  }
  // The counter is read before countDeviceInfoAnswer() runs. While it is 0 the full dictionary is
  // logged; later answers of a loop skip this line and keep the log short.
  if (loopCounter_GetDeviceInfo == 0) consoleLog(platform::format("deviceInfoDict: %@", deviceInfoDict));
  setGeneralText(consoles::deviceInfoText(deviceInfoDict));
  countDeviceInfoAnswer();
}

// ---- Key injection ----

void EmvDevice_ViewController::prepareKeyInjectionData() {
  const std::string byteCount = txtKeyInjectionOption ? txtKeyInjectionOption->text() : std::string();
  const std::string data = consoles::keyInjectionData(byteCount, selectedIndex(segmentedControlKeyInjectionOption));
  // Two characters make one byte, so data of 32 characters is logged as 16 bytes.
  consoleLog(platform::format("keyInjectionData [Length of byte: %d]: %@", static_cast<int>(data.size() / 2), data));
}

void EmvDevice_ViewController::onEmvDeviceReturnKeyInjectionResult(bool isSuccess) {
  consoleLog(platform::format("onEmvDeviceReturnKeyInjectionResult - isSuccess: %d", isSuccess));
  keyInjectionResult(isSuccess);
}

// ---- Keys and encryption ----

void EmvDevice_ViewController::btnAction_GetKsn() {
  logAction("btnAction_GetKsn");
  controller_->getKsn();
}

void EmvDevice_ViewController::onEmvDeviceReturnKsn(const platform::Value& ksnDict) {
  // The dictionary's content goes to the console log; the screen is given the callback's name.
  consoleLog(platform::format("onEmvDeviceReturnKsn - ksnDict: %@", ksnDict));
  setGeneralText("onEmvDeviceReturnKsn");
}

void EmvDevice_ViewController::btnAction_SetSessionKey() {
  logAction("btnAction_SetSessionKey");
  setGeneralText("Setting session key ...");
}

// The answer has no handler of its own: the generic callback's line shows it.
void EmvDevice_ViewController::btnAction_InjectSessionKey() {
  logAction("btnAction_InjectSessionKey");
  const platform::Value sessionKey = consoles::sessionKeyDictionary();
  consoleLog(platform::format("[[EmvDeviceController sharedController] injectSessionKey:%@];", sessionKey));
  controller_->injectSessionKey(sessionKey);
}

void EmvDevice_ViewController::btnAction_EncryptData() {
  logAction("btnAction_EncryptData");
  const std::string data = consoles::emvDeviceEncryptionData();
  // Divided as a double so that an odd length shows: 33 characters are logged as 16.5, where
  // whole-number division would say 16 and hide the stray character.
  consoleLog(platform::format("data [Length of byte: %.1f]", static_cast<double>(data.size()) / 2));
  // Set before the command goes out, so an answer, however quick, isn't overwritten by this text.
  setGeneralText("Encrypting ...");
  controller_->encryptData(data);
}

void EmvDevice_ViewController::onEmvDeviceReturnEncryptDataResult(const std::string& data, const std::string& ksn) {
  consoleLog(platform::format("onEmvDeviceReturnEncryptDataResult - encryptedData: %@, ksn: %@", data, ksn));
  // The screen text has the KSN alone; the encrypted data is in the log line above.
  setGeneralText(platform::format("onReturnEncryptDataResult\nksn: %@", ksn));
}

// The answer comes only as the generic callback's line.
void EmvDevice_ViewController::btnAction_EncryptPin() {
  logAction("btnAction_EncryptPin");
  controller_->encryptPin(consoles::kEmvDeviceSamplePin, consoles::kEmvDeviceSamplePan);
}

// ---- Phone number ----

void EmvDevice_ViewController::btnAction_GetPhoneNumber() {
  logAction("btnAction_GetPhoneNumber");
  setGeneralText("GetPhoneNumber");
  controller_->startGetPhoneNumber();
}

void EmvDevice_ViewController::btnAction_CancelGetPhoneNumber() {
  logAction("btnAction_CancelGetPhoneNumber");
  setGeneralText("CancelGetPhoneNumber");
  controller_->cancelGetPhoneNumber();
}

void EmvDevice_ViewController::onEmvDeviceReturnPhoneNumber(int phoneEntryResult, const std::string& phoneNumber) {
  consoleLog(platform::format("onEmvDeviceReturnPhoneNumber - result: %d", phoneEntryResult));
  // The log gets the result as a number and by name. The phone number is left out of both log
  // lines and handed to setGeneralText alone.
  consoleLog(platform::format("resultString: %@", consoles::phoneEntryResultName("EmvDevice", phoneEntryResult)));
  setGeneralText(platform::format("result: %d\nphoneNumber: %@", phoneEntryResult, phoneNumber));
}

// ---- Cards ----

void EmvDevice_ViewController::btnAction_GetEmvCardData() {
  logAction("btnAction_GetEmvCardData");
  platform::Value cardDataDict = platform::Value::object();
  cardDataDict["checkCardTimeout"] = getTimeoutValue_checkCardTimeout();
  // Fixed to true for this read. The dictionary of emvStartDictionary has no such key, and there
  // the choice of application goes through onEmvDeviceRequestSelectApplication.
  cardDataDict["autoSelectApplication"] = true;
  setGeneralText("getEmvCardData ...");
  controller_->getEmvCardData(cardDataDict);
}

void EmvDevice_ViewController::onEmvDeviceReturnEmvCardDataResult(const std::string& tlv) {
  // Both the raw TLV and its decoded form pass through a ...ForLog helper before they are logged.
  // A new log line here should take the same way, since the TLV comes from a card.
  consoleLog(platform::format("onEmvDeviceReturnEmvCardDataResult - tlv: %@", consoles::tlvForLog(tlv)));
  consoleLog(platform::format("decodeTlv: %@", consoles::decodedTlvValueForLog(controller_->decodeTlv(tlv))));
  setGeneralText("onEmvDeviceReturnEmvCardDataResult");
}

void EmvDevice_ViewController::btnAction_getMagStripeCardNumber() {
  logAction("btnAction_getMagStripeCardNumber");
  controller_->getMagStripeCardNumber();
}

// The card number goes to the console log masked, as every card number
// there does: the log may be kept in a file.
void EmvDevice_ViewController::onEmvDeviceReturnMagStripeCardNumber(int checkCardResult,
                                                                    const std::string& cardNumber) {
  consoleLog(platform::format("onEmvDeviceReturnMagStripeCardNumber - result: %d, cardNumber: %@", checkCardResult,
                              consoles::maskedPanForLog(cardNumber)));
  // The screen gets the callback's name and not the card number, masked or otherwise.
  setGeneralText("onEmvDeviceReturnMagStripeCardNumber");
}

// ---- Init, echo, update ----

void EmvDevice_ViewController::btnAction_Init0x50() {
  logAction("btnAction_Init0x50");
  controller_->init0x50();
}

// The reader's echo makes no callback.
void EmvDevice_ViewController::btnAction_Echo() {
  logAction("btnAction_Echo");
  // The text travels as a dictionary with the single key "dataString", not as a plain string.
  controller_->echo_Internal(platform::Value{{"dataString", consoles::echoData()}});
}

void EmvDevice_ViewController::btnAction_OTA() {
  logAction("btnAction_OTA");
  controller_->ota(consoles::otaData());
}

void EmvDevice_ViewController::onEmvDeviceReturnOtaResult(const std::string& result) {
  consoleLog(platform::format("onEmvDeviceReturnOtaResult - result: %@", result));
  // The result makes two entries in the scroll view, first the callback's name and then its data.
  appendCallbackNameToScrollView("onEmvDeviceReturnOtaResult");
  appendCallbackNameToScrollView(platform::format("resultData: %@", result));
}

// ---- Battery ----

void EmvDevice_ViewController::onEmvDeviceBatteryLow(int batteryStatus) {
  consoleLog(platform::format("onEmvDeviceBatteryLow - batteryStatus: %d", batteryStatus));
  showBatteryWarning(batteryStatus);
}

// ---- Every callback ----

void EmvDevice_ViewController::onEmvDeviceGenericCallback(const EmvWrapper& wrapperDict) {
  // find() gives a pointer that may be null. Without a callback name the text stays empty and the
  // steps below still work: an unnamed callback ends as an empty marker line in the debug log.
  const platform::Value* named = wrapperDict.find(kKey_Wrapper_CallbackName);
  std::string name = named ? platform::asString(*named) : std::string();
  // Removes "PS_" wherever it stands, not just at the start. After a cut the search goes on from
  // the same position, because the following text has moved there: "PS_PS_onError:" loses both and
  // becomes "onError:".
  for (auto at = name.find("PS_"); at != std::string::npos; at = name.find("PS_", at)) name.erase(at, 3);
  // Cuts at the first colon, so "onError:" becomes "onError". Without a colon find() gives npos
  // and substr keeps the whole name.
  name = name.substr(0, name.find(':'));
  consoleLog(platform::format("********** (In EmvDevice_ViewController) callbackName: %@ ***********", name));
  // The comparison works on the cleaned name, so it has to follow both cuts: "PS_onError:" would
  // not match before them.
  if (name == kEmvDeviceErrorCallbackName) {
    // An error goes to the general text together with its message string, where the tester sees it
    // at once; other callbacks leave their name in the debug log.
    setGeneralText(platform::format("%@ %@", name, getDictData_StringData(wrapperDict, kKey_Wrapper_StringData1)));
  } else {
    putOnTopOfDebugLog(platform::format("~~~ %@ ~~~\n", name));
  }
}
