// What the reader vendor's three test consoles share: the screen built from
// its layout with the paged button area, the panels and labels, the
// on-screen log (newest entry on top), the console log, the status bar,
// the debug timers, the memory-warning test, the connection controls
// of the audio link and of Bluetooth LE readers, the alerts that ask the
// tester for the reader's requests and the application picker
// (test_console_alerts.cpp). Each console subclasses it
// over its own controller: the hooks below (controller...) are the
// controller calls, and the texts and panels where the consoles differ
// are virtual.
//
// Main thread only: buttons, controller callbacks (on the main queue) and
// the delayed calls all run there.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/value.h"
#include "platform/foundation/work_in_progress.h"
#include "platform/ui/alert.h"
#include "platform/ui/controls.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view_controller.h"
#include "readers/first_vendor/emv/global/reader_turn.h"

namespace ble {
class Peripheral;
}

namespace ui {
class Label;
}  // namespace ui

class TestConsole : public ui::ViewController,
                    public ui::ScrollViewDelegate,
                    public ui::TextFieldDelegate,
                    public ui::PickerViewDataSource,
                    public ui::PickerViewDelegate,
                    public ui::AlertViewDelegate {
 public:
  using PeripheralList = std::vector<std::shared_ptr<ble::Peripheral>>;

  // Tags of the layout.
  static constexpr int kTagStartButton = 900;
  static constexpr int kTagPickerConfirm = 1000;
  static constexpr int kTagPickerCancel = 1001;
  static constexpr int kTagPickerPanel = 8000;
  // Width of a button page.
  static constexpr double kPageWidth = 320;
  // The Bluetooth LE connection time limit of every connection asked for.
  static constexpr int kConnectTimeout = 5;
  static constexpr const char* kDefaultsKeyBTDeviceUUID = "BTDeviceUUID";
  // The one kind of choice the picker makes.
  static constexpr const char* kPickerTypeSelectApplication = "SelectApplication";
  // Loop mode keeps the on-screen log at most this long (UTF-16 units).
  static constexpr std::size_t kLoopDebugLogLimit = 2000;

  ~TestConsole() override;

  // ---- Outlets the consoles share (null when a layout lacks one) ----
  std::shared_ptr<ui::ScrollView> scrollView;
  std::shared_ptr<ui::PageControl> pageControl;
  std::shared_ptr<ui::View> viewBtnPage1;
  std::shared_ptr<ui::View> viewGeneralDataPanel;
  std::shared_ptr<ui::Label> lblGeneralData;
  std::shared_ptr<ui::Label> lblError;
  std::shared_ptr<ui::View> viewStatePanel;
  std::shared_ptr<ui::Label> lblApiVersionNumber;
  std::shared_ptr<ui::Label> lblBuildNumber;
  std::shared_ptr<ui::View> viewAmount;
  std::shared_ptr<ui::Label> lblAmount;
  std::shared_ptr<ui::View> viewTrackDataPanel;
  std::shared_ptr<ui::Label> lblPan, lblExpiryDate, lblCardHolderName, lblKsn, lblServiceCode, lblTrack1,
      lblTrack2, lblTrack3, lblFormatID;
  std::shared_ptr<ui::View> viewTLVData;
  std::shared_ptr<ui::Label> lblTLVData;
  std::shared_ptr<ui::PickerView> pickerSelectValue;
  std::shared_ptr<ui::TextView> txtDebugMessage;
  std::shared_ptr<ui::Label> lblTransactionCount;
  std::shared_ptr<ui::Label> lblLoopTransactionMsg;
  std::shared_ptr<ui::Switch> switchEnableDebugLog;
  // Bluetooth LE controls (the unified and the PIN-pad consoles).
  std::shared_ptr<ui::Switch> switchAutoConnetFirstDevice;
  std::shared_ptr<ui::TextView> txtScanDeviceList;
  std::shared_ptr<ui::TextField> txtDeviceNo;

  // ---- State ----
  std::string alertType;
  std::string pickerType;
  std::vector<std::string> pickerDataSourceArray;
  std::shared_ptr<ui::AlertView> genericAlert;
  int checkCardCounter = 0;
  int loopCounter_GetDeviceInfo = 0;
  // Whether the device-information loop (which the key-injection loop
  // shares) runs. While it does, the register of work in progress holds it
  // as a person's loop, in the console's words: a tester started it and
  // stops it, so nobody waits for it (nor for the requests it keeps
  // sending), and it is said when the application is left with it.
  class LoopMode {
   public:
    explicit LoopMode(const TestConsole& console) : console_(console) {}
    LoopMode& operator=(bool runs);
    operator bool() const { return held_.isHeld(); }  // NOLINT(google-explicit-constructor): read as the flag it was
    // The loop's own request is made in this scope: what it registers is
    // the loop's (nothing else is).
    platform::WorkForLoop ownRequest() const { return platform::WorkForLoop(held_); }

   private:
    const TestConsole& console_;
    platform::Work held_;
  };
  LoopMode isLoopGetDeviceInfo{*this};
  // The loop transaction: its results in all and by outcome.
  bool isLoopTransaction = false;
  int totalLoopTransactionCount = 0;
  int loopCounter_TransactionApproved = 0;
  int loopCounter_TransactionDeclined = 0;
  int loopCounter_TransactionTerminated = 0;
  int loopCounter_TransactionOther = 0;
  platform::TimeInterval transactionTimer = 0;
  platform::TimeInterval transactionTimer2 = 0;
  platform::TimeInterval startDate = 0;
  platform::Value BTv2DeviceList = platform::Value::array();
  PeripheralList BTv4DeviceList;

  // Every console-log line (the platform's log, standard error) also goes
  // here when set: the test face.
  std::function<void(const std::string&)> consoleLogObserver;

  // ---- The log ----
  // One line to the console log.
  void consoleLog(const std::string& line);
  // Puts `head` (the new entry with its separator) on top of the on-screen
  // log.
  void putOnTopOfDebugLog(std::string_view head);
  // Whether the debug switch is on.
  bool isDebugLogEnabled() const;

  // ---- Frame ----
  // The first time: every button's actions also note which console function
  // the tester pressed (its title), which names a refusal of its request.
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewDidUnload() override;
  unsigned supportedInterfaceOrientations() const override { return ui::kMaskAll; }
  bool shouldAutorotate() const override { return true; }
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const override {
    return o == ui::kOrientationPortrait || o == ui::kOrientationPortraitUpsideDown;
  }

  // Places a page at x = index × 320, y = 0 in the scroll view.
  void setScrollViewPage(const std::shared_ptr<ui::View>& page, int pageIdx);
  // The page indicator follows the page nearest the offset; the keyboard goes.
  void scrollViewDidScroll(ui::ScrollView& scrolled) override;
  // The key's text as every state's title of the button with the tag (in
  // the root view, else on page 1); nothing when there is none.
  void localizeButtonText(int tag, const std::string& key);
  // Above Foundation 993: every direct subview of the root view 20 points
  // down under a black bar, light status bar. Older systems: nothing.
  void updateStatusBar();
  void addObserver_WillResignActiveNotification();
  void WillResignActiveNotification();
  // Standard error (the console log) appended to Documents/console.log,
  // the console's lines written there whatever the log's level or file.
  void redirectConsoleLogToDocumentFolder();
  void showRequestTurnOnBluetoothAlert();

  // Panels.
  void showAmountView();
  void hideAmountView();
  void showTrackDataPanelView();
  void showTlvDataView();
  void hideTrackDataPanel();
  void backgroundButtonTouchUpInside();
  void showStartButton();
  // Empty on the unified and PIN-pad consoles: the start button stays.
  virtual void hideStartButton() {}
  void showPickerView();
  void hidePickerView();
  void hideAlertView();
  // The screen at rest: no message, no picker, no amount, no alert, the
  // start button shown.
  virtual void resetUI();
  void resetAllUI();
  void clearAllLabelAndTextbox();
  void clearCardDataLabel();
  void hideKeyboard();

  // ---- Diagnostics ----
  virtual void startDebugTimer();
  virtual void printDebugTimer();
  void startDebugTimer2() {}
  void printDebugTimer2() {}
  // Hands nothing to the controller by default: clears the log and labels.
  virtual void btnAction_ClearDebugLog();
  // A date of the log, "yyyy-MM-dd HH:mm:ss.SSS" in the device's zone.
  static std::string debugDateText(platform::TimeInterval instant);

  // ---- Device functions ----
  // Loop mode on with the counter at 0, the debug timer started, "Success
  // loop count: 0" shown, then the first device-information request.
  void btnAction_LoopGetDeviceInfo();
  // Loop mode and the transaction loop off; an answer still outstanding is
  // shown once and asks no more.
  void btnAction_StopLoopGetDeviceInfo();
  // The key-injection loop (the unified and PIN pad consoles): loop mode on
  // with the counter at 0, the transaction loop off, the debug timer
  // started, "Success loop count: 0" shown, then the first data prepared.
  void btnAction_LoopKeyInjection();

  // ---- Connections ----
  void btnAction_StartAudio();
  virtual void btnAction_StopAudio();
  void detectDevice();
  void btnAction_ScanBTv4();
  void btnAction_StopScanBTv4();
  void btnAction_DisconnectBTv4();
  void btnAction_ConnectBTv4();
  void btnAction_ConnectBTv4withUUID();
  void btnAction_ScanBTv2();
  void btnAction_ConnectBTv2();
  void btnAction_DisconnectBTv2();
  void Connect1() { connectBTv4WithDeviceNumber(0); }
  void Connect2() { connectBTv4WithDeviceNumber(1); }
  void Connect3() { connectBTv4WithDeviceNumber(2); }
  void Connect4() { connectBTv4WithDeviceNumber(3); }
  void Connect5() { connectBTv4WithDeviceNumber(4); }
  void Connect6() { connectBTv4WithDeviceNumber(5); }
  void Connect7() { connectBTv4WithDeviceNumber(6); }
  void Connect8() { connectBTv4WithDeviceNumber(7); }
  void connectBTv4WithDeviceNumber(int deviceNumber);
  // The identifier of the identifier button.
  static constexpr const char* kFixedPeripheralUUID = "A1AC127F-2287-C201-2094-147B51EECF71";

  // What the consoles' callbacks of the same meaning do.
  void handleDevicePlugged(bool plugged);
  void handleAudioInterrupted();
  void handleBTv4DeviceListRefresh(const PeripheralList& list);
  void handleBTv4Connected();
  void handleBTv4Connected(const std::shared_ptr<ble::Peripheral>& peripheral);
  void handleBTv4Disconnected();
  void handleBTv4ScanTimeout();
  void setGeneralText(const std::string& text);

  // ---- Requests and their answers ----
  // The console function the tester pressed last, by its button's title
  // ("Encrypt Data"); "" before any.
  const std::string& pressedFunction() const { return pressedFunction_; }
  // The controller refused a request (it still waited for another
  // answer). The real controller's cores have kept it in the register,
  // named; a stand-in's is kept as the function pressed last's, with its
  // words.
  void reportRefusal(const std::string& reason);

  // ---- Picker rows (the one column of pickerDataSourceArray) ----
  int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
  int pickerViewNumberOfRowsInComponent(ui::PickerView&, int component) override;
  std::optional<std::string> pickerViewTitleForRowForComponent(ui::PickerView&, int row, int component) override;

  // ---- Alerts (one slot: genericAlert, the console its delegate) ----
  // Each replaces the alert in the slot and shows the new one; each writes
  // its own name to the console log after willShowAlert().
  void popUpAlertView_General(const std::string& title, const std::string& alertMsg, const std::string& cancelBtnText);
  // The amount and PIN alerts: one plain text field (decimal pad, system
  // font of 15 points), a cancel and a confirm button.
  void popUpAlertView_SetAmount();
  // The reader went while a transaction's alert (the amount, the PIN, the
  // final confirmation) asked the tester: the alert closes unanswered and
  // the transaction ends with an error naming the missing reader.
  void endTransactionWithoutReader();
  void popUpAlertView_PinEntry();
  void popUpAlertView_FinalConfirm();
  // The entered text of the alert in the slot: trimmed, "0" when empty, ""
  // without a text field; logged as "numberString  : %@" (a PIN alert's as
  // "****": a typed PIN never reaches the console log, which may be kept in
  // a file).
  std::string alertEnteredText();
  // The answer handler: logs "alertView clickedButtonAtIndex", tells the
  // alert by its title (amount, PIN, final confirm, transaction result, in
  // that order), calls the answer hook with whether the confirm button was
  // pressed, then dismisses the alert with that button. An alert of any
  // other title is only dismissed.
  void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

  // ---- Picker ----
  // Confirm: nothing to choose: "No picker value available to select." and
  // nothing more; else the selected row goes to the controller (the
  // application picker) and the picker goes with the text of "Processing".
  void btnAction_SelectPickerValue_Confirm();
  // Cancel: the application picker with rows cancels the selection at the
  // controller; the picker goes with the text of "Processing" in any case.
  void btnAction_SelectPickerValue_Cancel();
  // Only logs the row.
  void pickerViewDidSelectRowInComponent(ui::PickerView&, int row, int component) override;

 protected:
  explicit TestConsole(std::string nibName);

  // ---- What each console does with an answer ----
  // `confirmed`: the alert's confirm button was pressed; `enteredText`:
  // then its entered text (alertEnteredText), else "".
  virtual void answerSetAmountAlert(bool /*confirmed*/, const std::string& /*enteredText*/) {}
  virtual void answerPinEntryAlert(bool /*confirmed*/, const std::string& /*enteredText*/) {}
  virtual void answerFinalConfirmAlert(bool /*confirmed*/) {}
  virtual void answerTransactionResultAlert() { resetUI(); }
  // Runs first in every popUpAlertView_*.
  virtual void willShowAlert() {}
  // The picker's controller calls.
  virtual void controllerSelectApplication(int /*index*/) {}
  virtual void controllerCancelSelectApplication() {}

  // ---- Results ----
  // Loop mode, after each result: an on-screen log longer than
  // kLoopDebugLogLimit UTF-16 units becomes the one line
  // "****** Transaction count: %d ******\n" with `transactionCount`; a
  // shorter one stays.
  void cutDebugLogInLoopMode(int transactionCount);
  // One more transaction result, `result` compared with the controller's
  // approved, declined and terminated values: the counters, their log
  // lines, the count label, the general text and, in loop mode with the
  // debug log on, the approved and transaction count marks on top.
  void countTransactionResult(int result, int approved, int declined, int terminated);

  // ---- Device functions ----
  // A device-information answer a console has just shown in lblGeneralData:
  // counted, the count put above the device line ("Success loop count:
  // %d\n<line>"), and in loop mode the debug timer printed and the next
  // request sent at once.
  void countDeviceInfoAnswer();
  // One key-injection answer. Success: counted, "Success loop count: %d"
  // shown, and in loop mode the debug timer printed and the next data
  // prepared. Failure: counted, "Success loop count: %d\nWait 0x91
  // Timeout!!!" shown, the debug timer printed, loop mode off.
  void keyInjectionResult(bool isSuccess);
  // The battery warning: 1 (very low) resets the screen, then both the
  // general and the error line show the text of
  // "onBatteryLow_VeryLowBattery"; 0 (low) shows that of
  // "onBatteryLow_LowBattery" without a reset; other values change nothing.
  void showBatteryWarning(int batteryStatus);
  // The console's device-information request.
  virtual void controllerGetDeviceInfo() {}
  // The loop's next device-information request: it waits its turn (the
  // reader's core tells it when it is free) and is then sent at once, in
  // the same task, under the loop's name.
  void sendNextLoopRequest();
  // A stand-in controller tells nobody when it is free: its state is
  // looked at again after this long.
  static constexpr double kLoopTurnCheck = 0.05;
  // Builds, logs and keeps the next key-injection data from the console's
  // controls (the controllers offer no operation that sends it).
  virtual void prepareKeyInjectionData() {}

  // The core in charge of the reader, which decides whether a request may
  // go; null for a stand-in controller.
  virtual std::shared_ptr<ReaderTurn> readerTurn() { return nullptr; }
  // A stand-in controller's state as its console API gives it, counted
  // from Stopped (0): 2 is waiting for the reader's answer.
  virtual int controllerStateNumber() { return 1; }
  static constexpr int kControllerWaitingForResponse = 2;
  // What the reader waits for before a request may go ("Start EMV waits
  // for the reader's answer"), or "" when one may.
  std::string readerWaitsFor();
  // A tap on Device Info while the reader waits (for the loop's request
  // among others) only meets the controller's refusal, by name: nothing
  // else changes, and a loop goes on. Answers whether it was so (the
  // refused request asked).
  bool deviceInfoTapOnlyRefused();

  // ---- Controller calls the shared controls make (nothing by default) ----
  virtual bool controllerStartAudio() { return false; }
  virtual void controllerStopAudio() {}
  virtual bool controllerIsDevicePresent() { return false; }
  virtual void controllerScanBTv4() {}
  virtual void controllerStopScanBTv4() {}
  virtual void controllerConnectBTv4(const std::shared_ptr<ble::Peripheral>& /*peripheral*/, int /*timeout*/) {}
  virtual void controllerConnectBTv4withUUID(const std::string& /*uuid*/, int /*timeout*/) {}
  virtual void controllerDisconnectBTv4() {}
  virtual std::string controllerPeripheralUUID(const std::shared_ptr<ble::Peripheral>& /*peripheral*/) {
    return {};
  }

  // ---- Where the consoles differ ----
  // The console as the register of work in progress says it.
  virtual std::string consoleWords() const { return "the reader console"; }
  virtual std::string audioStartedText() const { return "Audio function has been started."; }
  virtual std::string audioStoppedText() const { return "Audio function has been stopped."; }
  // Shows or hides the picker's controls: by default the picker itself and
  // its confirm and cancel buttons on page 1; the unified console's panel
  // (tag 8000) instead.
  virtual void setPickerControlsHidden(bool hidden);
  // The fields hideKeyboard: ends editing of, in order.
  virtual std::vector<std::shared_ptr<ui::View>> keyboardFields() const { return {}; }
  // Whether viewWillAppear: and its kin write their names (not the audio
  // EMV console).
  virtual bool logsAppearance() const { return true; }

  // Set-up steps the consoles share: the pages in the scroll view in this
  // order with the indicator (paging, no indicators, no scroll to top, the
  // console its delegate); the panels put over the pages and shaped.
  void setUpPages(const std::vector<std::shared_ptr<ui::View>>& pagesInOrder);
  void arrangePanels();
  // The plug text of set-up: "DevicePlugged" or "DeviceUnplugged".
  void showPlugState();
  // After 3.0 s `name` goes to the console log and the process ends with
  // the kill signal.
  void scheduleProcessEnd(const std::string& name);
  // A button's action writes its own name to the console log.
  void logAction(const char* name) { consoleLog(name); }
  // The label's text, when the layout has the label.
  static void setLabel(const std::shared_ptr<ui::Label>& label, const std::string& text);

  // The view with the tag in the root view, else on page 1.
  std::shared_ptr<ui::View> viewWithTagInRootOrPage1(int tag);
  // The view with the tag in the root view.
  std::shared_ptr<ui::View> rootViewWithTag(int tag);

 private:
  // Wraps the touch actions of every button under `view` (see
  // viewWillAppear).
  void notePressedFunctions(ui::View& view);

  bool buttonsWrapped_ = false;
  std::string pressedFunction_;
  // The title of the button that started the device-information loop,
  // and whether it has asked the reader for its turn.
  std::string loopName_;
  bool loopTurnAsked_ = false;
  // The amount or PIN alert waiting for what a person types.
  platform::Work alertWait_;
  // While the console lives, the reader's cores keep their refusals in
  // the register.
  ReaderRefusalsHeard refusalsHeard_;
};
