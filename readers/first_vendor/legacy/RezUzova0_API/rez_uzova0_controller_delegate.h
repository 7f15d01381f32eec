// What the old EMV audio reader's core reports. Every method is optional:
// the core calls one only when implements() answers true for it (false
// for all by default), always on the main queue. Enumerated arguments are
// global values (GlobalEmvEnum): errors 45 to 70 with a text that begins
// with the error type's name, battery 31 and 32, check-card results 35 to
// 44, transaction results 71 to 87, display texts 97 to 124, terminal
// setting statuses 175 to 178, contactless statuses 188 to 190.
#pragma once

#include <string>

#include "platform/foundation/value.h"

class RezUzova0ControllerDelegate {
 public:
  enum class Callback {
    onRezUzova0ReturnDebugMessage,
    onRezUzova0BatteryLow,
    onRezUzova0Error,
    onRezUzova0ReturnDeviceInfo,
    onRezUzova0DeviceHere,
    onRezUzova0ReturnKsn,
    onRezUzova0WaitingForCard,
    onRezUzova0ReturnCheckCardResult,
    onRezUzova0ReturnCancelCheckCardResult,
    onRezUzova0RequestDisplayText,
    onRezUzova0RequestClearDisplay,
    onRezUzova0RequestTerminalTime,
    onRezUzova0RequestSetAmount,
    onRezUzova0RequestSelectApplication,
    onRezUzova0RequestPinEntry,
    onRezUzova0RequestFinalConfirm,
    onRezUzova0RequestCheckServerConnectivity,
    onRezUzova0RequestOnlineProcess,
    onRezUzova0ReturnReversalData,
    onRezUzova0ReturnBatchData,
    onRezUzova0RequestVerifyID,
    onRezUzova0ReturnTransactionResult,
    onRezUzova0ReturnTransactionLog,
    onRezUzova0RequestAdviceProcess,
    onRezUzova0RequestReferProcess,
    onRezUzova0PowerDown,
    onRezUzova0Interrupted,
    onRezUzova0NoDeviceDetected,
    onRezUzova0DevicePlugged,
    onRezUzova0DeviceUnplugged,
    onRezUzova0ReturnPowerOnIccResult,
    onRezUzova0ReturnPowerOffIccResult,
    onRezUzova0ReturnApduResult,
    onRezUzova0ReturnApduResultWithPkcs7Padding,
    onRezUzova0ReturnVovodExchangeApduResult,
    onRezUzova0ReturnVovodBatchExchangeApduResult,
    onRezUzova0ReturnEncryptPinResult,
    onRezUzova0ReturnEncryptDataResult,
    onRezUzova0ReturnPowerOnNfcResult,
    onRezUzova0ReturnPowerOffNfcResult,
    onRezUzova0ReturnNfcDataResult,
    onRezUzova0ReturnFelicaCardDataResult,
    onRezUzova0ReturnEmvCardDataResult,
    onRezUzova0ReturnEmvCardNumber,
    onRezUzova0ReturnReadTerminalSettingResult,
    onRezUzova0ReturnUpdateTerminalSettingResult,
  };

  virtual ~RezUzova0ControllerDelegate() = default;
  virtual bool implements(Callback /*callback*/) const { return false; }

  virtual void onRezUzova0ReturnDebugMessage(const std::string& /*message*/) {}
  virtual void onRezUzova0BatteryLow(int /*batteryStatus*/) {}
  virtual void onRezUzova0Error(int /*errorType*/, const std::string& /*errorMessage*/) {}

  // ---- Reader and card ----
  virtual void onRezUzova0ReturnDeviceInfo(const platform::Value& /*deviceInfoDict*/) {}
  virtual void onRezUzova0DeviceHere(bool /*isHere*/) {}
  virtual void onRezUzova0ReturnKsn(const platform::Value& /*ksnDict*/) {}
  virtual void onRezUzova0WaitingForCard() {}
  virtual void onRezUzova0ReturnCheckCardResult(int /*result*/, const platform::Value& /*cardDataDict*/) {}
  virtual void onRezUzova0ReturnCancelCheckCardResult(bool /*isSuccess*/) {}
  virtual void onRezUzova0ReturnEmvCardDataResult(const std::string& /*tlv*/) {}
  virtual void onRezUzova0ReturnEmvCardNumber(const std::string& /*cardNumber*/) {}

