/*
 * Runs one Bluetooth LE link to a card reader: it scans, connects, finds the data characteristics,
 * sends framed commands and gathers notified pieces into reply frames. An open blocks its caller
 * while central callbacks settle startopen_ (the attempt has ended) and comm_state_ (the link is
 * up); both change through wait_, which the blocking calls wait on. After discovery a module check
 * goes from hardware revision to firmware revision to a memory value, and finishes by switching
 * notifications on. Reply frames go to a serial queue, the parser and then the communication
 * callback. mutex_ guards pointers, lists and UUIDs.
 */
#include "readers/second_vendor/bluetooth/it_bluetooth_controller.h"

#include <algorithm>

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/thread.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/value.h"

namespace {

constexpr const char* kLinkLogTag = "ITBluetoothController";
// Time between startScan and the actual scan request, in seconds. A stopScan or another startScan
// within it cancels the pending request.
constexpr platform::TimeInterval kScanStartDelay = 0.5;
// Both forms of openDevice pause this long, in seconds, before they stop the scan and ask for a
// connection. It comes on top of the caller's time-out.
constexpr platform::TimeInterval kOpenPause = 1.0;
// How long a close waits for the central to report the link's end.
constexpr platform::TimeInterval kCloseLimit = 5.0;
constexpr std::size_t kHexToBinLimit = 4096;

// Device Information characteristics.
constexpr const char* kManufacturerName = "2A29";
constexpr const char* kModelNumber = "2A24";
constexpr const char* kSerialNumber = "2A25";
constexpr const char* kHardwareRevision = "2A27";
constexpr const char* kFirmwareRevision = "2A26";
constexpr const char* kSoftwareRevision = "2A28";
constexpr const char* kSystemId = "2A23";
constexpr const char* kCertificationData = "2A2A";

// The module revisions whose memory the check looks at, as hex of their
// characters; the check compares the revision texts with the decimal
// digits stringFromHexString makes of them.
constexpr const char* kHardwareSpp = "353035305f535050";
constexpr const char* kHardwareBleTr = "353035305f424c455452";
constexpr const char* kFirmwareSpp = "32303233303230";
constexpr const char* kFirmwareBleTr = "32303032303130";
constexpr std::uint16_t kSppAddress = 0xD97E;
constexpr std::uint16_t kBleTrAddress = 0x4833;
constexpr std::uint16_t kPatchedValue = 0x0017;

// The serial queue every reply frame is parsed on, in order. It is not
// part of a link, so that a link may end on it.
std::shared_ptr<platform::SerialQueue> tavroParseQueue() {
  // Frames are handled one after another here, so a slow parser or callback delays the replies
  // behind it but cannot overtake them.
  static platform::Singleton<platform::SerialQueue> s;
  return s.get([] { return std::make_shared<platform::SerialQueue>("tavro.parse"); });
}

// Both sides are normalised, so a UUID given by a caller and one reported by the peripheral need
// not be spelled alike to match.
bool sameUUID(const std::string& a, const std::string& b) { return ble::normalizeUUID(a) == ble::normalizeUUID(b); }

// A prefix test, so text after the matched part does not matter. Hex that cannot be converted
// matches nothing.
bool beginsWithConversion(const std::string& text, const char* hex) {
  const auto prefix = stringFromHexString(hex);
  return prefix && text.starts_with(*prefix);
}

// Takes the bytes as they are, with no decoding or trimming; a zero byte in the value stays in the
// string.
std::string valueText(const ble::Bytes& value) { return std::string(value.begin(), value.end()); }

}  // namespace

// Each byte becomes its decimal number without padding, and the numbers are joined: "4D01" gives
// bytes 77 and 1, hence "771". The result cannot be turned back into bytes without knowing where
// each number ends. An odd number of digits gives nullopt, and empty input gives an empty string.
std::optional<std::string> stringFromHexString(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::uint8_t byte : tavro::hexToBytes(hex)) out += std::to_string(byte);
  return out;
}

tavro::Bytes HexToBin(std::string_view hex) { return tavro::hexToBytes(hex, kHexToBinLimit); }

// ---- Creation ----

std::shared_ptr<ITBluetoothController> ITBluetoothController::getInstance() {
  // open() runs after make_shared rather than in the constructor, because it passes
  // weak_from_this() to the central, and that is empty until a shared_ptr owns the object.
  static platform::Singleton<ITBluetoothController> s;
  return s.get([] {
    auto link = std::make_shared<ITBluetoothController>();
    link->open();
    return link;
  });
}

// Starts with a wrapper that has no peripheral set, so closeDevice before any open finds no
// peripheral to disconnect.
ITBluetoothController::ITBluetoothController() : myCurrentPeripheral_(std::make_shared<TavroMyPeripheral>()) {}

// Takes what it needs out of the members under the lock and calls the timer and the central after
// releasing it. The connection is cancelled only while the link counts as open; an attempt still
// under way is not cancelled here.
ITBluetoothController::~ITBluetoothController() {
  std::shared_ptr<ble::CentralManager> central;
  std::shared_ptr<TavroMyPeripheral> connected;
  std::shared_ptr<platform::Timer> scanStart;
  {
    std::lock_guard lock(mutex_);
    central = std::move(manager_);
    connected = connectedPeripheral_;
    scanStart = std::move(scanStartTimer_);
  }
  if (scanStart) scanStart->invalidate();
  if (central && comm_state_.load() && connected && connected->peripheral()) {
    central->cancelPeripheralConnection(connected->peripheral());
  }
}

// Makes a fresh central and forgets the configured UUIDs, so the two configure methods have to be
// called after this. The central gets a weak reference and does not keep the link alive.
// init_state_ is set here and cleared by the central's state report.
void ITBluetoothController::open() {
  auto central = ble::CentralManager::create(weak_from_this());
  {
    std::lock_guard lock(mutex_);
    manager_ = central;
    transServiceUUID_.reset();
    transTxUUID_.reset();
    transRxUUID_.reset();
    disUUID1_.reset();
    disUUID2_.reset();
    transparentDataWriteChar_.reset();
    transparentDataReadChar_.reset();
  }
  // comm_state_ and startopen_ are changed inside wait_.update throughout this code because waits
  // test them; init_state_ is not waited on and is stored directly.
  wait_.update([this] { comm_state_.store(false); });
  init_state_.store(true);
}

void ITBluetoothController::setDebug(int debug) { tavroLog1_.store(debug); }

void ITBluetoothController::debugLine(const std::string& line) const {
  if (debugging()) ORIN_LOG(Debug, kLinkLogTag, line);
}

// The callback is held weakly: its owner must keep it alive, and communication() returns null once
// it is gone, so each use tests the pointer first.
void ITBluetoothController::setCommunication(std::weak_ptr<CommunicationCallBack> callback) {
  std::lock_guard lock(mutex_);
  itcommunicatCallBack_ = std::move(callback);
}

std::shared_ptr<CommunicationCallBack> ITBluetoothController::communication() const {
  std::lock_guard lock(mutex_);
  return itcommunicatCallBack_.lock();
}

