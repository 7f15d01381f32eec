// The audio EMV reader's test console: one button per call of
// RezUzovaController, its callbacks shown in the labels and the on-screen
// log. Five button pages; the reader sits in the audio jack, so the
// console has the audio controls only. Its debug timer always writes and
// keeps statistics of the timings, and its release test fetches and
// releases the controller every half second.
//
// A transaction runs by itself: the console answers the reader's requests
// at once (amount "123" in currency "414", the first application, final
// confirmation, the fixed terminal time, the online result of its control)
// and asks the tester only for a PIN and for the amount of its Set Amount
// button, whose alert sends currency "840". Results other than an approval
// come in the general alert; the loop transaction stops after the tenth
// approval or at the first other result.
//
// Its sources: rez_uzova_console.cpp (set-up and frame),
// rez_uzova_console_diagnostics.cpp (timer, statistics, test buttons),
// rez_uzova_console_connections.cpp (audio and plug state),
// rez_uzova_console_alerts.cpp (the answers of the alerts and the picker),
// rez_uzova_console_flow.cpp (amount, EMV start and the reader's requests),
// rez_uzova_console_card_check.cpp (card detection and card data),
// rez_uzova_console_results.cpp (results, loop, errors, display texts),
// rez_uzova_console_device.cpp (device information and its loop, KSN,
// encryption, the chip card's EMV data, battery, terminal settings),
// rez_uzova_console_chip.cpp (chip power and APDUs, the Vovod exchanges,
// the contactless field and the FeliCa command sequence).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "readers/first_vendor/consoles/test_console.h"
#include "readers/first_vendor/emv/rez_uzova_console_api.h"
#include "readers/first_vendor/emv/rez_uzova_controller_delegate.h"

class RezUzova_ViewController : public TestConsole, public RezUzovaControllerDelegate {
 public:
  static constexpr const char* kClassName = "RezUzova_ViewController";
  static constexpr int kPages = 5;
  // The segmented controls of the connectivity answer and the online
  // result (index 0: connected, approved).
  static constexpr int kTagServerConnectivity = 501;
  static constexpr int kTagOnlineResult = 502;
  // What the console sends without asking.
  static constexpr const char* kTerminalTime = "140728152010";
  static constexpr const char* kAutoAmount = "123";
  static constexpr const char* kAutoAmountCurrencyCode = "414";
  static constexpr const char* kCurrencyCode = "840";
  static constexpr int kTransactionType = 6;
  static constexpr const char* kSamplePin = "3619";
  static constexpr const char* kOnlineApproved = "8A023030";
  static constexpr const char* kOnlineDeclined = "8A023035";
  static constexpr int kCheckCardTimeout = 18;
  // The length the send-APDU button gives its 240 bytes.
  static constexpr int kSendApduLength = 120;
  // The card types of segNfcType.
  static constexpr int kNfcTypeFelica = 0;
  static constexpr int kNfcTypeEmv = 1;
  // The loop transaction ends after this many approvals.
  static constexpr int kLoopApprovals = 10;
  // The console's way to the shared controller (it asks again in the
  // release test).
  using SharedController = std::function<std::shared_ptr<RezUzovaConsoleApi>()>;

  // Over the shared RezUzovaController, or what `sharedController` gives.
  RezUzova_ViewController();
  explicit RezUzova_ViewController(SharedController sharedController);
  ~RezUzova_ViewController() override;

  // ---- Outlets of this console (besides the shared ones) ----
  std::shared_ptr<ui::View> viewBtnPage2, viewBtnPage3, viewBtnPage4, viewBtnPage5;
  std::shared_ptr<ui::TextField> txtNfcData, txtTerminalSettingTLV, txtReadTerminalSetting;
  std::shared_ptr<ui::SegmentedControl> segNfcType, segmentStartEmvOption;

  // ---- State ----
  // The automatic answers to the reader's requests (no switches here).
  bool isAutoSetAmount = true;
  bool isAutoSelectApp = true;
  bool isAutoFinalConfirm = true;
  std::string tempNfcData;
  std::string apduKsn;
  std::vector<std::string> apduArray;
  // The FeliCa commands still to send, the next one last.
  std::vector<std::string> felicaCommandSequence;
  // From the sequence button until the single FeliCa read button: NFC
  // answers then feed the next command instead of being shown.
  bool isRunningFelicaCommandSequence = false;
  int apduCmdCounter = 0;
  // The statistics of the loop transaction's timings (seconds).
  double sumOfTransactionTime = 0;
  double minTransactionDuration = 0;
  double maxTransactionDuration = 0;

