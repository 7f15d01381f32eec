/*
 * Carries a reader from its first advertisement to a connected service object and back to
 * disconnection. A scan start cancels a pending attempt, ends the old scan and arms the refresh
 * timer; the central's callbacks then fill the found lists, and a connect request is answered
 * through the connect, failure or disconnect callback. For client codes 7 and 13, gate_ paces the
 * strength updates: a report closes it, and the timer or a scan stop opens it. Shared state is
 * copied or moved out under mutex_, and the central and the delegates are called after its
 * release, since the mutex is not recursive and the delegate getters lock it.
 */
#include "readers/first_vendor/link/bluetooth/btv4_discovery.h"

#include <algorithm>

#include "platform/foundation/application_state.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/log.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/text.h"

namespace {

constexpr const char* kDiscoveryLogTag = "GA_BTv4Discovery";
// A found reader not heard for longer than this is dropped.
constexpr double kDiscoverySilenceLimit = 15.0;
// Seconds from arming to the single firing of the connect timer.
constexpr double kDiscoveryConnectTimeout = 10.0;
// The strength the platform gives when it has none.
constexpr int kDiscoveryRssiUnavailable = 127;

// A function-local static is built on first call, so the holder is ready even when another file's
// static initialiser asks for the instance.
platform::Singleton<GA_BTv4Discovery>& discoverySingleton() {
  static platform::Singleton<GA_BTv4Discovery> s;
  return s;
}

// The advertised service's UUID as the readers' filter compares it: its
// bytes as upper-case hex ("FFA0"), or nothing for an entry that is no UUID.
std::optional<std::string> discoveryUUIDHex(const platform::Value& entry) {
  // The lengths are hex digits left once the dashes are gone: 4, 8 or 32 for UUIDs of 16, 32 or
  // 128 bits. Decoding and encoding again brings both letter cases to one form: "ffa0" becomes the
  // bytes FF A0, then "FFA0". A 32-digit entry stays 32 digits long and so never equals a 4-digit
  // one.
  if (!entry.is_string()) return std::nullopt;
  std::string text;
  for (char c : entry.get<std::string>()) {
    if (c != '-') text += c;
  }
  if (text.size() != 4 && text.size() != 8 && text.size() != 32) return std::nullopt;
  auto bytes = platform::bytes::hexDecode(text);
  if (!bytes) return std::nullopt;
  return platform::bytes::hexEncode(*bytes, true);
}

}  // namespace

std::shared_ptr<GA_BTv4Discovery> GA_BTv4Discovery::sharedInstance() {
  // Construction takes two steps because init() needs weak_from_this(), which yields an empty
  // pointer until a shared_ptr owns the object. The constructor is private, hence the plain new
  // instead of make_shared.
  return discoverySingleton().get([] {
    std::shared_ptr<GA_BTv4Discovery> discovery(new GA_BTv4Discovery());
    discovery->init();
    return discovery;
  });
}

std::shared_ptr<GA_BTv4Discovery> GA_BTv4Discovery::existingInstance() {
  return discoverySingleton().peek();
}

GA_BTv4Discovery::GA_BTv4Discovery() = default;

// The timers are moved out under the lock and invalidated after it, so no timer call runs while
// mutex_ is held. Their callbacks hold weak pointers only, so a pending timer does not keep this
// object alive.
GA_BTv4Discovery::~GA_BTv4Discovery() {
  std::shared_ptr<platform::Timer> refresh;
  std::shared_ptr<platform::Timer> connect;
  {
    std::lock_guard lock(mutex_);
    refresh = std::move(timer_TriggerDeviceListRefreshWhenRssiUpdated_);
    connect = std::move(timer_ConnectPeripheralTimeout_);
  }
  if (refresh) refresh->invalidate();
  if (connect) connect->invalidate();
}

void GA_BTv4Discovery::init() {
  // No restoration identifier: the platform never hands links back.
  centralManager_ = ble::CentralManager::create(weak_from_this(), queue_.runLoop());
}

