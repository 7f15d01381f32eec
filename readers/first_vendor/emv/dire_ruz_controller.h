// The public controller of the first vendor's Bluetooth LE PIN pad (it
// also works on the audio jack). Like the audio reader's public controller
// it owns no link: every call goes to the unified EMV controller, whose
// generic callbacks it turns into DireRuzControllerDelegate calls on the
// main queue with its own 0-based enumerations. It adds the pad's own
// operations (Bluetooth LE, amount and PIN on the pad, printing, phone
// number, session key) and has no contactless ones.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "readers/first_vendor/emv/dire_ruz_console_api.h"
#include "readers/first_vendor/emv/dire_ruz_controller_delegate.h"
#include "readers/first_vendor/emv/emv_device_controller.h"

class DireRuzController : public EmvDeviceControllerDelegate,
                          public DireRuzConsoleApi,
                          public std::enable_shared_from_this<DireRuzController> {
 public:
  static std::shared_ptr<DireRuzController> sharedController();

  std::string getApiVersion() const override { return "2.6.0-Beta13"; }
  // "W113." and the unified controller's build.
  std::string getApiBuildNumber() const override;
  platform::Value getIntegratedApiVersion() const override;
  platform::Value getIntegratedApiBuildNumber() const override;

  // A delegate resets the unified controller and takes its callbacks;
  // nothing only detaches it.
  void setDelegate(std::weak_ptr<DireRuzControllerDelegate> delegate) override;
  std::shared_ptr<DireRuzControllerDelegate> delegate() const;

  // 0 stopped, 1 idle, 2 waiting (the old pad's core); 1 otherwise.
  int getDireRuzControllerState() override;
  int getDireRuzState() { return getDireRuzControllerState(); }

  bool setAmount(const std::optional<std::string>& amount, const std::optional<std::string>& cashbackAmount,
                 const std::optional<std::string>& currencyCode, int transactionType);
  bool setAmount(const std::optional<std::string>& amount, const std::optional<std::string>& cashbackAmount,
                 const std::optional<std::string>& currencyCode, int transactionType,
                 const std::optional<std::vector<int>>& currencyCharacters) override;
  // A card check of 120 s; startSwipe takes swiped cards only.
  void checkCard();
  void startSwipe() override;
  // A transaction with 30 s for each step; option 1 forces it online.
  void startEmv(int emvOption) override;
  void getEmvCardData() override;
  void getEmvCardNumber();
  // An input type other than 0, 1 or 2 is 0.
  void enableInputAmount(const platform::Value& inputDict);
  void sendApdu(const std::string& apdu, int apduLength);
  void sendApduWithPkcs7Padding(const std::string& apdu);
  void resetDireRuzController();
  void releaseDireRuzController();
  // The pad has no contactless reader: these do nothing.
  void powerOnNfc(const std::string& /*pollingData*/) {}
  void powerOffNfc() {}
  void nfcDataExchange(const std::string& /*data*/, int /*length*/) {}
  void readFelicaCardData(const std::string& /*data*/) {}
  void cancelReferProcess() {}

  // Passed on as they are.
  void setDetectDeviceChange(bool detect) { unified()->setDetectDeviceChange(detect); }
  bool isAllowMicrophoneUsage() const { return unified()->isAllowMicrophoneUsage(); }
  void isDeviceHere() { unified()->isDeviceHere(); }
  bool isDevicePresent() const override { return unified()->isDevicePresent(); }
  bool startAudio() override { return unified()->startAudio(); }
  void stopAudio() override { unified()->stopAudio(); }
  void getDeviceInfo() override { unified()->getDeviceInfo(); }
  void checkCard(const platform::Value& checkCardDict) override { unified()->checkCard(checkCardDict); }
  void getMagStripeCardNumber() { unified()->getMagStripeCardNumber(); }
  void startEmvWithData(const platform::Value& startDict) { unified()->startEmvWithData(startDict); }
  void selectApplication(int index) override { unified()->selectApplication(index); }
  void getKsn() { unified()->getKsn(); }
  void startPinEntry() override { unified()->startPinEntry(); }
  void sendTerminalTime(const std::string& time) { unified()->sendTerminalTime(time); }
  void sendFinalConfirmResult(bool confirmed) override { unified()->sendFinalConfirmResult(confirmed); }
  void sendServerConnectivity(bool connected) override { unified()->sendServerConnectivity(connected); }
  void sendOnlineProcessResult(const std::string& tlv) override { unified()->sendOnlineProcessResult(tlv); }
  void enableInputAmount(const std::string& currencyCode, const platform::Value& currencyCharacters) override {
    unified()->enableInputAmount(currencyCode, currencyCharacters);
  }
  void disableInputAmount() override { unified()->disableInputAmount(); }
  void cancelCheckCard() override { unified()->cancelCheckCard(); }
  void cancelSetAmount() override { unified()->cancelSetAmount(); }
  void cancelSelectApplication() override { unified()->cancelSelectApplication(); }
  void powerOnIcc() { unified()->powerOnIcc(); }
  void powerOffIcc() { unified()->powerOffIcc(); }
  void startPrinting(int receipts, int nextDataTimeout, int noPaperTimeout) override {
    unified()->startPrinting(receipts, nextDataTimeout, noPaperTimeout);
  }
  void sendPrinterData(const platform::bytes::Bytes& receipt) override { unified()->sendPrinterData(receipt); }
  void startGetPhoneNumber() override { unified()->startGetPhoneNumber(); }
  void cancelGetPhoneNumber() override { unified()->cancelGetPhoneNumber(); }
  void encryptPin(const std::string& pin, const std::string& pan) { unified()->encryptPin(pin, pan); }
  void encryptData(const std::string& data) override { unified()->encryptData(data); }
  void readTerminalSetting(const std::string& tags) override { unified()->readTerminalSetting(tags); }
  void updateTerminalSetting(const std::string& tlv) override { unified()->updateTerminalSetting(tlv); }
  void sendVerifyIDResult(bool verified) override { unified()->sendVerifyIDResult(verified); }
  GA_GenericAudioController::TlvDict decodeTlv(const std::string& tlv) const override {
    return unified()->decodeTlv(tlv);
  }
  std::string vovodGetIccData(const std::string& tlv) const { return unified()->vovodGetIccData(tlv); }
  void vovodExchangeApdu(const std::string& apdu) { unified()->vovodExchangeApdu(apdu); }
  void vovodBatchExchangeApdu(const platform::Value& batch) { unified()->vovodBatchExchangeApdu(batch); }
  void sendPinEntryResult(const std::string& pin) { unified()->sendPinEntryResult(pin); }
  void cancelPinEntry() { unified()->cancelPinEntry(); }
  void bypassPinEntry() { unified()->bypassPinEntry(); }
  void injectSessionKey(const platform::Value& sessionKeyDict) override {
    unified()->injectSessionKey(sessionKeyDict);
  }
  void scanBTv4(const std::vector<std::string>& names) { unified()->scanBTv4(names); }
  void scanBTv4(const std::vector<std::string>& names, int scanTimeout) override { unified()->scanBTv4(names, scanTimeout); }
  void stopScanBTv4() override { unified()->stopScanBTv4(); }
  void connectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral) { unified()->connectBTv4(peripheral); }
  void connectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral, int connectTimeout) override {
    unified()->connectBTv4(peripheral, connectTimeout);
  }
  void connectBTv4withUUID(const platform::Value& uuid, int connectTimeout) override {
    unified()->connectBTv4withUUID(uuid, connectTimeout);
  }
  void disconnectBTv4() override { unified()->disconnectBTv4(); }
  std::string getPeripheralUUID(const std::shared_ptr<ble::Peripheral>& peripheral) const override {
    return unified()->getPeripheralUUID(peripheral);
  }

  // ---- EmvDeviceControllerDelegate: the generic form only ----
  bool implements(EmvDeviceControllerDelegate::Callback callback) const override {
    return callback == EmvDeviceControllerDelegate::Callback::onEmvDeviceGenericCallback;
  }
  void onEmvDeviceGenericCallback(const EmvWrapper& d) override;

  int getEnumByPsDataDict(const EmvWrapper& d, std::string_view keyName) const;
  // One map for every family; a value it lacks is logged ("ERROR - API
  // Enum Mapping Error 05") and gives 0.
  static int convertGlobalEnumToDireRuzEnum(int value);
  // A transaction result the controller has no member for reads as
  // terminated (1), never as approved.
  static int convertGlobalTransactionResult(int value);
  static std::string rewriteErrorMessage(const std::string& message);

 private:
  DireRuzController() = default;
  static std::shared_ptr<EmvDeviceController> unified() { return EmvDeviceController::sharedController(); }

  mutable std::mutex mutex_;
  std::weak_ptr<DireRuzControllerDelegate> delegate_;
};
