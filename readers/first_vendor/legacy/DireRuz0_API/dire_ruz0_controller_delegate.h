// What the old PIN pad's core reports. Every method is optional: the core
// calls one only when implements() answers true for it (false for all by
// default), always on the main queue. Enumerated arguments are global
// values (GlobalEmvEnum): check-card results 35-44, errors 45-70,
// transaction results 71-87, display texts 98-125, PIN entry results
// 164-171, printer results 172-174, terminal-setting statuses 175-179,
// phone entry results 180-184.
//
// The first 47 methods are the declared interface; the last two are made
// as well when a delegate implements them.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/value.h"
#include "readers/first_vendor/link/bluetooth/generic_btv4_controller.h"

class DireRuz0ControllerDelegate {
 public:
  enum class Callback {
    onDireRuz0BatteryLow,
    onDireRuz0ReturnDeviceInfo,
    onDireRuz0ReturnCheckCardResult,
    onDireRuz0ReturnCancelCheckCardResult,
    onDireRuz0ReturnBatchData,
    onDireRuz0ReturnTransactionResult,
    onDireRuz0ReturnPinEntryResult,
    onDireRuz0ReturnEmvCardDataResult,
    onDireRuz0RequestSelectApplication,
    onDireRuz0RequestPinEntry,
    onDireRuz0RequestCheckServerConnectivity,
    onDireRuz0RequestOnlineProcess,
    onDireRuz0RequestFinalConfirm,
    onDireRuz0RequestDisplayText,
    onDireRuz0RequestClearDisplay,
    onDireRuz0WaitingForCard,
    onDireRuz0RequestInsertCard,
    onDireRuz0RequestConfirmAmount,
    onDireRuz0Error,
    onDireRuz0Interrupted,
    onDireRuz0ReturnReversalData,
    onDireRuz0DevicePlugged,
    onDireRuz0DeviceUnplugged,
    onDireRuz0NoDeviceDetected,
    onDireRuz0BTv4DeviceListRefresh,
    onDireRuz0BTv4Connected,
    onDireRuz0BTv4ConnectedWithPeripheral,
    onDireRuz0BTv4Disconnected,
    onDireRuz0BTv4ScanTimeout,
    onDireRuz0BTv4ConnectTimeout,
    onDireRuz0RequestEnableBluetoothInSettings,
    onDireRuz0ReturnDebugMessage,
    onDireRuz0RequestSetAmount,
    onDireRuz0ReturnAmountConfirmResult,
    onDireRuz0ReturnAmountWithCurrencyCode,
    onDireRuz0ReturnAmountDict,
    onDireRuz0ReturnEnableInputAmountResult,
    onDireRuz0ReturnDisableInputAmountResult,
    onDireRuz0RequestPrinterData,
    onDireRuz0ReturnPrinterResult,
    onDireRuz0PrinterOperationEnd,
    onDireRuz0ReturnPhoneNumber,
    onDireRuz0ReturnEncryptDataResult,
    onDireRuz0ReturnReadTerminalSettingResult,
    onDireRuz0ReturnUpdateTerminalSettingResult,
    onDireRuz0RequestVerifyID,
    onDireRuz0ReturnInjectSessionKeyResult,
    // Outside the declared interface.
    onDireRuz0ReturnKeyInjectionResult,
    onDireRuz0BTv4DeviceListRefreshWithConnectedDevices,
  };

  virtual ~DireRuz0ControllerDelegate() = default;
  virtual bool implements(Callback /*callback*/) const { return false; }