// Do not call this with mutex_ held: on the queue the change runs at once, and the changes passed
// here take that lock themselves. From another thread the change may still be waiting when this
// returns, so a read straight afterwards can show the old state.
void GA_BTv4Discovery::onQueue(std::function<void()> change) {
  auto loop = queue_.runLoop();
  if (loop->isCurrent()) {
    change();
  } else {
    loop->perform(std::move(change));
  }
}

bool GA_BTv4Discovery::isTrackingClient() const {
  const int code = objClientCode_.load();
  return code == 7 || code == 13;
}

// ---- Properties ----

std::vector<std::string> GA_BTv4Discovery::targetDeviceNameArray() const {
  std::lock_guard lock(mutex_);
  return targetDeviceNameArray_;
}
void GA_BTv4Discovery::setTargetDeviceNameArray(std::vector<std::string> names) {
  std::lock_guard lock(mutex_);
  targetDeviceNameArray_ = std::move(names);
}
double GA_BTv4Discovery::rssiRefreshInterval() const {
  std::lock_guard lock(mutex_);
  return rssiRefreshInterval_;
}
void GA_BTv4Discovery::setRssiRefreshInterval(double seconds) {
  std::lock_guard lock(mutex_);
  rssiRefreshInterval_ = seconds;
}
// Null when no delegate was set or its owner has gone, so callers test the result. The returned
// pointer keeps the delegate alive during the call made on it.
std::shared_ptr<GA_BTv4DiscoveryDelegate> GA_BTv4Discovery::discoveryDelegate() const {
  std::lock_guard lock(mutex_);
  return discoveryDelegate_.lock();
}
void GA_BTv4Discovery::setDiscoveryDelegate(std::weak_ptr<GA_BTv4DiscoveryDelegate> delegate) {
  std::lock_guard lock(mutex_);
  discoveryDelegate_ = std::move(delegate);
}
std::shared_ptr<::PeripheralDelegate> GA_BTv4Discovery::peripheralDelegate() const {
  std::lock_guard lock(mutex_);
  return peripheralDelegate_.lock();
}
void GA_BTv4Discovery::setPeripheralDelegate(std::weak_ptr<::PeripheralDelegate> delegate) {
  std::lock_guard lock(mutex_);
  peripheralDelegate_ = std::move(delegate);
}
std::shared_ptr<ble::Peripheral> GA_BTv4Discovery::peripheralTryingToConnect() const {
  std::lock_guard lock(mutex_);
  return peripheralTryingToConnect_;
}
// Entry i belongs to entry i of foundRSSIs(). The two getters lock separately, so a change between
// the calls can shift the pairing; on the central's queue no other queued change comes between
// them.
GA_PeripheralList GA_BTv4Discovery::foundPeripherals() const {
  std::lock_guard lock(mutex_);
  return foundPeripherals_;
}
std::vector<int> GA_BTv4Discovery::foundRSSIs() const {
  std::lock_guard lock(mutex_);
  return foundRSSIs_;
}
std::vector<std::shared_ptr<GA_BTv4PeripheralService>> GA_BTv4Discovery::connectedServices() const {
  std::lock_guard lock(mutex_);
  return connectedServices_;
}
GA_PeripheralList GA_BTv4Discovery::connectedPeripherals() const {
  std::lock_guard lock(mutex_);
  return connectedPeripherals_;
}
std::map<std::string, platform::TimeInterval> GA_BTv4Discovery::scannedDeviceRssiLastUpdatedTime()
    const {
  std::lock_guard lock(mutex_);
  return scannedDeviceRssiLastUpdatedTime_;
}

// ---- Queries ----

