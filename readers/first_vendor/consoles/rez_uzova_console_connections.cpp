// The audio EMV reader console's connections: the audio link through
// RezUzovaController and the plug callbacks. Starting audio reports what
// the controller answers (the shared start button reads it): a reader that
// does not start shows "Failed to start audio.", never the started text.
// The list of the controller's callbacks the console takes is here too.
#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "readers/first_vendor/consoles/rez_uzova_console.h"

bool RezUzova_ViewController::controllerStartAudio() { return controller_->startAudio(); }
void RezUzova_ViewController::controllerStopAudio() { controller_->stopAudio(); }
bool RezUzova_ViewController::controllerIsDevicePresent() { return controller_->isDevicePresent(); }

void RezUzova_ViewController::btnAction_StopAudio() {
  logAction("btnAction_StopAudio:");
  resetUI();
  isLoopGetDeviceInfo = false;
  // The release test stops here.
  for (const char* selector : {"createRezUzovarController", "callReleaseRezUzovaController", "testRelease"})
    platform::cancelPreviousPerformRequests(this, selector);
  controllerStopAudio();
  setGeneralText(audioStoppedText());
}

bool RezUzova_ViewController::implements(Callback callback) const {
  switch (callback) {
    case Callback::onDevicePlugged:
    case Callback::onDeviceUnplugged:
    case Callback::onNoDeviceDetected:
    case Callback::onInterrupted:
    case Callback::onDeviceHere:
    // The transaction (flow, card check, results).
    case Callback::onRequestSetAmount:
    case Callback::onRequestSelectApplication:
    case Callback::onRequestPinEntry:
    case Callback::onRequestCheckServerConnectivity:
    case Callback::onRequestOnlineProcess:
    case Callback::onRequestTerminalTime:
    case Callback::onRequestFinalConfirm:
    case Callback::onRequestVerifyID:
    case Callback::onWaitingForCard:
    case Callback::onReturnCheckCardResult:
    case Callback::onReturnCancelCheckCardResult:
    case Callback::onReturnTransactionResult:
    case Callback::onError:
    case Callback::onRequestDisplayText:
    case Callback::onRequestClearDisplay:
    case Callback::onReturnReversalData:
    case Callback::onReturnBatchData:
    // The device functions.
    case Callback::onReturnDeviceInfo:
    case Callback::onReturnKsn:
    case Callback::onReturnEncryptPinResult:
    case Callback::onReturnEncryptDataResult:
    case Callback::onReturnEmvCardDataResult:
    case Callback::onReturnEmvCardNumber:
    case Callback::onBatteryLow:
    case Callback::onReturnReadTerminalSettingResult:
    case Callback::onReturnUpdateTerminalSettingResult:
    // The chip and the contactless field.
    case Callback::onReturnPowerOnIccResult:
    case Callback::onReturnPowerOffIccResult:
    case Callback::onReturnApduResult:
    case Callback::onReturnApduResultWithPkcs7Padding:
    case Callback::onReturnVovodExchangeApduResult:
    case Callback::onReturnVovodBatchExchangeApduResult:
    case Callback::onReturnPowerOnNfcResult:
    case Callback::onReturnPowerOffNfcResult:
    case Callback::onReturnNfcDataResult:
    case Callback::onReturnFelicaCardDataResult:
      return true;
    default:
      return false;
  }
}

void RezUzova_ViewController::onDevicePlugged() {
  handleDevicePlugged(true);
  setGeneralText("getEmvCardNumber ...");
}

void RezUzova_ViewController::onDeviceUnplugged() { handleDevicePlugged(false); }
void RezUzova_ViewController::onNoDeviceDetected() { setGeneralText(consoles::localizedText("NoDeviceDetected")); }
void RezUzova_ViewController::onInterrupted() { handleAudioInterrupted(); }

void RezUzova_ViewController::onDeviceHere(bool isHere) {
  setGeneralText(platform::format("onDeviceHere - isHere: %d", isHere ? 1 : 0));
}
