/*
 * Provides the screen frame that reader test consoles build on: outlets and actions bound by name,
 * pages, panels, a picker, the debug log, and the audio and Bluetooth buttons. A press runs an
 * action, which logs, writes labels and may call the controller; what the reader reports comes
 * back through the handle methods, which write the same labels. Outlets can be empty, before
 * loading or after viewDidUnload, so the code checks them. The device list from the last refresh
 * is what the connect buttons index into, and startDebugTimer sets the instant that
 * printDebugTimer measures from.
 */
#include "readers/first_vendor/consoles/test_console.h"

#include <cmath>

#include "platform/ble/ble.h"
#include "platform/foundation/application_state.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text.h"
#include "platform/foundation/work_in_progress.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/control.h"
#include "platform/ui/label.h"
#include "readers/first_vendor/consoles/console_helpers.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "readers/first_vendor/emv/global/request_titles.h"

namespace {

// Both the height of the bar that updateStatusBar adds and the distance it moves the other views
// down.
constexpr double kStatusBarShift = 20;
constexpr double kProcessEndDelay = 3.0;
// SIGKILL, which a process cannot catch, so no clean-up code runs once it is sent.
constexpr int kKillSignal = 9;

// Accepts an empty pointer, so callers can pass an outlet that is not loaded or a tag lookup that
// found nothing.
void setHidden(const std::shared_ptr<ui::View>& view, bool hidden) {
  if (view) view->setHidden(hidden);
}

}  // namespace

// Ties the names used in the nib to members and methods. The texts must match the nib letter for
// letter, odd spellings such as switchAutoConnetFirstDevice and the colon after an action's name
// included. An outlet added here also needs its reset in viewDidUnload.
TestConsole::TestConsole(std::string nibName) : ui::ViewController(std::move(nibName)) {
  declareOutlet("scrollView", scrollView);
  declareOutlet("pageControl", pageControl);
  declareOutlet("viewBtnPage1", viewBtnPage1);
  declareOutlet("viewGeneralDataPanel", viewGeneralDataPanel);
  declareOutlet("lblGeneralData", lblGeneralData);
  declareOutlet("lblError", lblError);
  declareOutlet("viewStatePanel", viewStatePanel);
  declareOutlet("lblApiVersionNumber", lblApiVersionNumber);
  declareOutlet("lblBuildNumber", lblBuildNumber);
  declareOutlet("viewAmount", viewAmount);
  declareOutlet("lblAmount", lblAmount);
  declareOutlet("viewTrackDataPanel", viewTrackDataPanel);
  declareOutlet("lblPan", lblPan);
  declareOutlet("lblExpiryDate", lblExpiryDate);
  declareOutlet("lblCardHolderName", lblCardHolderName);
  declareOutlet("lblKsn", lblKsn);
  declareOutlet("lblServiceCode", lblServiceCode);
  declareOutlet("lblTrack1", lblTrack1);
  declareOutlet("lblTrack2", lblTrack2);
  declareOutlet("lblTrack3", lblTrack3);
  declareOutlet("lblFormatID", lblFormatID);
  declareOutlet("viewTLVData", viewTLVData);
  declareOutlet("lblTLVData", lblTLVData);
  declareOutlet("pickerSelectValue", pickerSelectValue);
  declareOutlet("txtDebugMessage", txtDebugMessage);
  declareOutlet("lblTransactionCount", lblTransactionCount);
  declareOutlet("lblLoopTransactionMsg", lblLoopTransactionMsg);
  declareOutlet("switchEnableDebugLog", switchEnableDebugLog);
  declareOutlet("switchAutoConnetFirstDevice", switchAutoConnetFirstDevice);
  declareOutlet("txtScanDeviceList", txtScanDeviceList);
  declareOutlet("txtDeviceNo", txtDeviceNo);

  declareAction("resetAllUI:", &TestConsole::resetAllUI);
  declareAction("showTlvDataView:", &TestConsole::showTlvDataView);
  declareAction("backgroundButtonTouchUpInside:", &TestConsole::backgroundButtonTouchUpInside);
  declareAction("hideKeyboard:", &TestConsole::hideKeyboard);
  declareAction("btnAction_ClearDebugLog:", &TestConsole::btnAction_ClearDebugLog);
  declareAction("btnAction_StartAudio:", &TestConsole::btnAction_StartAudio);
  declareAction("btnAction_LoopGetDeviceInfo:", &TestConsole::btnAction_LoopGetDeviceInfo);
  declareAction("btnAction_StopLoopGetDeviceInfo:", &TestConsole::btnAction_StopLoopGetDeviceInfo);
  declareAction("btnAction_LoopKeyInjection:", &TestConsole::btnAction_LoopKeyInjection);
  declareAction("btnAction_StopAudio:", &TestConsole::btnAction_StopAudio);
  declareAction("detectDevice:", &TestConsole::detectDevice);
  declareAction("btnAction_ScanBTv4:", &TestConsole::btnAction_ScanBTv4);
  declareAction("btnAction_StopScanBTv4:", &TestConsole::btnAction_StopScanBTv4);
  declareAction("btnAction_DisconnectBTv4:", &TestConsole::btnAction_DisconnectBTv4);
  declareAction("btnAction_ConnectBTv4:", &TestConsole::btnAction_ConnectBTv4);
  declareAction("btnAction_ConnectBTv4withUUID:", &TestConsole::btnAction_ConnectBTv4withUUID);
  declareAction("btnAction_ScanBTv2:", &TestConsole::btnAction_ScanBTv2);
  declareAction("btnAction_ConnectBTv2:", &TestConsole::btnAction_ConnectBTv2);
  declareAction("btnAction_DisconnectBTv2:", &TestConsole::btnAction_DisconnectBTv2);
  declareAction("Connect1:", &TestConsole::Connect1);
  declareAction("Connect2:", &TestConsole::Connect2);
  declareAction("Connect3:", &TestConsole::Connect3);
  declareAction("Connect4:", &TestConsole::Connect4);
  declareAction("Connect5:", &TestConsole::Connect5);
  declareAction("Connect6:", &TestConsole::Connect6);
  declareAction("Connect7:", &TestConsole::Connect7);
  declareAction("Connect8:", &TestConsole::Connect8);
  declareAction("btnAction_SelectPickerValue_Confirm:", &TestConsole::btnAction_SelectPickerValue_Confirm);
  declareAction("btnAction_SelectPickerValue_Cancel:", &TestConsole::btnAction_SelectPickerValue_Cancel);
}