// The parser runs on the parse queue, not on the thread that sets it. A change takes effect for
// frames handled after it.
void ITBluetoothController::setParser(Parser parser) {
  std::lock_guard lock(mutex_);
  parser_ = std::move(parser);
}

// Hands out an owning copy, so callers can use the central without holding mutex_, even if open()
// replaces manager_ meanwhile.
std::shared_ptr<ble::CentralManager> ITBluetoothController::central() const {
  std::lock_guard lock(mutex_);
  return manager_;
}

// ---- Scanning ----

void ITBluetoothController::startScan(std::weak_ptr<DeviceSearchListener> listener) {
  std::weak_ptr<ITBluetoothController> weak = weak_from_this();
  // The timer captures a weak reference, so a pending scan does not keep the link alive and does
  // nothing once the link is gone.
  auto timer = platform::Timer::scheduled(platform::RunLoop::main(), kScanStartDelay, false, [weak](platform::Timer&) {
    if (auto self = weak.lock()) self->calldelegateonBluetoothStartScan();
  });
  std::shared_ptr<platform::Timer> previous;
  {
    std::lock_guard lock(mutex_);
    itdslistener_ = std::move(listener);
    // Each scan starts with an empty list, so wrappers and positions from an earlier scan no
    // longer lead to a device here.
    devicesList_.clear();
    previous = std::exchange(scanStartTimer_, timer);
  }
  // The new timer is already stored, so of several quick calls only the last one leads to a scan.
  // The old timer is invalidated outside the lock.
  if (previous) previous->invalidate();
}

// Runs when the delay has passed. It drops the spent timer, ends any running scan and starts a new
// one with no service named; the screening is done by name when a device is found.
void ITBluetoothController::calldelegateonBluetoothStartScan() {
  {
    std::lock_guard lock(mutex_);
    scanStartTimer_.reset();
  }
  auto manager = central();
  if (!manager) return;
  manager->stopScan();
  manager->scanForPeripheralsWithServices({});
}

// Covers both stages of a scan: the timer that has not fired and the scan the central is already
// running.
void ITBluetoothController::stopScan() {
  std::shared_ptr<platform::Timer> scanStart;
  {
    std::lock_guard lock(mutex_);
    scanStart = std::move(scanStartTimer_);
  }
  // A scan asked for but not started yet is not started any more.
  if (scanStart) scanStart->invalidate();
  if (auto manager = central()) manager->stopScan();
}

void ITBluetoothController::setItdeviceListener(std::weak_ptr<DeviceSearchListener> listener) {
  std::lock_guard lock(mutex_);
  itdeviceListener_ = std::move(listener);
}

// Returns null when no listener is set or its owner has released it, since only a weak reference
// is kept.
std::shared_ptr<DeviceSearchListener> ITBluetoothController::itdeviceListener() const {
  std::lock_guard lock(mutex_);
  return itdeviceListener_.lock();
}

void ITBluetoothController::centralManagerDidDiscoverPeripheral(ble::CentralManager&,
                                                               const std::shared_ptr<ble::Peripheral>& peripheral,
                                                               const platform::Value& advertisementData, int rssi) {
  if (debugging()) {
    debugLine(platform::format("found %s (rssi %d)", peripheral->identifier().c_str(), rssi));
    if (advertisementData.is_object()) {
      for (const auto& [key, value] : advertisementData.items()) debugLine("  " + key + ": " + value.dump());
    }
  }
  const std::string name = platform::stringOf(advertisementData, ble::kAdvertisementDataLocalNameKey);
  // A device that advertises no local name is neither listed nor reported, so openDevice with its
  // peripheral object will not find it in the list.
  if (name.empty()) return;
  addDiscoverPeripheral(peripheral, name);
}

// Finds a device by its peripheral object, not by name. A known one gets the new name and is
// returned without a second report; a new one is wrapped, listed and reported. The result is null
// when the list is full, so callers must test it.
std::shared_ptr<TavroMyPeripheral> ITBluetoothController::addDiscoverPeripheral(
    const std::shared_ptr<ble::Peripheral>& peripheral, const std::string& advName) {
  std::shared_ptr<TavroMyPeripheral> device;
  {
    std::lock_guard lock(mutex_);
    for (const auto& listed : devicesList_) {
      if (listed->peripheral() == peripheral) {
        listed->setAdvName(advName);
        return listed;
      }
    }
    // The device index is 8 bits wide: a scan keeps 255 devices.
    if (devicesList_.size() >= kMaxDevices) return nullptr;
    device = std::make_shared<TavroMyPeripheral>();
    device->setPeripheral(peripheral);
    device->setAdvName(advName);
    devicesList_.push_back(device);
  }
  // The report comes after mutex_ is released, because the delivery takes it again to fetch the
  // listener.
  calldelegateBluetoothaddDiscoverPeripheral(peripheral, advName);
  return device;
}

// The map carries two entries: the identifier leading to the name, and "mainKey" leading to the
// identifier. For identifier "A1" and name "R" it holds A1=R and mainKey=A1, so a receiver reads
// mainKey first and looks up the name with it. An empty identifier is replaced by eight zeros so
// that the key is not empty.
void ITBluetoothController::calldelegateBluetoothaddDiscoverPeripheral(
    const std::shared_ptr<ble::Peripheral>& peripheral, const std::string& advName) {
  const std::string identifier = peripheral->identifier().empty() ? "00000000" : peripheral->identifier();
  std::map<std::string, std::string> device{{identifier, advName}, {"mainKey", identifier}};
  std::weak_ptr<ITBluetoothController> weak = weak_from_this();
  platform::performOnMain([weak, peripheral, device] {
    if (auto self = weak.lock()) self->updateUI(peripheral, device);
  });
}

// The listener is looked up at delivery, not at discovery, so one set in between gets the report.
// The map form is optional and goes only to listeners that say they take it.
void ITBluetoothController::updateUI(const std::shared_ptr<ble::Peripheral>& peripheral,
                                     const std::map<std::string, std::string>& device) {
  auto listener = itdeviceListener();
  if (!listener) return;
  listener->discoverOneDevice(peripheral);
  if (listener->respondsToDiscoverBLeDevice()) listener->discoverBLeDevice(device);
}

// ---- State of the radio ----

void ITBluetoothController::centralManagerDidUpdateState(ble::CentralManager&) {
  debugLine("蓝牙对象初始化完成");
  init_state_.store(false);
  isLECapableHardware();
}

// More than a query: any state other than PoweredOn, including having no central, marks the link
// closed, and on the main thread also drops a partly received frame. PoweredOff is the one state
// reported to the communication callback; the others are only logged.
bool ITBluetoothController::isLECapableHardware() {
  auto manager = central();
  const ble::ManagerState state = manager ? manager->state() : ble::ManagerState::Unknown;
  if (state == ble::ManagerState::PoweredOn) {
    debugLine("Bluetooth is powered on");
    return true;
  }
  wait_.update([this] { comm_state_.store(false); });
  // What the link carried before the radio went is gone with it.
  if (platform::RunLoop::isMainThread()) assembler_.reset();
  switch (state) {
    case ble::ManagerState::PoweredOff:
      debugLine("Bluetooth is powered off");
      if (auto callback = communication()) callback->onError(kBluetoothOffCode, kBluetoothOffText);
      break;
    case ble::ManagerState::Unsupported:
      debugLine("The platform does not support Bluetooth LE");
      break;
    case ble::ManagerState::Unauthorized:
      debugLine("The application is not authorised to use Bluetooth LE");
      break;
    case ble::ManagerState::Resetting:
      debugLine("Bluetooth is resetting");
      break;
    default:
      debugLine("Bluetooth's state is unknown");
      break;
  }
  return false;
}

