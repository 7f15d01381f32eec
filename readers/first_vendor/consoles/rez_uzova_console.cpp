// The audio EMV reader console's set-up and frame operations.
#include "readers/first_vendor/consoles/rez_uzova_console.h"

#include "platform/foundation/format.h"
#include "platform/ui/alert.h"
#include "platform/ui/label.h"
#include "readers/first_vendor/consoles/console_helpers.h"
#include "readers/first_vendor/emv/rez_uzova_controller.h"

// Sets up the console and handles its frame: it ties outlets and actions to their names, brings
// the reader's controller into use and resets the screen. The constructor obtains the controller
// from a replaceable function, and the other methods here use that same pointer. viewDidLoad then
// resets the run state, lays out the pages, registers the console as delegate and starts the audio
// link, in that order. viewDidUnload drops the outlets, so code that runs later has to cope with
// null controls.
RezUzova_ViewController::RezUzova_ViewController() : RezUzova_ViewController(nullptr) {}

// The function is moved into the member first, so the test below looks at the member and not at
// the emptied parameter. An empty function, which is what the default constructor passes on as
// nullptr, is replaced by one that returns the shared RezUzovaController.
RezUzova_ViewController::RezUzova_ViewController(SharedController sharedController)
    : TestConsole(kClassName), sharedController_(std::move(sharedController)) {
  if (!sharedController_) {
    sharedController_ = [] { return std::shared_ptr<RezUzovaConsoleApi>(RezUzovaController::sharedController()); };
  }
  // Fetched once here and used without a null test in viewDidLoad, so a supplied function has to
  // return a controller.
  controller_ = sharedController_();

  // Only the outlets this class adds are declared here; viewBtnPage1, the labels and the log view
  // are used below but are not among them.
  declareOutlet("viewBtnPage2", viewBtnPage2);
  declareOutlet("viewBtnPage3", viewBtnPage3);
  declareOutlet("viewBtnPage4", viewBtnPage4);
  declareOutlet("viewBtnPage5", viewBtnPage5);
  declareOutlet("txtNfcData", txtNfcData);
  declareOutlet("txtTerminalSettingTLV", txtTerminalSettingTLV);
  declareOutlet("txtReadTerminalSetting", txtReadTerminalSetting);
  declareOutlet("segNfcType", segNfcType);
  declareOutlet("segmentStartEmvOption", segmentStartEmvOption);

  // The action names end in a colon although the methods bound to them take no argument. The name
  // is a plain string, so renaming a method does not change it.
  declareAction("btnAction_ResetDevice:", &RezUzova_ViewController::btnAction_ResetDevice);
  declareAction("btnAction_Test1:", &RezUzova_ViewController::btnAction_Test1);
  declareAction("btnAction_Release:", &RezUzova_ViewController::btnAction_Release);
  declareAction("btnAction_SetAmount:", &RezUzova_ViewController::btnAction_SetAmount);
  declareAction("btnAction_SetAmountAndCheckCard:", &RezUzova_ViewController::btnAction_SetAmountAndCheckCard);
  declareAction("btnAction_startEmv:", &RezUzova_ViewController::btnAction_startEmv);
  declareAction("btnAction_startEmvWithData:", &RezUzova_ViewController::btnAction_startEmvWithData);
  declareAction("btnAction_SendServerTlvToDevice:", &RezUzova_ViewController::btnAction_SendServerTlvToDevice);
  declareAction("btnAction_SendTerminalTimeToDevice:", &RezUzova_ViewController::btnAction_SendTerminalTimeToDevice);
  declareAction("btnAction_CheckCardStatus:", &RezUzova_ViewController::btnAction_CheckCardStatus);
  declareAction("btnAction_CheckCardWithData:", &RezUzova_ViewController::btnAction_CheckCardWithData);
  declareAction("btnAction_CancelCheckCard:", &RezUzova_ViewController::btnAction_CancelCheckCard);
  declareAction("btnAction_LoopTransaction:", &RezUzova_ViewController::btnAction_LoopTransaction);
  // Device functions, chip and contactless.
  declareAction("btnAction_GetDeviceInfo:", &RezUzova_ViewController::btnAction_GetDeviceInfo);
  declareAction("btnAction_GetKSN:", &RezUzova_ViewController::btnAction_GetKSN);
  declareAction("btnAction_EncryptedData:", &RezUzova_ViewController::btnAction_EncryptedData);
  declareAction("btnAction_EncryptedPIN:", &RezUzova_ViewController::btnAction_EncryptedPIN);
  declareAction("btnAction_getEmvCardData:", &RezUzova_ViewController::btnAction_getEmvCardData);
  declareAction("btnAction_getEmvCardNumber:", &RezUzova_ViewController::btnAction_getEmvCardNumber);
  declareAction("btnAction_UpdateTerminalSetting:", &RezUzova_ViewController::btnAction_UpdateTerminalSetting);
  declareAction("btnAction_ReadTerminalSetting:", &RezUzova_ViewController::btnAction_ReadTerminalSetting);
  declareAction("btnAction_PowerOnIcc:", &RezUzova_ViewController::btnAction_PowerOnIcc);
  declareAction("btnAction_PowerOffIcc:", &RezUzova_ViewController::btnAction_PowerOffIcc);
  declareAction("btnAction_SendApdu:", &RezUzova_ViewController::btnAction_SendApdu);
  declareAction("btnAction_SendApduWithPkcs7Padding:", &RezUzova_ViewController::btnAction_SendApduWithPkcs7Padding);
  declareAction("btnAction_ExchangeApdu:", &RezUzova_ViewController::btnAction_ExchangeApdu);
  declareAction("btnAction_ExchangeApdu2:", &RezUzova_ViewController::btnAction_ExchangeApdu2);
  declareAction("btnAction_batchExchangeApdu:", &RezUzova_ViewController::btnAction_batchExchangeApdu);
  declareAction("btnAction_PowerOnNfc:", &RezUzova_ViewController::btnAction_PowerOnNfc);
  declareAction("btnAction_PowerOffNfc:", &RezUzova_ViewController::btnAction_PowerOffNfc);
  declareAction("btnAction_NfcExchange:", &RezUzova_ViewController::btnAction_NfcExchange);
  declareAction("btnAction_TestNfc_FelicaCommandSequence:",
                &RezUzova_ViewController::btnAction_TestNfc_FelicaCommandSequence);
  declareAction("btnAction_ReadFelicaCardData:", &RezUzova_ViewController::btnAction_ReadFelicaCardData);
}