TestConsole::~TestConsole() {
  // The observer is registered under this object's address, so it has to be removed before the
  // object goes.
  platform::NotificationCenter::defaultCenter()->removeObserver(this, platform::kWillResignActiveNotification);
  // Delayed calls aimed at this console die with it.
  if (platform::RunLoop::isMainThread()) platform::cancelPreviousPerformRequests(this);
}

// ---- The log ----

void TestConsole::consoleLog(const std::string& line) {
  ORIN_LOG(Info, "Console", line);
  if (consoleLogObserver) consoleLogObserver(line);
}

// New text goes above the old. A block written in several calls therefore reads from the last call
// down to the first.
void TestConsole::putOnTopOfDebugLog(std::string_view head) {
  if (txtDebugMessage) consoles::prependText(*txtDebugMessage, head);
}

// A switch that is not loaded counts as off.
bool TestConsole::isDebugLogEnabled() const { return switchEnableDebugLog && switchEnableDebugLog->isOn(); }

// ---- Frame ----

void TestConsole::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  if (logsAppearance()) consoleLog("viewWillAppear");
  // The pages are in the view by now.
  if (!buttonsWrapped_) {
    // Done at the first appearance alone, so a button added to the view later keeps its plain
    // actions and its title is not noted.
    buttonsWrapped_ = true;
    notePressedFunctions(*view());
  }
}

