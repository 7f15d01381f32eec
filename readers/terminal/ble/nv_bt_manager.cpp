/*
 * Runs one Bluetooth LE link as a small state machine: not connected, setting up, ready. A chosen
 * peripheral goes to the central, and the central's connect event starts service discovery and
 * then characteristic discovery. Finding the write characteristic makes the link ready, and
 * sendToDevice refuses data before that. When a link ends, handleDisconnection decides from the
 * state whether to switch to another peripheral, report the loss, reconnect or give up. Methods
 * that change the state choose their action under the mutex and carry it out after releasing it,
 * and news for the delegate goes through the forwarders at the end.
 */
#include "readers/terminal/ble/nv_bt_manager.h"

#include <algorithm>

#include "platform/foundation/singleton.h"
#include "platform/ui/alert.h"

namespace {

constexpr const char* kBluetoothOffTitle = "请开启蓝牙功能后重试！";

}  // namespace

std::shared_ptr<NVBTManager> NVBTManager::sharedBTManager() {
  static platform::Singleton<NVBTManager> s;
  return s.get([] { return create(); });
}

// Built in two steps because the central is created with the manager as its argument, so the
// manager must already be held by a shared_ptr. A manager made with the bare constructor has a
// null central_, which startScan and connect use without a check.
std::shared_ptr<NVBTManager> NVBTManager::create() {
  auto manager = std::make_shared<NVBTManager>();
  manager->central_ = ble::CentralManager::create(manager);
  return manager;
}

// Only PoweredOn counts as on; a missing manager or central and every other state answer false.
bool NVBTManager::BTIsEnable() {
  auto manager = sharedBTManager();
  return manager && manager->central_ && manager->central_->state() == ble::ManagerState::PoweredOn;
}

NVBTManager::NVBTManager() = default;

// Stops the central directly instead of through stopScan, so the delegate hears nothing during
// destruction. A pending scan timer holds just a weak pointer and then finds no manager to act on.
NVBTManager::~NVBTManager() {
  if (central_) central_->stopScan();
}

// ---- Properties ----

std::shared_ptr<NVBTManagerDelegate> NVBTManager::btDelegate() const {
  std::lock_guard lock(mutex_);
  return btDelegate_.lock();
}

// The delegate is held weakly: its owner must keep it alive, and once it is gone events are
// dropped silently.
void NVBTManager::setBtDelegate(std::weak_ptr<NVBTManagerDelegate> delegate) {
  std::lock_guard lock(mutex_);
  btDelegate_ = std::move(delegate);
}

unsigned NVBTManager::btConnectState() const {
  std::lock_guard lock(mutex_);
  return btConnectState_;
}

std::optional<std::vector<std::string>> NVBTManager::filterPrefixsNames() const {
  std::lock_guard lock(mutex_);
  return filterPrefixsNames_;
}

void NVBTManager::setFilterPrefixsNames(std::optional<std::vector<std::string>> prefixes) {
  std::lock_guard lock(mutex_);
  filterPrefixsNames_ = std::move(prefixes);
}

std::shared_ptr<ble::Peripheral> NVBTManager::connectedPeripheral() const {
  std::lock_guard lock(mutex_);
  return connectedPeripheral_;
}

std::shared_ptr<ble::Characteristic> NVBTManager::characteristic_Write() const {
  std::lock_guard lock(mutex_);
  return characteristic_Write_;
}

bool NVBTManager::isScanning() const {
  std::lock_guard lock(mutex_);
  return scanning_;
}

bool NVBTManager::isCurrentPeripheralConnected() const {
  auto peripheral = connectedPeripheral();
  return peripheral && peripheral->state() == ble::PeripheralState::Connected;
}

// The three checks take the lock one after another, so the answer is not one snapshot and may be
// outdated on return. sendToDevice makes its own check for that reason and does not rely on an
// earlier call of this.
bool NVBTManager::isReady() const {
  return btConnectState() == kReady && characteristic_Write() && isCurrentPeripheralConnected();
}

// ---- Scanning ----

