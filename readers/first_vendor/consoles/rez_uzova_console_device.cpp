// The audio EMV reader console's device functions: the reader's
// information, once or in the loop the base runs, its key serial numbers,
// encryption of the fixed test data and of the sample PIN, the chip card's
// EMV data and card number, the battery warnings and the terminal
// settings. Each button writes its own name to the console log; the
// reader's answers are shown in the general label.
#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "readers/first_vendor/consoles/console_helpers.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "readers/first_vendor/consoles/console_test_data.h"
#include "readers/first_vendor/consoles/rez_uzova_console.h"

std::string RezUzova_ViewController::generalDataText() const {
  return lblGeneralData ? lblGeneralData->text() : std::string();
}

// ---- Device information ----

void RezUzova_ViewController::btnAction_GetDeviceInfo() {
  logAction("btnAction_GetDeviceInfo:");
  if (deviceInfoTapOnlyRefused()) return;
  // A single request after a loop goes on counting from where it stopped.
  isLoopGetDeviceInfo = false;
  setGeneralText("Getting device info ...");
  controller_->setDelegate(std::dynamic_pointer_cast<RezUzovaControllerDelegate>(shared_from_this()));
  controller_->startAudio();
  controller_->getDeviceInfo();
}

void RezUzova_ViewController::controllerGetDeviceInfo() { controller_->getDeviceInfo(); }

void RezUzova_ViewController::onReturnDeviceInfo(const platform::Value& deviceInfo) {
  consoleLog(platform::format("onReturnDeviceInfo - currentThread: %@",
                              platform::RunLoop::isMainThread() ? std::string("main")
                                                                : platform::RunLoop::current()->name()));
  consoleLog(platform::format("onReturnDeviceInfo - deviceInfo: %@", deviceInfo));
  // A value the reader did not report prints as "(null)".
  auto field = [&](const char* key) {
    const platform::Value* value = platform::member(deviceInfo, key);
    return value ? *value : platform::Value();
  };
  const platform::Value* percentage = platform::member(deviceInfo, "batteryPercentage");
  const std::string percentageText = percentage ? platform::format(" [%@%%]", *percentage) : std::string();
  setGeneralText(platform::format("BootL. Ver:%@,  FW Ver: %@,\nBattery: %@V%@, HW Ver: %@",
                                  field("bootLoaderVersion"), field("firmwareVersion"), field("batteryLevel"),
                                  percentageText, field("hardwareVersion")));
  countDeviceInfoAnswer();
}

// ---- Key serial numbers ----

void RezUzova_ViewController::btnAction_GetKSN() {
  logAction("btnAction_GetKSN:");
  setGeneralText("Getting KSN ...");
  controller_->setDelegate(std::dynamic_pointer_cast<RezUzovaControllerDelegate>(shared_from_this()));
  if (controller_->startAudio()) controller_->getKsn();
}

void RezUzova_ViewController::onReturnKsn(const platform::Value& ksnDict) {
  consoleLog(platform::format("onReturnKsn - ksnDict: %@", ksnDict));
  auto field = [&](const char* key) {
    const platform::Value* value = platform::member(ksnDict, key);
    return value ? *value : platform::Value();
  };
  setGeneralText(platform::format("PinKsn: %@\nTrackKsn: %@\nEmvKsn: %@\nUID: %@", field("pinKsn"),
                                  field("trackKsn"), field("emvKsn"), field("uid")));
}

// ---- Encryption ----

void RezUzova_ViewController::btnAction_EncryptedData() {
  logAction("btnAction_EncryptedData:");
  const std::string data = consoles::twinEncryptionData();
  consoleLog(platform::format("data [Length of byte: %.1f]", static_cast<double>(data.size()) / 2));
  setGeneralText("Encrypting ...");
  controller_->encryptData(data);
}

