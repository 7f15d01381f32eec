// What the Bluetooth LE PIN pad's public controller reports. Every method
// is optional: it is called only when implements() answers true for it
// (false for all by default), always on the main queue. Enumerated
// arguments are the controller's own 0-based values (DireRuzController's
// map).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "readers/first_vendor/link/bluetooth/btv4_discovery.h"

// Names a PIN pad's reports and gives each a do-nothing handler, so a listener overrides the ones
// it wants. The enum and the virtual methods run in parallel: the sender asks implements() about
// an enumerator and then calls the method that goes with it. Where two methods share a name, the
// enumerators differ, so a listener can accept one form and decline the other. No state is kept
// here, so whatever a report means for later reports has to be remembered by the deriving class.
class DireRuzControllerDelegate {
 public:
  // One value for each handler below, in the same order. A handler added without a value here
  // cannot be asked about through implements(), so add the two together.
  enum class Callback {
    onDireRuzBatteryLow,
    onDireRuzReturnDeviceInfo,
    onDireRuzReturnCheckCardResult,
    onDireRuzReturnCancelCheckCardResult,
    onDireRuzReturnBatchData,
    onDireRuzReturnTransactionResult,
    onDireRuzReturnReversalData,
    onDireRuzReturnPinEntryResult,
    onDireRuzWaitingForCard,
    onDireRuzRequestInsertCard,
    onDireRuzRequestSelectApplication,
    onDireRuzRequestPinEntry,
    onDireRuzRequestCheckServerConnectivity,
    onDireRuzRequestOnlineProcess,
    onDireRuzRequestFinalConfirm,
    onDireRuzRequestDisplayText,
    onDireRuzRequestClearDisplay,
    onDireRuzError,
    onDireRuzRequestSetAmount,
    onDireRuzReturnAmountConfirmResult,
    // Goes with the onDireRuzReturnAmount overload that takes two strings, the amount and its
    // currency code. An enumerator cannot be overloaded as a method can, hence the longer name.
    onDireRuzReturnAmountWithCurrencyCode,
    // Goes with the onDireRuzReturnAmount overload that takes one dictionary. It is answered
    // separately from the two-string form, so a listener may want either, both or neither.
    onDireRuzReturnAmountDict,
    onDireRuzReturnEnableInputAmountResult,
    onDireRuzReturnDisableInputAmountResult,
    onDireRuzRequestPrinterData,
    onDireRuzReturnPrinterResult,
    onDireRuzPrinterOperationEnd,
    onDireRuzReturnPhoneNumber,
    onDireRuzReturnEncryptDataResult,
    onDireRuzRequestVerifyID,
    onDireRuzReturnReadTerminalSettingResult,
    onDireRuzReturnUpdateTerminalSettingResult,
    onDireRuzReturnInjectSessionKeyResult,
    onDireRuzReturnEmvCardDataResult,
    onDireRuzReturnEmvCardNumber,
    onDireRuzReturnMagStripeCardNumber,
    onDireRuzDevicePlugged,
    onDireRuzDeviceUnplugged,
    onDireRuzAudioInterrupted,
    onDireRuzNoAudioDeviceDetected,
    onDireRuzBTv4DeviceListRefresh,
    onDireRuzBTv4Connected,
    // Goes with the onDireRuzBTv4Connected overload that receives the peripheral; the value before
    // it stands for the overload without arguments.
    onDireRuzBTv4ConnectedWithPeripheral,
    onDireRuzBTv4Disconnected,
    onDireRuzBTv4ScanTimeout,
    onDireRuzBTv4ConnectTimeout,
    onDireRuzRequestEnableBluetoothInSettings,
  };

  virtual ~DireRuzControllerDelegate() = default;
  // Overriding a handler is not enough: the matching value must also get true from here. A
  // deriving class should answer false for values it does not handle, otherwise the report ends in
  // an empty body.
  virtual bool implements(Callback /*callback*/) const { return false; }