// Walks the whole view tree and replaces the touch-up actions of each button found with wrappers
// that run the same action. The wrapper first notes the button's title, which reportRefusal uses
// to name the request that was turned down.
void TestConsole::notePressedFunctions(ui::View& parent) {
  for (const auto& child : parent.subviews()) {
    notePressedFunctions(*child);
    auto button = std::dynamic_pointer_cast<ui::Button>(child);
    if (!button) continue;
    // The names must be read before removeTarget takes the actions off. A button without actions
    // for this event is left as it is.
    const std::vector<std::string> names = button->actionsForEvent(ui::kTouchUpInside);
    if (names.empty()) continue;
    button->removeTarget(this, ui::kTouchUpInside);
    // The button keeps the closure made below, so strong pointers in it would keep the button and
    // the console alive through each other.
    std::weak_ptr<ViewController> weak = weak_from_this();
    std::weak_ptr<ui::Button> weakButton = button;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Where a button has several actions, the first wrapper alone notes the title, so a title
      // changed by that action does not replace the one that was pressed.
      const bool first = i == 0;
      button->addTarget(this, names[i], ui::kTouchUpInside,
                        [weak, weakButton, action = actionNamed(names[i]), first](ui::Control& sender) {
                          auto self = std::dynamic_pointer_cast<TestConsole>(weak.lock());
                          auto pressed = weakButton.lock();
                          if (self && pressed && first) self->pressedFunction_ = pressed->currentTitle();
                          // The requests the button asks bear its title.
                          const EmvRequestAskedAs named(pressed ? pressed->currentTitle() : std::string());
                          if (action) action(sender);
                        });
    }
  }
}

// ---- Requests and their answers ----

void TestConsole::reportRefusal(const std::string& reason) {
  // The reader's cores keep their refusals in the register themselves,
  // naming the request and what waits, while a console hears them.
  if (readerTurn()) return;
  // A stand-in controller names nothing: the refusal is the button's.
  platform::WorkInProgress::refused(pressedFunction_.empty() ? std::string("the console's request") : pressedFunction_,
                                    reason);
}

void TestConsole::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  if (logsAppearance()) consoleLog("viewWillDisappear");
}

void TestConsole::viewDidDisappear(bool animated) {
  ui::ViewController::viewDidDisappear(animated);
  if (logsAppearance()) consoleLog("viewDidDisappear");
}

// Lets go of the outlets so the unloaded views can be freed. Methods called afterwards find empty
// pointers and skip those views.
void TestConsole::viewDidUnload() {
  ui::ViewController::viewDidUnload();
  scrollView.reset();
  pageControl.reset();
  viewBtnPage1.reset();
  viewGeneralDataPanel.reset();
  lblGeneralData.reset();
  lblError.reset();
  viewStatePanel.reset();
  lblApiVersionNumber.reset();
  lblBuildNumber.reset();
  viewAmount.reset();
  lblAmount.reset();
  viewTrackDataPanel.reset();
  // Goes over the members' addresses, because a list of the shared pointers themselves would hold
  // copies and reset those.
  for (auto* label : {&lblPan, &lblExpiryDate, &lblCardHolderName, &lblKsn, &lblServiceCode, &lblTrack1, &lblTrack2,
                      &lblTrack3, &lblFormatID})
    label->reset();
  viewTLVData.reset();
  lblTLVData.reset();
  pickerSelectValue.reset();
  txtDebugMessage.reset();
  lblTransactionCount.reset();
  lblLoopTransactionMsg.reset();
  switchEnableDebugLog.reset();
  switchAutoConnetFirstDevice.reset();
  txtScanDeviceList.reset();
  txtDeviceNo.reset();
}

// Pages stand side by side at multiples of kPageWidth, so page 2 starts at 2 * kPageWidth. Each
// keeps the size it had; only its position changes.
void TestConsole::setScrollViewPage(const std::shared_ptr<ui::View>& page, int pageIdx) {
  if (!page || !scrollView) return;
  const ui::Rect frame = page->frame();
  page->setFrame({pageIdx * kPageWidth, 0, frame.size.width, frame.size.height});
  scrollView->addSubview(page);
}

void TestConsole::scrollViewDidScroll(ui::ScrollView& scrolled) {
  const double width = scrolled.frame().size.width;
  // The width is a divisor below, so a scroll view that has no size yet must not get that far.
  if (width > 0 && pageControl) {
    // The page changes at the halfway point. With a width of 320, an offset of 100 gives floor(-60
    // / 320) + 1 = 0 and an offset of 200 gives floor(40 / 320) + 1 = 1.
    const double page = std::floor((scrolled.contentOffset().x - width / 2) / width) + 1;
    pageControl->setCurrentPage(static_cast<int>(page));
  }
  hideKeyboard();
}

std::shared_ptr<ui::View> TestConsole::rootViewWithTag(int tag) { return view()->viewWithTag(tag); }