bool GA_BTv4Discovery::isCBCentralManagerStatePoweredOff() const {
  return centralManager_->state() == ble::ManagerState::PoweredOff;
}
bool GA_BTv4Discovery::isBluetoothEnabled() const {
  return centralManager_->state() == ble::ManagerState::PoweredOn;
}
bool GA_BTv4Discovery::isBluetoothUnsupported() const {
  return centralManager_->state() == ble::ManagerState::Unsupported;
}

// The empty text is ruled out first because find("") succeeds at position 0 in every string.
bool GA_BTv4Discovery::isContainString(std::string_view text, std::string_view containString) {
  return !containString.empty() && text.find(containString) != std::string_view::npos;
}

std::string GA_BTv4Discovery::convertPeripheralUUIDToNSString(
    const std::shared_ptr<ble::Peripheral>& peripheral) {
  return peripheral ? peripheral->identifier() : std::string();
}

std::shared_ptr<ble::Peripheral> GA_BTv4Discovery::getConnectedPeripheral() const {
  std::lock_guard lock(mutex_);
  return connectedServices_.empty() ? nullptr : connectedServices_.front()->peripheral();
}

bool GA_BTv4Discovery::isPeripheralConnected(const std::shared_ptr<ble::Peripheral>& peripheral) {
  return peripheral && peripheral->state() == ble::PeripheralState::Connected;
}

// Any state other than Disconnected counts, so a link that is still being taken down is included
// as well.
bool GA_BTv4Discovery::isPeripheralConnectedOrConnecting(
    const std::shared_ptr<ble::Peripheral>& peripheral) {
  return peripheral && peripheral->state() != ble::PeripheralState::Disconnected;
}

// The stored attempt alone is not enough, as it stays set after a failed or cancelled attempt; the
// peripheral's own state decides.
bool GA_BTv4Discovery::isConnectingPeripheral() const {
  auto trying = peripheralTryingToConnect();
  return trying && trying->state() == ble::PeripheralState::Connecting;
}

std::optional<GA_PeripheralList> GA_BTv4Discovery::retrievePeripheralsWithUUID(
    const std::string& uuid) {
  GA_PeripheralList found = centralManager_->retrievePeripheralsWithIdentifiers({uuid});
  // An empty result becomes nullopt, so a caller that receives a list can rely on at least one
  // entry.
  if (found.empty()) return std::nullopt;
  return found;
}

std::optional<GA_PeripheralList> GA_BTv4Discovery::retrieveConnectedPeripheralsWithServices(
    const std::vector<std::string>& serviceUUIDs) {
  std::vector<std::string> services = serviceUUIDs;
  // For client codes 7 and 13 the caller's list is replaced, not extended.
  if (isTrackingClient()) services = {kGA_ServiceUUID_DireRuz};
  GA_PeripheralList found = centralManager_->retrieveConnectedPeripheralsWithServices(services);
  if (found.empty()) return std::nullopt;
  return found;
}

// ---- Scanning ----

void GA_BTv4Discovery::cancelTryingPeripheral() {
  // Works on a copy, so the central is called without the lock. The stored peripheral is not
  // cleared here; a completed connection or a power off does that.
  std::shared_ptr<ble::Peripheral> trying;
  {
    std::lock_guard lock(mutex_);
    trying = peripheralTryingToConnect_;
  }
  if (trying) centralManager_->cancelPeripheralConnection(trying);
}

void GA_BTv4Discovery::startScanningForUUIDString(const std::string& /*uuidString*/) {
  // The order matters: stopScanning() also stops the refresh timer and opens the gate, so the
  // timer has to be started after it.
  cancelTryingPeripheral();
  stopScanning();
  startTimer_TriggerDeviceListRefreshWhenRssiUpdated();
  const bool broadcast = objClientCode_.load() == 12;
  // The second argument is true for client codes 7 and 13, the ones for which repeated reports of
  // a known reader update its last-seen time and strength.
  centralManager_->scanForPeripheralsWithServices(
      {broadcast ? kGA_ServiceUUID_BroadcastSettings : kGA_ServiceUUID_DireRuz}, isTrackingClient());
}

