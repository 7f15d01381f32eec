// The PIN pad's test console: one button per call of DireRuzController,
// its callbacks shown in the labels and the on-screen log. Four button
// pages; the pad connects over Bluetooth LE (the scan looks for the pad's
// names only) or sits in the jack.
//
// Beside the transaction it tests the pad's own functions: its
// information (once or in a loop), the key-injection loop, the session
// key, data encryption, a phone number typed on the pad, a chip card's EMV
// data, battery warnings, printing two receipts, amount entry on the
// keypad and the terminal settings.
//
// A transaction runs on the pad: the amount (typed on the phone, sent by
// the console, or typed on the pad, which then starts the card check),
// the card check, the EMV flow whose requests the console answers by
// itself when its three switches say so (or in loop mode) and through an
// alert or the picker otherwise, the PIN on the pad's keypad, and the
// result, after which the pad is put back into amount entry.
//
// Its sources: dire_ruz_console.cpp (set-up and frame),
// dire_ruz_console_diagnostics.cpp (test buttons),
// dire_ruz_console_connections.cpp (audio and Bluetooth LE),
// dire_ruz_console_alerts.cpp (the alerts' and the picker's answers, the
// amount's values), dire_ruz_console_flow.cpp (amount, EMV start and the
// pad's requests), dire_ruz_console_card_check.cpp (card check and card
// data), dire_ruz_console_results.cpp (results, loop mode, errors, display
// texts, reversal and batch data), dire_ruz_console_device.cpp (the pad's
// device functions), dire_ruz_console_printing.cpp (printing, amount
// entry on the keypad, terminal settings).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "readers/first_vendor/consoles/test_console.h"
#include "readers/first_vendor/emv/dire_ruz_console_api.h"
#include "readers/first_vendor/emv/dire_ruz_controller_delegate.h"

class DireRuz_ViewController : public TestConsole, public DireRuzControllerDelegate {
 public:
  static constexpr const char* kClassName = "DireRuz_ViewController";
  static constexpr int kPages = 4;
  // The parts of a name that put a reader in the scan's list (any case).
  static const std::vector<std::string>& scanNameFilter();

  // Over the shared DireRuzController, or the controller given.
  DireRuz_ViewController();
  explicit DireRuz_ViewController(std::shared_ptr<DireRuzConsoleApi> controller);
  ~DireRuz_ViewController() override;

  // ---- Outlets of this console (besides the shared ones) ----
  std::shared_ptr<ui::View> viewBtnPage2, viewBtnPage3, viewBtnPage4;
  std::shared_ptr<ui::Switch> switchIsAutoSetAmount, switchIsAutoSelectApplication, switchIsAutoFinalConfirm;
  std::shared_ptr<ui::SegmentedControl> segmentedControlKeyInjectionOption;
  std::shared_ptr<ui::TextField> txtKeyInjectionOption;
  std::shared_ptr<ui::TextField> txtReadTerminalSetting, txtTerminalSettingTLV;

  // The key-injection data prepared last (upper-case hex; kept, not sent).
  std::string keyInjectionData;

  // Tags of the layout's choices read by the flow.
  static constexpr int kTagStartEmvOption = 500;     // 0 normal start, 1 forced online
  static constexpr int kTagServerConnectivity = 501;  // 0 connected, otherwise not
  static constexpr int kTagOnlineResult = 502;        // 0 approve, otherwise decline
  // What the console sends of its own accord.
  static constexpr const char* kSampleAmount = "123.45";
  static constexpr int kTransactionType = 6;
  static constexpr const char* kApprovedOnlineResult = "8A023030";
  static constexpr const char* kTestOnlineResult = "AABBCC";
  // The printing test: two receipts, 10 s for each next receipt, 60 s for
  // paper.
  static constexpr int kPrintReceiptCount = 2;
  static constexpr int kPrintNextDataTimeout = 10;
  static constexpr int kPrintNoPaperTimeout = 60;

