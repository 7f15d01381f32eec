// The unified controller's test console: one button per call of
// EmvDeviceController, its callbacks shown in the labels and the on-screen
// log. Eight button pages; the timeouts on sliders, the transaction type
// on a segmented control, the picker on its own panel, the log sent by
// mail.
//
// Its sources: emv_device_console.cpp (set-up, frame, helpers, mail),
// emv_device_console_diagnostics.cpp (debug timers and test buttons),
// emv_device_console_connections.cpp (audio and Bluetooth LE),
// emv_device_console_link.cpp (the simulator server of the online step),
// emv_device_console_alerts.cpp (answers to the alerts and the picker, the
// automatic answers of the dispatcher), emv_device_console_flow.cpp (the
// amount, the EMV start and the reader's requests),
// emv_device_console_card_check.cpp (card detection and its results),
// emv_device_console_results.cpp (results, loop mode, errors, display
// texts, reversal and batch data), emv_device_console_device.cpp (device
// information and its loop, key serial numbers, key injection, session
// key, encryption, phone number, card data, Init, echo, update, battery,
// and the display of every generic callback), emv_device_console_chip.cpp
// (the chip card's power and APDUs, the Vovod exchanges, the contactless
// field), emv_device_console_printing.cpp (printing, amount input on the
// reader, terminal settings).
#pragma once

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/composers.h"
#include "readers/first_vendor/consoles/simulator_server_link.h"
#include "readers/first_vendor/consoles/test_console.h"
#include "readers/first_vendor/emv/emv_device_console_api.h"
#include "readers/first_vendor/emv/emv_device_controller_delegate.h"

