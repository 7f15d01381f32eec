/*
 * Sits between GA_BTv4Discovery and a delegate: scan, connect, disconnect and send requests go
 * down, and the callbacks that come back are turned into delegate reports, some of them depending
 * on the client code. A link counts as ready once both the send and the receive characteristic
 * have been found. Service lists, timers and the delegate are guarded by one mutex, while flags
 * and settings are atomics. That mutex is released before the delegate is called, because
 * delegate() locks it again. Timers are started and stopped through the main queue.
 */
#include "readers/first_vendor/link/bluetooth/generic_btv4_controller.h"

#include <algorithm>

#include "platform/foundation/log.h"
#include "platform/foundation/singleton.h"

namespace {

constexpr const char* kBTv4ControllerLogTag = "GA_GenericBTv4Controller";

platform::Singleton<GA_GenericBTv4Controller>& btv4ControllerSingleton() {
  static platform::Singleton<GA_GenericBTv4Controller> s;
  return s;
}

}  // namespace

// init runs after the shared_ptr exists because it calls weak_from_this, which is empty inside the
// constructor. Without that order discovery would be given empty delegates.
std::shared_ptr<GA_GenericBTv4Controller> GA_GenericBTv4Controller::sharedInstance() {
  return btv4ControllerSingleton().get([] {
    std::shared_ptr<GA_GenericBTv4Controller> controller(new GA_GenericBTv4Controller());
    controller->init();
    return controller;
  });
}

std::shared_ptr<GA_GenericBTv4Controller> GA_GenericBTv4Controller::existingInstance() {
  return btv4ControllerSingleton().peek();
}

void GA_GenericBTv4Controller::releaseSharedController() { btv4ControllerSingleton().reset(); }

// Sets discovery_, which the other methods use without a null check, so it must run before any of
// them. The client code is handed over before the delegates are attached.
void GA_GenericBTv4Controller::init() {
  discovery_ = GA_BTv4Discovery::sharedInstance();
  discovery_->setObjClientCode(objClientCode_.load());
  discovery_->setDiscoveryDelegate(weak_from_this());
  discovery_->setPeripheralDelegate(weak_from_this());
}

GA_GenericBTv4Controller::~GA_GenericBTv4Controller() {
  if (discovery_) discovery_->stopScanning();
  // The timers are taken out by hand because stopTimer works through weak_from_this, which can no
  // longer be locked during destruction. They are moved out under the mutex and invalidated after
  // it is released.
  std::shared_ptr<platform::Timer> scan;
  std::shared_ptr<platform::Timer> characteristic;
  {
    std::lock_guard lock(mutex_);
    scan = std::move(timer_ScanBTv4Timeout_);
    characteristic = std::move(timer_CharacteristicNotFoundTimeout_);
  }
  if (scan) scan->invalidate();
  if (characteristic) characteristic->invalidate();
}

// Codes 7 and 13 get the characteristic timer, the dictionary form of the list refresh, and a
// disconnect report when a state change ends a ready link.
bool GA_GenericBTv4Controller::isTrackingClient() const {
  const int code = objClientCode_.load();
  return code == 7 || code == 13;
}

// ---- Properties ----

