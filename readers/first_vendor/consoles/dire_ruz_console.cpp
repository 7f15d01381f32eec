// The PIN pad console's set-up and frame operations.
#include "readers/first_vendor/consoles/dire_ruz_console.h"

#include "platform/foundation/format.h"
#include "platform/ui/device.h"
#include "platform/ui/label.h"
#include "readers/first_vendor/consoles/console_helpers.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "readers/first_vendor/emv/dire_ruz_controller.h"

// A null controller stands for the shared one, so both ways of construction run the same
// registrations.
DireRuz_ViewController::DireRuz_ViewController() : DireRuz_ViewController(nullptr) {}

DireRuz_ViewController::DireRuz_ViewController(std::shared_ptr<DireRuzConsoleApi> controller)
    : TestConsole(kClassName), controller_(std::move(controller)) {
  // Settled first, because the other members call controller_ without a null check. The console is
  // not yet made the controller's delegate here: shared_from_this() works only once a shared_ptr
  // owns the object, so viewDidLoad does it.
  if (!controller_) controller_ = DireRuzController::sharedController();

  // The outlets declared here are the ones viewDidUnload lets go; one added here needs its reset
  // there too.
  declareOutlet("viewBtnPage2", viewBtnPage2);
  declareOutlet("viewBtnPage3", viewBtnPage3);
  declareOutlet("viewBtnPage4", viewBtnPage4);
  declareOutlet("switchIsAutoSetAmount", switchIsAutoSetAmount);
  declareOutlet("switchIsAutoSelectApplication", switchIsAutoSelectApplication);
  declareOutlet("switchIsAutoFinalConfirm", switchIsAutoFinalConfirm);
  declareOutlet("segmentedControlKeyInjectionOption", segmentedControlKeyInjectionOption);
  declareOutlet("txtKeyInjectionOption", txtKeyInjectionOption);
  declareOutlet("txtReadTerminalSetting", txtReadTerminalSetting);
  declareOutlet("txtTerminalSettingTLV", txtTerminalSettingTLV);

  // The names are plain texts, so the compiler does not notice one that differs from its member,
  // in case for instance (btnAction_startEmv has a small "s"). The closing colon is the
  // Objective-C form of a selector with one argument, though the members take none.
  declareAction("btnAction_SetAmount:", &DireRuz_ViewController::btnAction_SetAmount);
  declareAction("btnAction_startEmv:", &DireRuz_ViewController::btnAction_startEmv);
  declareAction("btnAction_StartPinEntry:", &DireRuz_ViewController::btnAction_StartPinEntry);
  declareAction("btnAction_SendServerTlvToDevice:", &DireRuz_ViewController::btnAction_SendServerTlvToDevice);
  declareAction("btnAction_SendTerminalTimeToDevice:", &DireRuz_ViewController::btnAction_SendTerminalTimeToDevice);
  declareAction("btnAction_StartSwipe:", &DireRuz_ViewController::btnAction_StartSwipe);
  declareAction("btnAction_CheckCardStatus:", &DireRuz_ViewController::btnAction_CheckCardStatus);
  declareAction("btnAction_CancelCheckCard:", &DireRuz_ViewController::btnAction_CancelCheckCard);
  declareAction("btnAction_LoopTransaction:", &DireRuz_ViewController::btnAction_LoopTransaction);
  declareAction("btnAction_ResetDireRuzController:", &DireRuz_ViewController::btnAction_ResetDireRuzController);
  declareAction("btnAction_TestCmd:", &DireRuz_ViewController::btnAction_TestCmd);
  declareAction("btnAction_SimulateMemoryWarning:", &DireRuz_ViewController::btnAction_SimulateMemoryWarning);
  declareAction("btnAction_GetDeviceInfo:", &DireRuz_ViewController::btnAction_GetDeviceInfo);
  declareAction("btnAction_SetSessionKey:", &DireRuz_ViewController::btnAction_SetSessionKey);
  declareAction("btnAction_EncryptData:", &DireRuz_ViewController::btnAction_EncryptData);
  declareAction("btnAction_GetPhoneNumber:", &DireRuz_ViewController::btnAction_GetPhoneNumber);
  declareAction("btnAction_CancelGetPhoneNumber:", &DireRuz_ViewController::btnAction_CancelGetPhoneNumber);
  declareAction("btnAction_GetEmvCardData:", &DireRuz_ViewController::btnAction_GetEmvCardData);
  declareAction("btnAction_Print:", &DireRuz_ViewController::btnAction_Print);
  declareAction("btnAction_EndPrinterOperation:", &DireRuz_ViewController::btnAction_EndPrinterOperation);
  declareAction("btnAction_Login:", &DireRuz_ViewController::btnAction_Login);
  declareAction("btnAction_Logout:", &DireRuz_ViewController::btnAction_Logout);
  declareAction("btnAction_UpdateTerminalSetting:", &DireRuz_ViewController::btnAction_UpdateTerminalSetting);
  declareAction("btnAction_ReadTerminalSetting:", &DireRuz_ViewController::btnAction_ReadTerminalSetting);
}

