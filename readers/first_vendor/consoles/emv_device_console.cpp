// The unified console's set-up, frame operations, helpers and the mail of
// its log.
#include "readers/first_vendor/consoles/emv_device_view_controller.h"

#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/ui/device.h"
#include "platform/ui/label.h"
#include "readers/first_vendor/consoles/console_helpers.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "readers/first_vendor/emv/emv_device_controller.h"

// Delegating with null makes the other constructor fall back to the shared controller, so there is
// one place where the outlets and actions are declared.
EmvDevice_ViewController::EmvDevice_ViewController() : EmvDevice_ViewController(nullptr) {}

// A controller can be handed in through EmvDeviceConsoleApi in place of the shared one. The rest
// of the set-up waits for viewDidLoad, partly because shared_from_this cannot be used until a
// shared_ptr owns the finished object.
EmvDevice_ViewController::EmvDevice_ViewController(std::shared_ptr<EmvDeviceConsoleApi> controller)
    : TestConsole(kClassName), controller_(std::move(controller)) {
  // This must run before anything uses controller_: viewDidLoad, the alert answers and even the
  // destructor call it without a null check.
  if (!controller_) controller_ = EmvDeviceController::sharedController();

  // Each string repeats the name of its member, so renaming a member means changing both here. An
  // outlet added to this list also needs its reset in viewDidUnload, which at present covers the
  // whole list.
  declareOutlet("viewBtnPage3", viewBtnPage3);
  declareOutlet("viewBtnPage4", viewBtnPage4);
  declareOutlet("viewBtnPage5", viewBtnPage5);
  declareOutlet("viewBtnPage6", viewBtnPage6);
  declareOutlet("viewBtnPage7", viewBtnPage7);
  declareOutlet("viewBtnPage8", viewBtnPage8);
  declareOutlet("viewBtnPage11", viewBtnPage11);
  declareOutlet("txtEmailAddress", txtEmailAddress);
  declareOutlet("switchIsAutoSetAmount", switchIsAutoSetAmount);
  declareOutlet("switchIsAutoSelectApplication", switchIsAutoSelectApplication);
  declareOutlet("switchIsAutoEnterPin", switchIsAutoEnterPin);
  declareOutlet("switchIsAutoBypassEmvFlowPin", switchIsAutoBypassEmvFlowPin);
  declareOutlet("switchIsAutoFinalConfirm", switchIsAutoFinalConfirm);
  declareOutlet("switchIsNotSendOnlineProcessResult", switchIsNotSendOnlineProcessResult);
  declareOutlet("switchIsStartEmvWithTerminalTime", switchIsStartEmvWithTerminalTime);
  declareOutlet("switchIsCheckCardAndStartEmvWithOrderID", switchIsCheckCardAndStartEmvWithOrderID);
  declareOutlet("switchIsStartEmvWithTransactionType", switchIsStartEmvWithTransactionType);
  declareOutlet("segmentedControlFormatID", segmentedControlFormatID);
  declareOutlet("segmentedControlStartEmvOption", segmentedControlStartEmvOption);
  declareOutlet("switchIsConnectToSimulatorServer", switchIsConnectToSimulatorServer);
  declareOutlet("txtSimulatorServerIpAddress", txtSimulatorServerIpAddress);
  declareOutlet("switchIsEmvWithVovodExApdu", switchIsEmvWithVovodExApdu);
  declareOutlet("segmentedControlVovodExApduOption1", segmentedControlVovodExApduOption1);
  declareOutlet("segmentedControlVovodExApduOption2", segmentedControlVovodExApduOption2);
  declareOutlet("segmentedControlVovodExApduOption3", segmentedControlVovodExApduOption3);
  declareOutlet("txtVovodApdu", txtVovodApdu);
  declareOutlet("segmentedControlKeyInjectionOption", segmentedControlKeyInjectionOption);
  declareOutlet("txtKeyInjectionOption", txtKeyInjectionOption);
  declareOutlet("segmentedControlNfcPowerOnData", segmentedControlNfcPowerOnData);
  declareOutlet("txtNfcData", txtNfcData);
  declareOutlet("txtReadTerminalSetting", txtReadTerminalSetting);
  declareOutlet("txtTerminalSettingTLV", txtTerminalSettingTLV);
  declareOutlet("switchIsLogChannelCommand", switchIsLogChannelCommand);

  // The action names keep the trailing colon of an Objective-C selector that takes the sender. The
  // C++ method may still have no parameter: sliderValueChanged receives the control, while
  // segmentChangeAction and sendEmail take nothing.
  declareAction("sliderValueChanged:", &EmvDevice_ViewController::sliderValueChanged);
  declareAction("segmentChangeAction:", &EmvDevice_ViewController::segmentChangeAction);
  declareAction("sendEmail:", &EmvDevice_ViewController::sendEmail);
  declareAction("btnAction_SimulateMemoryWarning:", &EmvDevice_ViewController::btnAction_SimulateMemoryWarning);
  declareAction("btnAction_TempTestOnly:", &EmvDevice_ViewController::btnAction_TempTestOnly);
  declareAction("btnAction_TestCmd:", &EmvDevice_ViewController::btnAction_TestCmd);
  declareAction("btnAction_ResetEmvDeviceController:", &EmvDevice_ViewController::btnAction_ResetEmvDeviceController);
  declareAction("btnAction_SetAmount:", &EmvDevice_ViewController::btnAction_SetAmount);
  declareAction("btnAction_startEmv:", &EmvDevice_ViewController::btnAction_startEmv);
  declareAction("btnAction_StartPinEntry:", &EmvDevice_ViewController::btnAction_StartPinEntry);
  declareAction("btnAction_CancelPinEntry:", &EmvDevice_ViewController::btnAction_CancelPinEntry);
  declareAction("btnAction_SendServerTlvToDevice:", &EmvDevice_ViewController::btnAction_SendServerTlvToDevice);
  declareAction("btnAction_SendTerminalTimeToDevice:", &EmvDevice_ViewController::btnAction_SendTerminalTimeToDevice);
  declareAction("btnAction_CheckCardStatus:", &EmvDevice_ViewController::btnAction_CheckCardStatus);
  declareAction("btnAction_CheckCard_SwipeOnly:", &EmvDevice_ViewController::btnAction_CheckCard_SwipeOnly);
  declareAction("btnAction_CancelCheckCard:", &EmvDevice_ViewController::btnAction_CancelCheckCard);
  declareAction("btnAction_LoopTransaction:", &EmvDevice_ViewController::btnAction_LoopTransaction);
  declareDeviceActions();
  declareChipActions();
  declarePrintingActions();
}