void NVBTManager::startScan(double seconds) {
  if (central_->state() != ble::ManagerState::PoweredOn) {
    // The alert goes to the main thread because startScan may run on another one. The caller gets
    // no start notice in this case, and scanning_ stays false.
    platform::performOnMain([] {
      auto alert = std::make_shared<ui::AlertView>(kBluetoothOffTitle, "",
                                                   std::weak_ptr<ui::AlertViewDelegate>(), "确定");
      alert->show();
    });
    return;
  }
  {
    // Testing and setting the flag under one lock lets just one of two simultaneous callers start
    // the scan.
    std::lock_guard lock(mutex_);
    if (scanning_) return;
    scanning_ = true;
  }
  // No service is asked for here, so narrowing the results is left to passesFilter. With
  // duplicates on, the delegate can be told of the same peripheral repeatedly.
  central_->scanForPeripheralsWithServices({}, true);
  noticeBTStartScan();
  if (seconds > kShortestTimedScan) {
    auto loop = platform::RunLoop::current();
    // The weak pointer keeps a waiting timer from prolonging the manager's life. The loop is
    // remembered with the timer because stopScan may run on another thread and must cancel on the
    // loop that owns it.
    std::weak_ptr<NVBTManager> weak = weak_from_this();
    const platform::TaskId timer = loop->performAfter(platform::timeOut(seconds), [weak] {
      if (auto self = weak.lock()) self->stopScan();
    });
    std::lock_guard lock(mutex_);
    scanTimer_ = timer;
    scanTimerLoop_ = loop;
  }
}

// The flag and the timer are taken out under the lock, so a second call returns early and the
// delegate hears one stop per scan.
void NVBTManager::stopScan() {
  platform::TaskId timer = 0;
  std::shared_ptr<platform::RunLoop> timerLoop;
  {
    std::lock_guard lock(mutex_);
    if (!scanning_) return;
    scanning_ = false;
    timer = scanTimer_;
    timerLoop = scanTimerLoop_.lock();
    scanTimer_ = 0;
    scanTimerLoop_.reset();
  }
  // Without the cancel an old timer would cut a later scan short: after startScan(10), a stop at 3
  // seconds and a new scan at 4, it would end the new scan after 6 seconds.
  if (timer && timerLoop) timerLoop->cancel(timer);
  central_->stopScan();
  noticeBTStopScan();
}

// ---- Connecting ----

void NVBTManager::startConnectPeripheral(const std::shared_ptr<ble::Peripheral>& peripheral) {
  {
    // The count is reset here and not in connect because handleDisconnection retries through
    // connect; a reset there would keep the count from ever reaching kMaxReconnections.
    std::lock_guard lock(mutex_);
    reconnections_ = 0;
  }
  connect(peripheral);
}

// Sorts a request by the current link. During set-up any request is answered as busy, even one for
// the same peripheral. The state is not changed here: it becomes kSettingUp when the central
// reports the connection.
void NVBTManager::connect(const std::shared_ptr<ble::Peripheral>& peripheral) {
  // The choice is made under the lock and acted on after it, because a delegate may call straight
  // back into the manager and std::mutex is not recursive.
  enum { kBusy, kReport, kConnect, kSwitch, kNothing } action = kNothing;
  {
    std::lock_guard lock(mutex_);
    if (connectedPeripheral_ && btConnectState_ == kSettingUp) {
      action = kBusy;
    } else if (peripheral && connectedPeripheral_ == peripheral) {
      action = connectedPeripheral_->state() == ble::PeripheralState::Connected ? kReport : kConnect;
    } else if (peripheral && btConnectState_ == kNotConnected) {
      action = kConnect;
    } else if (peripheral && !isSwitchPeripheral_ && connectedPeripheral_) {
      // Another link is up, so the new peripheral is parked and the old link ended first;
      // handleDisconnection then connects the parked one. While a switch is pending, a request for
      // yet another peripheral is ignored without a notice.
      isSwitchPeripheral_ = true;
      switchTarget_ = peripheral;
      action = kSwitch;
    }
  }
  switch (action) {
    case kBusy:
      noticeBTIsBusy();
      break;
    case kReport:
      noticeBTDidConnectPeripheral(peripheral);
      break;
    case kConnect:
      central_->connectPeripheral(peripheral);
      break;
    case kSwitch:
      disconnectPeripheral();
      break;
    case kNothing:
      break;
  }
}