// A page that has not been added to the root yet cannot be found from there, so page 1 is asked on
// its own.
std::shared_ptr<ui::View> TestConsole::viewWithTagInRootOrPage1(int tag) {
  if (auto found = rootViewWithTag(tag)) return found;
  return viewBtnPage1 ? viewBtnPage1->viewWithTag(tag) : nullptr;
}

void TestConsole::localizeButtonText(int tag, const std::string& key) {
  auto button = std::dynamic_pointer_cast<ui::Button>(viewWithTagInRootOrPage1(tag));
  // A tag that is missing, or that belongs to a view other than a button, is passed over.
  if (!button) return;
  const std::string text = consoles::localizedText(key);
  // Normal, application, highlighted, reserved, selected, disabled.
  constexpr unsigned kApplication = 0x00FF0000u, kReserved = 0xFF000000u;
  // The text is set for each state, so a title the nib gives to one state alone does not show up
  // untranslated.
  for (unsigned state : std::initializer_list<unsigned>{ui::kStateNormal, kApplication, ui::kStateHighlighted, kReserved,
                                                        ui::kStateSelected, ui::kStateDisabled})
    button->setTitle(text, state);
}

// Must run once per loaded view: a second call would move the subviews down another 20 points and
// add a second bar.
void TestConsole::updateStatusBar() {
  // floor makes a version such as 993.5 count as 993, which leaves the layout alone.
  if (std::floor(consoles::foundationVersionNumber()) <= 993) return;
  auto root = view();
  // The shift comes before the bar is added, so the bar itself stays at the top edge.
  for (const auto& subview : root->subviews()) {
    ui::Rect frame = subview->frame();
    frame.origin.y += kStatusBarShift;
    subview->setFrame(frame);
  }
  auto bar = std::make_shared<ui::View>(ui::Rect{0, 0, root->frame().size.width, kStatusBarShift});
  bar->setBackgroundColor(ui::Color::blackColor());
  root->addSubview(bar);
  ui::Application::shared()->setStatusBarStyle(ui::StatusBarStyle::LightContent);
}

// The destructor removes this observer. The weak pointer covers a notification that arrives when
// the console is already going.
void TestConsole::addObserver_WillResignActiveNotification() {
  consoleLog("addObserver_WillResignActiveNotification");
  std::weak_ptr<ViewController> weak = weak_from_this();
  platform::NotificationCenter::defaultCenter()->addObserver(
      this, platform::kWillResignActiveNotification, [weak](const platform::Notification&) {
        if (auto self = std::dynamic_pointer_cast<TestConsole>(weak.lock())) self->WillResignActiveNotification();
      });
}

void TestConsole::WillResignActiveNotification() { consoleLog("WillResignActiveNotification"); }

void TestConsole::redirectConsoleLogToDocumentFolder() {
  // The log is kept on standard error only if the redirect to the file succeeded.
  if (consoles::redirectStandardErrorToDocuments("console.log")) consoles::keepConsoleLogOnStandardError();
}

void TestConsole::showRequestTurnOnBluetoothAlert() {
  consoleLog("showRequestTurnOnBluetoothAlert");
  // The delegate is empty: the alert just informs, and its OK button reports to nobody.
  auto alert = std::make_shared<ui::AlertView>("Bluetooth Power", "You must turn on Bluetooth in Settings in order to use LE",
                                               std::weak_ptr<ui::AlertViewDelegate>(), "OK");
  alert->show();
}

// ---- Panels ----

void TestConsole::showAmountView() { setHidden(viewAmount, false); }

// The amount is emptied along with the panel, so the next showAmountView starts without the old
// figure.
void TestConsole::hideAmountView() {
  setHidden(viewAmount, true);
  setLabel(lblAmount, "");
}

// Track data and TLV data take turns: showing one panel hides the other, and hideTrackDataPanel
// hides both.
void TestConsole::showTrackDataPanelView() {
  setHidden(viewTrackDataPanel, false);
  setHidden(viewTLVData, true);
}

void TestConsole::showTlvDataView() {
  setHidden(viewTrackDataPanel, true);
  setHidden(viewTLVData, false);
}

void TestConsole::hideTrackDataPanel() {
  setHidden(viewTrackDataPanel, true);
  setHidden(viewTLVData, true);
}