// ---- Opening ----

int ITBluetoothController::openDevice(const std::shared_ptr<ble::Peripheral>& peripheral,
                                      std::weak_ptr<CommunicationCallBack> cb, std::int64_t timeout) {
  // The callback is replaced even if the link is already open, so a call that returns 0 at once
  // still redirects later replies to the new callback.
  setCommunication(std::move(cb));
  if (comm_state_.load()) return 0;
  debugLine("tavro openDevice");
  wait_.pause(kOpenPause);
  stopScan();
  // Cleared before the connection is asked for, so that the wait below ends on this attempt and
  // not on the flag an earlier one left set.
  wait_.update([this] { startopen_.store(false); });
  std::shared_ptr<TavroMyPeripheral> device;
  {
    std::lock_guard lock(mutex_);
    // Matches by peripheral object. The position is kept because the discovery and value callbacks
    // find their wrapper through devicesListIndex_.
    for (std::size_t i = 0; i < devicesList_.size(); ++i) {
      if (devicesList_[i]->peripheral() != peripheral) continue;
      devicesListIndex_ = static_cast<int>(i);
      device = devicesList_[i];
      break;
    }
    // The status runs 0 for not connected, 1 for asked and 2 for connected. Only a device at 0 is
    // asked for, which keeps a second call from issuing a second request.
    if (device && device->connectStatus() == 0) {
      myCurrentPeripheral_ = device;
      connectedPeripheral_ = device;
      // Marked before the central is asked: its answer comes on another thread.
      device->setConnectStatus(1);
    } else {
      device.reset();  // unknown, or already connecting: no connection is asked for
    }
  }
  // Called with mutex_ released, as askToConnect takes it to fetch the central. With no device to
  // ask for, the wait below still runs and can be ended by an attempt already under way.
  if (device) askToConnect(device);
  return waitForOpen(timeout);
}

// Opens by identifier, without the device having been found in a scan: the central looks it up,
// and the main thread lists it and asks for the connection while this call waits. Returns 0 when
// the link is open and -1 otherwise.
int ITBluetoothController::openDevice(const std::string& identifier, std::weak_ptr<CommunicationCallBack> cbDelegate,
                                      std::int64_t timeout) {
  setCommunication(std::move(cbDelegate));
  if (comm_state_.load()) return 0;
  debugLine("tavro openDevice");
  wait_.pause(kOpenPause);
  stopScan();
  wait_.update([this] { startopen_.store(false); });
  auto manager = central();
  std::vector<std::shared_ptr<ble::Peripheral>> found;
  // Without a central the list stays empty, which the retrieval handler treats like an unknown
  // identifier.
  if (manager) found = manager->retrievePeripheralsWithIdentifiers({identifier});
  std::weak_ptr<ITBluetoothController> weak = weak_from_this();
  platform::performOnMain([weak, found] {
    if (auto self = weak.lock()) self->centralManagerDidRetrievePeripherals(found);
  });
  return waitForOpen(timeout);
}

// Turns looked-up peripherals into listed devices and connects them. If several are passed, the
// last one that could be listed ends up as the current device.
void ITBluetoothController::centralManagerDidRetrievePeripherals(
    const std::vector<std::shared_ptr<ble::Peripheral>>& peripherals) {
  if (peripherals.empty()) {
    // Nothing to connect to: setting startopen_ lets waitForOpen return -1 now instead of using up
    // its time-out.
    wait_.update([this] {
      startopen_.store(true);
      comm_state_.store(false);
    });
    return;
  }
  for (const auto& peripheral : peripherals) {
    // Retrieval brings no advertisement, so the peripheral's own name is used, or an empty one. A
    // device new to the list is also reported to the device listener.
    auto device = addDiscoverPeripheral(peripheral, peripheral->name().value_or(""));
    // Null means the list is full; the peripheral is then passed over.
    if (!device) continue;
    {
      std::lock_guard lock(mutex_);
      // Discovery fills in the wrapper at the device index: this one.
      const auto at = std::find(devicesList_.begin(), devicesList_.end(), device);
      if (at != devicesList_.end()) devicesListIndex_ = static_cast<int>(at - devicesList_.begin());
      myCurrentPeripheral_ = device;
      connectedPeripheral_ = device;
    }
    if (device->connectStatus() == 0) {
      // Marked before the request for the same reason as in openDevice: the answer may arrive
      // before askToConnect returns.
      device->setConnectStatus(1);
      askToConnect(device);
    }
  }
}

// Blocks until the attempt ends or the time runs out. The time-out is in milliseconds and loses
// its fraction: 2500 waits 2 seconds, while 900 or a negative value does not wait beyond the first
// test.
int ITBluetoothController::waitForOpen(std::int64_t timeout) {
  // The time-out counts whole seconds.
  const platform::TimeInterval seconds = static_cast<platform::TimeInterval>(std::max<std::int64_t>(timeout, 0) / 1000);
  // Waits for startopen_, not comm_state_, so a failure that is reported early also ends the wait.
  if (!wait_.waitUntil(platform::now() + seconds, [this] { return startopen_.load(); })) {
    calldelegateonBluetoothCommTimeOut();
  }
  // The outcome is read after the wait, so success depends on the link's state at this moment and
  // not on how the wait ended.
  if (comm_state_.load()) {
    debugLine("蓝牙连接成功");
    return 0;
  }
  debugLine("蓝牙连接失败");
  return -1;
}

// Marks the attempt as ended and the link as closed in one update, so a waiter does not see one
// without the other.
void ITBluetoothController::calldelegateonBluetoothCommTimeOut() {
  debugLine("蓝牙连接超时");
  wait_.update([this] {
    startopen_.store(true);
    comm_state_.store(false);
  });
}

void ITBluetoothController::connectDevice(const std::shared_ptr<TavroMyPeripheral>& device) {
  if (!device || device->connectStatus() != 0) return;
  askToConnect(device);
}

// Does nothing without a central or a peripheral, and tells the caller nothing about it. Setting
// the status to 1 is left to the caller.
void ITBluetoothController::askToConnect(const std::shared_ptr<TavroMyPeripheral>& device) {
  auto manager = central();
  if (manager && device->peripheral()) manager->connectPeripheral(device->peripheral());
}

// Only asks. The status and comm_state_ change when the central reports the disconnection.
void ITBluetoothController::disconnectDevice(const std::shared_ptr<TavroMyPeripheral>& device) {
  auto manager = central();
  if (manager && device && device->peripheral()) manager->cancelPeripheralConnection(device->peripheral());
}