  // ---- Frame ----
  void viewDidLoad() override;
  void viewDidUnload() override;
  // Passes the warning on, then says so in an alert.
  void didReceiveMemoryWarning() override;
  std::string getRezUzovaControllerStateString();
  void hideStartButton() override;
  void resetUI() override;
  // Scrolls the on-screen log to its end (its oldest entry).
  void scrollToBottomWithDelay();

  // ---- Diagnostics ----
  // Always written, whatever the debug switch; the print keeps the
  // statistics.
  void startDebugTimer() override;
  void printDebugTimer() override;
  void btnAction_ClearDebugLog() override;
  void btnAction_ResetDevice();
  void btnAction_Test1();
  void btnAction_Release();
  void testRelease();
  void createRezUzovarController();
  void callReleaseRezUzovaController();

  // ---- Connections ----
  void btnAction_StopAudio() override;

  // ---- Transaction flow ----
  // With a reader present, the amount alert; else "NoDeviceDetected".
  void btnAction_SetAmount();
  // A sample amount in "840", then the Check Card button's action.
  void btnAction_SetAmountAndCheckCard();
  void testSetAmount();
  void btnAction_startEmv();
  void btnAction_startEmvWithData();
  // The EMV start with the fixed terminal time and time-outs.
  void startEmv();
  void btnAction_SendServerTlvToDevice();
  void btnAction_SendTerminalTimeToDevice();

  // ---- Card check ----
  void btnAction_CheckCardStatus();
  void btnAction_CheckCardWithData();
  void btnAction_CancelCheckCard();

  // ---- Results and loop ----
  void btnAction_LoopTransaction();
  void handleReturnTransactionResult(int result);
  void performSelector_CheckCard();
  // What the reader's display-text value reads as ("" for one it lacks).
  static std::string displayText(int value);
  // The message of the result alert for a result other than an approval.
  static std::string transactionResultMessage(int result);

  // ---- The controller's callbacks ----
  bool implements(Callback callback) const override;
  void onDevicePlugged() override;
  void onDeviceUnplugged() override;
  void onNoDeviceDetected() override;
  void onInterrupted() override;
  void onDeviceHere(bool isHere) override;
  void onRequestSetAmount() override;
  void onRequestSelectApplication(const platform::Value& applications) override;
  void onRequestPinEntry() override;
  void onRequestCheckServerConnectivity() override;
  void onRequestOnlineProcess(const std::string& tlv) override;
  void onRequestTerminalTime() override;
  void onRequestFinalConfirm() override;
  void onRequestVerifyID(const std::string& tlv) override;
  void onWaitingForCard() override;
  void onReturnCheckCardResult(int result, const platform::Value& cardDataDict) override;
  void onReturnCancelCheckCardResult(bool isSuccess) override;
  void onReturnTransactionResult(int result, const platform::Value& data) override;
  void onError(int errorType, const std::string& errorMessage) override;
  void onRequestDisplayText(int value) override;
  void onRequestClearDisplay() override;
  void onReturnReversalData(const std::string& tlv) override;
  void onReturnBatchData(const std::string& tlv) override;

  // ---- Device functions ----
  // Loop mode off (the count kept), the console the delegate again, audio
  // started whatever it answers, then the request.
  void btnAction_GetDeviceInfo();
  // The key serial numbers, asked only when audio starts.
  void btnAction_GetKSN();
  void btnAction_EncryptedData();
  void btnAction_EncryptedPIN();
  void btnAction_getEmvCardData();
  void btnAction_getEmvCardNumber();
  // The terminal settings: the fields' texts as they are.
  void btnAction_UpdateTerminalSetting();
  void btnAction_ReadTerminalSetting();
  // Empties lblTLVData.
  void printTlvData(const std::string& tlv);
  void onReturnDeviceInfo(const platform::Value& deviceInfo) override;
  void onReturnKsn(const platform::Value& ksnDict) override;
  void onReturnEncryptPinResult(const std::string& epb, const std::string& ksn) override;
  void onReturnEncryptDataResult(const std::string& data, const std::string& ksn) override;
  void onReturnEmvCardDataResult(const std::string& tlv) override;
  void onReturnEmvCardNumber(const std::string& cardNumber) override;
  void onBatteryLow(int batteryStatus) override;
  void onReturnUpdateTerminalSettingResult(int status) override;
  void onReturnReadTerminalSettingResult(int status, const std::string& tagValue) override;