// The reader's controller is left as it is.
RezUzova_ViewController::~RezUzova_ViewController() = default;

void RezUzova_ViewController::viewDidLoad() {
  TestConsole::viewDidLoad();
  transactionTimer = platform::now();
  // Copied from the first timer rather than read from the clock again, so both start from the same
  // instant.
  transactionTimer2 = transactionTimer;
  updateStatusBar();
  // These three are set again on each load, so a value changed earlier does not survive a reload
  // of the view.
  isAutoSelectApp = true;
  isAutoSetAmount = true;
  isAutoFinalConfirm = true;
  apduCmdCounter = 0;
  checkCardCounter = 0;

  hidePickerView();
  localizeButtonText(kTagPickerConfirm, "Picker_Confirm");
  localizeButtonText(kTagPickerCancel, "Picker_Cancel");
  hideAmountView();
  alertType.clear();

  setUpPages({viewBtnPage5, viewBtnPage4, viewBtnPage2, viewBtnPage3, viewBtnPage1});
  arrangePanels();

  // shared_from_this needs a console that is already owned by a shared_ptr, which is why this
  // cannot move into the constructor. The cast crosses from the console's base to its delegate
  // interface. Registering before startAudio means callbacks caused by the start find their
  // receiver.
  controller_->setDelegate(std::dynamic_pointer_cast<RezUzovaControllerDelegate>(shared_from_this()));
  controller_->setDetectDeviceChange(true);
  controller_->startAudio();

  // With API version 2.1 and build 7 this gives "v2.1 (7)"; the build number also gets a label of
  // its own.
  const std::string version =
      platform::format("v%@ (%@)", controller_->getApiVersion(), controller_->getApiBuildNumber());
  const std::string build = platform::format("Build: %@", controller_->getApiBuildNumber());
  if (lblApiVersionNumber) lblApiVersionNumber->setText(version);
  if (lblBuildNumber) lblBuildNumber->setText(build);
  consoleLog(platform::format("ApiVersionNumber: %@", version));
  consoleLog(platform::format("ApiBuildNumber: %@", build));

  // The labels are cleared before the plug state is shown, not after: the
  // plug state would otherwise never be seen.
  clearAllLabelAndTextbox();
  showPlugState();
  startDate = platform::now();
  // The contactless and APDU data of an earlier load is dropped, so a FeliCa exchange has no card
  // ID until a new power-on answer supplies one.
  tempNfcData.clear();
  apduKsn.clear();
  apduArray.clear();
  felicaCommandSequence.clear();
}

void RezUzova_ViewController::viewDidUnload() {
  TestConsole::viewDidUnload();
  // The loop runs over the addresses of the members, since resetting copies of the shared pointers
  // would leave the outlets themselves holding their views.
  for (auto* page : {&viewBtnPage2, &viewBtnPage3, &viewBtnPage4, &viewBtnPage5}) page->reset();
  for (auto* field : {&txtNfcData, &txtTerminalSettingTLV, &txtReadTerminalSetting}) field->reset();
  segNfcType.reset();
  segmentStartEmvOption.reset();
}

void RezUzova_ViewController::didReceiveMemoryWarning() {
  TestConsole::didReceiveMemoryWarning();
  // The empty weak pointer means the alert has no delegate, so its OK button is not answered by
  // this console.
  auto alert = std::make_shared<ui::AlertView>("didReceiveMemoryWarning", "", std::weak_ptr<ui::AlertViewDelegate>(),
                                               "OK");
  alert->show();
}

std::string RezUzova_ViewController::getRezUzovaControllerStateString() {
  return consoles::controllerStateString(controller_->getRezUzovaControllerState(), 2);
}

// Searches page 1 only; a missing page or a missing button leaves everything as it is.
void RezUzova_ViewController::hideStartButton() {
  if (!viewBtnPage1) return;
  if (auto start = viewBtnPage1->viewWithTag(kTagStartButton)) start->setHidden(true);
}

void RezUzova_ViewController::scrollToBottomWithDelay() {
  // An empty range at the text's length marks its very end. The scroll happens at once, with no
  // delay.
  if (txtDebugMessage) txtDebugMessage->scrollRangeToVisible({txtDebugMessage->textLength(), 0});
}

// As every console's, with the card-data and TLV panels hidden too.
void RezUzova_ViewController::resetUI() {
  // The general text is wiped as well, so a message meant to stay has to be set after this call,
  // as the swiped-card result does.
  setGeneralText("");
  hideTrackDataPanel();
  hidePickerView();
  hideAmountView();
  hideAlertView();
  showStartButton();
}

std::vector<std::shared_ptr<ui::View>> RezUzova_ViewController::keyboardFields() const {
  // Entries can be null once viewDidUnload has run, so users of the list have to allow for that.
  return {txtNfcData, txtTerminalSettingTLV};
}
