/*
 * Binds one connected peripheral to its controller: discovery looks for the data service, then its
 * characteristics, and each match is stored and reported upwards. Bluetooth events and senders
 * share the stored objects under mutex_, which is released before the peripheral or the controller
 * is called. A send copies the pointers it needs, writes, and for client code 11 waits on
 * written_, which the write confirmation handler and linkEnded() broadcast. Discovery or a restore
 * must have found the send characteristic first, otherwise sendData() returns without writing.
 */
#include "readers/first_vendor/link/bluetooth/peripheral_service.h"

#include <algorithm>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/foundation/text.h"
#include "platform/ui/device.h"
#include "readers/first_vendor/link/bluetooth/btv4_discovery.h"

namespace {

constexpr const char* kServiceLogTag = "GA_BTv4PeripheralService";
// Client code 11 writes in chunks of this many bytes.
constexpr std::size_t kServiceChunkSize = 18;
// A confirmation is looked for this often while a chunk waits.
constexpr double kServiceConfirmationStep = 0.005;
// One unit of the pause interval, in seconds.
constexpr double kServicePauseUnit = 0.00125;

// One value for all service objects, made on first use; a chunked send reads it once at its start.
std::atomic<int>& serviceWriteResponseMode() {
  static std::atomic<int> mode{0};
  return mode;
}

std::atomic<double>& serviceWriteWithoutResponseDelay() {
  static std::atomic<double> interval{45.0};
  return interval;
}

// Both texts are normalized first, so two spellings of the same UUID compare equal.
bool serviceUUIDEquals(const std::string& a, const std::string& b) {
  return ble::normalizeUUID(a) == ble::normalizeUUID(b);
}

// The value 0 to 15 of a hex digit in either case, or -1 for any other character, which callers
// must test before shifting.
int serviceHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The numbers of a dotted version text ("7.1.2": 7, 1, 2).
std::vector<int> serviceVersionParts(std::string_view text) {
  std::vector<int> parts;
  for (const std::string& part : platform::text::split(text, ".")) {
    parts.push_back(platform::text::intValue(part));
  }
  return parts;
}

}  // namespace

std::shared_ptr<GA_BTv4PeripheralService> GA_BTv4PeripheralService::initWithPeripheral(
    std::shared_ptr<ble::Peripheral> peripheral, std::weak_ptr<::PeripheralDelegate> controller) {
  // The constructor is private, so make_shared cannot be used here. The object must still be owned
  // by a shared_ptr from the start, since shared_from_this() is used when data arrives.
  std::shared_ptr<GA_BTv4PeripheralService> service(new GA_BTv4PeripheralService());
  service->servicePeripheral_ = std::move(peripheral);
  service->peripheralDelegate_ = std::move(controller);
  // Done last, so that the peripheral and the controller are already in place when the first event
  // arrives.
  if (service->servicePeripheral_) service->servicePeripheral_->setDelegate(service);
  return service;
}

GA_BTv4PeripheralService::~GA_BTv4PeripheralService() {
  std::lock_guard send(sendMutex_);
  std::shared_ptr<ble::Peripheral> peripheral;
  {
    // The pointer is taken out under the lock and used after it, so the delegate is changed
    // without mutex_ held.
    std::lock_guard lock(mutex_);
    peripheral = std::move(servicePeripheral_);
  }
  if (peripheral) peripheral->setDelegate(GA_BTv4Discovery::existingInstance());
}

// Takes only mutex_, not the send lock: a chunked send holds that one while it waits, and this
// call is what has to end the wait. The sender keeps its own pointer to the peripheral, so the
// object stays alive until the send returns.
void GA_BTv4PeripheralService::reset() {
  std::shared_ptr<ble::Peripheral> peripheral;
  {
    std::lock_guard lock(mutex_);
    peripheral = std::move(servicePeripheral_);
  }
  linkEnded();
}

std::shared_ptr<ble::Peripheral> GA_BTv4PeripheralService::peripheral() const {
  std::lock_guard lock(mutex_);
  return servicePeripheral_;
}

