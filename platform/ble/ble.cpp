/*
 * Implements the central side of Bluetooth LE on top of SimulatedRadio. Most requests check the
 * connection and post an event to the central's queue; when the event runs it checks again,
 * changes the shared state, and reports to the delegate. One recursive lock, owned by the radio,
 * guards the state of managers, peripherals, services and characteristics. Device hooks and
 * delegate methods are called after that lock is released, so they can call back into these
 * classes or take their time without blocking other threads.
 */
#include "platform/ble/ble.h"

#include <algorithm>

#include "platform/ble/simulated_radio.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text.h"

namespace ble {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The longest value of a write with response (a long write).
constexpr std::size_t kMaximumAttributeLength = 512;
// The write length of a link whose MTU was never raised.
constexpr std::size_t kDefaultWriteLength = 20;

// An empty filter accepts everything. The filter must already be normalized, since here just
// `uuid` is.
bool matches(const std::vector<std::string>& filter, const std::string& uuid) {
  if (filter.empty()) return true;
  return std::find(filter.begin(), filter.end(), normalizeUUID(uuid)) != filter.end();
}

std::vector<std::string> normalized(const std::vector<std::string>& uuids) {
  std::vector<std::string> out;
  for (const auto& u : uuids) out.push_back(normalizeUUID(u));
  return out;
}

}  // namespace