// Marks the listed wrapper of a connected peripheral as connected. If the scan list was cleared
// meanwhile, a new wrapper is made; it goes into the connected list but not into devicesList_, so
// deviceAtIndex will not return it.
std::shared_ptr<TavroMyPeripheral> ITBluetoothController::storeMyPeripheral(
    const std::shared_ptr<ble::Peripheral>& peripheral) {
  std::lock_guard lock(mutex_);
  std::shared_ptr<TavroMyPeripheral> device;
  for (const auto& listed : devicesList_) {
    if (listed->peripheral() == peripheral) device = listed;
  }
  if (!device) {
    device = std::make_shared<TavroMyPeripheral>();
    device->setPeripheral(peripheral);
  }
  device->setConnectStatus(2);
  connectedPeripheralList_.push_back(device);
  return device;
}

// Resets the status to 0, which lets openDevice ask for the device again. Nothing is taken off
// either list.
void ITBluetoothController::removeMyPeripheral(const std::shared_ptr<ble::Peripheral>& peripheral) {
  std::lock_guard lock(mutex_);
  for (const auto& listed : devicesList_) {
    if (listed->peripheral() == peripheral) listed->setConnectStatus(0);
  }
}

// The vector is a copy, so it can be walked without the lock, but the wrappers in it are the
// shared ones the link itself uses.
std::vector<std::shared_ptr<TavroMyPeripheral>> ITBluetoothController::devicesList() const {
  std::lock_guard lock(mutex_);
  return devicesList_;
}

std::vector<std::shared_ptr<TavroMyPeripheral>> ITBluetoothController::connectedPeripheralList() const {
  std::lock_guard lock(mutex_);
  return connectedPeripheralList_;
}

int ITBluetoothController::devicesListIndex() const {
  std::lock_guard lock(mutex_);
  return devicesListIndex_;
}

std::shared_ptr<TavroMyPeripheral> ITBluetoothController::myCurrentPeripheral() const {
  std::lock_guard lock(mutex_);
  return myCurrentPeripheral_;
}

std::shared_ptr<TavroMyPeripheral> ITBluetoothController::connectedPeripheral() const {
  std::lock_guard lock(mutex_);
  return connectedPeripheral_;
}

void ITBluetoothController::setConnectedPeripheral(std::shared_ptr<TavroMyPeripheral> peripheral) {
  std::lock_guard lock(mutex_);
  connectedPeripheral_ = std::move(peripheral);
}

std::shared_ptr<TavroMyPeripheral> ITBluetoothController::deviceAtIndex() const {
  std::lock_guard lock(mutex_);
  // The sign is tested before the cast, since -1 as size_t would be a huge index. A position left
  // over from a list that has since been cleared gives null.
  if (devicesListIndex_ < 0 || static_cast<std::size_t>(devicesListIndex_) >= devicesList_.size()) return nullptr;
  return devicesList_[static_cast<std::size_t>(devicesListIndex_)];
}

std::string ITBluetoothController::hardwareRevision() const {
  std::lock_guard lock(mutex_);
  return hardwareRevision_;
}

std::string ITBluetoothController::firmwareRevision() const {
  std::lock_guard lock(mutex_);
  return firmwareRevision_;
}

std::shared_ptr<ble::Characteristic> ITBluetoothController::transparentDataWriteChar() const {
  std::lock_guard lock(mutex_);
  return transparentDataWriteChar_;
}

std::shared_ptr<ble::Characteristic> ITBluetoothController::transparentDataReadChar() const {
  std::lock_guard lock(mutex_);
  return transparentDataReadChar_;
}

std::shared_ptr<ble::Characteristic> ITBluetoothController::connectionParameterChar() const {
  std::lock_guard lock(mutex_);
  return connectionParameterChar_;
}

void ITBluetoothController::setConnectionParameterChar(std::shared_ptr<ble::Characteristic> characteristic) {
  std::lock_guard lock(mutex_);
  connectionParameterChar_ = std::move(characteristic);
}

int ITBluetoothController::acceptDatalen() const { return assembler_.acceptDatalen(); }
int ITBluetoothController::acceptDataSumLen() const { return assembler_.acceptDataSumLen(); }
bool ITBluetoothController::accepting() const { return assembler_.inProgress(); }

// The names are seen from the reader: txUUID is what it sends on and we read, rxUUID is what it
// receives on and we write. A null service clears all three. Call this before connecting, because
// the service list is fixed when the connection is reported.
void ITBluetoothController::configureTransparentServiceUUID(const std::optional<std::string>& service,
                                                            const std::optional<std::string>& txUUID,
                                                            const std::optional<std::string>& rxUUID) {
  std::lock_guard lock(mutex_);
  if (!service) {
    transServiceUUID_.reset();
    transTxUUID_.reset();
    transRxUUID_.reset();
    return;
  }
  transServiceUUID_ = ble::normalizeUUID(*service);
  transTxUUID_ = txUUID ? std::optional(ble::normalizeUUID(*txUUID)) : std::nullopt;
  transRxUUID_ = rxUUID ? std::optional(ble::normalizeUUID(*rxUUID)) : std::nullopt;
}

// Names two further characteristics to pick up. They are looked for inside the Device Information
// service only.
void ITBluetoothController::configureDeviceInformationServiceUUID(const std::optional<std::string>& UUID1,
                                                                  const std::optional<std::string>& UUID2) {
  std::lock_guard lock(mutex_);
  disUUID1_ = UUID1 ? std::optional(ble::normalizeUUID(*UUID1)) : std::nullopt;
  disUUID2_ = UUID2 ? std::optional(ble::normalizeUUID(*UUID2)) : std::nullopt;
}

// Returns false while no service is configured, also for the built-in transparent service.
bool ITBluetoothController::isConfiguredService(const std::string& uuid) const {
  std::lock_guard lock(mutex_);
  return transServiceUUID_ && sameUUID(*transServiceUUID_, uuid);
}

// ---- Connection and discovery ----

void ITBluetoothController::centralManagerDidConnectPeripheral(ble::CentralManager&,
                                                              const std::shared_ptr<ble::Peripheral>& peripheral) {
  debugLine("connected " + peripheral->identifier());
  // Set before discovery is asked for, so that its answers have somewhere to go. The reference is
  // weak, and the peripheral does not keep the link alive.
  peripheral->setDelegate(std::weak_ptr<ble::PeripheralDelegate>(shared_from_this()));
  storeMyPeripheral(peripheral);
  // Only the named services are looked for: the two built-in ones, plus the configured one if
  // there is one.
  std::vector<std::string> services{kDeviceInformation, kTransparentService};
  {
    std::lock_guard lock(mutex_);
    if (transServiceUUID_) services.push_back(*transServiceUUID_);
  }
  peripheral->discoverServices(services);
}

void ITBluetoothController::centralManagerDidFailToConnectPeripheral(ble::CentralManager&,
                                                                    const std::shared_ptr<ble::Peripheral>& peripheral,
                                                                    const std::optional<ble::Error>& error) {
  debugLine("connection failed: " + (error ? error->message : std::string()));
  // Puts the status back to 0, so a later openDevice may ask again.
  removeMyPeripheral(peripheral);
}