std::shared_ptr<GA_GenericBTv4ControllerDelegate> GA_GenericBTv4Controller::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void GA_GenericBTv4Controller::setDelegate(std::weak_ptr<GA_GenericBTv4ControllerDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void GA_GenericBTv4Controller::setObjClientCode(int code) {
  objClientCode_.store(code);
  // Discovery keeps its own copy of the code, so both must change together.
  discovery_->setObjClientCode(code);
}

std::shared_ptr<GA_BTv4PeripheralService> GA_GenericBTv4Controller::objPeripheralService() const {
  std::lock_guard lock(mutex_);
  return objPeripheralService_;
}

std::vector<std::shared_ptr<GA_BTv4PeripheralService>> GA_GenericBTv4Controller::connectedServices()
    const {
  std::lock_guard lock(mutex_);
  return connectedServices_;
}

std::vector<std::string> GA_GenericBTv4Controller::targetDeviceNameArray() const {
  std::lock_guard lock(mutex_);
  return targetDeviceNameArray_;
}

// Matches by pointer identity, not by name or identifier; null when the peripheral has no service
// in the list.
std::shared_ptr<GA_BTv4PeripheralService> GA_GenericBTv4Controller::serviceForPeripheral(
    const std::shared_ptr<ble::Peripheral>& peripheral) const {
  std::lock_guard lock(mutex_);
  for (const auto& service : connectedServices_) {
    if (service->peripheral() == peripheral) return service;
  }
  return nullptr;
}

void GA_GenericBTv4Controller::didEnterBackgroundNotification() {
  // Walks a copy of the list, so a service may cause the list to change, or take the mutex through
  // this controller, while the loop runs.
  for (const auto& service : connectedServices()) service->enteredBackground();
}

void GA_GenericBTv4Controller::didEnterForegroundNotification() {
  for (const auto& service : connectedServices()) service->enteredForeground();
}

// ---- Operations ----

void GA_GenericBTv4Controller::scanBTv4(const std::vector<std::string>& names, int scanTimeout,
                                        int minRSSI, double refreshInterval) {
  // Old results go first, so that the time-out report does not mix them with those of the new
  // scan.
  discovery_->clearFoundPeripherals();
  {
    std::lock_guard lock(mutex_);
    targetDeviceNameArray_ = names;
  }
  discovery_->setTargetDeviceNameArray(names);
  scanDeviceTimeout_.store(scanTimeout);
  minRSSI_.store(minRSSI);
  // Must follow the store of scanDeviceTimeout_, because the timer takes its length from there at
  // this call. A time-out below 1 arms no timer.
  startTimer_ScanBTv4();
  // Code, signal limit and refresh interval are all handed to discovery before the scan starts, so
  // the first results already meet them.
  discovery_->setObjClientCode(objClientCode_.load());
  discovery_->setMinRSSI(minRSSI);
  discovery_->setRssiRefreshInterval(refreshInterval);
  discovery_->startScanningForUUIDString("");
}

void GA_GenericBTv4Controller::connectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral,
                                           int characteristicNotFoundTimeout) {
  // The value stays stored, so later calls of the one-argument overload use it too.
  characteristicNotFoundTimeout_.store(characteristicNotFoundTimeout);
  connectBTv4(peripheral);
}

void GA_GenericBTv4Controller::connectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral) {
  // -1 means no error, since 0 is a real code. The checks run in order and the first hit wins: 5
  // for no peripheral, 4 when discovery already has a connected service, 0 when this peripheral is
  // already connected or connecting. Any of them ends the call before a timer or connection
  // starts.
  int error = -1;
  if (!peripheral) {
    error = 5;
  } else if (!discovery_->connectedServices().empty()) {
    error = 4;
  } else if (GA_BTv4Discovery::isPeripheralConnectedOrConnecting(peripheral)) {
    error = 0;
  }
  if (error >= 0) {
    if (auto d = delegate()) d->onBTv4Error(error);
    return;
  }
  // The timer is armed (on the main queue) before the connection starts:
  // a reader found ready at once stops it after, not before, it starts.
  if (isTrackingClient()) startTimer_CharacteristicNotFound();
  discovery_->connectPeripheral(peripheral);
}