// Raises ASCII letters to upper case, so "180d" and "180D" compare equal. Short UUIDs are not
// expanded to their long form, so the two forms do not match each other.
std::string normalizeUUID(const std::string& uuid) {
  std::string out = uuid;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// ---- Characteristic, Service ----

Characteristic::Characteristic(std::string uuid, unsigned properties,
                               std::weak_ptr<Service> service)
    : uuid_(normalizeUUID(uuid)), properties_(properties), service_(std::move(service)) {}

Bytes Characteristic::value() const {
  Lock lock(SimulatedRadio::lock());
  return value_;
}

bool Characteristic::isNotifying() const {
  Lock lock(SimulatedRadio::lock());
  return notifying_;
}

Service::Service(std::string uuid, std::weak_ptr<Peripheral> peripheral)
    : uuid_(normalizeUUID(uuid)), peripheral_(std::move(peripheral)) {}

std::vector<std::shared_ptr<Characteristic>> Service::characteristics() const {
  Lock lock(SimulatedRadio::lock());
  return characteristics_;
}

// ---- Peripheral ----

Peripheral::Peripheral(std::string identifier, std::weak_ptr<CentralManager> central)
    : identifier_(std::move(identifier)), central_(std::move(central)) {}

std::optional<std::string> Peripheral::name() const {
  Lock lock(SimulatedRadio::lock());
  auto device = device_.lock();
  // The peripheral does not own its device; once the device is gone there is no name.
  return device ? device->name_ : std::nullopt;
}

PeripheralState Peripheral::state() const {
  Lock lock(SimulatedRadio::lock());
  return state_;
}

int Peripheral::rssi() const {
  Lock lock(SimulatedRadio::lock());
  return rssi_;
}

std::vector<std::shared_ptr<Service>> Peripheral::services() const {
  Lock lock(SimulatedRadio::lock());
  return services_;
}

std::shared_ptr<PeripheralDelegate> Peripheral::delegate() const {
  Lock lock(SimulatedRadio::lock());
  return delegate_.lock();
}

void Peripheral::setDelegate(std::weak_ptr<PeripheralDelegate> delegate) {
  Lock lock(SimulatedRadio::lock());
  delegate_ = std::move(delegate);
}

// Takes no lock itself: the callers hold the radio's lock, so that the state and the device they
// go on to use belong together. Null means either not connected or no longer existing.
std::shared_ptr<SimulatedPeripheral> Peripheral::connectedDevice() const {
  if (state_ != PeripheralState::Connected) return nullptr;
  return device_.lock();
}

void Peripheral::discoverServices(const std::vector<std::string>& serviceUUIDs) {
  auto central = central_.lock();
  // A request without a connection is dropped without a delegate call.
  if (!central || state() != PeripheralState::Connected) return;
  auto self = shared_from_this();
  auto filter = normalized(serviceUUIDs);
  // The event holds the peripheral strongly, so it lives until the event has run.
  central->post([self, filter] {
    std::shared_ptr<PeripheralDelegate> delegate;
    {
      Lock lock(SimulatedRadio::lock());
      auto device = self->connectedDevice();
      // The link may have gone between the request and this event; the request then ends
      // unanswered.
      if (!device) return;
      for (const auto& spec : device->services_) {
        if (!matches(filter, spec.uuid)) continue;
        auto uuid = normalizeUUID(spec.uuid);
        // Services found before keep their objects, so pointers the application holds and the
        // characteristics already discovered stay valid. Discovering twice adds no duplicates.
        bool known = std::any_of(self->services_.begin(), self->services_.end(),
                                 [&](const auto& s) { return s->uuid_ == uuid; });
        if (!known) self->services_.push_back(std::shared_ptr<Service>(new Service(uuid, self)));
      }
      delegate = self->delegate_.lock();
    }
    // The delegate was taken as a strong reference under the lock, so it cannot vanish during the
    // call.
    if (delegate) delegate->peripheralDidDiscoverServices(*self, std::nullopt);
  });
}

void Peripheral::discoverCharacteristics(const std::vector<std::string>& uuids,
                                         const std::shared_ptr<Service>& service) {
  auto central = central_.lock();
  if (!central || !service || state() != PeripheralState::Connected) return;
  auto self = shared_from_this();
  auto filter = normalized(uuids);
  central->post([self, service, filter] {
    std::shared_ptr<PeripheralDelegate> delegate;
    {
      Lock lock(SimulatedRadio::lock());
      auto device = self->connectedDevice();
      if (!device) return;
      for (const auto& spec : device->services_) {
        // The device's description is matched by UUID, because `service` is the application's
        // object and not the device's own entry.
        if (normalizeUUID(spec.uuid) != service->uuid_) continue;
        for (const auto& c : spec.characteristics) {
          if (!matches(filter, c.uuid)) continue;
          auto uuid = normalizeUUID(c.uuid);
          auto& list = service->characteristics_;
          // As with services, a known characteristic keeps its object, and with it its value and
          // notifying state.
          bool known = std::any_of(list.begin(), list.end(),
                                   [&](const auto& ch) { return ch->uuid_ == uuid; });
          if (!known) {
            list.push_back(
                std::shared_ptr<Characteristic>(new Characteristic(uuid, c.properties, service)));
          }
        }
      }
      delegate = self->delegate_.lock();
    }
    if (delegate)
      delegate->peripheralDidDiscoverCharacteristicsForService(*self, service, std::nullopt);
  });
}

void Peripheral::setNotifyValue(bool enabled,
                                const std::shared_ptr<Characteristic>& characteristic) {
  auto central = central_.lock();
  if (!central || !characteristic || state() != PeripheralState::Connected) return;
  auto self = shared_from_this();
  central->post([self, characteristic, enabled] {
    std::shared_ptr<PeripheralDelegate> delegate;
    std::shared_ptr<SimulatedPeripheral> device;
    std::optional<Error> error;
    bool changed = false;
    {
      Lock lock(SimulatedRadio::lock());
      device = self->connectedDevice();
      if (!device) return;
      // A characteristic without the notify property keeps its state, and the delegate gets the
      // error instead.
      if (!(characteristic->properties_ & kPropertyNotify)) {
        error = Error{Error::kNotSupported, "The request is not supported."};
      } else {
        // The device hears of real changes alone, but the delegate is answered even when the value
        // was already as requested.
        changed = characteristic->notifying_ != enabled;
        characteristic->notifying_ = enabled;
      }
      delegate = self->delegate_.lock();
    }
    if (changed) device->onNotifyChanged(characteristic->uuid(), enabled);
    if (delegate) {
      delegate->peripheralDidUpdateNotificationStateForCharacteristic(*self, characteristic, error);
    }
  });
}

void Peripheral::writeValue(const Bytes& data,
                            const std::shared_ptr<Characteristic>& characteristic, WriteType type) {
  auto central = central_.lock();
  if (!central || !characteristic) return;
  // The two write types fail differently: with response, a refusal comes back as an error through
  // the delegate; without response, the write is dropped here. With a maximum write length of 20,
  // a 21-byte write without response never reaches the queue.
  bool withResponse = type == WriteType::WithResponse;
  {
    Lock lock(SimulatedRadio::lock());
    auto device = connectedDevice();
    if (!device) return;
    // Without response there is no answer: what the link cannot carry is lost.
    if (!withResponse && (!(characteristic->properties_ & kPropertyWriteWithoutResponse) ||
                          data.size() > device->maximumWriteLength_)) {
      return;
    }
  }
  auto self = shared_from_this();
  central->post([self, characteristic, data, withResponse] {
    std::shared_ptr<PeripheralDelegate> delegate;
    std::shared_ptr<SimulatedPeripheral> device;
    std::optional<Error> error;
    {
      Lock lock(SimulatedRadio::lock());
      device = self->connectedDevice();
      if (!device) return;
      if (withResponse && !(characteristic->properties_ & kPropertyWrite)) {
        error = Error{Error::kAttribute, "Writing is not permitted."};
      } else if (withResponse && data.size() > kMaximumAttributeLength) {
        error = Error{Error::kAttribute, "The value's length is invalid."};
      } else {
        // Recorded before the device decides, so writes() that onWrite() refuses are listed too.
        device->writes_.push_back({characteristic->uuid(), data, withResponse});
      }
      delegate = self->delegate_.lock();
    }
    if (!error) {
      auto refused = device->onWrite(characteristic->uuid(), data, withResponse);
      // Without response the device still receives the value, but its refusal has nowhere to go.
      if (withResponse) error = refused;
    }
    if (withResponse && delegate) {
      delegate->peripheralDidWriteValueForCharacteristic(*self, characteristic, error);
    }
  });
}

void Peripheral::readValue(const std::shared_ptr<Characteristic>& characteristic) {
  auto central = central_.lock();
  if (!central || !characteristic || state() != PeripheralState::Connected) return;
  auto self = shared_from_this();
  central->post([self, characteristic] {
    std::shared_ptr<SimulatedPeripheral> device;
    bool readable;
    {
      Lock lock(SimulatedRadio::lock());
      device = self->connectedDevice();
      if (!device) return;
      readable = characteristic->properties_ & kPropertyRead;
    }
    std::optional<Error> error;
    if (readable) {
      // onRead() runs unlocked; the lock is taken afterwards just to store the value, and is
      // released at the end of this block, before the delegate is called.
      auto value = device->onRead(characteristic->uuid());
      Lock lock(SimulatedRadio::lock());
      characteristic->value_ = std::move(value);
    } else {
      error = Error{Error::kAttribute, "Reading is not permitted."};
    }
    if (auto delegate = self->delegate()) {
      delegate->peripheralDidUpdateValueForCharacteristic(*self, characteristic, error);
    }
  });
}

void Peripheral::readRSSI() {
  auto central = central_.lock();
  if (!central || state() != PeripheralState::Connected) return;
  auto self = shared_from_this();
  central->post([self] {
    std::shared_ptr<PeripheralDelegate> delegate;
    int rssi;
    {
      Lock lock(SimulatedRadio::lock());
      auto device = self->connectedDevice();
      if (!device) return;
      // Refreshes the stored value that rssi() returns, and keeps a copy for use after unlocking.
      rssi = self->rssi_ = device->rssi_;
      delegate = self->delegate_.lock();
    }
    if (delegate) delegate->peripheralDidReadRSSI(*self, rssi, std::nullopt);
  });
}

// With response the answer is 512 whatever the link. Without response it is the device's own
// limit, even while disconnected, or 20 once the device is gone.
std::size_t Peripheral::maximumWriteValueLength(WriteType type) const {
  if (type == WriteType::WithResponse) return kMaximumAttributeLength;
  Lock lock(SimulatedRadio::lock());
  auto device = device_.lock();
  return device ? device->maximumWriteLength_ : kDefaultWriteLength;
}

// ---- CentralManager ----

std::shared_ptr<CentralManager> CentralManager::create(
    std::weak_ptr<CentralManagerDelegate> delegate, std::shared_ptr<platform::RunLoop> queue) {
  std::shared_ptr<CentralManager> central(new CentralManager());
  central->radio_ = SimulatedRadio::shared();
  // Without a queue of its own the manager delivers its events on the main run loop.
  central->queue_ = queue ? std::move(queue) : platform::RunLoop::main();
  {
    Lock lock(SimulatedRadio::lock());
    central->delegate_ = std::move(delegate);
    central->radio_->addCentral(central);
  }
  std::weak_ptr<CentralManager> weak = central;
  // The first state report is posted, not called directly, so it comes through the queue like
  // other events. The weak reference lets the manager be destroyed before it arrives.
  central->post([weak] {
    auto self = weak.lock();
    if (!self) return;
    if (auto d = self->delegate()) d->centralManagerDidUpdateState(*self);
  });
  return central;
}

CentralManager::~CentralManager() = default;

// The common path for events to the queue. The latency is read for each event when it is posted,
// so a later change of the radio's latency does not move events already waiting.
void CentralManager::post(std::function<void()> event) {
  auto latency = radio_->latency();
  if (latency > 0) {
    queue_->performAfter(latency, std::move(event));
  } else {
    queue_->perform(std::move(event));
  }
}

ManagerState CentralManager::state() const { return radio_->powerState(); }

std::shared_ptr<CentralManagerDelegate> CentralManager::delegate() const {
  Lock lock(SimulatedRadio::lock());
  return delegate_.lock();
}

void CentralManager::setDelegate(std::weak_ptr<CentralManagerDelegate> delegate) {
  Lock lock(SimulatedRadio::lock());
  delegate_ = std::move(delegate);
}

void CentralManager::scanForPeripheralsWithServices(const std::vector<std::string>& serviceUUIDs,
                                                    bool allowDuplicates) {
  Lock lock(SimulatedRadio::lock());
  // Scanning is ignored unless the radio is on; the caller can see this from isScanning().
  if (radio_->power_ != ManagerState::PoweredOn) return;
  scanning_ = true;
  allowDuplicates_ = allowDuplicates;
  scanServices_ = normalized(serviceUUIDs);
  // Calling again during a scan restarts it with the new filter and duplicate setting, and with
  // nothing marked as seen.
  seenThisScan_.clear();
  auto self = shared_from_this();
  // Devices the radio already has are announced now, after the scan's settings are in place. The
  // recursive lock stays held throughout, so the list cannot change under the loop.
  for (const auto& device : radio_->peripherals_) radio_->announceTo(self, device);
}

void CentralManager::stopScan() {
  Lock lock(SimulatedRadio::lock());
  scanning_ = false;
}

bool CentralManager::isScanning() const {
  Lock lock(SimulatedRadio::lock());
  return scanning_;
}

void CentralManager::connectPeripheral(const std::shared_ptr<Peripheral>& peripheral) {
  if (!peripheral) return;
  Lock lock(SimulatedRadio::lock());
  if (radio_->power_ != ManagerState::PoweredOn) return;
  // A peripheral that is connecting or connected is left alone, so repeated calls do not start a
  // second attempt.
  if (peripheral->state_ != PeripheralState::Disconnected) return;
  // Set before completeConnect() and under the same lock, so another call already finds the
  // attempt under way.
  peripheral->state_ = PeripheralState::Connecting;
  SimulatedRadio::completeConnect(shared_from_this(), peripheral);
}

void CentralManager::cancelPeripheralConnection(const std::shared_ptr<Peripheral>& peripheral) {
  if (!peripheral) return;
  // A pending cancel does not keep the manager alive, though it does keep the peripheral.
  std::weak_ptr<CentralManager> weak = shared_from_this();
  post([weak, peripheral] {
    auto self = weak.lock();
    if (!self) return;
    std::shared_ptr<SimulatedPeripheral> device;
    std::shared_ptr<CentralManagerDelegate> delegate;
    {
      Lock lock(SimulatedRadio::lock());
      // Checked when the event runs, so of two cancels in a row the second finds the link down and
      // reports nothing.
      if (peripheral->state_ == PeripheralState::Disconnected) return;
      // Must come before the state changes, as connectedDevice() returns null for a disconnected
      // peripheral. During a connection attempt it is null as well: the device is not told, but
      // the delegate is.
      device = peripheral->connectedDevice();
      peripheral->state_ = PeripheralState::Disconnected;
      // Subscriptions end with the link, while the discovered services and characteristics stay
      // listed.
      for (auto& s : peripheral->services_) {
        for (auto& c : s->characteristics_) c->notifying_ = false;
      }
      delegate = self->delegate_.lock();
    }
    if (device) device->onDisconnect();
    if (delegate) delegate->centralManagerDidDisconnectPeripheral(*self, peripheral, std::nullopt);
  });
}

std::vector<std::shared_ptr<Peripheral>> CentralManager::retrievePeripheralsWithIdentifiers(
    const std::vector<std::string>& identifiers) {
  Lock lock(SimulatedRadio::lock());
  std::vector<std::shared_ptr<Peripheral>> out;
  // The result follows the order of the identifiers asked for. Unknown ones are skipped, and one
  // given twice is returned twice.
  for (const auto& id : identifiers) {
    for (const auto& p : known_) {
      if (p->identifier_ == id) out.push_back(p);
    }
  }
  return out;
}

std::vector<std::shared_ptr<Peripheral>> CentralManager::retrieveConnectedPeripheralsWithServices(
    const std::vector<std::string>& serviceUUIDs) {
  Lock lock(SimulatedRadio::lock());
  const auto filter = normalized(serviceUUIDs);
  std::vector<std::shared_ptr<Peripheral>> out;
  for (const auto& p : known_) {
    auto device = p->connectedDevice();
    if (!device) continue;
    // One matching service is enough. With an empty filter each connected device with at least one
    // service qualifies, but a device without services does not.
    const bool offers = std::any_of(device->services_.begin(), device->services_.end(),
                                    [&](const ServiceSpec& spec) { return matches(filter, spec.uuid); });
    if (offers) out.push_back(p);
  }
  return out;
}

}  // namespace ble
