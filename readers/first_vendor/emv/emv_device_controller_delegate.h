// What the unified EMV controller reports to its client. Every method is
// optional: the controller calls one only when implements() answers true
// for it (false for all by default), always on the main queue. Enumerated
// arguments are the typed indexes of the global values (the controller's
// converters); the generic form, onEmvDeviceGenericCallback, carries a copy
// of the wrapper dictionary itself, its object slot included.
#pragma once

#include <any>
#include <string>

#include "platform/foundation/value.h"
#include "readers/first_vendor/emv/global/emv_wrapper.h"
#include "readers/first_vendor/link/bluetooth/btv4_discovery.h"

// Turns reader events into virtual calls that a client overrides, with empty bodies for the events
// it does not care about. A call takes two steps: the controller asks implements() about an
// enumerator, then calls the method belonging to it, so a client has to override both for an event
// to arrive. The methods return nothing and the class keeps no state, so a client answers a
// request through a separate call on the controller. Adding a callback means adding the enumerator
// and the method together.
class EmvDeviceControllerDelegate {
 public:
  // One enumerator stands for one callable form of a callback. The enum has to stay scoped: the
  // enumerators are spelled like the methods, and in a plain enum they would clash with the member
  // functions of this class.
  enum class Callback {
    onEmvDeviceBatteryLow,
    onEmvDeviceWaitingForCard,
    onEmvDeviceReturnMagStripeCardNumber,
    onEmvDeviceReturnCheckCardResult,
    onEmvDeviceReturnCancelCheckCardResult,
    onEmvDeviceReturnBatchData,
    onEmvDeviceReturnTransactionResult,
    onEmvDeviceReturnDeviceInfo,
    onEmvDeviceReturnReversalData,
    onEmvDeviceReturnKsn,
    onEmvDeviceRequestSelectApplication,
    onEmvDeviceRequestSetAmount,
    onEmvDeviceRequestCheckServerConnectivity,
    onEmvDeviceRequestOnlineProcess,
    onEmvDeviceRequestTerminalTime,
    onEmvDeviceRequestFinalConfirm,
    onEmvDeviceRequestDisplayText,
    onEmvDeviceRequestClearDisplay,
    onEmvDeviceRequestPinEntry,
    onEmvDeviceError,
    onEmvDeviceAudioInterrupted,
    onEmvDeviceNoDeviceDetected,
    onEmvDeviceDevicePlugged,
    onEmvDeviceDeviceUnplugged,
    onEmvDeviceReturnPowerOnIccResult,
    onEmvDeviceReturnPowerOffIccResult,
    onEmvDeviceReturnApduResult,
    onEmvDeviceReturnVovodExchangeApduResult,
    onEmvDeviceReturnVovodBatchExchangeApduResult,
    onEmvDeviceReturnEncryptPinResult,
    onEmvDeviceReturnEncryptDataResult,
    onEmvDeviceReturnPowerOnNfcResult,
    onEmvDeviceReturnPowerOffNfcResult,
    onEmvDeviceReturnNfcDataResult,
    onEmvDeviceReturnFelicaCardDataResult,
    onEmvDeviceReturnEmvCardDataResult,
    onEmvDeviceReturnEmvCardNumber,
    onEmvDeviceDeviceHere,
    onEmvDeviceReturnReadTerminalSettingResult,
    onEmvDeviceReturnUpdateTerminalSettingResult,
    onEmvDeviceRequestVerifyID,
    onEmvDeviceReturnDebugMessage,
    onEmvDeviceGenericCallback,
    onEmvDeviceReturnOtaResult,
    onEmvDeviceRequestPrinterData,
    onEmvDeviceReturnPrinterResult,
    onEmvDevicePrinterOperationEnd,
    onEmvDeviceReturnPhoneNumber,
    onEmvDeviceRequestConfirmAmount,
    onEmvDeviceReturnAmountConfirmResult,
    // onEmvDeviceReturnAmount has two overloads, which one name could not tell apart. This
    // enumerator stands for the form with two strings, the next one for the form with a
    // dictionary.
    onEmvDeviceReturnAmountWithCurrencyCode,
    onEmvDeviceReturnAmountDict,
    onEmvDeviceReturnEnableInputAmountResult,
    onEmvDeviceReturnDisableInputAmountResult,
    onEmvDeviceReturnPinEntryResult,
    onEmvDeviceReturnInjectSessionKeyResult,
    onEmvDeviceBTv4DeviceListRefresh,
    onEmvDeviceBTv4Connected,
    // Stands for the overload of onEmvDeviceBTv4Connected that takes the peripheral; the
    // enumerator before it stands for the one without arguments. A client may answer true for
    // either or both.
    onEmvDeviceBTv4ConnectedWithPeripheral,
    onEmvDeviceBTv4Disconnected,
    onEmvDeviceBTv4ScanTimeout,
    onEmvDeviceBTv4ConnectTimeout,
    onEmvDeviceRequestEnableBluetoothInSettings,
    onEmvDeviceReturnStartPinEntryResult,
  };