// Null once the controller is gone, because it is held weakly; each caller tests the result before
// reporting.
std::shared_ptr<::PeripheralDelegate> GA_BTv4PeripheralService::controller() const {
  std::lock_guard lock(mutex_);
  return peripheralDelegate_.lock();
}

bool GA_BTv4PeripheralService::isOwn(const ble::Peripheral& peripheral) const {
  std::lock_guard lock(mutex_);
  return servicePeripheral_.get() == &peripheral;
}

GA_BTv4PeripheralService::Bytes GA_BTv4PeripheralService::tempSendData() const {
  std::lock_guard lock(mutex_);
  return tempSendData_;
}

void GA_BTv4PeripheralService::setTempSendData(Bytes data) {
  std::lock_guard lock(mutex_);
  tempSendData_ = std::move(data);
}

std::string GA_BTv4PeripheralService::characteristicUUID_ReceiveData() const {
  std::lock_guard lock(mutex_);
  return characteristicUUID_ReceiveData_;
}

void GA_BTv4PeripheralService::startDiscoverServices() {
  if (auto peripheral = this->peripheral()) peripheral->discoverServices({kGA_ServiceUUID_DireRuz});
}

// ---- Discovery ----

void GA_BTv4PeripheralService::peripheralDidDiscoverServices(
    ble::Peripheral& peripheral, const std::optional<ble::Error>& error) {
  if (error || !isOwn(peripheral)) return;
  const auto services = peripheral.services();
  if (services.empty()) return;
  std::shared_ptr<ble::Service> found;
  for (const auto& service : services) {
    if (serviceUUIDEquals(service->uuid(), kGA_ServiceUUID_DireRuz)) {
      found = service;
      break;
    }
  }
  std::vector<std::string> wanted;
  {
    std::lock_guard lock(mutex_);
    // Stored even when nothing matched, so an earlier service does not stay recorded after a
    // discovery without it.
    objCBService_DireRuz_ = found;
    wanted = {objCBUUID_SendData_, objCBUUID_SendDataWithoutResponse_, objCBUUID_ReceiveData_};
  }
  if (found) peripheral.discoverCharacteristics(wanted, found);
}

void GA_BTv4PeripheralService::peripheralDidDiscoverCharacteristicsForService(
    ble::Peripheral& peripheral, const std::shared_ptr<ble::Service>& service,
    const std::optional<ble::Error>& error) {
  if (error || !isOwn(peripheral)) return;
  {
    std::lock_guard lock(mutex_);
    // Compares the object, not its UUID: characteristics are accepted only from the service
    // recorded by the last discovery or restore.
    if (objCBService_DireRuz_.lock() != service) return;
  }
  for (const auto& characteristic : service->characteristics()) {
    examineCharacteristic(characteristic, false);
  }
}

// Runs three independent tests, not a chain, because one characteristic may pass two of them. The
// order matters: the send test can change the receive UUID, which the last test reads. With client
// code 11 and a two-way "FFA2", the receive UUID becomes "FFA2", and the same characteristic is
// then stored and reported as send and as receive.
void GA_BTv4PeripheralService::examineCharacteristic(
    const std::shared_ptr<ble::Characteristic>& characteristic, bool restoring) {
  auto delegate = controller();
  const std::string& uuid = characteristic->uuid();
  if (serviceUUIDEquals(uuid, kGA_CharacteristicUUID_SendData)) {
    {
      std::lock_guard lock(mutex_);
      objCBCharacteristic_SendData_ = characteristic;
      // One characteristic that writes both ways and notifies carries the
      // reader's answers too.
      if (objClientCode_.load() == 11 &&
          characteristic->properties() == (ble::kPropertyWriteWithoutResponse | ble::kPropertyWrite |
                                            ble::kPropertyNotify)) {
        characteristicUUID_ReceiveData_ = kGA_CharacteristicUUID_SendData;
        objCBUUID_ReceiveData_ = kGA_CharacteristicUUID_SendData;
      }
    }
    if (delegate) {
      if (restoring) {
        delegate->onCharacteristicFound_SendData_RestoreState();
      } else {
        delegate->onCharacteristicFound_SendData();
      }
    }
  }
  if (serviceUUIDEquals(uuid, kGA_CharacteristicUUID_SendDataWithoutResponse)) {
    {
      std::lock_guard lock(mutex_);
      objCBCharacteristic_SendDataWithoutResponse_ = characteristic;
    }
    // This characteristic has no restore report, so a restore only stores it.
    if (delegate && !restoring) delegate->onCharacteristicFound_SendDataWithoutResponse();
  }
  std::string receiveUUID;
  {
    std::lock_guard lock(mutex_);
    receiveUUID = objCBUUID_ReceiveData_;
  }
  if (serviceUUIDEquals(uuid, receiveUUID)) {
    std::shared_ptr<ble::Peripheral> peripheral;
    {
      std::lock_guard lock(mutex_);
      objCBCharacteristic_ReceiveData_ = characteristic;
      peripheral = servicePeripheral_;
    }
    if (restoring) {
      if (delegate) delegate->onCharacteristicFound_ReceiveData_RestoreState();
    } else {
      // The controller hears of the characteristic before notifications are requested.
      if (delegate) delegate->onCharacteristicFound_ReceiveData();
      if (peripheral) peripheral->setNotifyValue(true, characteristic);
    }
  }
}