// Only asks the central to end the link. State and notices follow when the disconnect event
// reaches handleDisconnection.
void NVBTManager::disconnectPeripheral() {
  auto peripheral = connectedPeripheral();
  if (peripheral && peripheral->state() == ble::PeripheralState::Connected) {
    central_->cancelPeripheralConnection(peripheral);
  }
}

// ---- Sending ----

bool NVBTManager::sendToDevice(const platform::bytes::Bytes& data) {
  std::shared_ptr<ble::Peripheral> peripheral;
  std::shared_ptr<ble::Characteristic> characteristic;
  {
    // State, peripheral and characteristic are copied under one lock so that they belong together,
    // and the shared pointers keep both objects alive during the writes.
    std::lock_guard lock(mutex_);
    if (btConnectState_ != kReady) return false;
    peripheral = connectedPeripheral_;
    characteristic = characteristic_Write_;
  }
  if (!peripheral || !characteristic || peripheral->state() != ble::PeripheralState::Connected) {
    return false;
  }
  // A link that allows less than 45 bytes a write gets smaller chunks.
  const std::size_t chunk = std::max<std::size_t>(
      1, std::min(kChunkLength, peripheral->maximumWriteValueLength(ble::WriteType::WithoutResponse)));
  // The loop below would write nothing for empty data, so one empty write is sent explicitly.
  if (data.empty()) {
    peripheral->writeValue({}, characteristic, ble::WriteType::WithoutResponse);
    return true;
  }
  // With 45-byte chunks, 100 bytes go as 45, 45 and 10; a link maximum of 20 gives five writes of
  // 20. The lower bound of 1 on the chunk keeps the loop advancing if the link reports 0. The true
  // returned afterwards means handed over, not received, since these writes have no response.
  for (std::size_t offset = 0; offset < data.size(); offset += chunk) {
    const std::size_t length = std::min(chunk, data.size() - offset);
    platform::bytes::Bytes part(data.begin() + static_cast<std::ptrdiff_t>(offset),
                                data.begin() + static_cast<std::ptrdiff_t>(offset + length));
    peripheral->writeValue(part, characteristic, ble::WriteType::WithoutResponse);
  }
  return true;
}

void NVBTManager::cleanup() {
  if (!isCurrentPeripheralConnected()) return;
  auto peripheral = connectedPeripheral();
  for (const auto& service : peripheral->services()) {
    for (const auto& characteristic : service->characteristics()) {
      if (ble::normalizeUUID(characteristic->uuid()) == ble::normalizeUUID(kServiceUUID) &&
          characteristic->isNotifying()) {
        peripheral->setNotifyValue(false, characteristic);
        return;
      }
    }
  }
  disconnectPeripheral();
}

// ---- Events ----

bool NVBTManager::isCurrent(const ble::Peripheral& peripheral) const {
  // Compares addresses, as the events pass a reference. With no current peripheral the answer is
  // false.
  std::lock_guard lock(mutex_);
  return connectedPeripheral_.get() == &peripheral;
}

void NVBTManager::centralManagerDidUpdateState(ble::CentralManager& central) {
  // The null peripheral tells handleDisconnection that the radio went off, so there is nothing to
  // reconnect to.
  if (central.state() == ble::ManagerState::PoweredOff) handleDisconnection(nullptr);
}

void NVBTManager::centralManagerDidDiscoverPeripheral(
    ble::CentralManager& /*central*/, const std::shared_ptr<ble::Peripheral>& peripheral,
    const platform::Value& /*advertisementData*/, int /*rssi*/) {
  findPeripheral(peripheral);
}

void NVBTManager::findPeripheral(const std::shared_ptr<ble::Peripheral>& peripheral) {
  if (passesFilter(peripheral)) noticeBTFindPeripheral(peripheral);
}

bool NVBTManager::passesFilter(const std::shared_ptr<ble::Peripheral>& peripheral) const {
  const auto prefixes = filterPrefixsNames();
  // No list and an empty list differ: without a list every peripheral passes, while an empty one
  // lets none through. The match is case-sensitive, so "AB" passes "AB12" but not "ab12".
  if (!prefixes) return true;
  // A peripheral without a name begins with no prefix.
  const std::string name = peripheral->name().value_or("(null)");
  return std::any_of(prefixes->begin(), prefixes->end(),
                     [&](const std::string& prefix) { return name.starts_with(prefix); });
}