void TestConsole::backgroundButtonTouchUpInside() { hideTrackDataPanel(); }

void TestConsole::showStartButton() {
  if (viewBtnPage1) setHidden(viewBtnPage1->viewWithTag(kTagStartButton), false);
}

// The picker's confirm and cancel buttons sit on page 1 and are found by tag. They must appear and
// vanish together with the picker.
void TestConsole::setPickerControlsHidden(bool hidden) {
  setHidden(pickerSelectValue, hidden);
  if (!viewBtnPage1) return;
  setHidden(viewBtnPage1->viewWithTag(kTagPickerConfirm), hidden);
  setHidden(viewBtnPage1->viewWithTag(kTagPickerCancel), hidden);
}

void TestConsole::showPickerView() {
  consoleLog("showPickerView");
  // The rows are read from pickerDataSourceArray here, so the array has to be filled before
  // showPickerView is called.
  if (pickerSelectValue) pickerSelectValue->reloadAllComponents();
  setPickerControlsHidden(false);
}

// The picker's type and rows are dropped as well. Code that needs the picked row or the type must
// read it before hiding the picker.
void TestConsole::hidePickerView() {
  setPickerControlsHidden(true);
  pickerType.clear();
  pickerDataSourceArray.clear();
}

void TestConsole::hideAlertView() {
  consoleLog("hideAlertView");
  // The wait ends even if no alert is visible, so nothing stays registered as waiting for an
  // answer.
  alertWait_.end();
  if (genericAlert && genericAlert->isVisible()) genericAlert->dismissWithClickedButtonIndex(0, true);
}

// Empties the general text along with the panels, so callers that have something to say set their
// text after this call.
void TestConsole::resetUI() {
  setLabel(lblGeneralData, "");
  hidePickerView();
  hideAmountView();
  hideAlertView();
  showStartButton();
}

void TestConsole::resetAllUI() {
  logAction("resetAllUI:");
  resetUI();
}

void TestConsole::clearAllLabelAndTextbox() {
  clearCardDataLabel();
  setLabel(lblGeneralData, "");
  setLabel(lblError, "");
}

void TestConsole::clearCardDataLabel() {
  // Copies of the pointers are enough here, since it is the labels they point to that are written.
  for (const auto& label : {lblPan, lblExpiryDate, lblCardHolderName, lblKsn, lblServiceCode, lblTrack1, lblTrack2,
                            lblTrack3, lblFormatID})
    setLabel(label, "");
}

void TestConsole::hideKeyboard() {
  // Which fields can hold the keyboard is up to keyboardFields; empty entries are skipped.
  for (const auto& field : keyboardFields())
    if (field) field->endEditing(true);
}

// The array order is the page order. The content width comes from the scroll view's own width,
// while setScrollViewPage places pages by kPageWidth, so the two must agree for the pages to line
// up.
void TestConsole::setUpPages(const std::vector<std::shared_ptr<ui::View>>& pagesInOrder) {
  const int pages = static_cast<int>(pagesInOrder.size());
  if (scrollView) {
    const ui::Size size = scrollView->frame().size;
    scrollView->setPagingEnabled(true);
    // Three pages in a scroll view 320 wide give a content width of 960.
    scrollView->setContentSize({pages * size.width, size.height});
    scrollView->setShowsHorizontalScrollIndicator(false);
    scrollView->setShowsVerticalScrollIndicator(false);
    // shared_from_this needs a shared_ptr that already owns the console, so setUpPages cannot be
    // called from the constructor.
    scrollView->setDelegate(std::dynamic_pointer_cast<ui::ScrollViewDelegate>(shared_from_this()));
  }
  if (pageControl) {
    pageControl->setNumberOfPages(pages);
    pageControl->setCurrentPage(0);
  }
  for (int i = 0; i < pages; ++i) setScrollViewPage(pagesInOrder[static_cast<std::size_t>(i)], i);
}

