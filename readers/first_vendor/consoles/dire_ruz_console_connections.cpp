// The PIN pad console's connections: the audio link and the pad over
// Bluetooth LE through DireRuzController, and the callbacks that report
// them.
#include "readers/first_vendor/consoles/dire_ruz_console.h"

#include "platform/ble/ble.h"

// Forwards the audio and Bluetooth LE operations to controller_ unchanged, and turns the
// controller's connection reports into calls of shared handlers or, for the plainer ones, a text
// on the general label. implements() tells whether the console handles a callback by asking four
// group tests; the connection group is here. A callback listed in none of them counts as not
// implemented, so a new method here also needs its case.
const std::vector<std::string>& DireRuz_ViewController::scanNameFilter() {
  // "ZUVPAY": the prefix of the pads sold under a partner payment
  // company's brand.
  static const std::vector<std::string> names{"DireRuz", "WP", "ZUVPAY", "BTPTR", "MPOS", "ZEZUD", "WP10840925130002"};
  // The list is a function-local static, built on the first call, so the returned reference stays
  // valid afterwards.
  return names;
}

bool DireRuz_ViewController::controllerStartAudio() { return controller_->startAudio(); }
void DireRuz_ViewController::controllerStopAudio() { controller_->stopAudio(); }
bool DireRuz_ViewController::controllerIsDevicePresent() { return controller_->isDevicePresent(); }
// The pad's names, no time limit: the scan runs until a connection starts
// or the tester stops it.
void DireRuz_ViewController::controllerScanBTv4() { controller_->scanBTv4(scanNameFilter(), 0); }
void DireRuz_ViewController::controllerStopScanBTv4() { controller_->stopScanBTv4(); }

// The time limit is the caller's and goes on as given, unlike the scan, which sets its own.
void DireRuz_ViewController::controllerConnectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral, int timeout) {
  controller_->connectBTv4(peripheral, timeout);
}

void DireRuz_ViewController::controllerConnectBTv4withUUID(const std::string& uuid, int timeout) {
  controller_->connectBTv4withUUID(uuid, timeout);
}

void DireRuz_ViewController::controllerDisconnectBTv4() { controller_->disconnectBTv4(); }

std::string DireRuz_ViewController::controllerPeripheralUUID(const std::shared_ptr<ble::Peripheral>& peripheral) {
  return controller_->getPeripheralUUID(peripheral);
}

bool DireRuz_ViewController::implements(Callback callback) const {
  // The first group that knows the callback ends the search: onDireRuzBatteryLow fails the
  // connection and transaction tests, passes the device one, and the printing test is not run.
  return implementsConnection(callback) || implementsTransaction(callback) || implementsDeviceFunctions(callback) ||
         implementsPrinting(callback);
}

bool DireRuz_ViewController::implementsConnection(Callback callback) {
  switch (callback) {
    case Callback::onDireRuzDevicePlugged:
    case Callback::onDireRuzDeviceUnplugged:
    case Callback::onDireRuzNoAudioDeviceDetected:
    case Callback::onDireRuzAudioInterrupted:
    case Callback::onDireRuzBTv4DeviceListRefresh:
    case Callback::onDireRuzBTv4Connected:
    // onDireRuzBTv4Connected has two overloads below, which a single enumerator could not tell
    // apart.
    case Callback::onDireRuzBTv4ConnectedWithPeripheral:
    case Callback::onDireRuzBTv4Disconnected:
    case Callback::onDireRuzBTv4ScanTimeout:
    case Callback::onDireRuzBTv4ConnectTimeout:
    case Callback::onDireRuzRequestEnableBluetoothInSettings:
      return true;
    default:
      return false;
  }
}

// Plugging and unplugging share one handler; only the flag tells them apart.
void DireRuz_ViewController::onDireRuzDevicePlugged() { handleDevicePlugged(true); }
void DireRuz_ViewController::onDireRuzDeviceUnplugged() { handleDevicePlugged(false); }
void DireRuz_ViewController::onDireRuzNoAudioDeviceDetected() { setGeneralText("onNoDeviceDetected callback"); }
void DireRuz_ViewController::onDireRuzAudioInterrupted() { handleAudioInterrupted(); }

// A report without a list is an empty list.
void DireRuz_ViewController::onDireRuzBTv4DeviceListRefresh(const std::optional<GA_PeripheralList>& foundDevices) {
  handleBTv4DeviceListRefresh(foundDevices.value_or(GA_PeripheralList{}));
}

void DireRuz_ViewController::onDireRuzBTv4Connected() { handleBTv4Connected(); }

void DireRuz_ViewController::onDireRuzBTv4Connected(const std::shared_ptr<ble::Peripheral>& peripheral) {
  handleBTv4Connected(peripheral);
}

void DireRuz_ViewController::onDireRuzBTv4Disconnected() { handleBTv4Disconnected(); }
void DireRuz_ViewController::onDireRuzBTv4ScanTimeout() { handleBTv4ScanTimeout(); }
// Only shown: no new attempt starts here, whereas a scan time-out goes to a shared handler.
void DireRuz_ViewController::onDireRuzBTv4ConnectTimeout() { setGeneralText("onDireRuzBTv4ConnectTimeout"); }

void DireRuz_ViewController::onDireRuzRequestEnableBluetoothInSettings() {
  setGeneralText("onDireRuzRequestEnableBluetoothInSettings");
}