  // ---- Frame ----
  void viewDidLoad() override;
  void viewDidUnload() override;
  std::string getDireRuzControllerStateString();
  // The amount's currency: "840" (written to the console log at each
  // read) with the characters 18, 37, 26.
  std::string getCurrencyCode();
  platform::Value getCurrencyCharacterArray() const;

  // ---- Transaction flow ----
  void btnAction_SetAmount();
  void btnAction_startEmv();
  void btnAction_StartPinEntry();
  void btnAction_SendServerTlvToDevice();
  void btnAction_SendTerminalTimeToDevice();
  // The EMV start by the start-option control (tag 500).
  void startEmv();

  // ---- Card check ----
  void btnAction_CheckCardStatus();
  void btnAction_StartSwipe();
  void btnAction_CancelCheckCard();
  // Card detection by swipe or insert with the controller's time-out.
  void checkCardGeneric();

  // ---- Results and loop mode ----
  void btnAction_LoopTransaction();
  // The next cycle of the loop.
  void performSelector_CheckCard();
  // The display text of the pad's value as the pad's table names it; ""
  // for a value it lacks.
  static std::string displayTextName(int displayText);

  // ---- Device functions ----
  // One device-information request: loop mode off, the count at 0, the
  // on-screen log emptied.
  void btnAction_GetDeviceInfo();
  void btnAction_SetSessionKey();
  void btnAction_EncryptData();
  void btnAction_GetPhoneNumber();
  void btnAction_CancelGetPhoneNumber();
  void btnAction_GetEmvCardData();
  // The key-injection answer: counted; a failure ends the loop.
  void onDireRuzReturnKeyInjectionResult(bool isSuccess);

  // ---- Printing, amount entry on the pad, terminal settings ----
  void btnAction_Print();
  // The pad ends its printing by itself: the button only says so.
  void btnAction_EndPrinterOperation();
  // The pad's keypad takes amounts in the console's currency, or no more.
  void btnAction_Login();
  void btnAction_Logout();
  // The texts of the two terminal-setting fields, unchecked.
  void btnAction_UpdateTerminalSetting();
  void btnAction_ReadTerminalSetting();

  // ---- Diagnostics ----
  void btnAction_ClearDebugLog() override;
  void btnAction_ResetDireRuzController();
  void btnAction_TestCmd();
  void btnAction_SimulateMemoryWarning();

  // ---- The controller's callbacks ----
  bool implements(Callback callback) const override;
  void onDireRuzDevicePlugged() override;
  void onDireRuzDeviceUnplugged() override;
  void onDireRuzNoAudioDeviceDetected() override;
  void onDireRuzAudioInterrupted() override;
  void onDireRuzBTv4DeviceListRefresh(const std::optional<GA_PeripheralList>& foundDevices) override;
  void onDireRuzBTv4Connected() override;
  void onDireRuzBTv4Connected(const std::shared_ptr<ble::Peripheral>& peripheral) override;
  void onDireRuzBTv4Disconnected() override;
  void onDireRuzBTv4ScanTimeout() override;
  void onDireRuzBTv4ConnectTimeout() override;
  void onDireRuzRequestEnableBluetoothInSettings() override;
  void onDireRuzRequestSetAmount() override;
  // The amount typed on the pad (its dictionary form is not taken).
  using DireRuzControllerDelegate::onDireRuzReturnAmount;
  void onDireRuzReturnAmount(const std::string& amount, const std::string& currencyCode) override;
  void onDireRuzRequestSelectApplication(const platform::Value& applications) override;
  void onDireRuzRequestPinEntry() override;
  void onDireRuzReturnPinEntryResult(int result, const std::string& epb, const std::string& ksn) override;
  void onDireRuzRequestCheckServerConnectivity() override;
  void onDireRuzRequestOnlineProcess(const std::string& tlv) override;
  void onDireRuzRequestFinalConfirm() override;
  void onDireRuzRequestVerifyID(const std::string& tlv) override;
  void onDireRuzReturnAmountConfirmResult(bool isConfirmed) override;
  void onDireRuzWaitingForCard() override;
  void onDireRuzRequestInsertCard() override;
  void onDireRuzReturnCheckCardResult(int result, const platform::Value& cardDataDict) override;
  void onDireRuzReturnCancelCheckCardResult(bool isSuccess) override;
  void onDireRuzReturnTransactionResult(int result, const platform::Value& data) override;
  void onDireRuzError(int errorType, const std::string& errorMessage) override;
  void onDireRuzRequestDisplayText(int displayText) override;
  void onDireRuzRequestClearDisplay() override;
  void onDireRuzReturnReversalData(const std::string& tlv) override;
  void onDireRuzReturnBatchData(const std::string& tlv) override;
  void onDireRuzReturnDeviceInfo(const platform::Value& deviceInfo) override;
  void onDireRuzReturnInjectSessionKeyResult(bool isSuccess) override;
  void onDireRuzReturnEncryptDataResult(const std::string& data, const std::string& ksn) override;
  void onDireRuzReturnPhoneNumber(int result, const std::string& phoneNumber) override;
  void onDireRuzReturnEmvCardDataResult(const std::string& tlv) override;
  void onDireRuzBatteryLow(int batteryStatus) override;
  void onDireRuzRequestPrinterData(int index, bool isReprint) override;
  void onDireRuzReturnPrinterResult(int result) override;
  void onDireRuzPrinterOperationEnd() override;
  void onDireRuzReturnEnableInputAmountResult(bool isSuccess) override;
  void onDireRuzReturnDisableInputAmountResult(bool isSuccess) override;
  void onDireRuzReturnUpdateTerminalSettingResult(int status) override;
  void onDireRuzReturnReadTerminalSettingResult(int status, const std::string& tagValue) override;