void GA_GenericBTv4Controller::disconnectBTv4() {
  stopTimer_CharacteristicNotFound();
  discovery_->clearFoundPeripherals();
  auto services = discovery_->connectedServices();
  auto peripheral = services.empty() ? nullptr : services.front()->peripheral();
  // Only the first connected service is considered. If its peripheral is no longer connected,
  // neither the link nor the flag is touched. The current service is not released here;
  // dropCurrentService does that when the disconnect is reported.
  if (!services.empty()) {
    if (GA_BTv4Discovery::isPeripheralConnected(peripheral)) {
      discovery_->disconnectPeripheral(peripheral);
      isConnectedBTv4Device_.store(false);
    }
    return;
  }
  const int code = objClientCode_.load();
  // Reached only when no service is connected: for codes 11 and 12 discovery is told to give up
  // the peripheral it is still trying.
  if (code == 11 || code == 12) discovery_->disconnectTryingPeripheral();
}

void GA_GenericBTv4Controller::sendBTv4Data(const platform::bytes::Bytes& data) {
  // Without a current service the data is dropped and no error is reported.
  if (auto service = objPeripheralService()) service->sendData(data);
}

void GA_GenericBTv4Controller::readRssiOfConnectedDevice() {
  auto services = discovery_->connectedServices();
  // No connected service is error 10; a service whose peripheral has lost its connection is passed
  // over without a report.
  if (services.empty()) {
    if (auto d = delegate()) d->onBTv4Error(10);
    return;
  }
  auto peripheral = services.front()->peripheral();
  if (GA_BTv4Discovery::isPeripheralConnected(peripheral)) peripheral->readRSSI();
}

bool GA_GenericBTv4Controller::isBluetoothEnabled() const { return discovery_->isBluetoothEnabled(); }
bool GA_GenericBTv4Controller::isBluetoothUnsupported() const {
  return discovery_->isBluetoothUnsupported();
}
bool GA_GenericBTv4Controller::isCBCentralManagerStatePoweredOff() const {
  return discovery_->isCBCentralManagerStatePoweredOff();
}

void GA_GenericBTv4Controller::stopScanBTv4() {
  stopTimer_ScanBTv4();
  discovery_->stopScanning();
}

void GA_GenericBTv4Controller::clearFoundPeripherals() { discovery_->clearFoundPeripherals(); }

std::optional<GA_PeripheralList> GA_GenericBTv4Controller::retrievePeripheralsWithUUID(
    const std::string& uuid) {
  return discovery_->retrievePeripheralsWithUUID(uuid);
}

std::optional<GA_PeripheralList> GA_GenericBTv4Controller::retrieveConnectedPeripheralsWithServices(
    const std::vector<std::string>& serviceUUIDs) {
  return discovery_->retrieveConnectedPeripheralsWithServices(serviceUUIDs);
}

bool GA_GenericBTv4Controller::isConnectingPeripheral() const {
  return discovery_->isConnectingPeripheral();
}

std::shared_ptr<ble::Peripheral> GA_GenericBTv4Controller::getConnectedPeripheral() const {
  return discovery_->getConnectedPeripheral();
}

// ---- Readiness ----

void GA_GenericBTv4Controller::onPeripheralConnectivityChanged(
    const std::shared_ptr<GA_BTv4PeripheralService>& service) {
  if (!service) return;
  // The connection state is asked before the mutex is taken. The service is then added once or
  // removed, so repeated reports leave no duplicates.
  const bool connected = GA_BTv4Discovery::isPeripheralConnected(service->peripheral());
  std::lock_guard lock(mutex_);
  auto it = std::find(connectedServices_.begin(), connectedServices_.end(), service);
  if (connected) {
    if (it == connectedServices_.end()) connectedServices_.push_back(service);
  } else if (it != connectedServices_.end()) {
    connectedServices_.erase(it);
  }
}

void GA_GenericBTv4Controller::onPeripheralConnected() {
  auto peripheral = discovery_->getConnectedPeripheral();
  if (!GA_BTv4Discovery::isPeripheralConnected(peripheral)) return;
  std::lock_guard lock(mutex_);
  // Reset first, so a peripheral without a listed service leaves no stale one behind. The search
  // uses connectedServices_, so onPeripheralConnectivityChanged must have added the service before
  // this runs.
  objPeripheralService_.reset();
  for (const auto& service : connectedServices_) {
    if (service->peripheral() == peripheral) {
      objPeripheralService_ = service;
      break;
    }
  }
}