  virtual ~EmvDeviceControllerDelegate() = default;
  // Overriding a callback alone changes nothing while this still answers false for it. An override
  // should answer false for enumerators it does not know, so that callbacks added later stay off.
  virtual bool implements(Callback /*callback*/) const { return false; }

  // The receive path takes the level from the top two bits of the status byte: 0x40 gives 1, low,
  // and 0x80 gives 2, very low. At level 2 the reply itself is dropped after the report, so a
  // client should not wait for its result as well.
  virtual void onEmvDeviceBatteryLow(int /*batteryStatus*/) {}
  virtual void onEmvDeviceWaitingForCard() {}
  virtual void onEmvDeviceReturnMagStripeCardNumber(int /*checkCardResult*/, const std::string& /*cardNumber*/) {}
  virtual void onEmvDeviceReturnCheckCardResult(int /*checkCardResult*/, const platform::Value& /*cardDataDict*/) {}
  virtual void onEmvDeviceReturnCancelCheckCardResult(bool /*isSuccess*/) {}
  virtual void onEmvDeviceReturnBatchData(const std::string& /*tlv*/) {}
  virtual void onEmvDeviceReturnTransactionResult(int /*transactionResult*/, const platform::Value& /*data*/) {}
  virtual void onEmvDeviceReturnDeviceInfo(const platform::Value& /*deviceInfoDict*/) {}
  virtual void onEmvDeviceReturnReversalData(const std::string& /*tlv*/) {}
  virtual void onEmvDeviceReturnKsn(const platform::Value& /*ksnDict*/) {}
  // The choice cannot be returned from here. It goes back through the controller, whose operations
  // include one that selects an application and one that cancels the selection.
  virtual void onEmvDeviceRequestSelectApplication(const platform::Value& /*appList*/) {}
  virtual void onEmvDeviceRequestSetAmount() {}
  virtual void onEmvDeviceRequestCheckServerConnectivity() {}
  virtual void onEmvDeviceRequestOnlineProcess(const std::string& /*tlv*/) {}
  virtual void onEmvDeviceRequestTerminalTime() {}
  virtual void onEmvDeviceRequestFinalConfirm() {}
  virtual void onEmvDeviceRequestDisplayText(int /*displayText*/) {}
  virtual void onEmvDeviceRequestClearDisplay() {}
  virtual void onEmvDeviceRequestPinEntry() {}
  // The error type alone may not tell the cause. The receive path uses the communication error for
  // an invalid session, a wrong length, a wrong CRC and repeated unreadable Init replies, and only
  // the message tells these apart.
  virtual void onEmvDeviceError(int /*errorType*/, const std::string& /*errorMessage*/) {}
  virtual void onEmvDeviceAudioInterrupted() {}
  virtual void onEmvDeviceNoDeviceDetected() {}
  virtual void onEmvDeviceDevicePlugged() {}
  virtual void onEmvDeviceDeviceUnplugged() {}
  virtual void onEmvDeviceReturnPowerOnIccResult(const platform::Value& /*result*/) {}
  virtual void onEmvDeviceReturnPowerOffIccResult(bool /*isSuccess*/) {}
  virtual void onEmvDeviceReturnApduResult(const platform::Value& /*result*/) {}
  virtual void onEmvDeviceReturnVovodExchangeApduResult(const std::string& /*apdu*/) {}
  virtual void onEmvDeviceReturnVovodBatchExchangeApduResult(const platform::Value& /*results*/) {}
  // Both arguments are strings, so swapping them still compiles. The order is epb, then ksn, the
  // same as in onEmvDeviceReturnPinEntryResult.
  virtual void onEmvDeviceReturnEncryptPinResult(const std::string& /*epb*/, const std::string& /*ksn*/) {}
  virtual void onEmvDeviceReturnEncryptDataResult(const std::string& /*data*/, const std::string& /*ksn*/) {}
  virtual void onEmvDeviceReturnPowerOnNfcResult(bool /*isSuccess*/, const std::string& /*response*/, int /*responseLength*/) {}
  virtual void onEmvDeviceReturnPowerOffNfcResult(bool /*isSuccess*/) {}
  virtual void onEmvDeviceReturnNfcDataResult(int /*nfcDataExchangeStatus*/, const std::string& /*data*/, int /*dataLength*/) {}
  virtual void onEmvDeviceReturnFelicaCardDataResult(bool /*isSuccess*/, const std::string& /*data*/) {}
  virtual void onEmvDeviceReturnEmvCardDataResult(const std::string& /*tlv*/) {}
  virtual void onEmvDeviceReturnEmvCardNumber(const std::string& /*cardNumber*/) {}
  virtual void onEmvDeviceDeviceHere(bool /*isHere*/) {}
  virtual void onEmvDeviceReturnReadTerminalSettingResult(int /*status*/, const std::string& /*tagValue*/) {}
  virtual void onEmvDeviceReturnUpdateTerminalSettingResult(int /*status*/) {}
  virtual void onEmvDeviceRequestVerifyID(const std::string& /*tlv*/) {}
  virtual void onEmvDeviceReturnDebugMessage(const std::string& /*message*/) {}
  // The values inside keep the global numbering, unlike the int arguments of the other callbacks,
  // so the two must not be compared directly.
  virtual void onEmvDeviceGenericCallback(const EmvWrapper& /*wrapperDict*/) {}
  virtual void onEmvDeviceReturnOtaResult(const std::string& /*result*/) {}
  virtual void onEmvDeviceRequestPrinterData(int /*index*/, bool /*isReprint*/) {}
  virtual void onEmvDeviceReturnPrinterResult(int /*printerResult*/) {}
  virtual void onEmvDevicePrinterOperationEnd() {}
  virtual void onEmvDeviceReturnPhoneNumber(int /*phoneEntryResult*/, const std::string& /*phoneNumber*/) {}
  virtual void onEmvDeviceRequestConfirmAmount() {}
  virtual void onEmvDeviceReturnAmountConfirmResult(bool /*isConfirmed*/) {}
  // A subclass that overrides just one of these two overloads hides the other in its own scope.
  // Calls through this base class still reach both; a using declaration brings the hidden one back
  // for calls on the subclass.
  virtual void onEmvDeviceReturnAmount(const std::string& /*amount*/, const std::string& /*currencyCode*/) {}
  virtual void onEmvDeviceReturnAmount(const platform::Value& /*amountDict*/) {}
  virtual void onEmvDeviceReturnEnableInputAmountResult(bool /*isSuccess*/) {}
  virtual void onEmvDeviceReturnDisableInputAmountResult(bool /*isSuccess*/) {}
  virtual void onEmvDeviceReturnPinEntryResult(int /*pinEntryResult*/, const std::string& /*epb*/, const std::string& /*ksn*/) {}
  virtual void onEmvDeviceReturnInjectSessionKeyResult(bool /*isSuccess*/) {}
  // The list arrives by reference, so a client that needs it after the callback returns should
  // keep its own copy.
  virtual void onEmvDeviceBTv4DeviceListRefresh(const GA_PeripheralList& /*foundDevices*/) {}
  virtual void onEmvDeviceBTv4Connected() {}
  // The peripheral is type-erased, and std::any_cast succeeds only with exactly the stored type.
  // The pointer form gives null on a mismatch, while the value form throws.
  virtual void onEmvDeviceBTv4Connected(const std::any& /*peripheral*/) {}
  virtual void onEmvDeviceBTv4Disconnected() {}
  virtual void onEmvDeviceBTv4ScanTimeout() {}
  virtual void onEmvDeviceBTv4ConnectTimeout() {}
  virtual void onEmvDeviceRequestEnableBluetoothInSettings() {}
  virtual void onEmvDeviceReturnStartPinEntryResult(bool /*isSuccess*/) {}
};