// The console stops observing the resign-active notice (the base does)
// and the controller runs its own teardown; the controller stays.
EmvDevice_ViewController::~EmvDevice_ViewController() { controller_->teardownAfterConsole(); }

// The order matters here. The state is reset first, then the pages and labels are prepared, then
// the console registers as the controller's delegate, and only then does the audio start, so the
// console is already in place for what the reader reports afterwards. State added to the console
// that must not outlive a reload of the view belongs in the first part.
void EmvDevice_ViewController::viewDidLoad() {
  TestConsole::viewDidLoad();
  consoleLog(platform::format("iOS version: %@", ui::Device::current().systemVersion));
  consoleLog(platform::format("iOS device model: %@", consoles::machineName()));

  loopCounter_GetDeviceInfo = 0;
  isLoopGetDeviceInfo = false;
  // Both timers start from the same instant, as the second copies the first instead of reading the
  // clock again.
  transactionTimer = platform::now();
  transactionTimer2 = transactionTimer;
  // A new link: no request, no answer.
  link_.reset();
  // The returned link is not needed here. The call is made for its effect, right after link_ was
  // emptied, whereas handleUserInput uses the returned pointer at once.
  simulatorServerLink();
  // handleUserInput picks its branch by comparing this string with the request names. Empty
  // matches none of them, so a call made before the first request logs a line and answers nothing.
  currentCallbackName.clear();
  tempCallbackStringData.clear();
  // An empty array rather than a null value: without the automatic switch or loop mode,
  // handleUserInput then finds no applications to list and leaves the picker closed.
  tempCallbackArrayData = platform::Value::array();
  // The currency is held as its numeric code in text form. Change it together with
  // getCurrencyCharacterArray, whose letters belong to this same currency and are not derived from
  // the code.
  globalCurrencyCode = "368";

  updateStatusBar();
  checkCardCounter = 0;

  hidePickerView();
  localizeButtonText(kTagPickerConfirm, "Picker_Confirm");
  localizeButtonText(kTagPickerCancel, "Picker_Cancel");
  hideAmountView();
  alertType.clear();

  // The pages are passed in the order 1, 4, 11, 8, 6, 5, 3, 7. The number in a member's name is
  // therefore not its position in the list, and sorting the list would change what setUpPages
  // receives.
  setUpPages({viewBtnPage1, viewBtnPage4, viewBtnPage11, viewBtnPage8, viewBtnPage6, viewBtnPage5, viewBtnPage3,
              viewBtnPage7});
  arrangePanels();

  if (lblApiVersionNumber) lblApiVersionNumber->setText(platform::format("v%@", controller_->getApiVersion()));
  if (lblBuildNumber) lblBuildNumber->setText(platform::format("Build: %@", controller_->getApiBuildNumber()));
  clearAllLabelAndTextbox();
  startDate = platform::now();
  BTv2DeviceList = platform::Value::array();
  BTv4DeviceList.clear();

  // shared_from_this requires that a shared_ptr already owns the console; with the standard class
  // it throws std::bad_weak_ptr otherwise. The cast then hands the controller the delegate side of
  // the same object, sharing that ownership for the length of the call.
  controller_->setDelegate(std::dynamic_pointer_cast<EmvDeviceControllerDelegate>(shared_from_this()));

  consoleLog(platform::format("[[EmvDeviceController sharedController] getIntegratedApiVersion]: %@",
                              controller_->getIntegratedApiVersion()));
  consoleLog(platform::format("[[EmvDeviceController sharedController] getIntegratedApiBuildNumber]: %@",
                              controller_->getIntegratedApiBuildNumber()));
  // The number is the literal -100, so this line reads no state and logs the same text at every
  // load.
  consoleLog(platform::format("[testNum intValue]: %d", -100));

  controller_->startAudio();
  // The jack's state is known once the audio runs: a reader already in the
  // jack reports no plug of its own. The labels were cleared before, or the
  // plug state would never be seen.
  showPlugState();
}

