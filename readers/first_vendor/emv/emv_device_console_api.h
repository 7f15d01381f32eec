// What the unified controller's test console calls on it: its life with a
// console, versions, state and plug state, the audio link, the Bluetooth LE
// link, channel-command logging, the card check, the EMV transaction with
// its answers to the reader's requests, the TLV decoder, and the reader's
// own functions (device information, keys and encryption, the chip card
// and the contactless field, printing, amount input, terminal settings).
// EmvDeviceController implements it; tests give the console a scripted
// one. Callbacks reach the console through
// EmvDeviceControllerDelegate.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/value.h"
#include "readers/first_vendor/emv/emv_device_controller_delegate.h"
#include "readers/first_vendor/emv/global/emv_wrapper.h"

namespace ble {
class Peripheral;
}

class EmvDeviceConsoleApi {
 public:
  virtual ~EmvDeviceConsoleApi() = default;

  virtual void setDelegate(std::weak_ptr<EmvDeviceControllerDelegate> delegate) = 0;
  // A console that drove the controller is going: the controller stops
  // watching the application's notices and lets go of its audio resources
  // (once). It stays the shared controller.
  virtual void teardownAfterConsole() = 0;

  virtual std::string getApiVersion() const = 0;
  virtual std::string getApiBuildNumber() const = 0;
  virtual platform::Value getIntegratedApiVersion() const = 0;
  virtual platform::Value getIntegratedApiBuildNumber() const = 0;
  virtual int getEmvDeviceControllerState() const = 0;
  virtual bool isDevicePresent() const = 0;

  virtual bool startAudio() = 0;
  virtual void stopAudio() = 0;

  // Names to match (none: every reader) and the scan's limit in seconds (0:
  // none).
  virtual void scanBTv4(const std::vector<std::string>& names, int scanTimeout) = 0;
  virtual void stopScanBTv4() = 0;
  virtual void connectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral, int connectTimeout) = 0;
  virtual void connectBTv4withUUID(const platform::Value& uuid, int connectTimeout) = 0;
  virtual void disconnectBTv4() = 0;
  virtual std::string getPeripheralUUID(const std::shared_ptr<ble::Peripheral>& peripheral) const = 0;

  virtual void setLogChannelCommand(bool isLogChannelCommand) = 0;
  virtual void checkCard(const platform::Value& checkCardDict) = 0;
  virtual void cancelCheckCard() = 0;
  virtual void sendOnlineProcessResult(const std::string& tlv) = 0;

  // The transaction and the answers to the reader's requests.
  virtual bool setAmount(const platform::Value& amountDict) = 0;
  virtual void cancelSetAmount() = 0;
  virtual void startEmvWithData(const platform::Value& startDict) = 0;
  virtual void selectApplication(int index) = 0;
  virtual void cancelSelectApplication() = 0;
  virtual void startPinEntry() = 0;
  virtual void sendPinEntryResult(const std::string& pin) = 0;
  virtual void cancelPinEntry() = 0;
  virtual void bypassPinEntry() = 0;
  virtual void sendFinalConfirmResult(bool isConfirmed) = 0;
  virtual void sendServerConnectivity(bool isConnected) = 0;
  virtual void sendVerifyIDResult(bool isVerified) = 0;
  // Tag (hex) to value (hex), with the named copies of the reader's own
  // tags; no reader traffic.
  virtual std::map<std::string, std::string> decodeTlv(const std::string& tlv) const = 0;

  // The reader's own functions; each answers through its callback (the
  // generic one first), a refusal through the error callback.
  virtual void getDeviceInfo() = 0;
  virtual void getKsn() = 0;
  // {checkCardTimeout, autoSelectApplication}.
  virtual void getEmvCardData(const platform::Value& cardDataDict) = 0;
  virtual void getMagStripeCardNumber() = 0;
  virtual void init0x50() = 0;
  // {dataString}: no answer comes.
  virtual void echo_Internal(const platform::Value& input) = 0;
  virtual void ota(const std::string& data) = 0;
  virtual void startGetPhoneNumber() = 0;
  virtual void cancelGetPhoneNumber() = 0;
  // {encSK, kcv, index}.
  virtual void injectSessionKey(const platform::Value& sessionKeyDict) = 0;
  virtual void encryptData(const std::string& data) = 0;
  virtual void encryptPin(const std::string& pin, const std::string& pan) = 0;

  virtual void powerOnIcc() = 0;
  virtual void powerOffIcc() = 0;
  // The wrapper entry point ("sendApdu" among others).
  virtual platform::Value genericEmvDeviceFunction(const EmvWrapper& input) = 0;
  virtual void vovodExchangeApdu(const std::string& apdu) = 0;
  // {key: [key index, date-time field, APDU]}.
  virtual void vovodBatchExchangeApdu(const platform::Value& batch) = 0;
  virtual void powerOnNfc(const std::string& pollingData) = 0;
  virtual void powerOffNfc() = 0;
  virtual void nfcDataExchange(const std::string& data, int dataLength) = 0;

  virtual void startPrinting(int receipts, int printNextDataTimeout, int noPaperTimeout) = 0;
  virtual void sendPrinterData(const platform::bytes::Bytes& receipt) = 0;
  // {currencyCode, currencyCharacters, amountInputType}.
  virtual void enableInputAmount(const platform::Value& inputDict) = 0;
  virtual void enableInputAmount(const std::string& currencyCode, const platform::Value& currencyCharacters) = 0;
  virtual void disableInputAmount() = 0;
  virtual void readTerminalSetting(const std::string& tags) = 0;
  virtual void updateTerminalSetting(const std::string& tlv) = 0;
};
