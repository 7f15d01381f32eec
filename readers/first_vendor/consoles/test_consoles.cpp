#include "readers/first_vendor/consoles/test_consoles.h"

#include <memory>

#include "platform/ui/class_registry.h"
#include "readers/first_vendor/consoles/dire_ruz_console.h"
#include "readers/first_vendor/consoles/emv_device_view_controller.h"
#include "readers/first_vendor/consoles/rez_uzova_console.h"
#include "readers/first_vendor/emv/dire_ruz_controller.h"
#include "readers/first_vendor/emv/emv_device_controller.h"
#include "readers/first_vendor/emv/rez_uzova_controller.h"

void registerTestConsoles() {
  ui::registerScreen<EmvDevice_ViewController>(EmvDevice_ViewController::kClassName);
  ui::registerScreen<DireRuz_ViewController>(DireRuz_ViewController::kClassName);
  ui::registerScreen<RezUzova_ViewController>(RezUzova_ViewController::kClassName);
}

namespace {

// Who drives the unified controller: its delegate, or the delegate of the
// public controller that is its delegate (the audio reader's and the PIN
// pad's, as the application's reader adapters and two consoles use them).
// Null when nobody does.
std::shared_ptr<void> driverOf(EmvDeviceController& controller) {
  auto delegate = controller.delegate();
  if (auto audio = std::dynamic_pointer_cast<RezUzovaController>(delegate)) {
    auto driver = audio->delegate();
    if (auto console = std::dynamic_pointer_cast<TestConsole>(driver)) return console;
    return driver;
  }
  if (auto pad = std::dynamic_pointer_cast<DireRuzController>(delegate)) {
    auto driver = pad->delegate();
    if (auto console = std::dynamic_pointer_cast<TestConsole>(driver)) return console;
    return driver;
  }
  if (auto console = std::dynamic_pointer_cast<TestConsole>(delegate)) return console;
  return delegate;
}

bool isConsole(EmvDeviceController& controller) {
  auto delegate = controller.delegate();
  if (auto audio = std::dynamic_pointer_cast<RezUzovaController>(delegate))
    return std::dynamic_pointer_cast<TestConsole>(audio->delegate()) != nullptr;
  if (auto pad = std::dynamic_pointer_cast<DireRuzController>(delegate))
    return std::dynamic_pointer_cast<TestConsole>(pad->delegate()) != nullptr;
  return std::dynamic_pointer_cast<TestConsole>(delegate) != nullptr;
}

}  // namespace

std::string whyNoConsoleMayOpen() {
  auto controller = EmvDeviceController::existingController();
  if (!controller || !driverOf(*controller) || isConsole(*controller)) return "";
  if (!controller->holdsReader()) return "";
  return "a payment holds the reader (it waits for its reader or for the card or PIN): finish or cancel the "
         "payment first";
}

void giveTheReaderBackAfterConsoles() {
  auto controller = EmvDeviceController::existingController();
  // The application's reader adapter keeps what it drives; a console that
  // has gone drives nothing.
  if (!controller || (driverOf(*controller) && !isConsole(*controller))) return;
  switch (controller->communicationMode()) {
    case EmvDeviceController::kModeAudio:
      controller->stopAudio();
      break;
    case EmvDeviceController::kModeBTv4:
      controller->disconnectBTv4();
      break;
    default:
      break;
  }
  controller->setDelegate({});
}

int readerControllerStateNumber() {
  auto controller = EmvDeviceController::existingController();
  if (!controller) return 1;
  const int state = controller->getEmvDeviceControllerState();
  // Init leaves the state idle while its answer, which names the reader,
  // is awaited; an answer decoded is awaited until it is handed on.
  if (state == EmvDeviceController::kStateWaitingForResponse || controller->awaitsAnswer())
    return EmvDeviceController::kStateWaitingForResponse;
  // An old reader's core waits for answers of its own.
  if (controller->getApiCoreFormat() == EmvDeviceController::kApiCoreRezUzova0 &&
      RezUzova0Controller::sharedController()->getRezUzova0ControllerState() ==
          GlobalEmvEnum_ControllerState_WaitingForResponse)
    return EmvDeviceController::kStateWaitingForResponse;
  if (controller->getApiCoreFormat() == EmvDeviceController::kApiCoreDireRuz0 &&
      DireRuz0Controller::sharedController()->getDireRuzControllerState() ==
          GlobalEmvEnum_ControllerState_WaitingForResponse)
    return EmvDeviceController::kStateWaitingForResponse;
  return state;
}

int EmvDevice_ViewController::controllerStateNumber() {
  if (std::dynamic_pointer_cast<EmvDeviceController>(controller_)) return readerControllerStateNumber();
  return controller_->getEmvDeviceControllerState();
}

int DireRuz_ViewController::controllerStateNumber() {
  if (std::dynamic_pointer_cast<DireRuzController>(controller_)) return readerControllerStateNumber();
  return controller_->getDireRuzControllerState();
}

int RezUzova_ViewController::controllerStateNumber() {
  if (std::dynamic_pointer_cast<RezUzovaController>(controller_)) return readerControllerStateNumber();
  return controller_->getRezUzovaControllerState();
}