  // ---- The EMV transaction ----
  virtual void onRezUzova0RequestDisplayText(int /*displayText*/) {}
  virtual void onRezUzova0RequestClearDisplay() {}
  virtual void onRezUzova0RequestTerminalTime() {}
  virtual void onRezUzova0RequestSetAmount() {}
  virtual void onRezUzova0RequestSelectApplication(const platform::Value& /*applicationArray*/) {}
  virtual void onRezUzova0RequestPinEntry() {}
  virtual void onRezUzova0RequestFinalConfirm() {}
  virtual void onRezUzova0RequestCheckServerConnectivity() {}
  virtual void onRezUzova0RequestOnlineProcess(const std::string& /*tlv*/) {}
  virtual void onRezUzova0ReturnReversalData(const std::string& /*tlv*/) {}
  virtual void onRezUzova0ReturnBatchData(const std::string& /*tlv*/) {}
  virtual void onRezUzova0RequestVerifyID(const std::string& /*tlv*/) {}
  virtual void onRezUzova0ReturnTransactionResult(int /*result*/, const platform::Value& /*data*/) {}
  virtual void onRezUzova0ReturnTransactionLog(const std::string& /*tlv*/) {}
  virtual void onRezUzova0RequestAdviceProcess(const std::string& /*tlv*/) {}
  virtual void onRezUzova0RequestReferProcess(const std::string& /*pan*/) {}
  virtual void onRezUzova0PowerDown() {}

  // ---- Audio and the jack ----
  virtual void onRezUzova0Interrupted() {}
  virtual void onRezUzova0NoDeviceDetected() {}
  virtual void onRezUzova0DevicePlugged() {}
  virtual void onRezUzova0DeviceUnplugged() {}

  // ---- Stand-alone commands ----
  virtual void onRezUzova0ReturnPowerOnIccResult(bool /*isSuccess*/, const std::string& /*ksn*/,
                                                 const std::string& /*atr*/, int /*atrLength*/) {}
  virtual void onRezUzova0ReturnPowerOffIccResult(bool /*isSuccess*/) {}
  virtual void onRezUzova0ReturnApduResult(bool /*isSuccess*/, const std::string& /*apdu*/, int /*apduLength*/) {}
  virtual void onRezUzova0ReturnApduResultWithPkcs7Padding(bool /*isSuccess*/, const std::string& /*apdu*/) {}
  virtual void onRezUzova0ReturnVovodExchangeApduResult(const std::string& /*apdu*/) {}
  virtual void onRezUzova0ReturnVovodBatchExchangeApduResult(const platform::Value& /*resultDict*/) {}
  virtual void onRezUzova0ReturnEncryptPinResult(const std::string& /*epb*/, const std::string& /*ksn*/) {}
  virtual void onRezUzova0ReturnEncryptDataResult(const std::string& /*encryptedData*/, const std::string& /*ksn*/) {}
  virtual void onRezUzova0ReturnPowerOnNfcResult(bool /*isSuccess*/, const std::string& /*response*/,
                                                 int /*responseLength*/) {}
  virtual void onRezUzova0ReturnPowerOffNfcResult(bool /*isSuccess*/) {}
  virtual void onRezUzova0ReturnNfcDataResult(int /*result*/, const std::string& /*data*/, int /*dataLength*/) {}
  virtual void onRezUzova0ReturnFelicaCardDataResult(int /*result*/, const std::string& /*data*/) {}
  virtual void onRezUzova0ReturnReadTerminalSettingResult(int /*result*/, const std::string& /*tagValue*/) {}
  virtual void onRezUzova0ReturnUpdateTerminalSettingResult(int /*result*/) {}
};