void ITBluetoothController::centralManagerDidDisconnectPeripheral(ble::CentralManager&,
                                                                 const std::shared_ptr<ble::Peripheral>& peripheral,
                                                                 const std::optional<ble::Error>& error) {
  // A disconnection without an error counts as code 0.
  const long code = error ? error->code : 0;
  const std::string description = error ? error->message : std::string();
  debugLine(platform::format("disconnected: %ld %s", code, description.c_str()));
  // A frame cut off by the link's end is not continued by the next one.
  assembler_.reset();
  // The status and comm_state_ change in the same update because closeDevice tests both.
  // removeMyPeripheral takes mutex_ inside it, so wait_ must not be entered with mutex_ held, or
  // the two would be taken in opposite orders.
  wait_.update([this, code, &peripheral] {
    removeMyPeripheral(peripheral);
    comm_state_.store(false);
    // Only these three codes end a pending open at once. With any other code waitForOpen goes on
    // to its time-out.
    if (code == 0 || code == ble::Error::kConnectionTimeout || code == ble::Error::kPeripheralDisconnected) {
      startopen_.store(true);
    }
  });
  // Every disconnection is passed on through onError, including a requested one with code 0, so a
  // callback has to look at the code.
  if (auto callback = communication()) callback->onError(code, description);
}

void ITBluetoothController::centralManagerWillRestoreState(const platform::Value& state) {
  ORIN_LOG(Info, kLinkLogTag, "restored state " + state.dump());
}

void ITBluetoothController::peripheralDidDiscoverServices(ble::Peripheral& peripheral,
                                                          const std::optional<ble::Error>&) {
  // The answer comes separately for each service and in no order this code relies on; the setup in
  // the characteristics handler copes with either one coming first.
  for (const auto& service : peripheral.services()) {
    debugLine("service " + service->uuid());
    peripheral.discoverCharacteristics({}, service);
  }
}

void ITBluetoothController::peripheralDidDiscoverCharacteristicsForService(
    ble::Peripheral& peripheral, const std::shared_ptr<ble::Service>& service, const std::optional<ble::Error>&) {
  // The wrapper comes from the stored position, not from the peripheral passed in, so
  // devicesListIndex_ has to be set before the connection is asked for.
  auto device = deviceAtIndex();
  if (!device) return;
  // The UUIDs are copied under the lock, and the comparisons and wrapper calls below then run
  // without it.
  std::optional<std::string> configured, tx, rx, extra1, extra2;
  {
    std::lock_guard lock(mutex_);
    configured = transServiceUUID_;
    tx = transTxUUID_;
    rx = transRxUUID_;
    extra1 = disUUID1_;
    extra2 = disUUID2_;
  }
  const std::string serviceUUID = service->uuid();
  const auto characteristics = service->characteristics();
  // A configured service takes the place of the built-in data path. This branch does not mark the
  // link open; that happens when its notifications are reported on.
  if (configured && sameUUID(*configured, serviceUUID)) {
    isQuorvPeripheral_.store(true);
    device->setCanSendData(true);
    for (const auto& c : characteristics) {
      if (rx && sameUUID(c->uuid(), *rx)) device->setTransparentDataWriteChar(c);
      if (tx && sameUUID(c->uuid(), *tx)) device->setTransparentDataReadChar(c);
    }
  } else if (sameUUID(serviceUUID, kTransparentService)) {
    isQuorvPeripheral_.store(true);
    device->setCanSendData(true);
    bool writable = false;
    for (const auto& c : characteristics) {
      const std::string& uuid = c->uuid();
      // With a configured service the built-in read and write characteristics are ignored, so data
      // has one path. The connection parameter and air patch characteristics are taken in either
      // case.
      if (!configured && sameUUID(uuid, kTransparentWrite)) {
        device->setTransparentDataWriteChar(c);
        writable = true;
      } else if (!configured && sameUUID(uuid, kTransparentRead)) {
        device->setTransparentDataReadChar(c);
      } else if (sameUUID(uuid, kConnectionParameter)) {
        device->setConnectionParameterChar(c);
      } else if (sameUUID(uuid, kAirPatch)) {
        device->setAirPatchChar(c);
        device->transmit()->enableReliableBurstTransmit(device->peripheral(), c);
      }
    }
    // The link is open once data can go to the reader (with the service's
    // other characteristics known to whoever sends at once).
    if (writable) {
      // comm_state_ is set together with startopen_, so the woken waitForOpen finds the link open
      // and returns 0.
      wait_.update([this] {
        comm_state_.store(true);
        startopen_.store(true);
      });
    }
  } else if (sameUUID(serviceUUID, kDeviceInformation)) {
    // Separate tests rather than a chain: if an extra UUID equals a standard one, the
    // characteristic is stored in both places.
    for (const auto& c : characteristics) {
      const std::string& uuid = c->uuid();
      if (sameUUID(uuid, kManufacturerName)) device->setManufactureNameChar(c);
      if (sameUUID(uuid, kModelNumber)) device->setModelNumberChar(c);
      if (sameUUID(uuid, kSerialNumber)) device->setSerialNumberChar(c);
      if (sameUUID(uuid, kHardwareRevision)) device->setHardwareRevisionChar(c);
      if (sameUUID(uuid, kFirmwareRevision)) device->setFirmwareRevisionChar(c);
      if (sameUUID(uuid, kSoftwareRevision)) device->setSoftwareRevisionChar(c);
      if (sameUUID(uuid, kSystemId)) device->setSystemIDChar(c);
      if (sameUUID(uuid, kCertificationData)) device->setCertDataListChar(c);
      if (extra1 && sameUUID(uuid, *extra1)) device->setSpecificChar1(c);
      if (extra2 && sameUUID(uuid, *extra2)) device->setSpecificChar2(c);
    }
  }
  // Passes once a transparent service has been seen. If Device Information answers first, its
  // characteristics are already stored in the wrapper, and the setup runs when the transparent
  // service follows. If it answers second, the setup runs again with them known.
  if (!isQuorvPeripheral_.load()) return;
  setConnectedPeripheral(device);
  device->setPeripheral(peripheral.shared_from_this());
  // The link takes all three delegate roles of the wrapper itself, held weakly so that the wrapper
  // and the link do not keep each other alive.
  std::weak_ptr<MyPeripheralDelegate> self = std::static_pointer_cast<MyPeripheralDelegate>(shared_from_this());
  device->setDeviceInfoDelegate(self);
  device->setProprietaryDelegate(self);
  device->setTransDataDelegate(self);
  // Starts the module check. Its answer arrives in MyPeripheralDidUpdateHardwareRevision, and the
  // chain from there ends by switching notifications on.
  device->readHardwareRevision();
}

// ---- Values ----