void GA_GenericBTv4Controller::onCharacteristicFound_SendData() {
  foundSendData_.store(true);
  triggerCallback_onBTv4DeviceConnected();
}

void GA_GenericBTv4Controller::onCharacteristicFound_SendDataWithoutResponse() {
  // Recorded only: this characteristic does not count towards readiness, so no check is triggered.
  foundSendWithoutResponse_.store(true);
}

void GA_GenericBTv4Controller::onCharacteristicFound_ReceiveData() {
  foundReceiveData_.store(true);
  triggerCallback_onBTv4DeviceConnected();
}

void GA_GenericBTv4Controller::onCharacteristicFound_SendData_RestoreState() {
  foundSendData_.store(true);
  triggerCallback_onBTv4DeviceConnected_RestoreState();
}

void GA_GenericBTv4Controller::onCharacteristicFound_ReceiveData_RestoreState() {
  foundReceiveData_.store(true);
  triggerCallback_onBTv4DeviceConnected_RestoreState();
}

// Called after either characteristic is found; the second one completes the pair. If send is found
// first, receive is still false and the call returns; when receive follows, both flags are cleared
// and the link is reported. Clearing them makes the next connection find both again.
void GA_GenericBTv4Controller::triggerCallback_onBTv4DeviceConnected() {
  {
    // Testing and clearing both flags under the mutex lets only one of two concurrent callbacks
    // consume the pair. The exchange also stops a second report while the link is already marked
    // ready.
    std::lock_guard lock(mutex_);
    if (!foundSendData_.load() || !foundReceiveData_.load()) return;
    foundSendData_.store(false);
    foundReceiveData_.store(false);
    if (isConnectedBTv4Device_.exchange(true)) return;
  }
  stopTimer_CharacteristicNotFound();
  if (auto d = delegate()) d->onBTv4DeviceConnected();
}

// Marks the link ready like its counterpart, but reports nothing to the delegate and leaves the
// characteristic timer alone.
void GA_GenericBTv4Controller::triggerCallback_onBTv4DeviceConnected_RestoreState() {
  std::lock_guard lock(mutex_);
  if (!foundSendData_.load() || !foundReceiveData_.load()) return;
  foundSendData_.store(false);
  foundReceiveData_.store(false);
  isConnectedBTv4Device_.store(true);
}

// ---- Reports ----

void GA_GenericBTv4Controller::onPeripheralDiscoveryDidRefresh() {
  auto d = delegate();
  if (!d) return;
  auto connected = discovery_->getConnectedPeripheral();
  // Tracking clients get found and connected peripherals together; the others get the connected
  // peripheral, the found list and the signal strengths.
  if (isTrackingClient()) {
    d->onBTv4DeviceListRefreshWithDict({discovery_->foundPeripherals(), discovery_->connectedPeripherals()});
  } else {
    d->onBTv4DeviceListRefresh(connected, discovery_->foundPeripherals(), discovery_->foundRSSIs());
  }
}

void GA_GenericBTv4Controller::onPeripheralDiscoveryDidRefreshWithRssiUpdated() {
  if (auto d = delegate()) {
    d->onBTv4DeviceListRefresh(discovery_->getConnectedPeripheral(), discovery_->foundPeripherals(),
                               discovery_->foundRSSIs());
  }
}

void GA_GenericBTv4Controller::dropCurrentService() {
  isConnectedBTv4Device_.store(false);
  stopTimer_CharacteristicNotFound();
  // Declared outside the locked scope so that, if this is the last reference, the service is
  // destroyed after the mutex is released. Its entry in connectedServices_ is not removed here.
  std::shared_ptr<GA_BTv4PeripheralService> released;
  {
    std::lock_guard lock(mutex_);
    released = std::move(objPeripheralService_);
  }
}