void NVBTManager::centralManagerDidConnectPeripheral(
    ble::CentralManager& /*central*/, const std::shared_ptr<ble::Peripheral>& peripheral) {
  {
    // The peripheral is recorded before discovery starts because the discovery events are checked
    // with isCurrent. The delegate is likewise set before discoverServices, so that the results
    // arrive here.
    std::lock_guard lock(mutex_);
    btConnectState_ = kSettingUp;
    connectedPeripheral_ = peripheral;
  }
  peripheral->setDelegate(weak_from_this());
  peripheral->discoverServices({kServiceUUID});
}

void NVBTManager::peripheralDidDiscoverServices(ble::Peripheral& peripheral,
                                                const std::optional<ble::Error>& error) {
  if (!isCurrent(peripheral) || error) {
    cleanup();
    return;
  }
  for (const auto& service : peripheral.services()) {
    if (ble::normalizeUUID(service->uuid()) == ble::normalizeUUID(kServiceUUID)) {
      peripheral.discoverCharacteristics({kWriteUUID, kNotifyUUID}, service);
    }
  }
}

void NVBTManager::peripheralDidDiscoverCharacteristicsForService(
    ble::Peripheral& peripheral, const std::shared_ptr<ble::Service>& service,
    const std::optional<ble::Error>& error) {
  if (!isCurrent(peripheral) || error) {
    cleanup();
    return;
  }
  for (const auto& characteristic : service->characteristics()) {
    peripheral.setNotifyValue(true, characteristic);
    if (ble::normalizeUUID(characteristic->uuid()) != ble::normalizeUUID(kWriteUUID)) continue;
    bool becameReady = false;
    {
      std::lock_guard lock(mutex_);
      characteristic_Write_ = characteristic;
      // Only the step into kReady is reported, so a repeated discovery event brings no second
      // notice. Reaching it clears the count, which therefore covers only consecutive drops during
      // set-up.
      if (btConnectState_ != kReady) {
        btConnectState_ = kReady;
        reconnections_ = 0;
        becameReady = true;
      }
    }
    if (becameReady) {
      // The scan ends first, so the delegate hears the stop before the connection. The state is
      // already kReady, so it may call sendToDevice from within the notice.
      stopScan();
      noticeBTDidConnectPeripheral(peripheral.shared_from_this());
    }
  }
}

void NVBTManager::peripheralDidUpdateValueForCharacteristic(
    ble::Peripheral& peripheral, const std::shared_ptr<ble::Characteristic>& characteristic,
    const std::optional<ble::Error>& error) {
  if (!isCurrent(peripheral) || error) return;
  // Each value is passed on as it arrives and nothing is joined here, so a message split over
  // several notifications is the delegate's to assemble.
  noticeBTReceiveData(characteristic->value());
}

void NVBTManager::centralManagerDidFailToConnectPeripheral(
    ble::CentralManager& /*central*/, const std::shared_ptr<ble::Peripheral>& peripheral,
    const std::optional<ble::Error>& /*error*/) {
  cleanup();
  {
    // Back to kNotConnected, so that the next request can reach the central. A failed attempt is
    // reported at once, unlike a drop during set-up, which is retried.
    std::lock_guard lock(mutex_);
    btConnectState_ = kNotConnected;
  }
  noticeBTDidConnectFaieldPeripheral(peripheral);
}

void NVBTManager::centralManagerDidDisconnectPeripheral(
    ble::CentralManager& /*central*/, const std::shared_ptr<ble::Peripheral>& peripheral,
    const std::optional<ble::Error>& /*error*/) {
  handleDisconnection(peripheral);
}