// This drops what the constructor declared, after the base has done its own part. From here on the
// outlets are null, which is why methods such as segmentChangeAction and sendEmail test them
// before use. The controller and its delegate are left as they are.
void EmvDevice_ViewController::viewDidUnload() {
  TestConsole::viewDidUnload();
  // The loop runs over the addresses of the members. Listing the shared_ptrs themselves would
  // reset copies and leave the console still holding its views.
  for (auto* page : {&viewBtnPage3, &viewBtnPage4, &viewBtnPage5, &viewBtnPage6, &viewBtnPage7, &viewBtnPage8,
                     &viewBtnPage11})
    page->reset();
  txtEmailAddress.reset();
  // Switches, segmented controls and text fields need a loop each, because a braced list in a
  // range-for must have a single element type.
  for (auto* toggle : {&switchIsAutoSetAmount, &switchIsAutoSelectApplication, &switchIsAutoEnterPin,
                       &switchIsAutoBypassEmvFlowPin, &switchIsAutoFinalConfirm, &switchIsNotSendOnlineProcessResult,
                       &switchIsStartEmvWithTerminalTime, &switchIsCheckCardAndStartEmvWithOrderID,
                       &switchIsStartEmvWithTransactionType, &switchIsConnectToSimulatorServer,
                       &switchIsEmvWithVovodExApdu, &switchIsLogChannelCommand})
    toggle->reset();
  for (auto* segments : {&segmentedControlFormatID, &segmentedControlStartEmvOption, &segmentedControlVovodExApduOption1,
                         &segmentedControlVovodExApduOption2, &segmentedControlVovodExApduOption3,
                         &segmentedControlKeyInjectionOption, &segmentedControlNfcPowerOnData})
    segments->reset();
  for (auto* field : {&txtSimulatorServerIpAddress, &txtVovodApdu, &txtKeyInjectionOption, &txtNfcData,
                      &txtReadTerminalSetting, &txtTerminalSettingTLV})
    field->reset();
}

// The whole panel is switched through its tag, so the picker and its buttons need no outlets of
// their own here. Without such a panel nothing happens.
void EmvDevice_ViewController::setPickerControlsHidden(bool hidden) {
  if (auto panel = rootViewWithTag(kTagPickerPanel)) panel->setHidden(hidden);
}

// Entries can be null, for instance after viewDidUnload, so whoever walks the list has to check
// each one. The two terminal setting fields are not part of it.
std::vector<std::shared_ptr<ui::View>> EmvDevice_ViewController::keyboardFields() const {
  return {txtDeviceNo, txtKeyInjectionOption, txtSimulatorServerIpAddress, txtNfcData, txtVovodApdu, txtEmailAddress};
}