void GA_GenericBTv4Controller::onPeripheralDisconnectedWithDict(const platform::Value& dict) {
  dropCurrentService();
  if (auto d = delegate()) d->onBTv4DeviceDisconnectedWithDict(dict);
}

void GA_GenericBTv4Controller::onPeripheralDisconnected(const std::string& /*name*/,
                                                        const std::string& PeripheralUUID) {
  dropCurrentService();
  if (auto d = delegate()) d->onBTv4DeviceDisconnected(PeripheralUUID);
}

// Codes pass unchanged into the same callback as those raised here: 0, 4, 5, 6, 7 and 10.
void GA_GenericBTv4Controller::onBTv4Error_Discovery(int code) {
  if (auto d = delegate()) d->onBTv4Error(code);
}

void GA_GenericBTv4Controller::onBTv4Error_PeripheralService(int code) {
  if (auto d = delegate()) d->onBTv4Error(code);
}

void GA_GenericBTv4Controller::onReceivedBTv4Data(
    const platform::bytes::Bytes& data, const std::shared_ptr<GA_BTv4PeripheralService>& service) {
  auto d = delegate();
  // Data from a service other than the current one is refused with error 7, whatever the client
  // code.
  if (service != objPeripheralService()) {
    if (d) d->onBTv4Error(7);
    return;
  }
  const int code = objClientCode_.load();
  if (code == 7 || code == 10 || code == 11 || code == 12 || code == 13) {
    if (d) d->onBTv4DataReceived(data);
  } else {
    ORIN_LOG(Info, kBTv4ControllerLogTag, "*** Not Yet Implemented ***");
  }
}

void GA_GenericBTv4Controller::onDidWriteValue() {
  const int code = objClientCode_.load();
  // Only client codes 11 and 12 are told about completed writes.
  if (code != 11 && code != 12) return;
  if (auto d = delegate()) d->onBTv4DidWriteValue();
}

void GA_GenericBTv4Controller::onReceivedRSSI(int rssi) {
  if (auto d = delegate()) d->onBTv4ReceivedRSSI(rssi);
}

void GA_GenericBTv4Controller::onBTv4DidUpdateState(int state) {
  // Both states end scanning, empty the found list and stop both timers. State 4 also drops a
  // ready link; state 5 does so unless the restore mark is set. Other states are just passed on.
  if (state == 4 || state == 5) {
    bool restored;
    {
      std::lock_guard lock(mutex_);
      restored = isRestoreBleState_;
    }
    if (state == 4 || !restored) {
      // exchange returns the old value, so the loss of a ready link is reported once even if the
      // state arrives again. The report carries no dictionary and comes before the state report
      // below.
      const bool wasReady = isConnectedBTv4Device_.exchange(false);
      if (wasReady && isTrackingClient()) {
        if (auto d = delegate()) d->onBTv4DeviceDisconnectedWithDict(std::nullopt);
      }
    }
    {
      std::lock_guard lock(mutex_);
      // The mark serves for one state change: a second state 5 would drop the link as usual.
      isRestoreBleState_ = false;
    }
    discovery_->stopScanning();
    discovery_->clearFoundPeripherals();
    stopTimer_ScanBTv4();
    stopTimer_CharacteristicNotFound();
  }
  if (auto d = delegate()) d->onBTv4DidUpdateState(state);
}

void GA_GenericBTv4Controller::onCentralManagerDidReset() {
  std::lock_guard lock(mutex_);
  // Only the list is emptied; the current service and the ready flag stay as they are.
  connectedServices_.clear();
}

void GA_GenericBTv4Controller::onBTv4WillRestoreState(const platform::Value& dict) {
  // No platform hands back connected readers here: nothing marks a
  // restored link; the dictionary goes on as it came.
  if (auto d = delegate()) d->onBTv4WillRestoreState(dict);
}