void ITBluetoothController::peripheralDidUpdateValueForCharacteristic(
    ble::Peripheral&, const std::shared_ptr<ble::Characteristic>& characteristic,
    const std::optional<ble::Error>& error) {
  auto device = deviceAtIndex();
  if (!device) return;
  auto service = characteristic->service();
  if (!service) return;
  const std::string& uuid = characteristic->uuid();
  // A copy, so the value handed to the delegates does not change if the characteristic is updated
  // meanwhile.
  const ble::Bytes value = characteristic->value();
  std::optional<std::string> configured, tx, extra1, extra2;
  {
    std::lock_guard lock(mutex_);
    configured = transServiceUUID_;
    tx = transTxUUID_;
    extra1 = disUUID1_;
    extra2 = disUUID2_;
  }
  bool transparent = false;
  if (sameUUID(service->uuid(), kDeviceInformation)) {
    // Device Information values go to the delegate callback that fits the characteristic, and only
    // if the delegate says it has that callback. Names and revisions are passed as text; the
    // system id, certification data and the two extra values stay raw bytes.
    auto d = device->deviceInfoDelegate();
    if (!d) return;
    using D = MyPeripheralDelegate;
    const std::string text = valueText(value);
    if (sameUUID(uuid, kManufacturerName)) {
      if (d->respondsTo(D::kDidUpdateManufactureName)) d->MyPeripheralDidUpdateManufactureName(*device, text, error);
    } else if (sameUUID(uuid, kModelNumber)) {
      if (d->respondsTo(D::kDidUpdateModelNumber)) d->MyPeripheralDidUpdateModelNumber(*device, text, error);
    } else if (sameUUID(uuid, kSerialNumber)) {
      if (d->respondsTo(D::kDidUpdateSerialNumber)) d->MyPeripheralDidUpdateSerialNumber(*device, text, error);
    } else if (sameUUID(uuid, kHardwareRevision)) {
      if (d->respondsTo(D::kDidUpdateHardwareRevision)) d->MyPeripheralDidUpdateHardwareRevision(*device, text, error);
    } else if (sameUUID(uuid, kFirmwareRevision)) {
      if (d->respondsTo(D::kDidUpdateFirmwareRevision)) d->MyPeripheralDidUpdateFirmwareRevision(*device, text, error);
    } else if (sameUUID(uuid, kSoftwareRevision)) {
      if (d->respondsTo(D::kDidUpdateSoftwareRevision)) d->MyPeripheralDidUpdateSoftwareRevision(*device, text, error);
    } else if (sameUUID(uuid, kSystemId)) {
      if (d->respondsTo(D::kDidUpdateSystemId)) d->MyPeripheralDidUpdateSystemId(*device, value, error);
    } else if (sameUUID(uuid, kCertificationData)) {
      if (d->respondsTo(D::kDidUpdateIEEE_11073_20601)) d->MyPeripheralDidUpdateIEEE_11073_20601(*device, value, error);
    } else if (extra1 && sameUUID(uuid, *extra1)) {
      if (d->respondsTo(D::kDidUpdateSpecificUUID1)) d->MyPeripheralDidUpdateSpecificUUID1(*device, value, error);
    } else if (extra2 && sameUUID(uuid, *extra2)) {
      if (d->respondsTo(D::kDidUpdateSpecificUUID2)) d->MyPeripheralDidUpdateSpecificUUID2(*device, value, error);
    }
    // Values of this service end here and are never taken for reader data.
    return;
  }
  if (sameUUID(service->uuid(), kTransparentService)) {
    if (sameUUID(uuid, kConnectionParameter)) {
      device->connectionParameterValue(value);
    } else if (sameUUID(uuid, kAirPatch)) {
      device->updateAirPatchEvent(value);
    } else if (!configured && sameUUID(uuid, kTransparentRead)) {
      transparent = true;
    }
  }
  // For a configured service both the service and the characteristic have to match, so the same
  // characteristic UUID under another service is not taken for data.
  if (configured && sameUUID(service->uuid(), *configured) && tx && sameUUID(uuid, *tx)) transparent = true;
  if (!transparent) return;
  auto d = device->transDataDelegate();
  if (d && d->respondsTo(MyPeripheralDelegate::kDidReceiveTransparentData)) {
    d->MyPeripheralDidReceiveTransparentData(*device, value);
  }
}

void ITBluetoothController::peripheralDidWriteValueForCharacteristic(
    ble::Peripheral&, const std::shared_ptr<ble::Characteristic>& characteristic,
    const std::optional<ble::Error>& error) {
  debugLine("wrote " + characteristic->uuid() + (error ? " error " + error->message : std::string()));
  auto device = connectedPeripheral();
  if (!device) return;
  std::optional<std::string> configured, rx;
  {
    std::lock_guard lock(mutex_);
    configured = transServiceUUID_;
    rx = transRxUUID_;
  }
  // Write reports come for other characteristics as well; only those for the data characteristic
  // in use are passed on as a send status.
  const bool transparentWrite = configured ? (rx && sameUUID(characteristic->uuid(), *rx))
                                           : sameUUID(characteristic->uuid(), kTransparentWrite);
  if (!transparentWrite) return;
  auto d = device->transDataDelegate();
  if (!d || !d->respondsTo(MyPeripheralDelegate::kDidSendTransparentDataStatus)) return;
  // An empty status tells the delegate that the write succeeded.
  std::optional<TavroISError> status;
  if (error) {
    status = TavroISError(error->message, error->code);
    status->setErrorDescription(error->message);
  }
  d->MyPeripheralDidSendTransparentDataStatus(*device, status);
}

void ITBluetoothController::peripheralDidUpdateNotificationStateForCharacteristic(
    ble::Peripheral&, const std::shared_ptr<ble::Characteristic>& characteristic, const std::optional<ble::Error>&) {
  auto device = connectedPeripheral();
  if (!device) return;
  auto d = device->transDataDelegate();
  if (!d || !d->respondsTo(MyPeripheralDelegate::kDidUpdateTransDataNotifyStatus)) return;
  const bool notifying = characteristic->isNotifying();
  // The delegate is told before the wrapper's own flag changes, so a delegate that reads the flag
  // during the call still sees the old value.
  d->MyPeripheralDidUpdateTransDataNotifyStatus(*device, notifying);
  device->setIsNotifying(notifying);
}

// ---- As the wrapper's delegate ----

std::uint32_t ITBluetoothController::implementedCallbacks() const {
  // The handlers above ask respondsTo before each delegate call, so a newly overridden callback
  // needs its bit here as well. Two Device Information values are listed, the hardware and
  // firmware revisions, because the module check needs them.
  return kDidSendTransparentDataStatus | kDidReceiveTransparentData | kDidUpdateTransDataNotifyStatus |
         kDidUpdateHardwareRevision | kDidUpdateFirmwareRevision | kDidReceiveMemoryAddress | kDidWriteMemoryAddress;
}

void ITBluetoothController::MyPeripheralDidSendTransparentDataStatus(TavroMyPeripheral&, const Error& error) {
  debugLine(error ? "transparent write failed: " + error->domain() : std::string("transparent write done"));
}

// The point at which notifications decide the link: on opens it, off closes it. startopen_ is set
// in both cases, so a waiting open ends either way, with 0 or -1. For a configured service this is
// what marks the link open.
void ITBluetoothController::MyPeripheralDidUpdateTransDataNotifyStatus(TavroMyPeripheral&, bool notify) {
  wait_.update([this, notify] {
    comm_state_.store(notify);
    startopen_.store(true);
  });
}