void GA_BTv4PeripheralService::restoreCharacteristics() {
  auto peripheral = this->peripheral();
  {
    std::lock_guard lock(mutex_);
    // Cleared first, so that a peripheral without the service, or no peripheral, leaves none
    // recorded.
    objCBService_DireRuz_.reset();
  }
  if (!peripheral) return;
  for (const auto& service : peripheral->services()) {
    if (!serviceUUIDEquals(service->uuid(), kGA_ServiceUUID_DireRuz)) continue;
    {
      std::lock_guard lock(mutex_);
      objCBService_DireRuz_ = service;
    }
    for (const auto& characteristic : service->characteristics()) {
      examineCharacteristic(characteristic, true);
    }
    return;
  }
}

void GA_BTv4PeripheralService::setupReadCharacteristicNotify() {
  std::shared_ptr<ble::Peripheral> peripheral;
  std::shared_ptr<ble::Characteristic> receive;
  {
    std::lock_guard lock(mutex_);
    peripheral = servicePeripheral_;
    receive = objCBCharacteristic_ReceiveData_;
  }
  if (peripheral && receive) peripheral->setNotifyValue(true, receive);
}

void GA_BTv4PeripheralService::setCharacteristicNotifications(bool enabled) {
  std::shared_ptr<ble::Peripheral> peripheral;
  std::string receiveUUID;
  {
    std::lock_guard lock(mutex_);
    peripheral = servicePeripheral_;
    receiveUUID = objCBUUID_ReceiveData_;
  }
  if (!peripheral) return;
  // Searches the peripheral's own service list instead of using the stored characteristic, so it
  // also works when none has been stored yet. With no services discovered it does nothing.
  for (const auto& service : peripheral->services()) {
    if (!serviceUUIDEquals(service->uuid(), kGA_ServiceUUID_DireRuz)) continue;
    for (const auto& characteristic : service->characteristics()) {
      if (serviceUUIDEquals(characteristic->uuid(), receiveUUID)) {
        peripheral->setNotifyValue(enabled, characteristic);
      }
    }
  }
}

// ---- Receiving ----

void GA_BTv4PeripheralService::peripheralDidUpdateValueForCharacteristic(
    ble::Peripheral& peripheral, const std::shared_ptr<ble::Characteristic>& characteristic,
    const std::optional<ble::Error>& error) {
  if (!isOwn(peripheral)) return;
  // An error object with code 0 is let through as a normal value; the discovery handlers stop on
  // any error object.
  if (error && error->code != 0) return;
  std::shared_ptr<ble::Characteristic> receive;
  std::string receiveUUID;
  {
    std::lock_guard lock(mutex_);
    receive = objCBCharacteristic_ReceiveData_;
    receiveUUID = objCBUUID_ReceiveData_;
  }
  if (!serviceUUIDEquals(characteristic->uuid(), receiveUUID)) return;
  // The value comes from the stored receive characteristic; the reported one is used only while
  // none is stored.
  const Bytes value = receive ? receive->value() : characteristic->value();
  if (auto delegate = controller()) delegate->onReceivedBTv4Data(value, shared_from_this());
}