// A slider is matched to its label by the distance of its tag from kTagFirstSlider, so both groups
// of tags must run in the same order without gaps. For example, the slider at offset 3 moved to
// 29.6 writes "30" into the label at offset 3, and getTimeoutValue_finalConfirmTimeout then
// returns 30.
void EmvDevice_ViewController::sliderValueChanged(ui::Control& sender) {
  auto* slider = dynamic_cast<ui::Slider*>(&sender);
  const int k = sender.tag() - kTagFirstSlider;
  // Six sliders have a label, offsets 0 to 5. Another timeout needs this bound raised as well as a
  // getter, or its slider is only logged as unknown.
  if (!slider || k < 0 || k > 5) {
    consoleLog("UI Bug - Slider tag ID not found");
    return;
  }
  // The rounded text in the label is the value that counts later, since the timeouts are read from
  // it and not from the slider.
  if (auto label = std::dynamic_pointer_cast<ui::Label>(rootViewWithTag(kTagFirstSliderLabel + k)))
    label->setText(platform::format("%.0f", slider->value()));
}

// This reads the label's text, so before a slider is first moved the timeout is whatever text the
// label started with. A missing label gives 0.
int EmvDevice_ViewController::sliderLabelValue(int sliderIndex) {
  auto label = std::dynamic_pointer_cast<ui::Label>(rootViewWithTag(kTagFirstSliderLabel + sliderIndex));
  return label ? platform::text::intValue(label->text()) : 0;
}

// The index in each of these getters is the slider's tag offset. Reordering the sliders' tags
// would silently swap the timeouts.
int EmvDevice_ViewController::getTimeoutValue_checkCardTimeout() { return sliderLabelValue(0); }
int EmvDevice_ViewController::getTimeoutValue_setAmountTimeout() { return sliderLabelValue(1); }
int EmvDevice_ViewController::getTimeoutValue_selectApplicationTimeout() { return sliderLabelValue(2); }
int EmvDevice_ViewController::getTimeoutValue_finalConfirmTimeout() { return sliderLabelValue(3); }
int EmvDevice_ViewController::getTimeoutValue_pinEntryTimeout() { return sliderLabelValue(4); }
int EmvDevice_ViewController::getTimeoutValue_onlineProcessTimeout() { return sliderLabelValue(5); }

// The segment's position is itself the transaction type, so the segments must stay in the order of
// the types. Index 2 gives type 2, the one that cashbackFor pairs with a cashback of 100. An index
// outside 0 to 6 falls back to type 0.
int EmvDevice_ViewController::getTransactionTypeBySegControl() {
  auto segments = std::dynamic_pointer_cast<ui::SegmentedControl>(rootViewWithTag(kTagTransactionType));
  const int index = segments ? segments->selectedSegmentIndex() : ui::SegmentedControl::kNoSegment;
  return index >= 0 && index <= 6 ? index : 0;
}

// The sender is not passed in, so whichever control triggers this action, the sample is chosen by
// the third option control alone.
void EmvDevice_ViewController::segmentChangeAction() {
  if (!segmentedControlVovodExApduOption3 || !txtVovodApdu) return;
  // When there is no sample for the selected index, the field keeps what the tester typed.
  // Otherwise the sample replaces it.
  if (auto sample = consoles::sampleApdu(segmentedControlVovodExApduOption3->selectedSegmentIndex()))
    txtVovodApdu->setText(*sample);
}

// New entries go above older ones, so the trailing blank line separates this name from the entry
// logged before it.
void EmvDevice_ViewController::appendCallbackNameToScrollView(const std::string& name) {
  putOnTopOfDebugLog("\n" + name + "\n\n");
}

// The state is asked from the controller at every call and not kept in the console, so the text
// cannot lag behind.
std::string EmvDevice_ViewController::getEmvDeviceControllerStateString() {
  return consoles::controllerStateString(controller_->getEmvDeviceControllerState());
}

platform::Value EmvDevice_ViewController::getCurrencyCharacterArray() const {
  // The letters of its currency, 368 (IQD), as the pad draws them beside
  // the amount.
  return platform::Value::array({8, 16, 3});
}

// The mail carries the log text as it stands at this moment; lines logged while the composer is
// open are not added.
void EmvDevice_ViewController::sendEmail() {
  consoleLog("sendEmail");
  auto mail = std::make_shared<device::MailComposeViewController>();
  // Set before the composer is shown, because its closing depends on the callback to this
  // delegate.
  mail->setMailComposeDelegate(std::dynamic_pointer_cast<device::MailComposeViewControllerDelegate>(shared_from_this()));
  mail->setSubject("iOS Log");
  // The false marks the body as plain text, so angle brackets or ampersands in the log are not
  // read as HTML.
  mail->setMessageBody(txtDebugMessage ? txtDebugMessage->text() : std::string(), false);
  // Without the address field the list holds one empty string; it is not an empty list.
  mail->setToRecipients({txtEmailAddress ? txtEmailAddress->text() : std::string()});
  presentViewController(mail, true);
}