void GA_BTv4Discovery::stopScanning() {
  // The lambda holds a weak pointer, since the object may be gone by the time a posted change
  // runs.
  onQueue([weak = weak_from_this()] {
    if (auto self = weak.lock()) {
      std::lock_guard lock(self->mutex_);
      self->scannedDeviceRssiLastUpdatedTime_.clear();
    }
  });
  stopTimer_TriggerDeviceListRefreshWhenRssiUpdated();
  const int code = objClientCode_.load();
  const ble::ManagerState state = centralManager_->state();
  // Codes 11 and 12 keep their pending attempt while the radio is not on; for other codes it is
  // cancelled. With the radio on, no code loses its attempt here.
  if (code != 11 && code != 12 && state != ble::ManagerState::PoweredOn) cancelTryingPeripheral();
  if (state != ble::ManagerState::Unknown && state != ble::ManagerState::PoweredOff) {
    centralManager_->stopScan();
  }
}

// Both lists are emptied under one lock, because they are matched by index. The last-seen times
// stay; an entry left without a found reader is discarded later by dropSilentReaders().
void GA_BTv4Discovery::clearFoundPeripherals() {
  onQueue([weak = weak_from_this()] {
    if (auto self = weak.lock()) {
      std::lock_guard lock(self->mutex_);
          self->foundPeripherals_.clear();
      self->foundRSSIs_.clear();
    }
  });
}

void GA_BTv4Discovery::clearDevices() {
  clearFoundPeripherals();
  onQueue([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    std::vector<std::shared_ptr<GA_BTv4PeripheralService>> services;
    {
      // The swap empties the list under the lock, and the services are reset from the local copy
      // after it, so reset() runs without mutex_ held.
      std::lock_guard lock(self->mutex_);
      services.swap(self->connectedServices_);
    }
    for (const auto& service : services) service->reset();
  });
}

bool GA_BTv4Discovery::passesNameFilter(const std::optional<std::string>& name) const {
  const std::vector<std::string> filters = targetDeviceNameArray();
  // An empty list, or a single empty entry in it, lets every reader through, even one without a
  // name. The empty entry needs its own test because isContainString() answers false for it.
  if (filters.empty()) return true;
  for (const std::string& filter : filters) {
    if (filter.empty()) return true;
  }
  if (!name) return false;
  // Both sides are lower-cased, so a filter matches anywhere in the name and in any case: "abc"
  // accepts "X-ABC1".
  const std::string lowerName = platform::text::lowercase(*name);
  for (const std::string& filter : filters) {
    if (isContainString(lowerName, platform::text::lowercase(filter))) return true;
  }
  return false;
}

// One matching service is enough, but an advertisement without a service list is refused whatever
// its name. Client code 12 accepts either of the two services, other codes only the data service.
bool GA_BTv4Discovery::acceptsAdvertisement(const platform::Value& advertisement,
                                            const std::optional<std::string>& name) const {
  const platform::Value* services = platform::member(advertisement, ble::kAdvertisementDataServiceUUIDsKey);
  if (!services || !services->is_array() || services->empty()) return false;
  const bool broadcast = objClientCode_.load() == 12;
  for (const platform::Value& entry : *services) {
    auto hex = discoveryUUIDHex(entry);
    if (!hex) continue;
    if (!passesNameFilter(name)) continue;
    if (*hex == kGA_ServiceUUID_DireRuz || (broadcast && *hex == kGA_ServiceUUID_BroadcastSettings)) {
      return true;
    }
  }
  return false;
}

