// What the audio EMV reader's public controller reports. Every method is
// optional: it is called only when implements() answers true for it (false
// for all by default), always on the main queue. Enumerated arguments are
// the controller's own 0-based values (RezUzovaController's map).
#pragma once

#include <string>

#include "platform/foundation/value.h"

class RezUzovaControllerDelegate {
 public:
  enum class Callback {
    onBatteryLow,
    onWaitingForCard,
    onReturnCheckCardResult,
    onReturnCancelCheckCardResult,
    onReturnBatchData,
    onReturnTransactionResult,
    onReturnDeviceInfo,
    onReturnReversalData,
    onReturnKsn,
    onRequestSelectApplication,
    onRequestSetAmount,
    onRequestCheckServerConnectivity,
    onRequestOnlineProcess,
    onRequestTerminalTime,
    onRequestFinalConfirm,
    onRequestDisplayText,
    onRequestClearDisplay,
    onRequestPinEntry,
    onError,
    onInterrupted,
    onNoDeviceDetected,
    onDevicePlugged,
    onDeviceUnplugged,
    onReturnPowerOnIccResult,
    onReturnPowerOffIccResult,
    onReturnApduResult,
    onReturnApduResultWithPkcs7Padding,
    onReturnVovodExchangeApduResult,
    onReturnVovodBatchExchangeApduResult,
    onReturnEncryptPinResult,
    onReturnEncryptDataResult,
    onReturnPowerOnNfcResult,
    onReturnPowerOffNfcResult,
    onReturnNfcDataResult,
    onReturnFelicaCardDataResult,
    onReturnEmvCardDataResult,
    onReturnEmvCardNumber,
    onDeviceHere,
    onReturnReadTerminalSettingResult,
    onReturnUpdateTerminalSettingResult,
    onRequestVerifyID,
  };

  virtual ~RezUzovaControllerDelegate() = default;
  virtual bool implements(Callback /*callback*/) const { return false; }

  virtual void onBatteryLow(int /*batteryStatus*/) {}
  virtual void onWaitingForCard() {}
  virtual void onReturnCheckCardResult(int /*result*/, const platform::Value& /*cardDataDict*/) {}
  virtual void onReturnCancelCheckCardResult(bool /*isSuccess*/) {}
  virtual void onReturnBatchData(const std::string& /*tlv*/) {}
  virtual void onReturnTransactionResult(int /*result*/, const platform::Value& /*data*/) {}
  virtual void onReturnDeviceInfo(const platform::Value& /*deviceInfo*/) {}
  virtual void onReturnReversalData(const std::string& /*tlv*/) {}
  virtual void onReturnKsn(const platform::Value& /*ksnDict*/) {}
  virtual void onRequestSelectApplication(const platform::Value& /*applications*/) {}
  virtual void onRequestSetAmount() {}
  virtual void onRequestCheckServerConnectivity() {}
  virtual void onRequestOnlineProcess(const std::string& /*tlv*/) {}
  virtual void onRequestTerminalTime() {}
  virtual void onRequestFinalConfirm() {}
  virtual void onRequestDisplayText(int /*displayText*/) {}
  virtual void onRequestClearDisplay() {}
  virtual void onRequestPinEntry() {}
  virtual void onError(int /*errorType*/, const std::string& /*errorMessage*/) {}
  virtual void onInterrupted() {}
  virtual void onNoDeviceDetected() {}
  virtual void onDevicePlugged() {}
  virtual void onDeviceUnplugged() {}
  virtual void onReturnPowerOnIccResult(bool /*isSuccess*/, const std::string& /*ksn*/, const std::string& /*atr*/,
                                        int /*atrLength*/) {}
  virtual void onReturnPowerOffIccResult(bool /*isSuccess*/) {}
  virtual void onReturnApduResult(bool /*isSuccess*/, const std::string& /*apdu*/, int /*apduLength*/) {}
  virtual void onReturnApduResultWithPkcs7Padding(bool /*isSuccess*/, const std::string& /*apdu*/) {}
  virtual void onReturnVovodExchangeApduResult(const std::string& /*apdu*/) {}
  virtual void onReturnVovodBatchExchangeApduResult(const platform::Value& /*results*/) {}
  virtual void onReturnEncryptPinResult(const std::string& /*epb*/, const std::string& /*ksn*/) {}
  virtual void onReturnEncryptDataResult(const std::string& /*data*/, const std::string& /*ksn*/) {}
  virtual void onReturnPowerOnNfcResult(bool /*isSuccess*/, const std::string& /*response*/, int /*responseLength*/) {}
  virtual void onReturnPowerOffNfcResult(bool /*isSuccess*/) {}
  virtual void onReturnNfcDataResult(int /*status*/, const std::string& /*data*/, int /*dataLength*/) {}
  virtual void onReturnFelicaCardDataResult(int /*result*/, const std::string& /*data*/) {}
  virtual void onReturnEmvCardDataResult(const std::string& /*tlv*/) {}
  virtual void onReturnEmvCardNumber(const std::string& /*cardNumber*/) {}
  virtual void onDeviceHere(bool /*isHere*/) {}
  virtual void onReturnReadTerminalSettingResult(int /*status*/, const std::string& /*tagValue*/) {}
  virtual void onReturnUpdateTerminalSettingResult(int /*status*/) {}
  virtual void onRequestVerifyID(const std::string& /*tlv*/) {}
};