// The outcome is only logged and nothing is sent again after a failure. The error text is used in
// the failure case alone.
void EmvDevice_ViewController::mailComposeControllerDidFinishWithResult(device::MailComposeViewController& controller,
                                                                        device::MailComposeResult result,
                                                                        const std::string& error) {
  switch (result) {
    case device::MailComposeResult::Cancelled:
      consoleLog("Mail cancelled");
      break;
    case device::MailComposeResult::Saved:
      consoleLog("Mail saved");
      break;
    case device::MailComposeResult::Sent:
      consoleLog("Mail sent");
      break;
    case device::MailComposeResult::Failed:
      consoleLog(platform::format("Mail sent failure: %@", error));
      break;
  }
  // The mail composer does not close itself, so this stands after the switch and runs for every
  // result, including a cancelled or failed mail.
  controller.dismissViewController(true);
}

// This list is kept by hand and tells which optional callbacks the console takes, much as
// respondsToSelector does in Objective-C. Adding a handler to the class does not change the
// answer; its name has to be added here too.
bool EmvDevice_ViewController::implements(Callback callback) const {
  switch (callback) {
    case Callback::onEmvDeviceDevicePlugged:
    case Callback::onEmvDeviceDeviceUnplugged:
    case Callback::onEmvDeviceNoDeviceDetected:
    case Callback::onEmvDeviceAudioInterrupted:
    case Callback::onEmvDeviceBTv4DeviceListRefresh:
    case Callback::onEmvDeviceBTv4Connected:
    case Callback::onEmvDeviceBTv4ConnectedWithPeripheral:
    case Callback::onEmvDeviceBTv4Disconnected:
    case Callback::onEmvDeviceBTv4ScanTimeout:
    case Callback::onEmvDeviceBTv4ConnectTimeout:
    case Callback::onEmvDeviceRequestEnableBluetoothInSettings:
    // Set amount, select application, PIN entry, final confirm and online process are the requests
    // that handleUserInput has branches for. There they are matched by name as strings, so
    // renaming one of these enumerators does not update the comparison.
    case Callback::onEmvDeviceRequestSetAmount:
    case Callback::onEmvDeviceRequestSelectApplication:
    case Callback::onEmvDeviceRequestPinEntry:
    case Callback::onEmvDeviceRequestFinalConfirm:
    case Callback::onEmvDeviceRequestOnlineProcess:
    case Callback::onEmvDeviceRequestCheckServerConnectivity:
    case Callback::onEmvDeviceRequestVerifyID:
    case Callback::onEmvDeviceReturnPinEntryResult:
    case Callback::onEmvDeviceReturnAmountConfirmResult:
    case Callback::onEmvDeviceReturnAmountDict:
    case Callback::onEmvDeviceWaitingForCard:
    case Callback::onEmvDeviceReturnCheckCardResult:
    case Callback::onEmvDeviceReturnCancelCheckCardResult:
    case Callback::onEmvDeviceReturnTransactionResult:
    case Callback::onEmvDeviceError:
    case Callback::onEmvDeviceRequestDisplayText:
    case Callback::onEmvDeviceRequestClearDisplay:
    case Callback::onEmvDeviceReturnReversalData:
    case Callback::onEmvDeviceReturnBatchData:
    case Callback::onEmvDeviceGenericCallback:
    case Callback::onEmvDeviceReturnDeviceInfo:
    case Callback::onEmvDeviceReturnKsn:
    case Callback::onEmvDeviceReturnEncryptDataResult:
    case Callback::onEmvDeviceReturnPhoneNumber:
    case Callback::onEmvDeviceReturnEmvCardDataResult:
    case Callback::onEmvDeviceReturnMagStripeCardNumber:
    case Callback::onEmvDeviceReturnOtaResult:
    case Callback::onEmvDeviceBatteryLow:
    case Callback::onEmvDeviceReturnVovodExchangeApduResult:
    case Callback::onEmvDeviceReturnVovodBatchExchangeApduResult:
    case Callback::onEmvDeviceRequestPrinterData:
    case Callback::onEmvDeviceReturnPrinterResult:
    case Callback::onEmvDevicePrinterOperationEnd:
    case Callback::onEmvDeviceReturnEnableInputAmountResult:
    case Callback::onEmvDeviceReturnDisableInputAmountResult:
    case Callback::onEmvDeviceReturnUpdateTerminalSettingResult:
    case Callback::onEmvDeviceReturnReadTerminalSettingResult:
      return true;
    // The default also takes in enumerators added later. They count as not implemented, and the
    // compiler's usual warning about an unhandled enumerator does not appear.
    default:
      return false;
  }
}