  virtual void onDireRuzBatteryLow(int /*batteryStatus*/) {}
  virtual void onDireRuzReturnDeviceInfo(const platform::Value& /*deviceInfo*/) {}
  virtual void onDireRuzReturnCheckCardResult(int /*result*/, const platform::Value& /*cardDataDict*/) {}
  virtual void onDireRuzReturnCancelCheckCardResult(bool /*isSuccess*/) {}
  virtual void onDireRuzReturnBatchData(const std::string& /*tlv*/) {}
  virtual void onDireRuzReturnTransactionResult(int /*result*/, const platform::Value& /*data*/) {}
  virtual void onDireRuzReturnReversalData(const std::string& /*tlv*/) {}
  virtual void onDireRuzReturnPinEntryResult(int /*result*/, const std::string& /*epb*/, const std::string& /*ksn*/) {}
  virtual void onDireRuzWaitingForCard() {}
  virtual void onDireRuzRequestInsertCard() {}
  virtual void onDireRuzRequestSelectApplication(const platform::Value& /*applications*/) {}
  virtual void onDireRuzRequestPinEntry() {}
  virtual void onDireRuzRequestCheckServerConnectivity() {}
  virtual void onDireRuzRequestOnlineProcess(const std::string& /*tlv*/) {}
  virtual void onDireRuzRequestFinalConfirm() {}
  virtual void onDireRuzRequestDisplayText(int /*displayText*/) {}
  virtual void onDireRuzRequestClearDisplay() {}
  virtual void onDireRuzError(int /*errorType*/, const std::string& /*errorMessage*/) {}
  virtual void onDireRuzRequestSetAmount() {}
  virtual void onDireRuzReturnAmountConfirmResult(bool /*isConfirmed*/) {}
  // Shares its name with the dictionary overload below. A class that overrides just one of them
  // hides the other from calls made through its own type, unless it adds a using declaration;
  // calls through this base class still find both.
  virtual void onDireRuzReturnAmount(const std::string& /*amount*/, const std::string& /*currencyCode*/) {}
  virtual void onDireRuzReturnAmount(const platform::Value& /*amountDict*/) {}
  virtual void onDireRuzReturnEnableInputAmountResult(bool /*isSuccess*/) {}
  virtual void onDireRuzReturnDisableInputAmountResult(bool /*isSuccess*/) {}
  virtual void onDireRuzRequestPrinterData(int /*index*/, bool /*isReprint*/) {}
  virtual void onDireRuzReturnPrinterResult(int /*result*/) {}
  virtual void onDireRuzPrinterOperationEnd() {}
  virtual void onDireRuzReturnPhoneNumber(int /*result*/, const std::string& /*phoneNumber*/) {}
  virtual void onDireRuzReturnEncryptDataResult(const std::string& /*data*/, const std::string& /*ksn*/) {}
  virtual void onDireRuzRequestVerifyID(const std::string& /*tlv*/) {}
  virtual void onDireRuzReturnReadTerminalSettingResult(int /*status*/, const std::string& /*tagValue*/) {}
  virtual void onDireRuzReturnUpdateTerminalSettingResult(int /*status*/) {}
  virtual void onDireRuzReturnInjectSessionKeyResult(bool /*isSuccess*/) {}
  virtual void onDireRuzReturnEmvCardDataResult(const std::string& /*tlv*/) {}
  virtual void onDireRuzReturnEmvCardNumber(const std::string& /*cardNumber*/) {}
  virtual void onDireRuzReturnMagStripeCardNumber(int /*result*/, const std::string& /*cardNumber*/) {}
  virtual void onDireRuzDevicePlugged() {}
  virtual void onDireRuzDeviceUnplugged() {}
  virtual void onDireRuzAudioInterrupted() {}
  virtual void onDireRuzNoAudioDeviceDetected() {}
  // Nothing when the report carried no list.
  virtual void onDireRuzBTv4DeviceListRefresh(const std::optional<GA_PeripheralList>& /*foundDevices*/) {}
  virtual void onDireRuzBTv4Connected() {}
  // The same hiding applies here: overriding only this form hides the one without arguments when
  // the call is made on the deriving type.
  virtual void onDireRuzBTv4Connected(const std::shared_ptr<ble::Peripheral>& /*peripheral*/) {}
  virtual void onDireRuzBTv4Disconnected() {}
  virtual void onDireRuzBTv4ScanTimeout() {}
  virtual void onDireRuzBTv4ConnectTimeout() {}
  virtual void onDireRuzRequestEnableBluetoothInSettings() {}
};
