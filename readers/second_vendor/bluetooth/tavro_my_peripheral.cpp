/*
 * Drives one Bluetooth LE peripheral through the characteristics set on it: information reads,
 * transparent data, connection parameters, vendor commands and renaming. Requests return before
 * their outcome is known; answers are handed in through connectionParameterValue and
 * updateAirPatchEvent, which use the stored step or action to tell which operation they belong to
 * and then call the proprietary delegate. Vendor commands need the MP enable command first, and a
 * rename goes through enable, E2prom write and memory write, the later stages waiting in a task
 * queue that good events advance. Methods copy the fields they need under lock_ and release it
 * before calling the peripheral, a delegate or a queued task.
 */
#include "readers/second_vendor/bluetooth/tavro_my_peripheral.h"

#include <algorithm>
#include <array>

#include "platform/foundation/log.h"
#include "platform/foundation/timer.h"

namespace {

constexpr const char* kMyPeripheralLogTag = "TavroMyPeripheral";

// Vendor command codes. The same code is the first byte of a command written to the air patch
// characteristic and the second byte of the event that answers it, where updateAirPatchEvent
// switches on it.
constexpr std::uint8_t kAirPatchMPEnable = 0x03;
constexpr std::uint8_t kAirPatchReadMemory = 0x08;
constexpr std::uint8_t kAirPatchWriteMemory = 0x09;
constexpr std::uint8_t kAirPatchReadE2prom = 0x0A;
constexpr std::uint8_t kAirPatchWriteE2prom = 0x0B;
// Most data bytes one vendor write carries after its four header bytes; tavroVendorWrite cuts
// longer data to this.
constexpr std::size_t kVendorDataMax = 16;
// Pause before the connection parameters are read again, both after a new request and after a
// reply whose status is still not 0.
constexpr double kParameterRecheckSeconds = 0.5;

TavroISError makeTavroISError(const std::string& domain, int code, const std::string& description) {
  TavroISError error(domain, code);
  error.setErrorDescription(description);
  return error;
}
// The message serves as both domain and description, so these errors are told apart by text rather
// than by code: -1 and -4 are each used for more than one cause.
TavroISError makeTavroISError(const std::string& domain, int code) {
  return makeTavroISError(domain, code, domain);
}

// Vendor addresses go high byte first, so 0x4E0B becomes 4E 0B. The cast to unsigned comes before
// the shift so that a negative int16 keeps its bit pattern: -32752 is sent as 80 10.
void appendAddress(ble::Bytes& out, std::int16_t address) {
  const auto value = static_cast<std::uint16_t>(address);
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// Connection parameters go low byte first, the reverse of vendor addresses: 80 becomes 50 00.
void appendLittle16(ble::Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The array access is unchecked, so offset must be at most kBytes - 2.
std::uint16_t little16At(const std::array<std::uint8_t, CONNECTION_PARAMETER_FORMAT::kBytes>& bytes,
                         std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// Bytes in the UTF-8 sequence that starts with this lead byte.
std::size_t utf8SequenceLength(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

// The record is the status byte followed by four 16-bit values, which must stay in the order
// fromBytes reads them. Status 0xFF, intervals 64 and 80, latency 2 and timeout 100 give FF 40 00
// 50 00 02 00 64 00.
ble::Bytes CONNECTION_PARAMETER_FORMAT::bytes() const {
  ble::Bytes out{status};
  appendLittle16(out, minInterval);
  appendLittle16(out, maxInterval);
  appendLittle16(out, latency);
  appendLittle16(out, connectionTimeout);
  return out;
}

CONNECTION_PARAMETER_FORMAT CONNECTION_PARAMETER_FORMAT::fromBytes(const ble::Bytes& value) {
  std::array<std::uint8_t, kBytes> raw{};
  // Copying into a zeroed array of fixed size lets a value of any length be decoded: missing bytes
  // read as 0 and extra bytes are ignored.
  std::copy_n(value.begin(), std::min(value.size(), raw.size()), raw.begin());
  CONNECTION_PARAMETER_FORMAT record;
  record.status = raw[0];
  record.minInterval = little16At(raw, 1);
  record.maxInterval = little16At(raw, 3);
  record.latency = little16At(raw, 5);
  record.connectionTimeout = little16At(raw, 7);
  return record;
}

// The burst sender is made with the object, which is why sendTransparentData uses transmit_
// without a null check.
TavroMyPeripheral::TavroMyPeripheral() : transmit_(std::make_shared<ReliableBurstData>()) {}

// ---- Properties ----

#define TAVRO_FIELD_ACCESSORS(Type, getter, setter, field) \
  Type TavroMyPeripheral::getter() const {                 \
    std::lock_guard guard(lock_);                          \
    return field;                                          \
  }                                                        \
  void TavroMyPeripheral::setter(Type value) {             \
    std::lock_guard guard(lock_);                          \
    field = std::move(value);                              \
  }
// Each getter returns a copy taken under lock_, so a caller may go on using a peripheral that a
// setter replaces meanwhile. Two getters in a row are not one consistent snapshot; code that needs
// several fields to agree takes the lock once, as sendTransparentData does.
TAVRO_FIELD_ACCESSORS(std::uint8_t, connectStatus, setConnectStatus, connectStaus_)
TAVRO_FIELD_ACCESSORS(bool, canSendData, setCanSendData, canSendData_)
TAVRO_FIELD_ACCESSORS(std::uint8_t, updateConnectionParameterStep, setUpdateConnectionParameterStep,
                      updateConnectionParameterStep_)
TAVRO_FIELD_ACCESSORS(bool, vendorMPEnable, setVendorMPEnable, vendorMPEnable_)
TAVRO_FIELD_ACCESSORS(bool, isNotifying, setIsNotifying, isNotifying_)
TAVRO_FIELD_ACCESSORS(std::int16_t, airPatchAction, setAirPatchAction, airPatchAction_)
TAVRO_FIELD_ACCESSORS(std::shared_ptr<ble::Peripheral>, peripheral, setPeripheral, peripheral_)
TAVRO_FIELD_ACCESSORS(std::string, advName, setAdvName, advName_)
TAVRO_FIELD_ACCESSORS(TavroMyPeripheral::CharacteristicPtr, airPatchChar, setAirPatchChar, airPatchChar_)
TAVRO_FIELD_ACCESSORS(TavroMyPeripheral::CharacteristicPtr, transparentDataWriteChar, setTransparentDataWriteChar,
                      transparentDataWriteChar_)
TAVRO_FIELD_ACCESSORS(TavroMyPeripheral::CharacteristicPtr, transparentDataReadChar, setTransparentDataReadChar,
                      transparentDataReadChar_)
TAVRO_FIELD_ACCESSORS(TavroMyPeripheral::CharacteristicPtr, connectionParameterChar, setConnectionParameterChar,
                      connectionParameterChar_)
TAVRO_FIELD_ACCESSORS(TavroMyPeripheral::CharacteristicPtr, manufactureNameChar, setManufactureNameChar, manufactureNameChar_)
TAVRO_FIELD_ACCESSORS(TavroMyPeripheral::CharacteristicPtr, modelNumberChar, setModelNumberChar, modelNumberChar_)
TAVRO_FIELD_ACCESSORS(TavroMyPeripheral::CharacteristicPtr, serialNumberChar, setSerialNumberChar, serialNumberChar_)
TAVRO_FIELD_ACCESSORS(TavroMyPeripheral::CharacteristicPtr, hardwareRevisionChar, setHardwareRevisionChar, hardwareRevisionChar_)
TAVRO_FIELD_ACCESSORS(TavroMyPeripheral::CharacteristicPtr, firmwareRevisionChar, setFirmwareRevisionChar, firmwareRevisionChar_)
TAVRO_FIELD_ACCESSORS(TavroMyPeripheral::CharacteristicPtr, softwareRevisionChar, setSoftwareRevisionChar, softwareRevisionChar_)
TAVRO_FIELD_ACCESSORS(TavroMyPeripheral::CharacteristicPtr, systemIDChar, setSystemIDChar, systemIDChar_)
TAVRO_FIELD_ACCESSORS(TavroMyPeripheral::CharacteristicPtr, certDataListChar, setCertDataListChar, certDataListChar_)
TAVRO_FIELD_ACCESSORS(TavroMyPeripheral::CharacteristicPtr, specificChar1, setSpecificChar1, specificChar1_)
TAVRO_FIELD_ACCESSORS(TavroMyPeripheral::CharacteristicPtr, specificChar2, setSpecificChar2, specificChar2_)
#undef TAVRO_FIELD_ACCESSORS

#define TAVRO_DELEGATE_ACCESSORS(getter, setter, field)                              \
  std::shared_ptr<MyPeripheralDelegate> TavroMyPeripheral::getter() const {           \
    std::lock_guard guard(lock_);                                                     \
    return field.lock();                                                              \
  }                                                                                   \
  void TavroMyPeripheral::setter(std::weak_ptr<MyPeripheralDelegate> delegate) {      \
    std::lock_guard guard(lock_);                                                     \
    field = std::move(delegate);                                                      \
  }
TAVRO_DELEGATE_ACCESSORS(transDataDelegate, setTransDataDelegate, transDataDelegate_)
TAVRO_DELEGATE_ACCESSORS(proprietaryDelegate, setProprietaryDelegate, proprietaryDelegate_)
TAVRO_DELEGATE_ACCESSORS(deviceInfoDelegate, setDeviceInfoDelegate, deviceInfoDelegate_)
#undef TAVRO_DELEGATE_ACCESSORS

CONNECTION_PARAMETER_FORMAT TavroMyPeripheral::backupConnectionParameter() const {
  std::lock_guard guard(lock_);
  return backupConnectionParameter_;
}
void TavroMyPeripheral::setBackupConnectionParameter(const CONNECTION_PARAMETER_FORMAT& parameter) {
  std::lock_guard guard(lock_);
  backupConnectionParameter_ = parameter;
}
CONNECTION_PARAMETER_FORMAT TavroMyPeripheral::connectionParameter() const {
  std::lock_guard guard(lock_);
  return connectionParameter_;
}
void TavroMyPeripheral::setConnectionParameter(const CONNECTION_PARAMETER_FORMAT& parameter) {
  std::lock_guard guard(lock_);
  connectionParameter_ = parameter;
}
std::string TavroMyPeripheral::deviceName() const {
  std::lock_guard guard(lock_);
  return deviceName_;
}
std::size_t TavroMyPeripheral::queuedTaskCount() const {
  std::lock_guard guard(lock_);
  return queuedTask_.size();
}

// ---- Device Information ----

void TavroMyPeripheral::read(const CharacteristicPtr& characteristic) {
  // A characteristic discovery did not find cannot be read.
  auto device = peripheral();
  if (device && characteristic) device->readValue(characteristic);
}

// These reads return nothing and give no sign when the characteristic or the peripheral is
// missing, because read() then simply does nothing.
void TavroMyPeripheral::readManufactureName() { read(manufactureNameChar()); }
void TavroMyPeripheral::readModelNumber() { read(modelNumberChar()); }
void TavroMyPeripheral::readSerialNumber() { read(serialNumberChar()); }
void TavroMyPeripheral::readHardwareRevision() {
  ORIN_LOG(Debug, kMyPeripheralLogTag, "readHardwareRevision");
  read(hardwareRevisionChar());
}
void TavroMyPeripheral::readFirmwareRevision() { read(firmwareRevisionChar()); }
void TavroMyPeripheral::readSoftwareRevison() { read(softwareRevisionChar()); }
void TavroMyPeripheral::readSystemID() { read(systemIDChar()); }
void TavroMyPeripheral::readCertificationData() { read(certDataListChar()); }
void TavroMyPeripheral::readSpecificUUID1() { read(specificChar1()); }
void TavroMyPeripheral::readSpecificUUID2() { read(specificChar2()); }

// ---- Transparent data ----

std::int64_t TavroMyPeripheral::sendTransparentData(const ble::Bytes& data, std::int64_t type) {
  std::shared_ptr<ble::Peripheral> device;
  CharacteristicPtr write;
  {
    // The permission, the peripheral and the characteristic are taken under one lock so that they
    // belong together; the write itself happens after the lock is released.
    std::lock_guard guard(lock_);
    if (!canSendData_ || !transparentDataWriteChar_) return 0;
    device = peripheral_;
    write = transparentDataWriteChar_;
  }
  const unsigned properties = write->properties();
  const bool hasWrite = (properties & ble::kPropertyWrite) != 0;
  const bool hasWithoutResponse = (properties & ble::kPropertyWriteWithoutResponse) != 0;
  auto withResponse = [&] {
    if (device) device->writeValue(data, write, ble::WriteType::WithResponse);
    return std::int64_t{0};
  };
  auto burst = [&] {
    transmit_->reliableBurstTransmit(data, write);
    return std::int64_t{1};
  };
  switch (type) {
    case 0:
      // Type 0 prefers the acknowledged write and uses the burst sender only where the
      // characteristic has no write property.
      return hasWrite ? withResponse() : burst();
    case 1:
      // Type 1 prefers the burst sender, which needs write without response; lacking that, the
      // data goes as one acknowledged write and the answer is 0 instead of 1.
      return hasWithoutResponse ? burst() : withResponse();
    default:
      // Other types ask for one plain write without response, past the burst sender, and fall back
      // to an acknowledged write where that property is missing.
      if (!hasWithoutResponse) return withResponse();
      if (device) device->writeValue(data, write, ble::WriteType::WithoutResponse);
      return type;
  }
}

void TavroMyPeripheral::setTransDataNotification(bool enabled) {
  auto readChar = transparentDataReadChar();
  ORIN_LOG(Debug, kMyPeripheralLogTag,
           "setTransDataNotification " + (readChar ? readChar->uuid() : std::string("(none)")));
  auto device = peripheral();
  if (readChar && device) device->setNotifyValue(enabled, readChar);
}

// ---- Connection parameters ----

void TavroMyPeripheral::checkIsAllowUpdateConnectionParameter() {
  // The step is set before the read because connectionParameterValue decides by it: at step 0 the
  // record's status is reported as whether an update is allowed.
  setUpdateConnectionParameterStep(0);
  readConnectionParameters();
}

// Interval and timeout are in milliseconds, the latency a count of intervals. An empty answer
// means only that the request passed the checks and was handed over; the outcome is polled for and
// reaches the delegate later through connectionParameterValue.
std::optional<TavroISError> TavroMyPeripheral::setMaxConnectionInterval(std::uint16_t interval,
                                                                        std::uint16_t connectionTimeout,
                                                                        std::uint16_t connectionLatency) {
  CharacteristicPtr characteristic;
  std::shared_ptr<ble::Peripheral> device;
  CONNECTION_PARAMETER_FORMAT request;
  {
    std::lock_guard guard(lock_);
    // Status 1 in the backup record marks an update still under way, so a second request is
    // refused until compareBackupConnectionParameter clears the mark.
    if (backupConnectionParameter_.status == 1) return makeTavroISError("Last operation does not complete yet!", -1);
    if (!connectionParameterChar_) return makeTavroISError("Can't get the characteristic!", -1);
    if (interval < 20) return makeTavroISError("Max Connection Interval must not be less than 20 ms!", -1);
    if (interval > 2000) return makeTavroISError("Max Connection Interval must be less than 2000 ms!", -2);
    if (connectionTimeout < 500) return makeTavroISError("Connection Timeout must not be less than 500 ms!", -3);
    if (connectionTimeout > 6000) return makeTavroISError("Connection Timeout must be less than 6000 ms!", -4);
    // This check also guarantees that the latency loop below finds a value: with n at 0 the events
    // equal the interval, which then meets both conditions.
    if (connectionTimeout < 3 * interval) {
      return makeTavroISError("Connection Timeout must greater than three times Max Connection Interval!", -4);
    }
    if (backupConnectionParameter_.status != 0xFF) backupConnectionParameter_.status = 1;

    request.status = 0xFF;
    // Intervals are sent in units of 1.25 ms, the maximum rounded to the nearest unit and the
    // minimum set 20 ms lower but at least 8 units. For 100 ms that is 80 and 64; for 20 ms it is
    // 16 and 8.
    request.maxInterval = static_cast<std::uint16_t>(interval / 1.25 + 0.5);
    request.minInterval = std::max<std::uint16_t>(static_cast<std::uint16_t>((interval - 20) / 1.25), 8);
    // The timeout is sent in units of 10 ms, with the remainder dropped: 1005 ms becomes 100.
    request.connectionTimeout = static_cast<std::uint16_t>(connectionTimeout / 10);
    std::uint16_t latency = 0;
    // Searches downwards for the largest latency, at most 4, whose n + 1 intervals last no more
    // than 2000 ms and fit three times into the timeout. With 100 ms and 1000 ms, n = 4 needs 1500
    // and n = 3 needs 1200, so n = 2, needing 900, is taken.
    for (int n = 4; n >= 0; --n) {
      const int events = (n + 1) * interval;
      if (events <= 2000 && connectionTimeout >= 3 * events) {
        latency = static_cast<std::uint16_t>(n);
        break;
      }
    }
    // The caller's latency is an upper limit, not a demand: asking for 4 in the example above
    // still sends 2, and asking for 0 sends 0.
    request.latency = std::min(latency, connectionLatency);
    connectionParameter_ = request;
    characteristic = connectionParameterChar_;
    device = peripheral_;
    // Step 1 must be in place before the write and the poll, so that the next record is taken as
    // the outcome of this request and not as the answer to an allow query.
    updateConnectionParameterStep_ = 1;
  }
  if (device) device->writeValue(request.bytes(), characteristic, ble::WriteType::WithResponse);
  checkConnectionParameterStatus();
  return std::nullopt;
}

void TavroMyPeripheral::readConnectionParameters() { read(connectionParameterChar()); }

void TavroMyPeripheral::checkConnectionParameterStatus() {
  // The one-shot timer holds only a weak pointer, so a pending check neither keeps the object
  // alive nor touches it after its end. The object must be owned by a shared_ptr; otherwise the
  // pointer is empty and the read never happens.
  std::weak_ptr<TavroMyPeripheral> weak = weak_from_this();
  platform::Timer::scheduled(kParameterRecheckSeconds, false, [weak](platform::Timer&) {
    if (auto self = weak.lock()) self->readConnectionParameters();
  });
}

CONNECTION_PARAMETER_FORMAT* TavroMyPeripheral::retrieveBackupConnectionParameter() {
  return &backupConnectionParameter_;
}

// Not a pure comparison: it first sets the backup's status to 0, which ends the mark made by
// setMaxConnectionInterval and lets the next request through. True means the parameters are the
// same as before.
bool TavroMyPeripheral::compareBackupConnectionParameter(const CONNECTION_PARAMETER_FORMAT& parameter) {
  std::lock_guard guard(lock_);
  backupConnectionParameter_.status = 0;
  return backupConnectionParameter_ == parameter;
}

void TavroMyPeripheral::updateBackupConnectionParameter(const CONNECTION_PARAMETER_FORMAT& parameter) {
  setBackupConnectionParameter(parameter);
}

void TavroMyPeripheral::connectionParameterValue(const ble::Bytes& value) {
  const auto record = CONNECTION_PARAMETER_FORMAT::fromBytes(value);
  auto delegate = proprietaryDelegate();
  const std::uint8_t step = updateConnectionParameterStep();
  // No update is being followed at step 0, so the record answers
  // checkIsAllowUpdateConnectionParameter, with status 0 meaning allowed.
  if (step == 0) {
    if (delegate && delegate->respondsTo(MyPeripheralDelegate::kDidUpdateConnectionParameterAllowStatus)) {
      delegate->MyPeripheralDidUpdateConnectionParameterAllowStatus(*this, record.status == 0);
    }
    return;
  }
  if (step != 1) return;
  // A status other than 0 means the update is not finished. Another read is scheduled, and this
  // repeats every half second for as long as such records come in.
  if (record.status != 0) {
    ORIN_LOG(Debug, kMyPeripheralLogTag, "[CBController] check connection parameter status again");
    checkConnectionParameterStatus();
    return;
  }
  if (!delegate || !delegate->respondsTo(MyPeripheralDelegate::kDidUpdateConnectionParameterStatus)) return;
  // Turns the units back into milliseconds, dropping fractions: 81 units are 101.25 ms and are
  // reported as 101.
  const auto interval = static_cast<std::uint16_t>(record.maxInterval * 1.25);
  const auto timeout = static_cast<std::uint16_t>(record.connectionTimeout * 10);
  // The delegate's flag says whether the parameters changed: false when they equal the backup,
  // true when they differ. The new record becomes the backup only after the delegate returns.
  if (compareBackupConnectionParameter(record)) {
    delegate->MyPeripheralDidUpdateConnectionParameterStatus(*this, false, interval, timeout, record.latency);
  } else {
    delegate->MyPeripheralDidUpdateConnectionParameterStatus(*this, true, interval, timeout, record.latency);
    updateBackupConnectionParameter(record);
  }
}

// ---- Vendor commands ----

void TavroMyPeripheral::sendVendorMPEnable() {
  auto device = peripheral();
  auto airPatch = airPatchChar();
  if (!airPatch) return;
  if (device) {
    // Notifications are turned on before the enable command is written, so that the event
    // answering it can be received; that event is what releases the queued tasks.
    device->setNotifyValue(true, airPatch);
    device->writeValue({kAirPatchMPEnable}, airPatch, ble::WriteType::WithResponse);
  }
  // The flag is set on sending, not on the answer. A rename put off by changePeripheralName
  // therefore finds it set when it runs again and goes on to write, instead of enabling and
  // queueing itself once more.
  setVendorMPEnable(true);
}

void TavroMyPeripheral::writeVendorCommand(const ble::Bytes& command) {
  auto airPatch = airPatchChar();
  if (!airPatch) return;
  // The first vendor command brings the enable command with it and follows directly behind,
  // without waiting for the enable event as a rename does.
  if (!vendorMPEnable()) sendVendorMPEnable();
  if (auto device = peripheral()) device->writeValue(command, airPatch, ble::WriteType::WithResponse);
}

namespace {
// Builds command, address high byte first, length and data. The length is held between 0 and 16,
// so 20 bytes for address 0x000B go out as the command, 00 0B 10 and the first 16 bytes. Non-null
// data must hold at least that many readable bytes.
ble::Bytes tavroVendorWrite(std::uint8_t command, std::int16_t address, std::int16_t length,
                            const std::uint8_t* data) {
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int16_t>(length, 0)),
                                              kVendorDataMax);
  ble::Bytes bytes(4 + (data ? n : 0), 0);
  const auto value = static_cast<std::uint16_t>(address);
  bytes[0] = command;
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
  bytes[2] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[3] = static_cast<std::uint8_t>(n);
  for (std::size_t i = 0; data && i < n; ++i) bytes[4 + i] = data[i];
  return bytes;
}
// A read has the same four header bytes as a write and no data; the bytes come back in an event.
ble::Bytes tavroVendorRead(std::uint8_t command, std::int16_t address, std::int16_t length) {
  ble::Bytes bytes{command};
  appendAddress(bytes, address);
  bytes.push_back(static_cast<std::uint8_t>(length));
  return bytes;
}
}  // namespace

void TavroMyPeripheral::writeE2promValue(std::int16_t address, std::int16_t length, const std::uint8_t* data) {
  writeVendorCommand(tavroVendorWrite(kAirPatchWriteE2prom, address, length, data));
}
void TavroMyPeripheral::readE2promValue(std::int16_t address, std::int16_t length) {
  writeVendorCommand(tavroVendorRead(kAirPatchReadE2prom, address, length));
}
void TavroMyPeripheral::writeMemoryValue(std::int16_t address, std::int16_t length, const std::uint8_t* data) {
  writeVendorCommand(tavroVendorWrite(kAirPatchWriteMemory, address, length, data));
}
void TavroMyPeripheral::readMemoryValue(std::int16_t address, std::int16_t length) {
  writeVendorCommand(tavroVendorRead(kAirPatchReadMemory, address, length));
}

// ---- Renaming ----

ble::Bytes TavroMyPeripheral::nameBytes(const std::string& name) {
  ble::Bytes bytes;
  std::size_t at = 0;
  while (at < name.size()) {
    const std::size_t length = utf8SequenceLength(static_cast<std::uint8_t>(name[at]));
    if (at + length > name.size() || bytes.size() + length > kDeviceNameBytes) break;
    bytes.insert(bytes.end(), name.begin() + static_cast<std::ptrdiff_t>(at),
                 name.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  return bytes;
}

void TavroMyPeripheral::queueTask(std::function<void(TavroMyPeripheral&)> task) {
  std::lock_guard guard(lock_);
  queuedTask_.push_back(std::move(task));
}

// First half of a rename. It does nothing without the air patch characteristic, and success is
// reported only after the second half, changePeripheralNameMemory, has been answered.
void TavroMyPeripheral::changePeripheralName(const std::string& name) {
  if (!airPatchChar()) return;
  if (!vendorMPEnable()) {
    sendVendorMPEnable();
    // The name is captured by value because the task runs on a later event, when the caller's
    // string may be gone. The object is passed in when the task runs, so the queue holds no
    // reference to its owner.
    queueTask([name](TavroMyPeripheral& self) { self.changePeripheralName(name); });
    return;
  }
  ble::Bytes name16 = nameBytes(name);
  {
    std::lock_guard guard(lock_);
    // The local copy is padded with spaces, whereas the bytes sent are padded with zeros. The copy
    // fits because nameBytes never returns more than kDeviceNameBytes.
    deviceName_.assign(kDeviceNameBytes, ' ');
    std::copy(name16.begin(), name16.end(), deviceName_.begin());
  }
  // Padding has to come after the copy above, or its zeros would overwrite the spaces in
  // deviceName_. The full length is always written, so a shorter name leaves nothing of a longer
  // one behind.
  name16.resize(kDeviceNameBytes, 0);
  ble::Bytes command{kAirPatchWriteE2prom, 0x00, 0x0B, static_cast<std::uint8_t>(kDeviceNameBytes)};
  command.insert(command.end(), name16.begin(), name16.end());
  if (auto device = peripheral()) device->writeValue(command, airPatchChar(), ble::WriteType::WithResponse);
  // The action tells updateAirPatchEvent that the next E2prom write event belongs to a rename;
  // without it the event is ignored and the memory half would not start.
  setAirPatchAction(kRenameInE2prom);
  queueTask([name](TavroMyPeripheral& self) { self.changePeripheralNameMemory(name); });
}

// Second half of a rename, started from the queue once the E2prom write succeeded. The name is cut
// and padded exactly as in the first half, so both places receive the same bytes.
void TavroMyPeripheral::changePeripheralNameMemory(const std::string& name) {
  ble::Bytes name16 = nameBytes(name);
  name16.resize(kDeviceNameBytes, 0);
  ble::Bytes command{kAirPatchWriteMemory, 0x4E, 0x0B, static_cast<std::uint8_t>(kDeviceNameBytes)};
  command.insert(command.end(), name16.begin(), name16.end());
  writeVendorCommand(command);
  setAirPatchAction(kRenameInMemory);
}

// Runs only the oldest task, one per call, so that each stage waits for its own event. The task is
// moved out and run after the lock is released, because it calls methods that take lock_ and may
// queue a further task.
void TavroMyPeripheral::checkQueuedTask() {
  std::function<void(TavroMyPeripheral&)> task;
  {
    std::lock_guard guard(lock_);
    if (queuedTask_.empty()) return;
    task = std::move(queuedTask_.front());
    queuedTask_.pop_front();
  }
  task(*this);
}

// An empty error means the rename succeeded. It is called on a failed E2prom write, or else with
// the result of the memory write.
void TavroMyPeripheral::reportRename(const std::optional<TavroISError>& error) {
  auto delegate = proprietaryDelegate();
  if (delegate && delegate->respondsTo(MyPeripheralDelegate::kDidChangePeripheralName)) {
    delegate->MyPeripheralDidChangePeripheralName(*this, error);
  }
}

void TavroMyPeripheral::updateAirPatchEvent(const ble::Bytes& data) {
  // Status and command take the first two bytes; anything shorter cannot be matched to a command
  // and is dropped.
  if (data.size() < 2) return;
  std::array<std::uint8_t, kAirPatchEventBytes> event{};
  std::copy_n(data.begin(), std::min(data.size(), event.size()), event.begin());
  // The length counted is what was really copied, so the checks below compare against received
  // bytes and not against the zero filling of the array.
  const std::size_t size = std::min(data.size(), event.size());
  const std::uint8_t status = event[0];
  const std::uint8_t command = event[1];
  auto delegate = proprietaryDelegate();
  switch (command) {
    case kAirPatchMPEnable:
      // A good enable event releases one waiting task, such as a rename that was put off until
      // now.
      if (status == 0) checkQueuedTask();
      break;
    case kAirPatchReadMemory: {
      // Memory contents follow a five-byte head: status, command, two address bytes and the data
      // length. A length of 16 thus needs an event of at least 21 bytes.
      if (status != 0 || size < 5) break;
      const std::size_t length = event[4];
      // A reply shorter than its own length byte says is not trusted.
      if (size < 5 + length) break;
      if (delegate && delegate->respondsTo(MyPeripheralDelegate::kDidReceiveMemoryAddress)) {
        delegate->MyPeripheralDidReceiveMemoryAddress(*this, ble::Bytes{event[2], event[3]},
                                                      static_cast<std::int16_t>(length),
                                                      ble::Bytes(event.begin() + 5, event.begin() + 5 + static_cast<std::ptrdiff_t>(length)));
      }
      break;
    }
    case kAirPatchWriteMemory:
      // Ordinary memory writes and the second half of a rename are answered with the same command
      // code; only the stored action decides which callback hears the result.
      if (airPatchAction() == kRenameInMemory) {
        reportRename(status == 0 ? std::nullopt
                                 : std::optional(makeTavroISError("Change peripheral name fail!", -3,
                                                                  "Write device name to Xmemory fail!")));
      } else if (delegate && delegate->respondsTo(MyPeripheralDelegate::kDidWriteMemoryAddress)) {
        delegate->MyPeripheralDidWriteMemoryAddress(
            *this, status == 0 ? std::nullopt
                               : std::optional(makeTavroISError("Write Memory Address fail!", -3,
                                                                "Write to Xmemory fail!")));
      }
      break;
    case kAirPatchWriteE2prom:
      if (airPatchAction() != kRenameInE2prom) break;
      if (status == 0) {
        // Takes up the task changePeripheralName queued behind its E2prom write, which writes the
        // name to memory. Nothing is reported yet, because the rename is only half done.
        checkQueuedTask();
      } else {
        reportRename(makeTavroISError("Change peripheral name fail!", -2, "Write device name to EEPROM fail!"));
      }
      break;
    default:
      break;
  }
}
