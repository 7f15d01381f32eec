// What the PIN pad's test console asks of the pad's public controller:
// the operations its buttons and set-up call. DireRuzController implements
// it; tests give the console a scripted stand-in. The answers come back
// through DireRuzControllerDelegate.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/value.h"
#include "readers/first_vendor/emv/dire_ruz_controller_delegate.h"
#include "readers/first_vendor/link/bluetooth/btv4_discovery.h"

class DireRuzConsoleApi {
 public:
  virtual ~DireRuzConsoleApi() = default;

  // Life and versions.
  virtual void setDelegate(std::weak_ptr<DireRuzControllerDelegate> delegate) = 0;
  virtual std::string getApiVersion() const = 0;
  virtual std::string getApiBuildNumber() const = 0;
  virtual platform::Value getIntegratedApiVersion() const = 0;
  virtual platform::Value getIntegratedApiBuildNumber() const = 0;
  virtual int getDireRuzControllerState() = 0;

  // The audio link.
  virtual bool isDevicePresent() const = 0;
  virtual bool startAudio() = 0;
  virtual void stopAudio() = 0;

  // Bluetooth LE: a scan for readers whose names hold one of the texts
  // (every reader for none), whole seconds, 0 for no limit.
  virtual void scanBTv4(const std::vector<std::string>& names, int scanTimeout) = 0;
  virtual void stopScanBTv4() = 0;
  virtual void connectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral, int connectTimeout) = 0;
  virtual void connectBTv4withUUID(const platform::Value& uuid, int connectTimeout) = 0;
  virtual void disconnectBTv4() = 0;
  virtual std::string getPeripheralUUID(const std::shared_ptr<ble::Peripheral>& peripheral) const = 0;

  // The answer to an online-processing request (TLV as hex text; the
  // empty text sends it without TLV).
  virtual void sendOnlineProcessResult(const std::string& tlv) = 0;

  // The transaction: the amount with its currency characters, card
  // detection (checkCardMode and the rest in the dictionary; startSwipe
  // swipe only), the EMV start (1 forced online), and the answers to the
  // pad's requests.
  virtual bool setAmount(const std::optional<std::string>& amount, const std::optional<std::string>& cashbackAmount,
                         const std::optional<std::string>& currencyCode, int transactionType,
                         const std::optional<std::vector<int>>& currencyCharacters) = 0;
  virtual void cancelSetAmount() = 0;
  virtual void checkCard(const platform::Value& checkCardDict) = 0;
  virtual void startSwipe() = 0;
  virtual void cancelCheckCard() = 0;
  virtual void startEmv(int emvOption) = 0;
  virtual void selectApplication(int index) = 0;
  virtual void cancelSelectApplication() = 0;
  virtual void startPinEntry() = 0;
  virtual void sendServerConnectivity(bool connected) = 0;
  virtual void sendFinalConfirmResult(bool confirmed) = 0;
  virtual void sendVerifyIDResult(bool verified) = 0;
  // The pad's keypad takes the next amount.
  virtual void enableInputAmount(const std::string& currencyCode, const platform::Value& currencyCharacters) = 0;
  // Tag (hex) to value (hex), with the reader's named entries; no reader
  // traffic.
  virtual std::map<std::string, std::string> decodeTlv(const std::string& tlv) const = 0;

  // The pad's own functions: its information, the session key (encSK,
  // kcv, index), data encryption (hex), phone-number entry on the keypad,
  // and the chip card's EMV data (the pad chooses the application, no
  // time-out).
  virtual void getDeviceInfo() = 0;
  virtual void injectSessionKey(const platform::Value& sessionKeyDict) = 0;
  virtual void encryptData(const std::string& data) = 0;
  virtual void startGetPhoneNumber() = 0;
  virtual void cancelGetPhoneNumber() = 0;
  virtual void getEmvCardData() = 0;
  // Printing: the number of receipts, the seconds the pad waits for each
  // next receipt and for paper; then each receipt's bytes as the pad asks
  // for it.
  virtual void startPrinting(int receipts, int nextDataTimeout, int noPaperTimeout) = 0;
  virtual void sendPrinterData(const platform::bytes::Bytes& receipt) = 0;
  // The pad's keypad takes no more amounts.
  virtual void disableInputAmount() = 0;
  // Terminal settings: the tags to read (hex), the TLV to write (hex).
  virtual void readTerminalSetting(const std::string& tags) = 0;
  virtual void updateTerminalSetting(const std::string& tlv) = 0;
};