  // 31 battery low, 32 very low (an acknowledgement's status).
  virtual void onDireRuz0BatteryLow(int /*batteryStatus*/) {}
  virtual void onDireRuz0ReturnDeviceInfo(const platform::Value& /*deviceInfo*/) {}
  // The card data of a swiped card; null for the other results.
  virtual void onDireRuz0ReturnCheckCardResult(int /*result*/, const platform::Value& /*cardDataDict*/) {}
  virtual void onDireRuz0ReturnCancelCheckCardResult(bool /*isSuccess*/) {}
  virtual void onDireRuz0ReturnBatchData(const std::string& /*tlv*/) {}
  // The data is always an empty dictionary.
  virtual void onDireRuz0ReturnTransactionResult(int /*result*/, const platform::Value& /*data*/) {}
  // The encrypted PIN block and the key serial number in hex, or empty.
  virtual void onDireRuz0ReturnPinEntryResult(int /*result*/, const std::string& /*epb*/, const std::string& /*ksn*/) {}
  virtual void onDireRuz0ReturnEmvCardDataResult(const std::string& /*tlv*/) {}
  // The card's application names (an array of texts).
  virtual void onDireRuz0RequestSelectApplication(const platform::Value& /*applications*/) {}
  virtual void onDireRuz0RequestPinEntry() {}
  virtual void onDireRuz0RequestCheckServerConnectivity() {}
  virtual void onDireRuz0RequestOnlineProcess(const std::string& /*tlv*/) {}
  virtual void onDireRuz0RequestFinalConfirm() {}
  virtual void onDireRuz0RequestDisplayText(int /*displayText*/) {}
  virtual void onDireRuz0RequestClearDisplay() {}
  virtual void onDireRuz0WaitingForCard() {}
  virtual void onDireRuz0RequestInsertCard() {}
  virtual void onDireRuz0RequestConfirmAmount() {}
  virtual void onDireRuz0Error(int /*errorType*/, const std::string& /*errorMessage*/) {}
  virtual void onDireRuz0Interrupted() {}
  virtual void onDireRuz0ReturnReversalData(const std::string& /*tlv*/) {}
  virtual void onDireRuz0DevicePlugged() {}
  virtual void onDireRuz0DeviceUnplugged() {}
  virtual void onDireRuz0NoDeviceDetected() {}
  virtual void onDireRuz0BTv4DeviceListRefresh(const GA_PeripheralList& /*foundDevices*/) {}
  virtual void onDireRuz0BTv4Connected() {}
  virtual void onDireRuz0BTv4Connected(const std::shared_ptr<ble::Peripheral>& /*peripheral*/) {}
  virtual void onDireRuz0BTv4Disconnected() {}
  virtual void onDireRuz0BTv4ScanTimeout() {}
  virtual void onDireRuz0BTv4ConnectTimeout() {}
  virtual void onDireRuz0RequestEnableBluetoothInSettings() {}
  virtual void onDireRuz0ReturnDebugMessage(const std::string& /*message*/) {}
  virtual void onDireRuz0RequestSetAmount() {}
  virtual void onDireRuz0ReturnAmountConfirmResult(bool /*isConfirmed*/) {}
  virtual void onDireRuz0ReturnAmount(const std::string& /*amount*/, const std::string& /*currencyCode*/) {}
  // {"amount", "cashback", "currencyCode"}.
  virtual void onDireRuz0ReturnAmount(const platform::Value& /*amountDict*/) {}
  virtual void onDireRuz0ReturnEnableInputAmountResult(bool /*isSuccess*/) {}
  virtual void onDireRuz0ReturnDisableInputAmountResult(bool /*isSuccess*/) {}
  virtual void onDireRuz0RequestPrinterData(int /*receiptIndex*/, bool /*isReprint*/) {}
  virtual void onDireRuz0ReturnPrinterResult(int /*result*/) {}
  virtual void onDireRuz0PrinterOperationEnd() {}
  virtual void onDireRuz0ReturnPhoneNumber(int /*result*/, const std::string& /*phoneNumber*/) {}
  virtual void onDireRuz0ReturnEncryptDataResult(const std::string& /*encryptedData*/, const std::string& /*ksn*/) {}
  virtual void onDireRuz0ReturnReadTerminalSettingResult(int /*status*/, const std::string& /*tagValue*/) {}
  virtual void onDireRuz0ReturnUpdateTerminalSettingResult(int /*status*/) {}
  virtual void onDireRuz0RequestVerifyID(const std::string& /*tlv*/) {}
  virtual void onDireRuz0ReturnInjectSessionKeyResult(bool /*isSuccess*/) {}
  virtual void onDireRuz0ReturnKeyInjectionResult(bool /*isSuccess*/) {}
  virtual void onDireRuz0BTv4DeviceListRefresh(const GA_PeripheralList& /*foundDevices*/,
                                               const GA_PeripheralList& /*connectedDevices*/) {}
};
