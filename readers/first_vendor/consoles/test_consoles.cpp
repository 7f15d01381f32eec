/*
 * Registers the test consoles as screens and settles whether a console or the application has the
 * EMV reader. Everything turns on the existing EmvDeviceController: its delegate is either the
 * driver itself or a public controller whose own delegate is the driver. whyNoConsoleMayOpen()
 * follows that chain before a console opens, and giveTheReaderBackAfterConsoles() follows it again
 * afterwards to drop the link. The consoles' readerTurn() methods lead to that same controller, so
 * their requests queue in one place.
 */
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
  // With an adapter behind the audio controller the chain has two steps, and the adapter is
  // returned. A public controller without a delegate gives null, although the unified controller
  // does have one. The callers here only test the result for null.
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

// Also false when nobody drives the controller, so callers check driverOf() too where that case
// matters.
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
  // No controller, no driver or a console as driver: in these cases no payment is using the
  // reader.
  if (!controller || !driverOf(*controller) || isConsole(*controller)) return "";
  // An adapter that drives the controller without holding the reader does not stand in the way.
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
  // Done in every mode, linked or not. Without a delegate driverOf() finds nobody, so
  // whyNoConsoleMayOpen() lets the next console open.
  controller->setDelegate({});
}

namespace {

// The core in charge of the EMV reader the real controller drives.
std::shared_ptr<ReaderTurn> turnOfTheReader() {
  auto controller = EmvDeviceController::existingController();
  if (!controller) return nullptr;
  // The pointer leads to the turn but shares ownership of the controller, so the turn cannot
  // outlive the object it is part of.
  return std::shared_ptr<ReaderTurn>(controller, &controller->turn());
}

}  // namespace

// Null when controller_ is not the real controller; the loop then checks controllerStateNumber()
// at intervals instead of asking for a turn.
std::shared_ptr<ReaderTurn> EmvDevice_ViewController::readerTurn() {
  if (std::dynamic_pointer_cast<EmvDeviceController>(controller_)) return turnOfTheReader();
  return nullptr;
}

// The PIN pad's controller works through the unified one, so its turn is that controller's.
std::shared_ptr<ReaderTurn> DireRuz_ViewController::readerTurn() {
  if (std::dynamic_pointer_cast<DireRuzController>(controller_)) return turnOfTheReader();
  return nullptr;
}

std::shared_ptr<ReaderTurn> RezUzova_ViewController::readerTurn() {
  if (std::dynamic_pointer_cast<RezUzovaController>(controller_)) return turnOfTheReader();
  return nullptr;
}

// readerWaitsFor() compares this number with kControllerWaitingForResponse when there is no turn,
// so the three controllers' states must agree on that value.
int EmvDevice_ViewController::controllerStateNumber() { return controller_->getEmvDeviceControllerState(); }

int DireRuz_ViewController::controllerStateNumber() { return controller_->getDireRuzControllerState(); }

int RezUzova_ViewController::controllerStateNumber() { return controller_->getRezUzovaControllerState(); }