void GA_BTv4PeripheralService::peripheralDidWriteValueForCharacteristic(
    ble::Peripheral& /*peripheral*/, const std::shared_ptr<ble::Characteristic>& characteristic,
    const std::optional<ble::Error>& error) {
  if (!serviceUUIDEquals(characteristic->uuid(), kGA_CharacteristicUUID_SendData)) return;
  if (error) {
    // A write the reader refused is not delivered: the send it belongs to
    // ends (the waiters above still hear that the write is over).
    ORIN_LOG(Warning, kServiceLogTag, "BTv4 write failed: " + error->message);
  }
  {
    // Counted under the condition's lock, so that a sender between its
    // check and its wait cannot miss it.
    std::lock_guard lock(written_);
    // Both counters change under one lock, so a sender that sees the write completed also sees
    // whether it failed.
    if (error) failedWrites_.fetch_add(1);
    didWriteValueCompletedCount_.fetch_add(1);
  }
  written_.broadcast();
  // Reported for refused writes too, so the controller cannot take this call as proof of delivery.
  if (auto delegate = controller()) delegate->onDidWriteValue();
}

void GA_BTv4PeripheralService::peripheralDidReadRSSI(ble::Peripheral& /*peripheral*/, int rssi,
                                                     const std::optional<ble::Error>& /*error*/) {
  if (auto delegate = controller()) delegate->onReceivedRSSI(rssi);
}

// ---- Sending ----

bool GA_BTv4PeripheralService::isLinkUp(const std::shared_ptr<ble::Peripheral>& peripheral) const {
  // All three must hold: no end was signalled, the platform still reports a connection, and
  // reset() has not dropped this peripheral since the send began.
  return !linkEnded_.load() && peripheral->state() == ble::PeripheralState::Connected &&
         this->peripheral() == peripheral;
}

void GA_BTv4PeripheralService::linkEnded() {
  {
    std::lock_guard lock(written_);
    // Set under the condition's lock so that a sender about to wait cannot miss it. Nothing sets
    // it back to false, so a service object serves one link and a new connection needs a new
    // object.
    linkEnded_.store(true);
  }
  written_.broadcast();
}

void GA_BTv4PeripheralService::sendData(const Bytes& data) {
  // Held for the whole send, so the chunks of two callers never mix; a second caller blocks until
  // the first send is over.
  std::lock_guard send(sendMutex_);
  std::shared_ptr<ble::Peripheral> peripheral;
  std::shared_ptr<ble::Characteristic> characteristic;
  {
    // Released before writing: the event handlers need mutex_ to reach the controller while a
    // chunked send is waiting.
    std::lock_guard lock(mutex_);
    peripheral = servicePeripheral_;
    characteristic = objCBCharacteristic_SendData_;
  }
  if (!peripheral || !characteristic) return;
  if (objClientCode_.load() != 11) {
    peripheral->writeValue(data, characteristic, ble::WriteType::WithResponse);
    return;
  }
  sendChunked(peripheral, characteristic, data);
}