  // ---- Chip and contactless ----
  void btnAction_PowerOnIcc();
  void btnAction_PowerOffIcc();
  // The read-record APDU into apduArray, then 240 bytes 55 with length 120.
  void btnAction_SendApdu();
  // Does nothing.
  void btnAction_SendApduWithPkcs7Padding();
  void btnAction_ExchangeApdu();
  void btnAction_ExchangeApdu2();
  void btnAction_batchExchangeApdu();
  // The power-on data and the exchange by segNfcType: 0 FeliCa, 1 EMV
  // contactless, another segment the empty text.
  void btnAction_PowerOnNfc();
  void btnAction_PowerOffNfc();
  void btnAction_NfcExchange();
  // The nine FeliCa commands, sent one per NFC answer from the end of the
  // list, after the sequence's card-data request.
  void btnAction_TestNfc_FelicaCommandSequence();
  // Ends the sequence and reads the card's data with one request.
  void btnAction_ReadFelicaCardData();
  // The next command of the sequence; with none left, the end is logged
  // and the timer printed (again on every later answer while it runs).
  void doOneNfcDataExchange();
  void onReturnPowerOnIccResult(bool isSuccess, const std::string& ksn, const std::string& atr,
                                int atrLength) override;
  void onReturnPowerOffIccResult(bool isSuccess) override;
  void onReturnApduResult(bool isSuccess, const std::string& apdu, int apduLength) override;
  void onReturnApduResultWithPkcs7Padding(bool isSuccess, const std::string& apdu) override;
  void onReturnVovodExchangeApduResult(const std::string& apdu) override;
  void onReturnVovodBatchExchangeApduResult(const platform::Value& results) override;
  // While the sequence runs: the timer and the next command after the
  // callback. Otherwise shown; a response of 20 characters or more gives
  // the card's IDm (characters 4 to 19).
  void onReturnPowerOnNfcResult(bool isSuccess, const std::string& response, int responseLength) override;
  void onReturnPowerOffNfcResult(bool isSuccess) override;
  // Shown by status; while the sequence runs the next command goes, else a
  // FeliCa answer of 36 characters or more shows the amount of its bytes
  // 14 to 17 on top of the log.
  void onReturnNfcDataResult(int status, const std::string& data, int dataLength) override;
  void onReturnFelicaCardDataResult(int result, const std::string& data) override;

 protected:
  bool controllerStartAudio() override;
  void controllerStopAudio() override;
  bool controllerIsDevicePresent() override;
  void controllerGetDeviceInfo() override;
  // The core in charge of the real controller's reader, asked what it
  // waits for; a stand-in controller's state is read instead.
  std::shared_ptr<ReaderTurn> readerTurn() override;
  int controllerStateNumber() override;

  std::string audioStartedText() const override { return "Audio functio has been started."; }
  std::string audioStoppedText() const override { return "Audio functio has been stopped."; }
  std::string consoleWords() const override { return "the audio reader's console"; }
  std::vector<std::shared_ptr<ui::View>> keyboardFields() const override;
  bool logsAppearance() const override { return false; }

  // The answers of the alerts and the picker.
  void answerSetAmountAlert(bool confirmed, const std::string& enteredText) override;
  void answerPinEntryAlert(bool confirmed, const std::string& enteredText) override;
  void answerFinalConfirmAlert(bool confirmed) override;
  // The card panels go before any alert shows.
  void willShowAlert() override;
  void controllerSelectApplication(int index) override;
  void controllerCancelSelectApplication() override;

 private:
  // The delayed calls of the release test and of the answers sent after a
  // zero delay.
  void performLater(const char* selector, double delay, void (RezUzova_ViewController::*step)());
  // printDebugTimer2, then startDebugTimer2: where a reader callback begins.
  void timerMark();
  // The index of the segmented control with the tag; -1 without one.
  int selectedIndexOfControl(int tag);
  // The answers the reader's requests get after a zero delay.
  void selectFirstApplication();
  void sendServerConnectivityAfterDelay();
  void sendOnlineProcessResultAfterDelay();
  void sendTerminalTimeAfterDelay();
  // The answer to the reader's amount request.
  void setAutoAmount();
  // The labels of a swiped card, `maskedPAN` (or `PAN` when empty) for
  // the card number.
  void showCardData(const platform::Value& cardDataDict);
  // The text lblGeneralData shows ("" without the label).
  std::string generalDataText() const;
  // The selected segment of segNfcType; -1 without the control.
  int nfcType() const;

  // Where a FeliCa card's IDm stands in a power-on response, and its
  // amount field in a data answer (character positions, end excluded).
  static constexpr std::size_t kIdmStart = 4;
  static constexpr std::size_t kIdmEnd = 20;
  static constexpr std::size_t kAmountStart = 28;
  static constexpr std::size_t kAmountEnd = 36;

  SharedController sharedController_;
  std::shared_ptr<RezUzovaConsoleApi> controller_;
};