// First step of the module check. The two known hardware revisions go on to the firmware revision;
// any other module needs no memory check and finishes here. A read error stops the chain at this
// step.
void ITBluetoothController::MyPeripheralDidUpdateHardwareRevision(TavroMyPeripheral& peripheral,
                                                                  const std::string& hardwareRevision,
                                                                  const ReadError& error) {
  if (error) return;
  {
    std::lock_guard lock(mutex_);
    // Kept because the memory step later needs both revisions to judge the answer.
    hardwareRevision_ = hardwareRevision;
  }
  if (beginsWithConversion(hardwareRevision, kHardwareSpp) || beginsWithConversion(hardwareRevision, kHardwareBleTr)) {
    peripheral.readFirmwareRevision();
    return;
  }
  finishModuleCheck(peripheral);
}

// Second step. The firmware revision selects the address to read, two bytes in each case; an
// unknown revision finishes the check without touching memory.
void ITBluetoothController::MyPeripheralDidUpdateFirmwareRevision(TavroMyPeripheral& peripheral,
                                                                  const std::string& firmwareRevision,
                                                                  const ReadError& error) {
  if (error) return;
  {
    std::lock_guard lock(mutex_);
    firmwareRevision_ = firmwareRevision;
  }
  if (beginsWithConversion(firmwareRevision, kFirmwareSpp)) {
    // The cast keeps the 16 bits and changes only the sign: 0xD97E is passed as -9858. The answer
    // is put together as unsigned again before it is compared.
    peripheral.readMemoryValue(static_cast<std::int16_t>(kSppAddress), 2);
  } else if (beginsWithConversion(firmwareRevision, kFirmwareBleTr)) {
    peripheral.readMemoryValue(static_cast<std::int16_t>(kBleTrAddress), 2);
  } else {
    finishModuleCheck(peripheral);
  }
}

// Third step. The answer counts only if hardware revision, firmware revision and address belong to
// the same module kind, which keeps a value read for another purpose from causing a write.
void ITBluetoothController::MyPeripheralDidReceiveMemoryAddress(TavroMyPeripheral& peripheral,
                                                                 const ble::Bytes& address, std::int16_t,
                                                                 const ble::Bytes& data) {
  if (address.size() < 2 || data.size() < 2) return;
  // Address and value arrive with the high byte first: D9 7E becomes 0xD97E.
  const auto at = static_cast<std::uint16_t>(address[0] << 8 | address[1]);
  const auto value = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
  const std::string hardware = hardwareRevision();
  const std::string firmware = firmwareRevision();
  const bool spp = beginsWithConversion(hardware, kHardwareSpp) && beginsWithConversion(firmware, kFirmwareSpp) &&
                   at == kSppAddress;
  const bool bleTr = beginsWithConversion(hardware, kHardwareBleTr) &&
                     beginsWithConversion(firmware, kFirmwareBleTr) && at == kBleTrAddress;
  if (!spp && !bleTr) return;
  // The value is already in place, so no write is made and a module is written at most until it
  // reads back as wanted.
  if (value == kPatchedValue) {
    finishModuleCheck(peripheral);
    return;
  }
  // High byte first, like the answer: 0x0017 is written as 00 17. The check finishes when this
  // write is confirmed in MyPeripheralDidWriteMemoryAddress.
  const std::uint8_t patched[] = {kPatchedValue >> 8, kPatchedValue & 0xFF};
  peripheral.writeMemoryValue(static_cast<std::int16_t>(at), 2, patched);
}

void ITBluetoothController::MyPeripheralDidWriteMemoryAddress(TavroMyPeripheral& peripheral, const Error& error) {
  // A failed write stops the chain, and this path then does not switch notifications on.
  if (!error) finishModuleCheck(peripheral);
}

// Common end of the paths through the check, also for modules that needed no write. The
// notification report that follows sets comm_state_.
void ITBluetoothController::finishModuleCheck(TavroMyPeripheral& peripheral) {
  isPatch_.store(true);
  peripheral.setTransDataNotification(true);
}

// ---- Sending ----

std::int64_t ITBluetoothController::sendTransparentData(tavro::ByteView data, std::int64_t timeout) {
  // Only recorded: this method returns without waiting for the reply. Its result is 0 when the
  // payload is too long or no write characteristic is known; otherwise it is what the wrapper
  // returns.
  lastSendTimeout_.store(timeout);
  // The frame buffer holds 2,048 bytes: header, payload and check byte.
  if (data.size() > kMaxPayload) return 0;
  tavro::Bytes frame;
  frame.reserve(data.size() + 4);
  // The frame is 4D, the payload length in two bytes with the high one first, the payload and a
  // check byte, four bytes more than the payload. Payload 01 02 gives 4D 00 02 01 02 4C.
  frame.push_back(0x4D);
  frame.push_back(static_cast<std::uint8_t>(data.size() >> 8));
  frame.push_back(static_cast<std::uint8_t>(data.size() & 0xFF));
  frame.insert(frame.end(), data.begin(), data.end());
  std::uint8_t check = 0;
  // The check covers the header as well as the payload. XOR over the whole frame, check byte
  // included, therefore gives 0.
  for (std::uint8_t b : frame) check ^= b;
  frame.push_back(check);
  if (!data.empty() && data[0] == 0x01) debugLine("8583协议命令,不需要启动超时");

  auto device = connectedPeripheral();
  // Asks for the hardware revision with each send, and its answer starts the module check again.
  if (device) device->readHardwareRevision();
  std::shared_ptr<ble::Characteristic> write;
  {
    std::lock_guard lock(mutex_);
    // Refreshed from the wrapper for each send, and set to null when no device is connected, so
    // characteristics of an earlier link are not used.
    transparentDataWriteChar_ = device ? device->transparentDataWriteChar() : nullptr;
    transparentDataReadChar_ = device ? device->transparentDataReadChar() : nullptr;
    write = transparentDataWriteChar_;
  }
  if (!write) return 0;
  // A frame sent before the module check has switched the transparent
  // notifications on would lose its reply: they go on first, ahead of the
  // write on the same queue.
  auto read = transparentDataReadChar();
  // device cannot be null here, because write came from it.
  if (read && !read->isNotifying()) device->setTransDataNotification(true);
  // Type 0 is used if the characteristic has the write property, type 1 if not.
  const std::int64_t type = (write->properties() & ble::kPropertyWrite) ? 0 : 1;
  if (debugging()) {
    debugLine(platform::format("发送的数据： class %02x sub %02x, %d bytes", data.size() > 1 ? data[1] : 0,
                               data.size() > 2 ? data[2] : 0, static_cast<int>(frame.size())));
  }
  return device->sendTransparentData(frame, type);
}

// ---- Receiving ----