void GA_GenericBTv4Controller::onPeripheralRetrievedByUUID(const GA_PeripheralList& peripherals) {
  if (auto d = delegate()) d->onBTv4PeripheralRetrievedByUUID(peripherals);
}

// ---- Timers ----

void GA_GenericBTv4Controller::startTimer(std::shared_ptr<platform::Timer> GA_GenericBTv4Controller::*slot,
                                          int timeout, void (GA_GenericBTv4Controller::*handler)()) {
  // The time-out is captured by value, so changing the stored setting later does not affect this
  // timer. The weak pointer lets a queued start do nothing once the controller is gone.
  platform::performOnMain([weak = weak_from_this(), slot, timeout, handler] {
    auto self = weak.lock();
    if (!self || timeout < 1) return;
    std::shared_ptr<platform::Timer> old;
    {
      std::lock_guard lock(self->mutex_);
      // slot is a pointer to member, so one routine serves both timers. The previous timer is
      // taken out under the mutex and invalidated outside it, before its replacement is scheduled,
      // so a slot never has two running.
      old = std::move((*self).*slot);
    }
    if (old) old->invalidate();
    auto timer = platform::Timer::scheduled(platform::RunLoop::main(), timeout, false,
                                            [weak, handler](platform::Timer&) {
                                              if (auto s = weak.lock()) ((*s).*handler)();
                                            });
    std::lock_guard lock(self->mutex_);
    (*self).*slot = std::move(timer);
  });
}

void GA_GenericBTv4Controller::stopTimer(std::shared_ptr<platform::Timer> GA_GenericBTv4Controller::*slot) {
  // Goes through the main queue like startTimer, so that starts and stops act on the slot in one
  // place. The move leaves the slot null, which makes a repeated stop harmless.
  platform::performOnMain([weak = weak_from_this(), slot] {
    auto self = weak.lock();
    if (!self) return;
    std::shared_ptr<platform::Timer> old;
    {
      std::lock_guard lock(self->mutex_);
      old = std::move((*self).*slot);
    }
    if (old) old->invalidate();
  });
}

void GA_GenericBTv4Controller::startTimer_ScanBTv4() {
  startTimer(&GA_GenericBTv4Controller::timer_ScanBTv4Timeout_, scanDeviceTimeout_.load(),
             &GA_GenericBTv4Controller::handleTimeout_ScanBTv4);
}

void GA_GenericBTv4Controller::stopTimer_ScanBTv4() {
  stopTimer(&GA_GenericBTv4Controller::timer_ScanBTv4Timeout_);
}

void GA_GenericBTv4Controller::handleTimeout_ScanBTv4() {
  stopTimer_ScanBTv4();
  // Scanning stops before the results are read. The found list is not cleared, so the delegate
  // receives what was found up to then.
  discovery_->stopScanning();
  if (auto d = delegate()) d->onBTv4ScanTimeout(discovery_->foundPeripherals(), discovery_->foundRSSIs());
}

void GA_GenericBTv4Controller::startTimer_CharacteristicNotFound() {
  startTimer(&GA_GenericBTv4Controller::timer_CharacteristicNotFoundTimeout_,
             characteristicNotFoundTimeout_.load(),
             &GA_GenericBTv4Controller::handleTimeout_CharacteristicNotFound);
}

void GA_GenericBTv4Controller::stopTimer_CharacteristicNotFound() {
  stopTimer(&GA_GenericBTv4Controller::timer_CharacteristicNotFoundTimeout_);
}

// Runs when a tracking client's link was not ready in time. It reports error 6 but does not
// disconnect; the link stays until disconnectBTv4 or a disconnect from the other side.
void GA_GenericBTv4Controller::handleTimeout_CharacteristicNotFound() {
  stopTimer_CharacteristicNotFound();
  if (auto d = delegate()) d->onBTv4Error(6);
}