int GA_BTv4Discovery::dropSilentReaders() {
  int removed = 0;
  const platform::TimeInterval now = platform::now();
  for (auto it = scannedDeviceRssiLastUpdatedTime_.begin();
       it != scannedDeviceRssiLastUpdatedTime_.end();) {
    // Exactly 15 s of silence still keeps a reader: last heard at 100.0, it stays at 115.0 and
    // goes at 115.1.
    if (now - it->second <= kDiscoverySilenceLimit) {
      ++it;
      continue;
    }
    // The same index is erased from both lists to keep them paired: with readers A, B, C at -50,
    // -60, -70, dropping B leaves A, C at -50, -70. A time whose reader is no longer listed is
    // erased without being counted.
    for (std::size_t i = 0; i < foundPeripherals_.size(); ++i) {
      if (foundPeripherals_[i]->identifier() == it->first) {
        foundPeripherals_.erase(foundPeripherals_.begin() + static_cast<std::ptrdiff_t>(i));
        foundRSSIs_.erase(foundRSSIs_.begin() + static_cast<std::ptrdiff_t>(i));
        ++removed;
        break;
      }
    }
    // erase() returns the following entry, so the loop goes on without touching the removed one.
    it = scannedDeviceRssiLastUpdatedTime_.erase(it);
  }
  return removed;
}

void GA_BTv4Discovery::handleInactiveDeviceByCheckingLateReceivedRssiTime() {
  if (platform::applicationState() != platform::ApplicationState::Active) return;
  // A closed gate ends the call early, so callers that want the drop must run it before they close
  // the gate.
  if (!isTrackingClient() || !gate_.load()) return;
  int removed;
  {
    std::lock_guard lock(mutex_);
    removed = dropSilentReaders();
  }
  if (removed == 0) return;
  // The delegate hears one refresh per dropped reader, three for three, all sent after the whole
  // removal; each call therefore sees the final list.
  for (int i = 0; i < removed; ++i) {
    if (auto d = discoveryDelegate()) d->onPeripheralDiscoveryDidRefresh();
  }
}

// Splits reports into first sightings and repeats. A first sighting must pass the service and name
// checks and is tested again on the next report if refused; a reader already in the list is not
// checked again. For codes other than 7 and 13 a repeat changes nothing, so the strength stays
// that of the first accepted report.
void GA_BTv4Discovery::centralManagerDidDiscoverPeripheral(
    ble::CentralManager& /*central*/, const std::shared_ptr<ble::Peripheral>& peripheral,
    const platform::Value& advertisementData, int rssi) {
  const bool tracking = isTrackingClient();
  // With a minimum of -80, a report at -85 is ignored and one at -75 goes on. The unavailable
  // value 127 lies above any such minimum and so needs its own test. Codes 7 and 13 skip both
  // tests.
  if (!tracking && (rssi < minRSSI_.load() || rssi == kDiscoveryRssiUnavailable)) return;
  bool known;
  {
    std::lock_guard lock(mutex_);
    known = std::find(foundPeripherals_.begin(), foundPeripherals_.end(), peripheral) !=
            foundPeripherals_.end();
    // Stamped even while the gate is closed, so silence is measured from the latest report and not
    // from the latest stored strength.
    if (known && tracking) scannedDeviceRssiLastUpdatedTime_[peripheral->identifier()] = platform::now();
  }
  if (known) {
    if (!tracking || !gate_.load()) return;
    // Has to come before the gate closes, as it does nothing afterwards. This reader was stamped
    // just above, so it is not among the silent ones.
    handleInactiveDeviceByCheckingLateReceivedRssiTime();
    bool updated = false;
    {
      std::lock_guard lock(mutex_);
      // Searched again because the drop above may have moved the entries to other indexes.
      auto it = std::find(foundPeripherals_.begin(), foundPeripherals_.end(), peripheral);
      if (it != foundPeripherals_.end()) {
        foundRSSIs_[static_cast<std::size_t>(it - foundPeripherals_.begin())] = rssi;
        updated = true;
      }
    }
    // The gate is shared by all found readers. With a 5 s timer and reports at 1, 2 and 3 s after
    // a tick, the first stores its strength and the other two only renew their last-seen times.
    gate_.store(false);
    if (updated) {
      if (auto d = discoveryDelegate()) d->onPeripheralDiscoveryDidRefreshWithRssiUpdated();
    }
    return;
  }
  if (!acceptsAdvertisement(advertisementData, peripheral->name())) return;
  {
    std::lock_guard lock(mutex_);
    foundPeripherals_.push_back(peripheral);
    foundRSSIs_.push_back(rssi);
  }
  if (auto d = discoveryDelegate()) {
    d->onPeripheralDiscoveryDidRefresh();
    d->onPeripheralDiscoveryDidRefreshWithRssiUpdated();
  }
}