void RezUzova_ViewController::onReturnEncryptDataResult(const std::string& data, const std::string& ksn) {
  consoleLog(platform::format("onReturnEncryptDataResult - encryptedData: %@, ksn: %@", data, ksn));
  setGeneralText(platform::format("onReturnEncryptDataResult\nksn: %@", ksn));
}

void RezUzova_ViewController::btnAction_EncryptedPIN() {
  logAction("btnAction_EncryptedPIN:");
  // The fixed sample values, logged as any card number and PIN are: the
  // number masked, the PIN not at all.
  consoleLog(platform::format("PAN: %@", consoles::maskedPanForLog(consoles::kRezUzovaSamplePan)));
  consoleLog("PIN: ****");
  controller_->encryptPin(consoles::kRezUzovaSamplePin, consoles::kRezUzovaSamplePan);
}

void RezUzova_ViewController::onReturnEncryptPinResult(const std::string& epb, const std::string& ksn) {
  consoleLog(platform::format("onReturnEncryptPinResult - epb: %@, ksn: %@", epb, ksn));
  setGeneralText(platform::format("epb %@, ksn: %@", epb, ksn));
}

// ---- The chip card's EMV data and card number ----

void RezUzova_ViewController::btnAction_getEmvCardData() {
  logAction("btnAction_getEmvCardData:");
  setGeneralText("Card emulation ...");
  controller_->getEmvCardData();
}

void RezUzova_ViewController::onReturnEmvCardDataResult(const std::string& tlv) {
  consoleLog(platform::format("onReturnEmvCardDataResult: %@", consoles::tlvForLog(tlv)));
  setGeneralText(consoles::localizedText("onReturnEmvCardDataResult"));
  printTlvData(tlv);
}

void RezUzova_ViewController::printTlvData(const std::string& /*tlv*/) {
  if (lblTLVData) lblTLVData->setText("");
}

void RezUzova_ViewController::btnAction_getEmvCardNumber() {
  logAction("btnAction_getEmvCardNumber:");
  setGeneralText("getEmvCardNumber ...");
  controller_->getEmvCardNumber();
}

// The console log may be kept in a file: the card number goes there masked.
void RezUzova_ViewController::onReturnEmvCardNumber(const std::string& cardNumber) {
  consoleLog(platform::format("onReturnEmvCardNumber - cardNumber : %@", consoles::maskedPanForLog(cardNumber)));
}

// ---- Battery ----

void RezUzova_ViewController::onBatteryLow(int batteryStatus) {
  consoleLog(platform::format("onBatteryLow - batteryStatus: %d", batteryStatus));
  showBatteryWarning(batteryStatus);
}

// ---- Terminal settings ----

void RezUzova_ViewController::btnAction_UpdateTerminalSetting() {
  logAction("btnAction_UpdateTerminalSetting:");
  const std::string tlv = txtTerminalSettingTLV ? txtTerminalSettingTLV->text() : std::string();
  consoleLog(platform::format("input: %@", tlv));
  controller_->updateTerminalSetting(tlv);
}

void RezUzova_ViewController::onReturnUpdateTerminalSettingResult(int status) {
  consoleLog(platform::format("onReturnUpdateTerminalSettingResult - status: %d", status));
  setGeneralText(platform::format("UpdateTerminalSettingResult status: %d", status));
}

void RezUzova_ViewController::btnAction_ReadTerminalSetting() {
  logAction("btnAction_ReadTerminalSetting:");
  const std::string tags = txtReadTerminalSetting ? txtReadTerminalSetting->text() : std::string();
  consoleLog(platform::format("input: %@", tags));
  controller_->readTerminalSetting(tags);
}

void RezUzova_ViewController::onReturnReadTerminalSettingResult(int status, const std::string& tagValue) {
  consoleLog(platform::format("onReturnReadTerminalSettingResult - status: %d, tagValue: %@", status, tagValue));
  setGeneralText(platform::format("status: %d, tagValue: %@", status, tagValue));
}