void ITBluetoothController::MyPeripheralDidReceiveTransparentData(TavroMyPeripheral&, const ble::Bytes& data) {
  if (debugging()) debugLine(platform::format("接收到数据：%d bytes", static_cast<int>(data.size())));
  // Read before feed, which may change it. It limits the log of the announced length to the first
  // piece of a reply.
  const bool starting = !assembler_.inProgress();
  // A reply may be spread over several notifications. The assembler keeps the pieces, and Waiting
  // means that more are needed, so nothing is passed on yet.
  const auto outcome = assembler_.feed(data);
  if (starting && outcome == TavroReplyAssembler::Outcome::Waiting && debugging()) {
    debugLine(platform::format("开始接收数据, 数据长度 %d，总长度 %d", assembler_.acceptDatalen(),
                               assembler_.acceptDataSumLen()));
  }
  switch (outcome) {
    case TavroReplyAssembler::Outcome::Frame: {
      // The frame is taken out of the assembler at once, as it is parsed later on another queue
      // while the next reply may already be arriving. The shared pointer lets the queued work own
      // it and stay copyable, which std::function requires.
      auto frame = std::make_shared<tavro::Bytes>(assembler_.takeFrame());
      onParseQueue([frame](ITBluetoothController& self) { self.calldelegateBluetoothReceive(*frame); });
      break;
    }
    case TavroReplyAssembler::Outcome::LengthError:
      onParseQueue([](ITBluetoothController& self) { self.calldelegateBluetoothError("数据长度错误"); });
      break;
    case TavroReplyAssembler::Outcome::CheckError:
      onParseQueue([](ITBluetoothController& self) { self.calldelegateBluetoothError("数据校验失败"); });
      break;
    default:
      break;
  }
}

// Queued work holds the link weakly and is dropped if the link has gone by then. While it runs it
// holds a strong reference, so the last one may be released on this queue.
void ITBluetoothController::onParseQueue(std::function<void(ITBluetoothController&)> work) {
  std::weak_ptr<ITBluetoothController> weak = weak_from_this();
  tavroParseQueue()->dispatch([weak, work = std::move(work)] {
    if (auto self = weak.lock()) work(*self);
  });
}

void ITBluetoothController::calldelegateBluetoothReceive(const tavro::Bytes& frame) {
  if (debugging()) {
    // The offsets count from the start of the whole frame: class is at 4 here but at 1 in the send
    // log, which counts within the payload after the three header bytes. Short frames log 0 for
    // missing bytes.
    debugLine(platform::format("itorn 接受数据： class %02x sub %02x status %02x, %d bytes", frame.size() > 4 ? frame[4] : 0,
                               frame.size() > 5 ? frame[5] : 0, frame.size() > 6 ? frame[6] : 0,
                               static_cast<int>(frame.size())));
  }
  // Marked before parsing, so isOverTime stops waiting for any complete frame, even with no parser
  // set or with a code that is not passed on.
  wait_.update([this] { isRecieveData_.store(true); });
  Parser parser;
  {
    std::lock_guard lock(mutex_);
    // The parser is copied under the lock and called without it, so a long parse does not block
    // other users of mutex_.
    parser = parser_;
  }
  if (!parser) return;
  // The result belongs to this call, and the callback gets a plain pointer. It is gone when
  // dataArrive returns, so a receiver that needs it longer must copy it.
  auto res = std::make_unique<TavroResult>();
  const int code = parser(frame, static_cast<int>(frame.size()), *res);
  auto callback = communication();
  if (!callback) return;
  // The parser's code picks the callback: 0 delivers the result, while -3, -4 and -8 report a
  // state without one. Any other code is dropped without a report.
  switch (code) {
    case 0:
      callback->dataArrive(res.get(), 0);
      break;
    case -3:
      callback->onTimeout();
      break;
    case -4:
      callback->onWaitingForCardSwipe();
      break;
    case -8:
      callback->EmvOperationWaitiing();
      break;
    default:
      break;
  }
}

// Logged whether or not debugging is on. The communication callback is not told of the rejected
// frame.
void ITBluetoothController::calldelegateBluetoothError(const std::string& text) {
  ORIN_LOG(Warning, kLinkLogTag, "回调数据错误: " + text);
}

// The time-out is delivered on the parse queue like the replies, so it comes after any frame
// queued before it.
void ITBluetoothController::calldelegateonBluetoothTimeOut() {
  debugLine("发送数据超时");
  onParseQueue([](ITBluetoothController& self) {
    if (auto callback = self.communication()) callback->onTimeout();
  });
}

// Blocks until a frame is marked as received or the time is over, and reports a time-out in the
// second case. Whole seconds count: 2500 waits 2 seconds, and anything below 1000 is reported as a
// time-out at once, without a look at the flag.
void ITBluetoothController::isOverTime(std::int64_t ms) {
  if (ms < 1000) {
    calldelegateonBluetoothTimeOut();
    return;
  }
  const platform::TimeInterval seconds = static_cast<platform::TimeInterval>(ms / 1000);
  if (!wait_.waitUntil(platform::now() + seconds, [this] { return isRecieveData_.load(); })) {
    calldelegateonBluetoothTimeOut();
  }
}

// Asks for more than there is are cut to the end of the buffer: with 5 bytes, offset 3 and length
// 10 give the last 2. An offset at or past the end gives an empty string; testing it first also
// keeps the subtraction from wrapping around.
std::string ITBluetoothController::BinToHex(tavro::ByteView buf, std::size_t off, std::size_t length) {
  if (off >= buf.size()) return {};
  return tavro::bytesToHex(buf.subspan(off, std::min(length, buf.size() - off)));
}

// ---- Closing ----

void ITBluetoothController::closeDevice() {
  // Whether the link is open when the close is asked: switching the
  // notifications off reports the link closed as well, from the main
  // thread, which may come first.
  const bool open = comm_state_.load();
  auto current = myCurrentPeripheral();
  if (current) {
    // Stops sending first and then asks for notifications off. This is done even if the link
    // already counts as closed.
    current->setCanSendData(false);
    current->setTransDataNotification(false);
  }
  // A link that was not open ends here, without waiting and without a closeOk call.
  if (!open) return;
  auto manager = central();
  const bool cancelled = manager && current && current->peripheral();
  if (cancelled) manager->cancelPeripheralConnection(current->peripheral());
  // comm_state_ alone is not enough, because switching notifications off clears it while the
  // peripheral may still be connected. If a disconnection was asked for, the wait also needs the
  // status to leave 2, which removeMyPeripheral does on the central's report.
  const bool ended = wait_.waitUntil(platform::now() + kCloseLimit, [this, current, cancelled] {
    return !comm_state_.load() && (!cancelled || current->connectStatus() != 2);
  });
  // The central never reported the end: the link counts as closed.
  if (!ended) wait_.update([this] { comm_state_.store(false); });
  // Reached both when the end was reported and when the limit ran out, so the callback gets
  // closeOk in either case.
  calldelegateonBluetoothComm();
}

void ITBluetoothController::calldelegateonBluetoothComm() {
  init_state_.store(false);
  // Releases a caller still blocked in waitForOpen; it returns -1 as long as comm_state_ is false.
  wait_.update([this] { startopen_.store(true); });
  if (auto callback = communication()) callback->closeOk();
}