// ---- Connecting ----

void GA_BTv4Discovery::connectPeripheral(const std::shared_ptr<ble::Peripheral>& peripheral) {
  // An attempt for another reader is cancelled first, also when the argument is null, which then
  // ends the call without a new attempt. Asking again for the reader being connected cancels
  // nothing and is answered with error 3.
  auto trying = peripheralTryingToConnect();
  if (trying && (!peripheral || trying->identifier() != peripheral->identifier())) {
    centralManager_->cancelPeripheralConnection(trying);
  }
  if (isPeripheralConnectedOrConnecting(peripheral)) {
    if (auto d = discoveryDelegate()) d->onBTv4Error_Discovery(3);
    return;
  }
  if (!peripheral) return;
  {
    // Stored before the central is called, so that a callback or a cancel that follows finds the
    // attempt.
    std::lock_guard lock(mutex_);
    peripheralTryingToConnect_ = peripheral;
  }
  // Notified on connection, disconnection and notification: the platform
  // reports all three here.
  centralManager_->connectPeripheral(peripheral);
  if (isTrackingClient()) stopTimer_ConnectPeripheralTimeout();
}

void GA_BTv4Discovery::disconnectPeripheral(const std::shared_ptr<ble::Peripheral>& peripheral) {
  if (peripheral) centralManager_->cancelPeripheralConnection(peripheral);
}

void GA_BTv4Discovery::disconnectTryingPeripheral() { disconnectPeripheral(peripheralTryingToConnect()); }

void GA_BTv4Discovery::centralManagerDidConnectPeripheral(
    ble::CentralManager& /*central*/, const std::shared_ptr<ble::Peripheral>& peripheral) {
  stopTimer_ConnectPeripheralTimeout();
  auto controller = peripheralDelegate();
  auto service = GA_BTv4PeripheralService::initWithPeripheral(peripheral, controller);
  // The client code is handed over before startDiscoverServices(), so the service has it when
  // discovery begins.
  service->setObjClientCode(objClientCode_.load());
  {
    // The service is listed and the attempt cleared before anyone is told, so a delegate that
    // calls getConnectedPeripheral() from its callback already gets an answer. isSuccessConnected_
    // is kept for the disconnect callback.
    std::lock_guard lock(mutex_);
    isSuccessConnected_ = true;
    peripheralTryingToConnect_.reset();
    if (std::find(connectedServices_.begin(), connectedServices_.end(), service) ==
        connectedServices_.end()) {
      connectedServices_.push_back(service);
    }
  }
  service->startDiscoverServices();
  if (controller) controller->onPeripheralConnectivityChanged(service);
  if (auto d = discoveryDelegate()) d->onPeripheralConnected();
}

void GA_BTv4Discovery::centralManagerDidFailToConnectPeripheral(
    ble::CentralManager& /*central*/, const std::shared_ptr<ble::Peripheral>& /*peripheral*/,
    const std::optional<ble::Error>& /*error*/) {
  // The failed reader remains the stored attempt; a later connectPeripheral() for another reader
  // will cancel it first.
  stopTimer_ConnectPeripheralTimeout();
  if (auto d = discoveryDelegate()) d->onBTv4Error_Discovery(1);
}