void GA_BTv4PeripheralService::sendChunked(
    const std::shared_ptr<ble::Peripheral>& peripheral,
    const std::shared_ptr<ble::Characteristic>& characteristic, const Bytes& data) {
  // Read once, so a mode change during a send takes effect with the next one.
  const bool withResponse = writeResponseMode() == 0;
  // The failure count at the start; any later difference means that a write was refused during
  // this send.
  const int failedBefore = failedWrites_.load();
  int paced = 0;
  // 40 bytes go out as 18, 18 and 4. Empty data writes nothing here, while the single-write path
  // passes it on to the peripheral.
  for (std::size_t at = 0; at < data.size(); at += kServiceChunkSize) {
    const std::size_t end = std::min(data.size(), at + kServiceChunkSize);
    const Bytes chunk(data.begin() + static_cast<std::ptrdiff_t>(at),
                      data.begin() + static_cast<std::ptrdiff_t>(end));
    // Must be read before the write, since the confirmation may arrive before the wait begins.
    // From the initial -1, the first confirmation makes the count 0, which is greater than the
    // noted -1 and ends the loop.
    const int noted = didWriteValueCompletedCount_.load();
    if (withResponse) {
      peripheral->writeValue(chunk, characteristic, ble::WriteType::WithResponse);
      std::unique_lock lock(written_);
      while (didWriteValueCompletedCount_.load() <= noted && isLinkUp(peripheral)) {
        // Waits in short steps because the peripheral's state can change without a broadcast on
        // this condition; each step tests the link again.
        written_.waitFor(kServiceConfirmationStep);
      }
      if (failedWrites_.load() != failedBefore) {
        ORIN_LOG(Warning, kServiceLogTag, "BTv4 chunked send ended by a failed write");
        return;
      }
    } else {
      peripheral->writeValue(chunk, characteristic, ble::WriteType::WithoutResponse);
      // The first three chunks raise the counter to 1, 2 and 3; the fourth finds 3, pauses and
      // sets it back to 0. Eight chunks therefore pause after the fourth and the eighth, even if
      // no chunk follows.
      if (paced == 3) {
        std::unique_lock lock(written_);
        // A fixed end time, so that being woken early by a broadcast neither shortens nor
        // lengthens the pause; only the end of the link cuts it short.
        const double until =
            platform::now() + writeWithoutResponseDelayInterval() * kServicePauseUnit;
        while (platform::now() < until && isLinkUp(peripheral)) written_.waitUntil(until);
        paced = 0;
      } else {
        ++paced;
      }
    }
    // Leaves the remaining chunks unwritten once the link is down; the caller gets no result that
    // tells it so.
    if (!isLinkUp(peripheral)) return;
  }
}

// ---- Class level and helpers ----

void GA_BTv4PeripheralService::setWriteResponseMode(int mode) {
  serviceWriteResponseMode().store(mode != 0 ? 1 : 0);
}

int GA_BTv4PeripheralService::writeResponseMode() { return serviceWriteResponseMode().load(); }

void GA_BTv4PeripheralService::setWriteWithoutResponseDelayInterval(double interval) {
  serviceWriteWithoutResponseDelay().store(interval);
}

double GA_BTv4PeripheralService::writeWithoutResponseDelayInterval() {
  return serviceWriteWithoutResponseDelay().load();
}

std::string GA_BTv4PeripheralService::Convert128bitUUID2PunctuatedByHyphens(std::string_view text) {
  // Only the length is tested, not whether the characters are hex digits. The result has 32
  // characters and 4 hyphens, hence the 36 reserved below.
  if (text.size() != 32) return std::string(text);
  std::string out;
  out.reserve(36);
  const std::size_t groups[] = {8, 4, 4, 4, 12};
  std::size_t at = 0;
  for (std::size_t length : groups) {
    if (at != 0) out += '-';
    out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

// Compares part by part as numbers, with missing parts counted as 0. System "10.0" against "9.3"
// is decided by 10 > 9, where a text comparison would say the opposite; "7.1" against "7.1.0" has
// no differing part and gives true.
bool GA_BTv4PeripheralService::isIosVersionLargerOrEqual(std::string_view version) {
  const std::vector<int> system = serviceVersionParts(ui::Device::current().systemVersion);
  const std::vector<int> wanted = serviceVersionParts(version);
  const std::size_t n = std::max(system.size(), wanted.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int a = i < system.size() ? system[i] : 0;
    const int b = i < wanted.size() ? wanted[i] : 0;
    if (a != b) return a > b;
  }
  return true;
}

GA_BTv4PeripheralService::Bytes GA_BTv4PeripheralService::hexStringToBytes(std::string_view text) {
  Bytes out;
  out.reserve(text.size() / 2);
  // Pairs are taken by position and separators are not skipped: "A5 0F" gives A5 from the first
  // pair, 0 from the space and "0", and the final "F" is left over.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    const int high = serviceHexDigit(text[i]);
    const int low = serviceHexDigit(text[i + 1]);
    out.push_back(high < 0 || low < 0 ? 0 : static_cast<std::uint8_t>(high << 4 | low));
  }
  return out;
}