void TestConsole::arrangePanels() {
  auto root = view();
  auto shape = [](const std::shared_ptr<ui::View>& panel, double radius) {
    if (!panel) return;
    panel->layer().cornerRadius = radius;
    panel->setClipsToBounds(true);
  };
  // Adds a panel to the root above the views already there, hidden until a show method is called.
  // The frame moves down from where it stands, so a second call would move it again.
  auto overlay = [&](const std::shared_ptr<ui::View>& panel, double down, double radius) {
    if (!panel) return;
    root->addSubview(panel);
    panel->setHidden(true);
    ui::Rect frame = panel->frame();
    frame.origin.y += down;
    panel->setFrame(frame);
    shape(panel, radius);
  };
  // A track data panel at y 0 in the nib ends up at 170.
  overlay(viewTrackDataPanel, 170, 10);
  shape(viewGeneralDataPanel, 10);
  shape(viewAmount, 10);
  shape(viewStatePanel, 8);
  overlay(viewTLVData, 20, 5);
}

// Asks the controller for the present state instead of relying on the last plug event.
void TestConsole::showPlugState() {
  setGeneralText(consoles::localizedText(controllerIsDevicePresent() ? "DevicePlugged" : "DeviceUnplugged"));
}

// The name is both the line logged and the key of the delayed call. If the console goes within the
// three seconds, the weak pointer comes up empty and the process is not ended.
void TestConsole::scheduleProcessEnd(const std::string& name) {
  std::weak_ptr<ViewController> weak = weak_from_this();
  platform::performAfterDelay(this, name, kProcessEndDelay, [weak, name] {
    auto self = std::dynamic_pointer_cast<TestConsole>(weak.lock());
    if (!self) return;
    self->consoleLog(name);
    consoles::terminateOwnProcess(kKillSignal);
  });
}

void TestConsole::setLabel(const std::shared_ptr<ui::Label>& label, const std::string& text) {
  if (label) label->setText(text);
}

void TestConsole::setGeneralText(const std::string& text) { setLabel(lblGeneralData, text); }

// ---- Diagnostics ----

std::string TestConsole::debugDateText(platform::TimeInterval instant) {
  return platform::formatDate(instant, "yyyy-MM-dd HH:mm:ss.SSS");
}

// The start instant is recorded even with the debug log off, since printDebugTimer writes a
// duration to the console log in either case. There is one instant, so a new start discards the
// measurement under way.
void TestConsole::startDebugTimer() {
  transactionTimer = platform::now();
  if (isDebugLogEnabled())
    putOnTopOfDebugLog(platform::format("****** Start date: %@ ******\n\n\n", debugDateText(transactionTimer)));
}

// Reads the timer without stopping it, so several calls after one start measure from the same
// instant.
void TestConsole::printDebugTimer() {
  const platform::TimeInterval finish = platform::now();
  // The instants are subtracted before narrowing: a float keeps about seven digits, too few for a
  // full instant with milliseconds.
  const float duration = static_cast<float>(finish - transactionTimer);
  consoleLog(platform::format("Duration : %.3fs", duration));
  if (!isDebugLogEnabled()) return;
  // Lines go in from bottom to top: read downwards, the log shows the duration, the finish and
  // then the start, with the loop count above them when there is one.
  putOnTopOfDebugLog(platform::format("******  Start date: %@ ******\n", debugDateText(transactionTimer)));
  putOnTopOfDebugLog(platform::format("****** Finish date: %@ ******\n", debugDateText(finish)));
  putOnTopOfDebugLog(platform::format("****** Duration: %.3fs ******\n", duration));
  if (isLoopGetDeviceInfo) putOnTopOfDebugLog(platform::format("Success loop count: %d\n", loopCounter_GetDeviceInfo));
}

void TestConsole::btnAction_ClearDebugLog() {
  if (txtDebugMessage) txtDebugMessage->setText("");
  setLabel(lblError, "");
  setLabel(lblGeneralData, "");
}

// ---- Connections ----

void TestConsole::btnAction_StartAudio() {
  logAction("btnAction_StartAudio:");
  // Comes before the outcome is written, as resetUI empties the general text.
  resetUI();
  const bool started = controllerStartAudio();
  setGeneralText(started ? audioStartedText() : "Failed to start audio.");
}

void TestConsole::btnAction_StopAudio() {
  logAction("btnAction_StopAudio:");
  resetUI();
  controllerStopAudio();
  setGeneralText(audioStoppedText());
}

void TestConsole::detectDevice() {
  logAction("detectDevice:");
  setGeneralText(controllerIsDevicePresent() ? "Device Plugged" : "Device Unplugged");
}