void GA_BTv4Discovery::centralManagerDidDisconnectPeripheral(
    ble::CentralManager& /*central*/, const std::shared_ptr<ble::Peripheral>& peripheral,
    const std::optional<ble::Error>& /*error*/) {
  std::shared_ptr<GA_BTv4PeripheralService> removed;
  bool completed;
  {
    std::lock_guard lock(mutex_);
    for (auto it = connectedServices_.begin(); it != connectedServices_.end(); ++it) {
      if ((*it)->peripheral() == peripheral) {
        removed = *it;
        // erase() invalidates the iterator, so the loop must end here.
        connectedServices_.erase(it);
        break;
      }
    }
    // Read and cleared in one step, so each completed connection counts for one disconnection
    // only.
    completed = isSuccessConnected_;
    isSuccessConnected_ = false;
  }
  // Nothing is found when clearDevices() has already emptied the list, or when the link never
  // completed; the refresh calls below are made all the same.
  if (removed) {
    removed->linkEnded();
    if (auto controller = peripheralDelegate()) controller->onPeripheralConnectivityChanged(removed);
  }
  auto d = discoveryDelegate();
  if (d) {
    d->onPeripheralDiscoveryDidRefresh();
    d->onPeripheralDiscoveryDidRefreshWithRssiUpdated();
  }
  const int code = objClientCode_.load();
  const std::string name = peripheral->name().value_or("");
  // A completed link is reported with the dictionary for codes 7 and 13 and with name and
  // identifier for other codes. A link that never completed is reported for codes 11 and 12 only:
  // code 12 gets onPeripheralDisconnected, code 7 just the refresh calls above.
  if (completed) {
    if (isTrackingClient()) {
      if (d) d->onPeripheralDisconnectedWithDict(platform::Value{{"name", name}});
      return;
    }
  } else if (code != 11 && code != 12) {
    return;
  }
  if (d) d->onPeripheralDisconnected(name, convertPeripheralUUIDToNSString(peripheral));
}

// Runs on the central's queue, so clearDevices() takes effect at once and the delegates that are
// told afterwards see empty lists.
void GA_BTv4Discovery::centralManagerDidUpdateState(ble::CentralManager& central) {
  const ble::ManagerState state = central.state();
  auto d = discoveryDelegate();
  switch (state) {
    case ble::ManagerState::Unknown:
    case ble::ManagerState::Unsupported:
    case ble::ManagerState::Unauthorized:
      if (d) d->onBTv4DidUpdateState(static_cast<int>(state));
      break;
    case ble::ManagerState::Resetting:
      clearDevices();
      if (d) {
        d->onPeripheralDiscoveryDidRefresh();
        d->onPeripheralDiscoveryDidRefreshWithRssiUpdated();
      }
      if (auto controller = peripheralDelegate()) controller->onCentralManagerDidReset();
      if (d) d->onBTv4DidUpdateState(1);
      // Stays true until the radio reports that it is powered on.
      pendingInit_.store(true);
      break;
    case ble::ManagerState::PoweredOff:
      clearDevices();
      {
        // Unlike a reset, a power off also forgets the pending attempt.
        std::lock_guard lock(mutex_);
        peripheralTryingToConnect_.reset();
      }
      if (d) {
        d->onPeripheralDiscoveryDidRefresh();
        d->onPeripheralDiscoveryDidRefreshWithRssiUpdated();
        d->onBTv4DidUpdateState(4);
      }
      break;
    case ble::ManagerState::PoweredOn: {
      std::shared_ptr<GA_BTv4PeripheralService> restored;
      {
        std::lock_guard lock(mutex_);
        if (isRestoreBleState_ && !connectedServices_.empty()) restored = connectedServices_.front();
        if (restored) isRestoreBleState_ = false;
      }
      if (restored) restored->setupReadCharacteristicNotify();
      // Cleared before the report, so a delegate that reads pendingInit() in its callback gets
      // false.
      pendingInit_.store(false);
      if (d) d->onBTv4DidUpdateState(5);
      break;
    }
  }
  std::lock_guard lock(mutex_);
  isRestoreBleState_ = false;
}

