// The unified console's connections: the audio link and Bluetooth LE
// readers over EmvDeviceController, and the callbacks that report them.
#include "readers/first_vendor/consoles/emv_device_view_controller.h"

#include <any>

#include "platform/ble/ble.h"

// This method and the other controller... methods below pass straight to controller_, so the code
// that calls them needs no knowledge of the controller's own interface.
bool EmvDevice_ViewController::controllerStartAudio() { return controller_->startAudio(); }
void EmvDevice_ViewController::controllerStopAudio() { controller_->stopAudio(); }
bool EmvDevice_ViewController::controllerIsDevicePresent() { return controller_->isDevicePresent(); }
// No name filter and no time limit: the scan runs until a connection
// starts or the tester stops it.
void EmvDevice_ViewController::controllerScanBTv4() { controller_->scanBTv4({}, 0); }
void EmvDevice_ViewController::controllerStopScanBTv4() { controller_->stopScanBTv4(); }

// The timeout is passed on unchanged; the same holds for the connection by UUID below.
void EmvDevice_ViewController::controllerConnectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral, int timeout) {
  controller_->connectBTv4(peripheral, timeout);
}

void EmvDevice_ViewController::controllerConnectBTv4withUUID(const std::string& uuid, int timeout) {
  controller_->connectBTv4withUUID(uuid, timeout);
}

void EmvDevice_ViewController::controllerDisconnectBTv4() { controller_->disconnectBTv4(); }

std::string EmvDevice_ViewController::controllerPeripheralUUID(const std::shared_ptr<ble::Peripheral>& peripheral) {
  return controller_->getPeripheralUUID(peripheral);
}

// Plugging and unplugging share one handler and are told apart by its flag.
void EmvDevice_ViewController::onEmvDeviceDevicePlugged() { handleDevicePlugged(true); }
void EmvDevice_ViewController::onEmvDeviceDeviceUnplugged() { handleDevicePlugged(false); }
void EmvDevice_ViewController::onEmvDeviceNoDeviceDetected() { setGeneralText("onNoDeviceDetected callback"); }
void EmvDevice_ViewController::onEmvDeviceAudioInterrupted() { handleAudioInterrupted(); }

void EmvDevice_ViewController::onEmvDeviceBTv4DeviceListRefresh(const GA_PeripheralList& foundDevices) {
  handleBTv4DeviceListRefresh(foundDevices);
}

// This overload carries no peripheral; the one below does.
void EmvDevice_ViewController::onEmvDeviceBTv4Connected() { handleBTv4Connected(); }

void EmvDevice_ViewController::onEmvDeviceBTv4Connected(const std::any& peripheral) {
  // The pointer form of any_cast gives null instead of throwing when the type differs. The match
  // is exact: the value must hold a std::shared_ptr<ble::Peripheral>, not a raw pointer or a
  // shared pointer to another type.
  const auto* connected = std::any_cast<std::shared_ptr<ble::Peripheral>>(&peripheral);
  // Another type or an empty any reaches the handler as a null peripheral, so the handler has to
  // cope with null.
  handleBTv4Connected(connected ? *connected : nullptr);
}

void EmvDevice_ViewController::onEmvDeviceBTv4Disconnected() { handleBTv4Disconnected(); }
void EmvDevice_ViewController::onEmvDeviceBTv4ScanTimeout() { handleBTv4ScanTimeout(); }
// Puts a text on screen and nothing more, whereas the scan's timeout above goes through a handler.
void EmvDevice_ViewController::onEmvDeviceBTv4ConnectTimeout() { setGeneralText("onEmvDeviceBTv4ConnectTimeout"); }

void EmvDevice_ViewController::onEmvDeviceRequestEnableBluetoothInSettings() {
  setGeneralText("onEmvDeviceRequestEnableBluetoothInSettings");
}
