// What the audio EMV reader's test console asks of the reader's public
// controller: the operations its buttons and set-up call. RezUzovaController
// implements it; tests give the console a scripted stand-in. The answers
// come back through RezUzovaControllerDelegate.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "readers/first_vendor/emv/rez_uzova_controller_delegate.h"

class RezUzovaConsoleApi {
 public:
  virtual ~RezUzovaConsoleApi() = default;

  // Life and versions.
  virtual void setDelegate(std::weak_ptr<RezUzovaControllerDelegate> delegate) = 0;
  virtual std::string getApiVersion() const = 0;
  virtual std::string getApiBuildNumber() const = 0;
  virtual int getRezUzovaControllerState() = 0;
  virtual void resetRezUzovaController() = 0;
  virtual void releaseRezUzovaController() = 0;

  // The audio link and the reporting of plug changes.
  virtual void setDetectDeviceChange(bool detect) = 0;
  virtual bool isDevicePresent() const = 0;
  virtual bool startAudio() = 0;
  virtual void stopAudio() = 0;

  // The transaction: card detection (120 s, or as the dictionary says),
  // the amount (accepted or not), the EMV start and the answers to the
  // reader's requests.
  virtual bool setAmount(const std::optional<std::string>& amount, const std::optional<std::string>& cashbackAmount,
                         const std::optional<std::string>& currencyCode, int transactionType) = 0;
  virtual void checkCard() = 0;
  virtual void checkCard(const platform::Value& checkCardDict) = 0;
  virtual void cancelCheckCard() = 0;
  virtual void startEmvWithData(const platform::Value& startDict) = 0;
  virtual void cancelSetAmount() = 0;
  virtual void selectApplication(int index) = 0;
  virtual void cancelSelectApplication() = 0;
  virtual void sendPinEntryResult(const std::string& pin) = 0;
  virtual void cancelPinEntry() = 0;
  virtual void sendServerConnectivity(bool connected) = 0;
  virtual void sendOnlineProcessResult(const std::string& tlv) = 0;
  virtual void sendTerminalTime(const std::string& time) = 0;
  virtual void sendFinalConfirmResult(bool confirmed) = 0;
  virtual void sendVerifyIDResult(bool verified) = 0;
  // No reader traffic: the TLV by tag, and the TLV cut to its chip-data
  // tags.
  virtual std::map<std::string, std::string> decodeTlv(const std::string& tlv) const = 0;
  virtual std::string vovodGetIccData(const std::string& tlv) const = 0;

  // The device functions: the reader's information and key serial numbers,
  // encryption of test data and of a PIN with its PAN, the chip card's EMV
  // data or card number, the terminal settings (the tags to read, the TLV
  // to write).
  virtual void getDeviceInfo() = 0;
  virtual void getKsn() = 0;
  virtual void encryptData(const std::string& data) = 0;
  virtual void encryptPin(const std::string& pin, const std::string& pan) = 0;
  virtual void getEmvCardData() = 0;
  virtual void getEmvCardNumber() = 0;
  virtual void readTerminalSetting(const std::string& tags) = 0;
  virtual void updateTerminalSetting(const std::string& tlv) = 0;

  // The chip card and the contactless field: power, APDUs with zero
  // padding to the length given, the Vovod exchange of one APDU or of a
  // batch (key -> [key index, date-time field, APDU]), NFC data of the
  // length given in bytes, the FeliCa card-data request.
  virtual void powerOnIcc() = 0;
  virtual void powerOffIcc() = 0;
  virtual void sendApdu(const std::string& apdu, int apduLength) = 0;
  virtual void vovodExchangeApdu(const std::string& apdu) = 0;
  virtual void vovodBatchExchangeApdu(const platform::Value& batch) = 0;
  virtual void powerOnNfc(const std::string& pollingData) = 0;
  virtual void powerOffNfc() = 0;
  virtual void nfcDataExchange(const std::string& data, int length) = 0;
  virtual void readFelicaCardData(const std::string& data) = 0;
};