// ---- Timers ----

void GA_BTv4Discovery::startTimer_TriggerDeviceListRefreshWhenRssiUpdated() {
  platform::performOnMain([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    std::shared_ptr<platform::Timer> old;
    double interval;
    {
      std::lock_guard lock(self->mutex_);
      old = std::move(self->timer_TriggerDeviceListRefreshWhenRssiUpdated_);
      interval = self->rssiRefreshInterval_;
    }
    if (old) old->invalidate();
    auto timer = platform::Timer::scheduled(platform::RunLoop::main(), interval, true,
                                            [weak](platform::Timer&) {
                                              if (auto s = weak.lock())
                                                s->handleTimeout_TriggerDeviceListRefreshWhenRssiUpdated();
                                            });
    std::lock_guard lock(self->mutex_);
    self->timer_TriggerDeviceListRefreshWhenRssiUpdated_ = std::move(timer);
  });
}

void GA_BTv4Discovery::stopTimer_TriggerDeviceListRefreshWhenRssiUpdated() {
  // Opened at once on the caller's thread: with the timer gone, no tick would come to open a gate
  // that was left closed.
  gate_.store(true);
  platform::performOnMain([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    std::shared_ptr<platform::Timer> old;
    {
      std::lock_guard lock(self->mutex_);
      old = std::move(self->timer_TriggerDeviceListRefreshWhenRssiUpdated_);
    }
    if (old) old->invalidate();
  });
}

void GA_BTv4Discovery::handleTimeout_TriggerDeviceListRefreshWhenRssiUpdated() {
  // The timer fires on the main thread; the lists change on the queue.
  onQueue([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    // The drop runs only if no update has closed the gate since the last tick; then the gate opens
    // in either case. With 5 s ticks, a lone reader last heard at 1 s is kept at 15 s (14 s
    // silent) and dropped at 20 s (19 s silent).
    self->handleInactiveDeviceByCheckingLateReceivedRssiTime();
    self->gate_.store(true);
  });
}

void GA_BTv4Discovery::startTimer_ConnectPeripheralTimeout() {
  platform::performOnMain([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    std::shared_ptr<platform::Timer> old;
    {
      std::lock_guard lock(self->mutex_);
      old = std::move(self->timer_ConnectPeripheralTimeout_);
    }
    if (old) old->invalidate();
    // Fires once; the handler then releases the timer itself.
    auto timer = platform::Timer::scheduled(platform::RunLoop::main(), kDiscoveryConnectTimeout, false,
                                            [weak](platform::Timer&) {
                                              if (auto s = weak.lock())
                                                s->handleTimeout_ConnectPeripheralTimeout();
                                            });
    std::lock_guard lock(self->mutex_);
    self->timer_ConnectPeripheralTimeout_ = std::move(timer);
  });
}

void GA_BTv4Discovery::stopTimer_ConnectPeripheralTimeout() {
  platform::performOnMain([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    std::shared_ptr<platform::Timer> old;
    {
      std::lock_guard lock(self->mutex_);
      old = std::move(self->timer_ConnectPeripheralTimeout_);
    }
    if (old) old->invalidate();
  });
}

void GA_BTv4Discovery::handleTimeout_ConnectPeripheralTimeout() {
  // The attempt is cancelled before the delegate hears error 2, so a new connect request from that
  // callback comes after the cancellation.
  cancelTryingPeripheral();
  platform::performOnMain([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    std::shared_ptr<platform::Timer> old;
    {
      std::lock_guard lock(self->mutex_);
      old = std::move(self->timer_ConnectPeripheralTimeout_);
    }
    if (old) old->invalidate();
    ORIN_LOG(Info, kDiscoveryLogTag, "BTv4Discovery_CTO");
    if (auto d = self->discoveryDelegate()) d->onBTv4Error_Discovery(2);
  });
}