// The console stops observing the resign-active notice (the base does);
// the pad's controller is left as it is.
DireRuz_ViewController::~DireRuz_ViewController() = default;

// Brings the console to its starting state and only then connects it to the controller: base
// set-up first, then counters and timers, views and pages, labels and device lists, and the
// delegate after these. The controller is already asked for its version before that, which needs
// no delegate.
void DireRuz_ViewController::viewDidLoad() {
  TestConsole::viewDidLoad();
  consoleLog(platform::format("iOS version: %@", ui::Device::current().systemVersion));
  consoleLog(platform::format("iOS device model: %@", consoles::machineName()));

  loopCounter_GetDeviceInfo = 0;
  isLoopGetDeviceInfo = false;
  transactionTimer = platform::now();
  // Copied rather than read from the clock again, so that both timers start from the very same
  // instant.
  transactionTimer2 = transactionTimer;

  updateStatusBar();
  checkCardCounter = 0;

  hidePickerView();
  localizeButtonText(kTagPickerConfirm, "Picker_Confirm");
  localizeButtonText(kTagPickerCancel, "Picker_Cancel");
  hideAmountView();
  alertType.clear();

  // The pages are handed over in the order 1, 4, 2, 3, not by the numbers in their names. The
  // count has to agree with kPages.
  setUpPages({viewBtnPage1, viewBtnPage4, viewBtnPage2, viewBtnPage3});
  arrangePanels();

  if (lblApiVersionNumber) {
    // The version and build number share this label: version "1.2" with build "7" would read "v1.2
    // 7". Both labels are optional, hence the checks.
    lblApiVersionNumber->setText(
        platform::format("v%@ %@", controller_->getApiVersion(), controller_->getApiBuildNumber()));
  }
  if (lblBuildNumber) lblBuildNumber->setText(platform::format("Build: %@", controller_->getApiBuildNumber()));
  // The labels are cleared before the plug state is shown, not after: the
  // plug state would otherwise never be seen.
  clearAllLabelAndTextbox();
  showPlugState();
  startDate = platform::now();
  // Set to an empty array, not left null, so that the list can be read as an array before a scan
  // has found something.
  BTv2DeviceList = platform::Value::array();
  BTv4DeviceList.clear();

  // The console must be owned by a shared_ptr here, otherwise shared_from_this() throws. The cast
  // crosses from the console's side of the class to its delegate base. It comes after the labels
  // and lists are prepared, so a callback that follows at once does not have its output cleared by
  // this set-up.
  controller_->setDelegate(std::dynamic_pointer_cast<DireRuzControllerDelegate>(shared_from_this()));

  consoleLog(platform::format("[[DireRuzController sharedController] getIntegratedApiVersion]: %@",
                              controller_->getIntegratedApiVersion()));
  consoleLog(platform::format("[[DireRuzController sharedController] getIntegratedApiBuildNumber]: %@",
                              controller_->getIntegratedApiBuildNumber()));
  // The number is a constant: no conversion runs here, and the line says nothing about the pad.
  consoleLog(platform::format("[testNum intValue]: %d", -100));
}

// Lets go of this console's own outlets after the base has dealt with the shared ones. A reset
// gives up only this object's share, and a view held elsewhere lives on. The controller and its
// delegate stay as they are.
void DireRuz_ViewController::viewDidUnload() {
  TestConsole::viewDidUnload();
  // The loops run over addresses because a braced list of the shared_ptrs themselves would hold
  // copies, and resetting those would leave the members set.
  for (auto* page : {&viewBtnPage2, &viewBtnPage3, &viewBtnPage4}) page->reset();
  for (auto* toggle : {&switchIsAutoSetAmount, &switchIsAutoSelectApplication, &switchIsAutoFinalConfirm})
    toggle->reset();
  segmentedControlKeyInjectionOption.reset();
  for (auto* field : {&txtKeyInjectionOption, &txtReadTerminalSetting, &txtTerminalSettingTLV}) field->reset();
}

std::string DireRuz_ViewController::getDireRuzControllerStateString() {
  // The highest known state is left at its default of 3, so 3 reads "Printing" here, while 4 falls
  // to the text for unknown states.
  return consoles::controllerStateString(controller_->getDireRuzControllerState());
}

std::vector<std::shared_ptr<ui::View>> DireRuz_ViewController::keyboardFields() const {
  // An outlet that is not set stands in the list as a null pointer, as txtKeyInjectionOption does
  // after viewDidUnload, so a caller has to check each entry.
  return {txtDeviceNo, txtKeyInjectionOption};
}