void TestConsole::btnAction_ScanBTv4() {
  logAction("btnAction_ScanBTv4:");
  setLabel(lblError, "");
  // Clears the text alone; BTv4DeviceList keeps its peripherals until the next refresh replaces
  // it.
  if (txtScanDeviceList) txtScanDeviceList->setText("");
  setGeneralText("Scanning BTv4 device ...");
  controllerScanBTv4();
}

void TestConsole::btnAction_StopScanBTv4() {
  logAction("btnAction_StopScanBTv4:");
  setGeneralText("stopScanBTv4");
  setLabel(lblError, "");
  if (txtScanDeviceList) txtScanDeviceList->setText("");
  controllerStopScanBTv4();
}

void TestConsole::btnAction_DisconnectBTv4() {
  logAction("btnAction_DisconnectBTv4:");
  setGeneralText("disconnectBTv4");
  setLabel(lblError, "");
  if (txtScanDeviceList) txtScanDeviceList->setText("");
  controllerDisconnectBTv4();
}

void TestConsole::btnAction_ConnectBTv4() {
  logAction("btnAction_ConnectBTv4:");
  // The number is the one shown in the device list, which starts at 1. With three devices, 1 to 3
  // pass and 3 picks entry 2; a missing field counts as 0 and is turned away.
  const int number = txtDeviceNo ? platform::text::intValue(txtDeviceNo->text()) : 0;
  if (number < 1 || number > static_cast<int>(BTv4DeviceList.size())) return;
  controllerConnectBTv4(BTv4DeviceList[static_cast<std::size_t>(number - 1)], kConnectTimeout);
}

void TestConsole::btnAction_ConnectBTv4withUUID() {
  logAction("btnAction_ConnectBTv4withUUID:");
  setGeneralText("connectBTv4withUUID");
  // Needs no scan before it, since the peripheral is named by a fixed UUID and not taken from the
  // list.
  controllerConnectBTv4withUUID(kFixedPeripheralUUID, kConnectTimeout);
}

void TestConsole::btnAction_ScanBTv2() {
  logAction("btnAction_ScanBTv2:");
  setGeneralText("Monitoring BTv2");
}

void TestConsole::btnAction_ConnectBTv2() { logAction("btnAction_ConnectBTv2:"); }

void TestConsole::btnAction_DisconnectBTv2() {
  logAction("btnAction_DisconnectBTv2:");
  setGeneralText("Stop BTv2");
}

// Takes an index from 0, unlike the typed number in btnAction_ConnectBTv4. Index 0 is shown as
// "Connecting [1]", in line with the numbers in the device list.
void TestConsole::connectBTv4WithDeviceNumber(int deviceNumber) {
  if (deviceNumber < 0 || deviceNumber >= static_cast<int>(BTv4DeviceList.size())) return;
  const auto& peripheral = BTv4DeviceList[static_cast<std::size_t>(deviceNumber)];
  const std::string connecting = platform::format("Connecting [%d]", deviceNumber + 1);
  setGeneralText(connecting);
  if (txtScanDeviceList) consoles::prependText(*txtScanDeviceList, connecting + "\n");
  controllerConnectBTv4(peripheral, kConnectTimeout);
  if (isDebugLogEnabled())
    putOnTopOfDebugLog(platform::format("Connecting %@\n", peripheral ? peripheral->name() : std::nullopt));
  // handleBTv4Connected with a peripheral calls printDebugTimer, which then gives the time since
  // this point.
  startDebugTimer();
}

void TestConsole::handleDevicePlugged(bool plugged) {
  setGeneralText(consoles::localizedText(plugged ? "DevicePlugged" : "DeviceUnplugged"));
  hidePickerView();
  showStartButton();
  // Comes last because it may replace the general text set above with the reason the transaction
  // ended.
  if (!plugged) endTransactionWithoutReader();
}

