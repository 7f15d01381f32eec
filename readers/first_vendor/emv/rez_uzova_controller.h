// The public controller of the first vendor's audio-jack EMV reader. It
// owns no link, timer or thread: every call goes to the unified EMV
// controller, whose delegate it becomes with generic callbacks only; each
// generic callback becomes a RezUzovaControllerDelegate call on the main
// queue, with the global values turned into this controller's own 0-based
// enumerations.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "readers/first_vendor/emv/emv_device_controller.h"
#include "readers/first_vendor/emv/rez_uzova_console_api.h"
#include "readers/first_vendor/emv/rez_uzova_controller_delegate.h"

class RezUzovaController : public EmvDeviceControllerDelegate,
                           public RezUzovaConsoleApi,
                           public std::enable_shared_from_this<RezUzovaController> {
 public:
  static std::shared_ptr<RezUzovaController> sharedController();

  std::string getApiVersion() const override { return "2.5.0-Beta6"; }
  // "W108." and the unified controller's build.
  std::string getApiBuildNumber() const override;
  static platform::Value getIntegratedApiVersion();
  static platform::Value getIntegratedApiBuildNumber();

  // A delegate resets the unified controller and takes its callbacks;
  // nothing only detaches it (whatever the reader does goes on).
  void setDelegate(std::weak_ptr<RezUzovaControllerDelegate> delegate) override;
  std::shared_ptr<RezUzovaControllerDelegate> delegate() const;

  // 0 stopped, 1 idle, 2 waiting; 1 when the old reader's core gives no
  // usable answer.
  int getRezUzovaControllerState() override;
  int getRezUzovaState() { return getRezUzovaControllerState(); }
  void setDetectDeviceChange(bool detect) override;
  bool detectDeviceChange() const;

  // A missing text is left out of the amount; a type outside 0..6 is 0.
  bool setAmount(const std::optional<std::string>& amount, const std::optional<std::string>& cashbackAmount,
                 const std::optional<std::string>& currencyCode, int transactionType) override;
  // A card check of 120 s.
  void checkCard() override;
  // A transaction with 120 s for each step; option 1 forces it online.
  void startEmv(int emvOption);
  void startEmv(int emvOption, const std::string& terminalTime);
  void getEmvCardData() override;
  void getEmvCardNumber() override;
  void sendApdu(const std::string& apdu, int apduLength) override;
  void sendApduWithPkcs7Padding(const std::string& apdu);
  void resetRezUzovaController() override;
  void releaseRezUzovaController() override;

  // Passed on as they are.
  bool isAllowMicrophoneUsage() const { return unified()->isAllowMicrophoneUsage(); }
  void isDeviceHere() { unified()->isDeviceHere(); }
  bool isDevicePresent() const override { return unified()->isDevicePresent(); }
  bool startAudio() override { return unified()->startAudio(); }
  void stopAudio() override { unified()->stopAudio(); }
  void getDeviceInfo() override { unified()->getDeviceInfo(); }
  void checkCard(const platform::Value& checkCardDict) override { unified()->checkCard(checkCardDict); }
  void startEmvWithData(const platform::Value& startDict) override { unified()->startEmvWithData(startDict); }
  void selectApplication(int index) override { unified()->selectApplication(index); }
  void getKsn() override { unified()->getKsn(); }
  void sendTerminalTime(const std::string& time) override { unified()->sendTerminalTime(time); }
  void sendFinalConfirmResult(bool confirmed) override { unified()->sendFinalConfirmResult(confirmed); }
  void sendServerConnectivity(bool connected) override { unified()->sendServerConnectivity(connected); }
  void sendOnlineProcessResult(const std::string& tlv) override { unified()->sendOnlineProcessResult(tlv); }
  void cancelCheckCard() override { unified()->cancelCheckCard(); }
  void cancelSetAmount() override { unified()->cancelSetAmount(); }
  void cancelSelectApplication() override { unified()->cancelSelectApplication(); }
  void powerOnIcc() override { unified()->powerOnIcc(); }
  void powerOffIcc() override { unified()->powerOffIcc(); }
  void encryptPin(const std::string& pin, const std::string& pan) override { unified()->encryptPin(pin, pan); }
  void encryptData(const std::string& data) override { unified()->encryptData(data); }
  void powerOnNfc(const std::string& pollingData) override { unified()->powerOnNfc(pollingData); }
  void powerOffNfc() override { unified()->powerOffNfc(); }
  void nfcDataExchange(const std::string& data, int length) override { unified()->nfcDataExchange(data, length); }
  void readFelicaCardData(const std::string& data) override { unified()->readFelicaCardData(data); }
  void readTerminalSetting(const std::string& tags) override { unified()->readTerminalSetting(tags); }
  void updateTerminalSetting(const std::string& tlv) override { unified()->updateTerminalSetting(tlv); }
  void sendVerifyIDResult(bool verified) override { unified()->sendVerifyIDResult(verified); }
  GA_GenericAudioController::TlvDict decodeTlv(const std::string& tlv) const override {
    return unified()->decodeTlv(tlv);
  }
  std::string vovodGetIccData(const std::string& tlv) const override { return unified()->vovodGetIccData(tlv); }
  void vovodExchangeApdu(const std::string& apdu) override { unified()->vovodExchangeApdu(apdu); }
  void vovodBatchExchangeApdu(const platform::Value& batch) override { unified()->vovodBatchExchangeApdu(batch); }
  void sendPinEntryResult(const std::string& pin) override { unified()->sendPinEntryResult(pin); }
  void cancelPinEntry() override { unified()->cancelPinEntry(); }
  void bypassPinEntry() { unified()->bypassPinEntry(); }

  // ---- EmvDeviceControllerDelegate: the generic form only ----
  bool implements(EmvDeviceControllerDelegate::Callback callback) const override {
    return callback == EmvDeviceControllerDelegate::Callback::onEmvDeviceGenericCallback;
  }
  void onEmvDeviceGenericCallback(const EmvWrapper& d) override;

  // The controller's value of the global value under the key.
  int getEnumByPsDataDict(const EmvWrapper& d, std::string_view keyName) const;
  // One map for every family; a value it lacks is logged ("ERROR - API
  // Enum Mapping Error C05 (v)") and gives 0.
  static int convertGlobalEnumToRezUzovaEnum(int value);
  // A transaction result: one the controller has no member for reads as
  // terminated (1), never as approved.
  static int convertGlobalTransactionResult(int value);
  // The error text as this controller names its errors.
  static std::string rewriteErrorMessage(const std::string& message);

 private:
  RezUzovaController() = default;
  static std::shared_ptr<EmvDeviceController> unified() { return EmvDeviceController::sharedController(); }

  mutable std::mutex mutex_;
  std::weak_ptr<RezUzovaControllerDelegate> delegate_;
};