 protected:
  bool controllerStartAudio() override;
  void controllerStopAudio() override;
  bool controllerIsDevicePresent() override;
  void controllerScanBTv4() override;
  void controllerStopScanBTv4() override;
  void controllerConnectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral, int timeout) override;
  void controllerConnectBTv4withUUID(const std::string& uuid, int timeout) override;
  void controllerDisconnectBTv4() override;
  std::string controllerPeripheralUUID(const std::shared_ptr<ble::Peripheral>& peripheral) override;
  void controllerGetDeviceInfo() override;
  // The core in charge of the real controller's reader, asked what it
  // waits for; a stand-in controller's state is read instead.
  std::shared_ptr<ReaderTurn> readerTurn() override;
  int controllerStateNumber() override;
  // The data of the key-injection controls, logged; nothing is sent (the
  // controller has no key-injection operation).
  void prepareKeyInjectionData() override;

  std::string audioStartedText() const override { return "Audio functio has been started."; }
  std::string audioStoppedText() const override { return "Audio functio has been stopped."; }
  std::string consoleWords() const override { return "the PIN pad's console"; }
  std::vector<std::shared_ptr<ui::View>> keyboardFields() const override;

  // The answers of the alerts and the picker.
  void answerSetAmountAlert(bool confirmed, const std::string& enteredText) override;
  void answerFinalConfirmAlert(bool confirmed) override;
  void controllerSelectApplication(int index) override;
  void controllerCancelSelectApplication() override;

 private:
  // Which callbacks the connection part and the transaction part take.
  static bool implementsConnection(Callback callback);
  static bool implementsTransaction(Callback callback);
  static bool implementsDeviceFunctions(Callback callback);
  static bool implementsPrinting(Callback callback);

  // The amount with the console's values ("" cashback, type 6, the
  // console's currency).
  void sendAmount(const std::string& amount);
  // `checkCard:` with checkCardMode 0 alone.
  void checkCardWithModeZero();
  // The final confirmation sent as YES, with its log line.
  void sendFinalConfirmYes();
  // The selected segment of the segmented control with the tag; -1 when
  // there is none.
  int selectedIndexOfControl(int tag);
  // A timer mark: the step's time printed and a new step timed.
  void timerMark();
  // The pad back in amount entry for the next transaction.
  void enableInputAmountForNextTransaction();
  // The text of lblGeneralData ("" without the label).
  std::string generalText() const;

  std::shared_ptr<DireRuzConsoleApi> controller_;
};