void TestConsole::endTransactionWithoutReader() {
  if (!genericAlert) return;
  const std::string& title = genericAlert->title();
  // The kind of alert is known by its title alone, so these keys must be the ones the alerts are
  // put up with. An alert with another title leaves the text empty and stays open.
  const std::string what = title == consoles::localizedText("AlertTitle_SetAmount")     ? "the amount"
                           : title == consoles::localizedText("AlertTitle_PinEntry")    ? "the PIN"
                           : title == consoles::localizedText("AlertTitle_FinalConfirm") ? "the final confirmation"
                                                                                         : "";
  if (what.empty() || !genericAlert->isShown()) return;
  // The transaction's alert would answer a reader that is gone: it closes
  // unanswered, and the transaction ends with an error that says so.
  const auto alert = std::move(genericAlert);
  // genericAlert is empty from here on, so a later hideAlertView has no alert to dismiss with
  // button 0.
  alertWait_.end();
  // No button has the index -1, so the dismissal does not pass for a choice of the user.
  alert->dismissWithClickedButtonIndex(-1, false);
  // With the flag off, a result that still comes in does not lead to another round.
  isLoopTransaction = false;
  const std::string error = "The transaction ended: no reader is there to take " + what + " (it was pulled)";
  consoleLog(error);
  putOnTopOfDebugLog(error + "\n");
  setLabel(lblError, error);
  setGeneralText(error);
}

void TestConsole::handleAudioInterrupted() {
  resetUI();
  setGeneralText("onInterrupted");
}

void TestConsole::handleBTv4DeviceListRefresh(const PeripheralList& list) {
  if (txtScanDeviceList) {
    txtScanDeviceList->setText("");
    // Numbers start at 1 to match what btnAction_ConnectBTv4 expects. Each line goes above the one
    // before, so device 1 ends up at the bottom.
    int number = 1;
    for (const auto& peripheral : list) {
      consoles::prependText(*txtScanDeviceList,
                            platform::format("[%d] %@\n", number++, peripheral ? peripheral->name() : std::nullopt));
    }
  }
  // Stored in the order just numbered, since the connect methods turn a shown number back into an
  // index of this list.
  BTv4DeviceList = list;
  // With the switch on, each refresh that brings a device asks for a connection to the first one.
  if (switchAutoConnetFirstDevice && switchAutoConnetFirstDevice->isOn() && !list.empty())
    controllerConnectBTv4(list.front(), kConnectTimeout);
}

void TestConsole::handleBTv4Connected() { setGeneralText("onBTv4Connected"); }

void TestConsole::handleBTv4Connected(const std::shared_ptr<ble::Peripheral>& peripheral) {
  setGeneralText("onBTv4Connected");
  // Kept in the user defaults, where handleBTv4Disconnected reads it back for the log.
  consoles::setNSUserDefaultsObject(controllerPeripheralUUID(peripheral), kDefaultsKeyBTDeviceUUID);
  if (isDebugLogEnabled()) putOnTopOfDebugLog("onBTv4Connected\n");
  printDebugTimer();
}

void TestConsole::handleBTv4Disconnected() {
  // Comes first because it may write the general text, which the next line then keeps below the
  // disconnect message.
  endTransactionWithoutReader();
  setGeneralText("onBTv4Disconnected\n" + (lblGeneralData ? lblGeneralData->text() : std::string()));
  if (isDebugLogEnabled()) putOnTopOfDebugLog("onBTv4Disconnected\n");
  printDebugTimer();
  consoleLog(platform::format("%@", consoles::getNSUserDefaultsObject(kDefaultsKeyBTDeviceUUID)));
}

// A timeout leads straight into a new scan, so scanning goes on until something else stops it.
// btnAction_ScanBTv4 also replaces the timeout text with its own.
void TestConsole::handleBTv4ScanTimeout() {
  setGeneralText("onBTv4ScanTimeout");
  printDebugTimer();
  btnAction_ScanBTv4();
}

// ---- Picker rows ----

int TestConsole::pickerViewNumberOfRowsInComponent(ui::PickerView&, int component) {
  // The picker has a single column; other columns report no rows.
  return component == 0 ? static_cast<int>(pickerDataSourceArray.size()) : 0;
}

// hidePickerView empties the rows without reloading the picker, so a row it still knows may lie
// outside the array. Such a row gets no title.
std::optional<std::string> TestConsole::pickerViewTitleForRowForComponent(ui::PickerView&, int row, int component) {
  if (component != 0 || row < 0 || row >= static_cast<int>(pickerDataSourceArray.size())) return std::nullopt;
  return pickerDataSourceArray[static_cast<std::size_t>(row)];
}
