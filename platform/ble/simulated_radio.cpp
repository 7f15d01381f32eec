/*
 * Keeps the in-memory state of the air: which simulated peripherals are in range, which centrals
 * exist and which links join them. A change is made under one process-wide lock, and what a
 * central should hear of it is posted to that central's queue as a closure. The closures run
 * later, so those for discoveries, connects and notifications take the lock again, check that the
 * event still applies, and release the lock before calling the delegate. Firmware callbacks also
 * run outside the locked blocks, so test code may call back into the radio.
 */
#include "platform/ble/simulated_radio.h"

#include <algorithm>

#include "platform/foundation/singleton.h"

namespace ble {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The peripheral object a central already has for the device (under the
// radio's lock).
std::shared_ptr<Peripheral> knownPeripheral(const std::vector<std::shared_ptr<Peripheral>>& known,
                                            const std::string& identifier) {
  for (const auto& p : known) {
    if (p->identifier() == identifier) return p;
  }
  return nullptr;
}

}  // namespace

std::recursive_mutex& SimulatedRadio::lock() {
  // Allocated once and never deleted, so the mutex still works for objects destroyed during static
  // teardown. It is recursive because locked code calls methods that lock again: addPeripheral()
  // reaches advertisement() through announceTo().
  static auto* m = new std::recursive_mutex();
  return *m;
}

// ---- SimulatedPeripheral ----

SimulatedPeripheral::SimulatedPeripheral(std::string identifier, std::optional<std::string> name,
                                         std::vector<ServiceSpec> services)
    : identifier_(std::move(identifier)), services_(std::move(services)), name_(std::move(name)) {
  // Normalized once here, so the advertisement built from these specs carries UUIDs in normalized
  // form.
  for (auto& s : services_) {
    s.uuid = normalizeUUID(s.uuid);
    for (auto& c : s.characteristics) c.uuid = normalizeUUID(c.uuid);
  }
}

SimulatedPeripheral::~SimulatedPeripheral() = default;

std::optional<std::string> SimulatedPeripheral::name() const {
  Lock lock(SimulatedRadio::lock());
  return name_;
}

void SimulatedPeripheral::setName(std::optional<std::string> name) {
  Lock lock(SimulatedRadio::lock());
  name_ = std::move(name);
}

int SimulatedPeripheral::rssi() const {
  Lock lock(SimulatedRadio::lock());
  return rssi_;
}

void SimulatedPeripheral::setRssi(int rssi) {
  Lock lock(SimulatedRadio::lock());
  rssi_ = rssi;
}

platform::Value SimulatedPeripheral::advertisement() const {
  Lock lock(SimulatedRadio::lock());
  // An advertisement that was set replaces the default whole; the name and service UUIDs are not
  // merged into it.
  if (advertisement_) return *advertisement_;
  platform::Value adv = platform::Value::object();
  if (name_) adv[kAdvertisementDataLocalNameKey] = *name_;
  platform::Value uuids = platform::Value::array();
  for (const auto& s : services_) uuids.push_back(s.uuid);
  adv[kAdvertisementDataServiceUUIDsKey] = uuids;
  return adv;
}

void SimulatedPeripheral::setAdvertisement(platform::Value advertisement) {
  Lock lock(SimulatedRadio::lock());
  advertisement_ = std::move(advertisement);
}

std::size_t SimulatedPeripheral::maximumWriteLength() const {
  Lock lock(SimulatedRadio::lock());
  return maximumWriteLength_;
}

void SimulatedPeripheral::setMaximumWriteLength(std::size_t length) {
  Lock lock(SimulatedRadio::lock());
  maximumWriteLength_ = length;
}

void SimulatedPeripheral::setRefusesConnections(bool refuses) {
  Lock lock(SimulatedRadio::lock());
  refuses_ = refuses;
}

// Queues one event for each subscribed characteristic that matches, on each linked central. The
// result tells that a subscription existed at the time of the call, not that a delegate was
// reached: the event can still be discarded when it runs. A peripheral that was never added to a
// radio gets false.
bool SimulatedPeripheral::notify(const std::string& characteristic, const Bytes& data) {
  auto uuid = normalizeUUID(characteristic);
  Lock lock(SimulatedRadio::lock());
  auto radio = radio_.lock();
  if (!radio) return false;
  bool sent = false;
  for (const auto& central : radio->centrals()) {
    for (const auto& p : central->known_) {
      if (p->connectedDevice().get() != this) continue;
      for (const auto& s : p->services_) {
        for (const auto& c : s->characteristics_) {
          if (c->uuid_ != uuid || !c->notifying_) continue;
          sent = true;
          // A weak reference, so a queued event does not keep a central alive after its owner let
          // go of it.
          std::weak_ptr<CentralManager> weak = central;
          central->post([weak, p, c, data] {
            auto central = weak.lock();
            if (!central) return;
            std::shared_ptr<PeripheralDelegate> delegate;
            {
              Lock lock(SimulatedRadio::lock());
              // What the link carried before it ended is lost with it.
              if (p->state_ != PeripheralState::Connected || !c->notifying_) return;
              // Stored on delivery rather than on sending, so value() changes in step with the
              // delegate call. With two notifications queued, the first callback still finds the
              // first value.
              c->value_ = data;
              delegate = p->delegate_.lock();
            }
            if (delegate) delegate->peripheralDidUpdateValueForCharacteristic(*p, c, std::nullopt);
          });
        }
      }
    }
  }
  return sent;
}

// The links are marked as ended before this returns, while the centrals hear of it later on their
// queues. The device stays in range, so a central can connect to it again. The object must be
// owned by a shared_ptr, because shared_from_this() is used.
void SimulatedPeripheral::disconnect(Error::Code reason) {
  std::shared_ptr<SimulatedRadio> radio;
  bool had;
  {
    Lock lock(SimulatedRadio::lock());
    radio = radio_.lock();
    if (!radio) return;
    had = radio->dropConnections(shared_from_this(), reason);
  }
  // Called on the caller's thread once the lock is released, and once however many centrals were
  // linked.
  if (had) onDisconnect();
}

bool SimulatedPeripheral::isConnected() const {
  Lock lock(SimulatedRadio::lock());
  auto radio = radio_.lock();
  if (!radio) return false;
  for (const auto& central : radio->centrals()) {
    for (const auto& p : central->known_) {
      if (p->connectedDevice().get() == this) return true;
    }
  }
  return false;
}

bool SimulatedPeripheral::isSubscribed(const std::string& characteristic) const {
  auto uuid = normalizeUUID(characteristic);
  Lock lock(SimulatedRadio::lock());
  auto radio = radio_.lock();
  if (!radio) return false;
  for (const auto& central : radio->centrals()) {
    for (const auto& p : central->known_) {
      if (p->connectedDevice().get() != this) continue;
      for (const auto& s : p->services_) {
        for (const auto& c : s->characteristics_) {
          if (c->uuid_ == uuid && c->notifying_) return true;
        }
      }
    }
  }
  return false;
}

std::vector<SimulatedPeripheral::Write> SimulatedPeripheral::writes() const {
  Lock lock(SimulatedRadio::lock());
  return writes_;
}

// ---- SimulatedRadio ----

std::shared_ptr<SimulatedRadio> SimulatedRadio::shared() {
  static platform::Singleton<SimulatedRadio> s;
  // The radio has to live in a shared_ptr, since addPeripheral() hands out weak_from_this().
  return s.get([] { return std::make_shared<SimulatedRadio>(); });
}

SimulatedRadio::SimulatedRadio() = default;
SimulatedRadio::~SimulatedRadio() = default;

ManagerState SimulatedRadio::powerState() const {
  Lock lock(SimulatedRadio::lock());
  return power_;
}

void SimulatedRadio::setPowerState(ManagerState state) {
  std::vector<std::shared_ptr<SimulatedPeripheral>> dropped;
  {
    Lock lock(SimulatedRadio::lock());
    // Setting the current state again is silent: no central gets an event.
    if (state == power_) return;
    power_ = state;
    for (const auto& central : centrals()) {
      // Any state but PoweredOn counts as off here, Resetting and Unknown included. The loop below
      // covers pending connects too: a peripheral in Connecting goes back to Disconnected, so its
      // queued completion finds nothing to do.
      if (state != ManagerState::PoweredOn) {
        central->scanning_ = false;
        for (const auto& p : central->known_) {
          if (auto device = p->connectedDevice()) dropped.push_back(device);
          // The radio went: links and what was found on them are gone,
          // without a disconnection event.
          p->state_ = PeripheralState::Disconnected;
          p->services_.clear();
        }
      }
      std::weak_ptr<CentralManager> weak = central;
      // The event carries no state of its own, and the delegate is looked up when it runs, so one
      // set in the meantime receives it.
      central->post([weak] {
        auto central = weak.lock();
        if (!central) return;
        if (auto d = central->delegate()) d->centralManagerDidUpdateState(*central);
      });
    }
  }
  for (const auto& device : dropped) device->onDisconnect();
}

void SimulatedRadio::addPeripheral(const std::shared_ptr<SimulatedPeripheral>& peripheral) {
  if (!peripheral) return;
  Lock lock(SimulatedRadio::lock());
  // Adding the same object twice does nothing, not even a second advertisement. The comparison is
  // by pointer, not by identifier.
  if (std::find(peripherals_.begin(), peripherals_.end(), peripheral) != peripherals_.end()) return;
  // This link back to the radio is what lets notify(), disconnect() and the connection queries
  // work; without it they return early.
  peripheral->radio_ = weak_from_this();
  peripherals_.push_back(peripheral);
  for (const auto& central : centrals()) {
    announceTo(central, peripheral);
    // A connect waiting for this device goes through now.
    for (const auto& p : central->known_) {
      if (p->identifier() == peripheral->identifier() && p->state_ == PeripheralState::Connecting) {
        // This only posts, so known_ is not changed while it is being walked.
        completeConnect(central, p);
      }
    }
  }
}

void SimulatedRadio::removePeripheral(const std::shared_ptr<SimulatedPeripheral>& peripheral) {
  if (!peripheral) return;
  bool had;
  {
    Lock lock(SimulatedRadio::lock());
    // Taken out of range first, so connects and discoveries still queued for it find no device
    // when they run.
    std::erase(peripherals_, peripheral);
    had = dropConnections(peripheral, Error::kConnectionTimeout);
  }
  if (had) peripheral->onDisconnect();
}

void SimulatedRadio::advertise(const std::shared_ptr<SimulatedPeripheral>& peripheral) {
  Lock lock(SimulatedRadio::lock());
  // Range is judged by identifier, and a device out of range advertises nothing.
  if (!inRange(peripheral->identifier())) return;
  for (const auto& central : centrals()) announceTo(central, peripheral);
}

std::vector<std::shared_ptr<SimulatedPeripheral>> SimulatedRadio::peripherals() const {
  Lock lock(SimulatedRadio::lock());
  return peripherals_;
}

platform::TimeInterval SimulatedRadio::latency() const {
  Lock lock(SimulatedRadio::lock());
  return latency_;
}

void SimulatedRadio::setLatency(platform::TimeInterval seconds) {
  Lock lock(SimulatedRadio::lock());
  latency_ = seconds;
}

void SimulatedRadio::addCentral(const std::shared_ptr<CentralManager>& central) {
  // Held weakly: the radio does not own its centrals, and centrals() drops the expired entries.
  centrals_.push_back(central);
}

// Returns strong references, so a central cannot vanish while a caller loops over the result. The
// second check in the loop is needed because another thread may release a central just after the
// expired entries were erased.
std::vector<std::shared_ptr<CentralManager>> SimulatedRadio::centrals() {
  std::vector<std::shared_ptr<CentralManager>> out;
  std::erase_if(centrals_, [](const auto& w) { return w.expired(); });
  for (const auto& w : centrals_) {
    if (auto c = w.lock()) out.push_back(c);
  }
  return out;
}

std::shared_ptr<SimulatedPeripheral> SimulatedRadio::inRange(const std::string& identifier) const {
  for (const auto& p : peripherals_) {
    if (p->identifier() == identifier) return p;
  }
  return nullptr;
}

void SimulatedRadio::announceTo(const std::shared_ptr<CentralManager>& central,
                                const std::shared_ptr<SimulatedPeripheral>& device) {
  if (!central->scanning_ || power_ != ManagerState::PoweredOn) return;
  // A snapshot: the delegate gets the data as advertised now, even if it is changed before the
  // event runs. The signal strength, by contrast, is read on delivery.
  auto advertisement = device->advertisement();
  // The filter looks at the advertised UUIDs, not at the services the device really has, so a
  // custom advertisement without that key is missed by a filtered scan. Only the advertised side
  // is normalized here, so scanServices_ must already hold normalized texts.
  if (!central->scanServices_.empty()) {
    bool offers = false;
    auto it = advertisement.find(kAdvertisementDataServiceUUIDsKey);
    if (it != advertisement.end() && it->is_array()) {
      for (const auto& u : *it) {
        if (!u.is_string()) continue;
        auto uuid = normalizeUUID(u.get<std::string>());
        auto& filter = central->scanServices_;
        offers = offers || std::find(filter.begin(), filter.end(), uuid) != filter.end();
      }
    }
    if (!offers) return;
  }
  // A device counts as seen once its report is queued. Without duplicates, a first advertisement
  // is recorded and posted and a second one stops here; with duplicates the second is posted too,
  // but the identifier is not stored again.
  auto& seen = central->seenThisScan_;
  bool again = std::find(seen.begin(), seen.end(), device->identifier()) != seen.end();
  if (again && !central->allowDuplicates_) return;
  if (!again) seen.push_back(device->identifier());

  std::weak_ptr<CentralManager> weak = central;
  central->post([weak, device, advertisement] {
    auto central = weak.lock();
    if (!central) return;
    std::shared_ptr<Peripheral> peripheral;
    std::shared_ptr<CentralManagerDelegate> delegate;
    int rssi;
    {
      Lock lock(SimulatedRadio::lock());
      // The scan may have stopped or the device gone out of range since the event was queued.
      if (!central->scanning_ || !central->radio_->inRange(device->identifier())) return;
      peripheral = knownPeripheral(central->known_, device->identifier());
      if (!peripheral) {
        // The constructor is private, which rules out make_shared. Storing the object in known_ is
        // what gives the central the same Peripheral for this identifier next time.
        peripheral = std::shared_ptr<Peripheral>(new Peripheral(device->identifier(), central));
        central->known_.push_back(peripheral);
      }
      // Set on each sighting, because another device object may have come in range under the same
      // identifier.
      peripheral->device_ = device;
      rssi = peripheral->rssi_ = device->rssi_;
      delegate = central->delegate_.lock();
    }
    if (delegate)
      delegate->centralManagerDidDiscoverPeripheral(*central, peripheral, advertisement, rssi);
  });
}

namespace {

// Other reasons keep their code and get a general text.
Error dropError(Error::Code reason) {
  if (reason == Error::kConnectionTimeout) return {reason, "The connection has timed out unexpectedly."};
  if (reason == Error::kPeripheralDisconnected) return {reason, "The specified device has disconnected from us."};
  return {reason, "The connection ended."};
}

}  // namespace

// The caller holds the lock and calls onDisconnect() itself after releasing it, if the result is
// true. Discovered services stay listed, unlike on a power switch, but their subscriptions end.
// Notifications queued earlier are discarded by the state check in notify() unless the link and
// subscription are back by then.
bool SimulatedRadio::dropConnections(const std::shared_ptr<SimulatedPeripheral>& device,
                                     Error::Code reason) {
  const Error error = dropError(reason);
  bool had = false;
  for (const auto& central : centrals()) {
    for (const auto& p : central->known_) {
      if (p->connectedDevice() != device) continue;
      had = true;
      p->state_ = PeripheralState::Disconnected;
      for (auto& s : p->services_) {
        for (auto& c : s->characteristics_) c->notifying_ = false;
      }
      std::weak_ptr<CentralManager> weak = central;
      central->post([weak, p, error] {
        auto central = weak.lock();
        if (!central) return;
        if (auto d = central->delegate()) d->centralManagerDidDisconnectPeripheral(*central, p, error);
      });
    }
  }
  return had;
}

// Expects the peripheral to be in Connecting already and decides the outcome when the event runs.
// Posting it twice is harmless: the first run moves the state to Connected or Disconnected, and
// the second returns at the state check.
void SimulatedRadio::completeConnect(const std::shared_ptr<CentralManager>& central,
                                     const std::shared_ptr<Peripheral>& peripheral) {
  std::weak_ptr<CentralManager> weak = central;
  central->post([weak, peripheral] {
    auto central = weak.lock();
    if (!central) return;
    std::shared_ptr<SimulatedPeripheral> device;
    std::shared_ptr<CentralManagerDelegate> delegate;
    bool refused = false;
    {
      Lock lock(SimulatedRadio::lock());
      // Cancelled meanwhile, or the radio went off.
      if (peripheral->state_ != PeripheralState::Connecting) return;
      if (central->radio_->power_ != ManagerState::PoweredOn) return;
      device = central->radio_->inRange(peripheral->identifier());
      // The state stays Connecting, which is how addPeripheral() recognizes the waiting connect
      // and posts this again.
      if (!device) return;  // waits until the device comes in range
      if (device->refuses_) {
        refused = true;
        // A refusal ends the attempt; unlike an absent device, it is not retried when the device
        // is added again.
        peripheral->state_ = PeripheralState::Disconnected;
      } else {
        peripheral->state_ = PeripheralState::Connected;
        peripheral->device_ = device;
      }
      delegate = central->delegate_.lock();
    }
    if (refused) {
      if (delegate) {
        delegate->centralManagerDidFailToConnectPeripheral(
            *central, peripheral, Error{Error::kConnectionFailed, "The connection failed."});
      }
      return;
    }
    // The firmware learns of the link before the central does, so it can prepare before the
    // delegate starts its first operation.
    device->onConnect();
    if (delegate) delegate->centralManagerDidConnectPeripheral(*central, peripheral);
  });
}

}  // namespace ble