class EmvDevice_ViewController : public TestConsole,
                                 public EmvDeviceControllerDelegate,
                                 public device::MailComposeViewControllerDelegate,
                                 public SimulatorServerLink::Console {
 public:
  static constexpr const char* kClassName = "EmvDevice_ViewController";
  static constexpr int kPages = 8;
  static constexpr int kTagFirstSlider = 5000;
  static constexpr int kTagFirstSliderLabel = 5010;
  static constexpr int kTagTransactionType = 10000;
  // What the order-ID switch puts into the card check and the EMV start:
  // sixteen ASCII zeros, and the random numbers of format IDs 1 and 0.
  static constexpr const char* kOrderID = "30303030303030303030303030303030";
  static constexpr const char* kRandomNumberFormat1 = "000782";
  static constexpr const char* kRandomNumberFormat0 = "0102030405060708";

  // Over the shared EmvDeviceController, or the controller given.
  EmvDevice_ViewController();
  explicit EmvDevice_ViewController(std::shared_ptr<EmvDeviceConsoleApi> controller);
  ~EmvDevice_ViewController() override;

  const std::shared_ptr<EmvDeviceConsoleApi>& controller() const { return controller_; }

  // ---- Outlets of this console (besides the shared ones) ----
  std::shared_ptr<ui::View> viewBtnPage3, viewBtnPage4, viewBtnPage5, viewBtnPage6, viewBtnPage7, viewBtnPage8,
      viewBtnPage11;
  std::shared_ptr<ui::TextField> txtEmailAddress;
  std::shared_ptr<ui::Switch> switchIsAutoSetAmount, switchIsAutoSelectApplication, switchIsAutoEnterPin,
      switchIsAutoBypassEmvFlowPin, switchIsAutoFinalConfirm, switchIsNotSendOnlineProcessResult;
  std::shared_ptr<ui::Switch> switchIsStartEmvWithTerminalTime, switchIsCheckCardAndStartEmvWithOrderID,
      switchIsStartEmvWithTransactionType;
  std::shared_ptr<ui::SegmentedControl> segmentedControlFormatID, segmentedControlStartEmvOption;
  std::shared_ptr<ui::Switch> switchIsConnectToSimulatorServer;
  std::shared_ptr<ui::TextField> txtSimulatorServerIpAddress;
  std::shared_ptr<ui::Switch> switchIsEmvWithVovodExApdu;
  std::shared_ptr<ui::SegmentedControl> segmentedControlVovodExApduOption1, segmentedControlVovodExApduOption2,
      segmentedControlVovodExApduOption3;
  std::shared_ptr<ui::TextField> txtVovodApdu;
  std::shared_ptr<ui::SegmentedControl> segmentedControlKeyInjectionOption;
  std::shared_ptr<ui::TextField> txtKeyInjectionOption;
  std::shared_ptr<ui::SegmentedControl> segmentedControlNfcPowerOnData;
  std::shared_ptr<ui::TextField> txtNfcData;
  std::shared_ptr<ui::TextField> txtReadTerminalSetting, txtTerminalSettingTLV;
  std::shared_ptr<ui::Switch> switchIsLogChannelCommand;

  // ---- State ----
  std::string globalCurrencyCode;
  std::string currentCallbackName;
  std::string tempCallbackStringData;
  platform::Value tempCallbackArrayData = platform::Value::array();

  // ---- Frame ----
  void viewDidLoad() override;
  void viewDidUnload() override;
  void sliderValueChanged(ui::Control& sender);
  int getTimeoutValue_checkCardTimeout();
  int getTimeoutValue_setAmountTimeout();
  int getTimeoutValue_selectApplicationTimeout();
  int getTimeoutValue_finalConfirmTimeout();
  int getTimeoutValue_pinEntryTimeout();
  int getTimeoutValue_onlineProcessTimeout();
  int getTransactionTypeBySegControl();
  void segmentChangeAction();
  // Puts "\n<name>\n\n" on top of the on-screen log.
  void appendCallbackNameToScrollView(const std::string& name);
  std::string getEmvDeviceControllerStateString();
  std::string getCurrencyCode() const { return globalCurrencyCode; }
  platform::Value getCurrencyCharacterArray() const;
  // The log by mail to the typed recipient.
  void sendEmail();
  void mailComposeControllerDidFinishWithResult(device::MailComposeViewController& controller,
                                                device::MailComposeResult result,
                                                const std::string& error) override;

  // ---- Diagnostics ----
  void btnAction_ClearDebugLog() override;
  void btnAction_SimulateMemoryWarning();
  void btnAction_TempTestOnly();
  void btnAction_TestCmd();
  void btnAction_ResetEmvDeviceController();

  // ---- The simulator-server link (its state: the link's) ----
  // Opens a connection to the server at the address typed in
  // txtSimulatorServerIpAddress.
  void startStreamSocket();
  void sendStreamData(const std::string& tlvHex);
  void performSelector_sendStreamData();
  void handleEvent(net::Stream& stream, net::StreamEvent event);
  // The link, made with the console's set-up.
  const std::shared_ptr<SimulatorServerLink>& simulatorServerLink();
  void prependToDebugLog(const std::string& entry) override;
  void sendOnlineProcessResult(const std::string& hex) override;

  // ---- Answers to the reader's requests ----
  // The amount step: the automatic amount "123.45" with the switch on (its
  // answer ignored), else the amount alert.
  void setAmountBySeg();
  // Answers the request named in currentCallbackName, automatically or
  // through an alert or the picker.
  void handleUserInput();

  // ---- The transaction ----
  void btnAction_SetAmount();
  // The amount dictionary to the controller: its answer (false: refused).
  bool setAmountGeneric(const std::string& amount, const std::string& cashback, int transactionType);
  void btnAction_startEmv();
  void startEmv();
  // The EMV start dictionary of the controls as they stand, the terminal
  // time taken now ("yyMMddHHmmss" in the device's zone).
  platform::Value emvStartDictionary();
  void btnAction_StartPinEntry();
  void btnAction_CancelPinEntry();
  void btnAction_SendServerTlvToDevice();
  // Does nothing: the unified controller does not ask for the time.
  void btnAction_SendTerminalTimeToDevice();

  // ---- Card check ----
  void btnAction_CheckCardStatus();
  void checkCardGeneric();
  void btnAction_CheckCard_SwipeOnly();
  void btnAction_CancelCheckCard();
  // The check-card dictionary: mode 0 (swipe or insert) or 1 (swipe only).
  platform::Value checkCardDictionary(bool swipeOnly);

  // ---- Results and loop mode ----
  void btnAction_LoopTransaction();
  // The decoded TLV on top of the on-screen log, whatever the debug switch.
  void printParseTlv(const std::string& tlv);
  // Empties lblTLVData.
  void printTlvData(const std::string& tlv);

  // ---- The controller's callbacks ----
  bool implements(Callback callback) const override;
  void onEmvDeviceRequestSetAmount() override;
  void onEmvDeviceRequestSelectApplication(const platform::Value& appList) override;
  void onEmvDeviceRequestPinEntry() override;
  void onEmvDeviceRequestFinalConfirm() override;
  void onEmvDeviceRequestOnlineProcess(const std::string& tlv) override;
  void onEmvDeviceRequestCheckServerConnectivity() override;
  void onEmvDeviceRequestVerifyID(const std::string& tlv) override;
  void onEmvDeviceReturnPinEntryResult(int pinEntryResult, const std::string& epb, const std::string& ksn) override;
  void onEmvDeviceReturnAmountConfirmResult(bool isConfirmed) override;
  void onEmvDeviceReturnAmount(const platform::Value& amountDict) override;
  using EmvDeviceControllerDelegate::onEmvDeviceReturnAmount;
  void onEmvDeviceWaitingForCard() override;
  void onEmvDeviceReturnCheckCardResult(int checkCardResult, const platform::Value& cardDataDict) override;
  void onEmvDeviceReturnCancelCheckCardResult(bool isSuccess) override;
  void onEmvDeviceReturnTransactionResult(int transactionResult, const platform::Value& data) override;
  void onEmvDeviceError(int errorType, const std::string& errorMessage) override;
  void onEmvDeviceRequestDisplayText(int displayText) override;
  void onEmvDeviceRequestClearDisplay() override;
  void onEmvDeviceReturnReversalData(const std::string& tlv) override;
  void onEmvDeviceReturnBatchData(const std::string& tlv) override;
  void onEmvDeviceDevicePlugged() override;
  void onEmvDeviceDeviceUnplugged() override;
  void onEmvDeviceNoDeviceDetected() override;
  void onEmvDeviceAudioInterrupted() override;
  void onEmvDeviceBTv4DeviceListRefresh(const GA_PeripheralList& foundDevices) override;
  void onEmvDeviceBTv4Connected() override;
  void onEmvDeviceBTv4Connected(const std::any& peripheral) override;
  void onEmvDeviceBTv4Disconnected() override;
  void onEmvDeviceBTv4ScanTimeout() override;
  void onEmvDeviceBTv4ConnectTimeout() override;
  void onEmvDeviceRequestEnableBluetoothInSettings() override;

  // ---- Device functions ----
  // Loop mode off, the counter at 0, the log emptied, the channel-command
  // switch handed on, then one request.
  void btnAction_GetDeviceInfo();
  void btnAction_GetKsn();
  void btnAction_SetSessionKey();
  void btnAction_InjectSessionKey();
  void btnAction_EncryptData();
  void btnAction_EncryptPin();
  void btnAction_GetPhoneNumber();
  void btnAction_CancelGetPhoneNumber();
  // The check-card slider's seconds, applications chosen by the reader.
  void btnAction_GetEmvCardData();
  void btnAction_getMagStripeCardNumber();
  void btnAction_Init0x50();
  void btnAction_Echo();
  void btnAction_OTA();
  // The key-injection answer: no controller delivers one yet, so nothing
  // calls it but a test.
  void onEmvDeviceReturnKeyInjectionResult(bool isSuccess);
  void onEmvDeviceReturnDeviceInfo(const platform::Value& deviceInfoDict) override;
  void onEmvDeviceReturnKsn(const platform::Value& ksnDict) override;
  void onEmvDeviceReturnEncryptDataResult(const std::string& data, const std::string& ksn) override;
  void onEmvDeviceReturnPhoneNumber(int phoneEntryResult, const std::string& phoneNumber) override;
  void onEmvDeviceReturnEmvCardDataResult(const std::string& tlv) override;
  void onEmvDeviceReturnMagStripeCardNumber(int checkCardResult, const std::string& cardNumber) override;
  void onEmvDeviceReturnOtaResult(const std::string& result) override;
  void onEmvDeviceBatteryLow(int batteryStatus) override;
  // Every answer and request arrives here before its own callback: its
  // name on top of the log, an error's message in the general label.
  void onEmvDeviceGenericCallback(const EmvWrapper& wrapperDict) override;

  // ---- Chip card and contactless field ----
  void btnAction_APDU_PowerOnIcc();
  void btnAction_APDU_PowerOffIcc();
  void btnAction_APDU_SendApdu_ZeroPadding();
  void btnAction_APDU_SendApdu_Pkcs7Padding();
  // The "sendApdu" wrapper dictionary to the controller: zero padding with
  // the length, or PKCS#7 padding.
  void sendApdu(const std::string& apdu, int apduLength);
  void sendApduWithPkcs7Padding(const std::string& apdu);
  void btnAction_APDU_VovodExchangeApdu();
  void btnAction_APDU_VovodBatchExchangeApdu();
  void btnAction_NFC_PowerOnNfc();
  void btnAction_NFC_PowerOffNfc();
  void btnAction_NFC_NfcDataExchange();
  // The Vovod APDU of the controls as they stand: the titles of the two
  // option selectors' selected segments, then the APDU field.
  std::string vovodExchangeApduText() const;
  void onEmvDeviceReturnVovodExchangeApduResult(const std::string& apdu) override;
  void onEmvDeviceReturnVovodBatchExchangeApduResult(const platform::Value& results) override;

  // ---- Printing, amount input on the reader, terminal settings ----
  void btnAction_Print();
  void btnAction_Login();
  void btnAction_Logout();
  void btnAction_EnableInputAmount();
  void btnAction_DisableInputAmount();
  void btnAction_UpdateTerminalSetting();
  void btnAction_ReadTerminalSetting();
  void onEmvDeviceRequestPrinterData(int index, bool isReprint) override;
  void onEmvDeviceReturnPrinterResult(int printerResult) override;
  void onEmvDevicePrinterOperationEnd() override;
  void onEmvDeviceReturnEnableInputAmountResult(bool isSuccess) override;
  void onEmvDeviceReturnDisableInputAmountResult(bool isSuccess) override;
  void onEmvDeviceReturnUpdateTerminalSettingResult(int status) override;
  void onEmvDeviceReturnReadTerminalSettingResult(int status, const std::string& tagValue) override;

 protected:
  void controllerGetDeviceInfo() override;
  std::string consoleWords() const override { return "the unified console"; }
  // The core in charge of the real controller's reader, asked what it
  // waits for; a stand-in controller's state is read instead.
  std::shared_ptr<ReaderTurn> readerTurn() override;
  int controllerStateNumber() override;
  // The key-injection data of the pattern and byte count chosen, logged;
  // nothing is sent.
  void prepareKeyInjectionData() override;

  bool controllerStartAudio() override;
  void controllerStopAudio() override;
  bool controllerIsDevicePresent() override;
  void controllerScanBTv4() override;
  void controllerStopScanBTv4() override;
  void controllerConnectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral, int timeout) override;
  void controllerConnectBTv4withUUID(const std::string& uuid, int timeout) override;
  void controllerDisconnectBTv4() override;
  std::string controllerPeripheralUUID(const std::shared_ptr<ble::Peripheral>& peripheral) override;

  void setPickerControlsHidden(bool hidden) override;
  std::vector<std::shared_ptr<ui::View>> keyboardFields() const override;

  void answerSetAmountAlert(bool confirmed, const std::string& enteredText) override;
  void answerPinEntryAlert(bool confirmed, const std::string& enteredText) override;
  void answerFinalConfirmAlert(bool confirmed) override;
  void controllerSelectApplication(int index) override;
  void controllerCancelSelectApplication() override;

 private:
  // The actions of the device, chip and printing buttons, declared by the
  // files that hold them.
  void declareDeviceActions();
  void declareChipActions();
  void declarePrintingActions();
  // The Vovod exchange of the controls as they stand: the button's, and
  // the answer to an online request while the APDU exchange switch is on.
  void vovodExchangeApdu();
  int sliderLabelValue(int sliderIndex);
  // The mark most reader callbacks begin with: printDebugTimer2, then
  // startDebugTimer2.
  void timerMark();
  // Whether the switch is there and on.
  static bool isOn(const std::shared_ptr<ui::Switch>& toggle);
  // The selected segment, kNoSegment without the control.
  static int selectedIndex(const std::shared_ptr<ui::SegmentedControl>& control);

  std::shared_ptr<EmvDeviceConsoleApi> controller_;
  std::shared_ptr<SimulatorServerLink> link_;
};