void NVBTManager::handleDisconnection(const std::shared_ptr<ble::Peripheral>& peripheral) {
  enum { kSwitchNow, kReport, kReconnect, kGiveUp } action;
  std::shared_ptr<ble::Peripheral> target;
  {
    std::lock_guard lock(mutex_);
    // A ready link that ends for a pending switch leads on to the target without a disconnect
    // notice.
    if (btConnectState_ == kReady && isSwitchPeripheral_) {
      isSwitchPeripheral_ = false;
      target = std::move(switchTarget_);
      switchTarget_.reset();
      action = kSwitchNow;
    } else if (btConnectState_ == kReady) {
      btConnectState_ = kNotConnected;
      connectedPeripheral_.reset();
      action = kReport;
    } else {
      // Both fields must be cleared before a retry: connect would answer busy if it still found
      // kSettingUp with a peripheral held.
      btConnectState_ = kNotConnected;
      connectedPeripheral_.reset();
      if (!peripheral) return;  // Bluetooth went off with no link ready
      // A link that keeps dropping during set-up is given up.
      action = reconnections_ < kMaxReconnections ? kReconnect : kGiveUp;
      // With a limit of 3, the first three drops find counts of 0, 1 and 2 and reconnect; the
      // fourth finds 3, resets the count to 0 and is reported as a failed connection.
      if (action == kReconnect) {
        ++reconnections_;
      } else {
        reconnections_ = 0;
      }
    }
  }
  switch (action) {
    case kSwitchNow:
      if (target) central_->connectPeripheral(target);
      break;
    case kReport:
      noticeBTDidDisconnectPeripheral(peripheral);
      break;
    case kReconnect:
      connect(peripheral);
      break;
    case kGiveUp:
      noticeBTDidConnectFaieldPeripheral(peripheral);
      break;
  }
}

// ---- Forwarders to the delegate ----

void NVBTManager::noticeBTStartScan() {
  // The strong pointer keeps the delegate alive through the call, even if its owner lets go
  // meanwhile. Overriding a callback is not enough: its bit must also be in implementedCallbacks,
  // or the event is dropped. The other forwarders work the same way.
  auto d = btDelegate();
  if (d && d->respondsTo(NVBTManagerDelegate::kStartScan)) d->nvBTManagerStartScan();
}

void NVBTManager::noticeBTStopScan() {
  auto d = btDelegate();
  if (d && d->respondsTo(NVBTManagerDelegate::kStopScan)) d->nvBTManagerStopScan();
}

void NVBTManager::noticeBTFindPeripheral(const std::shared_ptr<ble::Peripheral>& peripheral) {
  auto d = btDelegate();
  if (d && d->respondsTo(NVBTManagerDelegate::kFindPeripheral)) d->nvBTManagerFindPeripheral(peripheral);
}

void NVBTManager::noticeBTDidConnectPeripheral(const std::shared_ptr<ble::Peripheral>& peripheral) {
  // Can come more than once for one link, since connect also sends it when the requested
  // peripheral is already connected.
  auto d = btDelegate();
  if (d && d->respondsTo(NVBTManagerDelegate::kDidConnectPeripheral)) {
    d->nvBTManagerDidConnectPeripheral(peripheral);
  }
}

void NVBTManager::noticeBTDidConnectFaieldPeripheral(
    const std::shared_ptr<ble::Peripheral>& peripheral) {
  auto d = btDelegate();
  if (d && d->respondsTo(NVBTManagerDelegate::kDidConnectFaieldPeripheral)) {
    d->nvBTManagerDidConnectFaieldPeripheral(peripheral);
  }
}

void NVBTManager::noticeBTDidDisconnectPeripheral(
    const std::shared_ptr<ble::Peripheral>& peripheral) {
  auto d = btDelegate();
  if (d && d->respondsTo(NVBTManagerDelegate::kDidDisconnectPeripheral)) {
    d->nvBTManagerDidDisconnectPeripheral(peripheral);
  }
}

void NVBTManager::noticeBTIsBusy() {
  auto d = btDelegate();
  if (d && d->respondsTo(NVBTManagerDelegate::kBTIsBusy)) d->nvBTManagerBTIsBusy();
}

void NVBTManager::noticeBTReceiveData(const platform::bytes::Bytes& data) {
  auto d = btDelegate();
  if (d && d->respondsTo(NVBTManagerDelegate::kReceiveData)) d->nvBTManagerReceiveData(data);
}
