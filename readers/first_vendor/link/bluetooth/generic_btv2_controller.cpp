/*
 * Frames data for a classic Bluetooth accessory link and holds the buffers it passes through.
 * Outgoing data goes from sendBTv2Data through wrapBTv2Frame into the session controller's write
 * buffer. An incoming raw block is cut down to its payload for the delegate, or becomes an error
 * code. The controller and the session are reached through singletons, and each guards its lists,
 * strings and buffers with its own mutex. That mutex is not recursive, so delegates are called
 * only after it is released.
 */
#include "readers/first_vendor/link/bluetooth/generic_btv2_controller.h"

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/text.h"
#include "readers/first_vendor/link/bluetooth/peripheral_service.h"

namespace {

constexpr const char* kBTv2LogTag = "GA_GenericBTv2Controller";
// The largest payload whose frame length (payload + 8) fits one byte.
constexpr std::size_t kBTv2LargestPayload = 0xFF - 8;
// Eight leading bytes, one payload byte and one trailing byte: the least for which the slice in
// onRawBTv2DataReceived is not empty.
constexpr std::size_t kBTv2SmallestBlock = 10;

platform::Singleton<GA_GenericBTv2Controller>& btv2Singleton() {
  static platform::Singleton<GA_GenericBTv2Controller> s;
  return s;
}

platform::Singleton<GA_EADSessionController>& eadSessionSingleton() {
  static platform::Singleton<GA_EADSessionController> s;
  return s;
}

}  // namespace

// ---- GA_GenericBTv2Controller ----

std::shared_ptr<GA_GenericBTv2Controller> GA_GenericBTv2Controller::sharedInstance() {
  return btv2Singleton().get([] { return std::make_shared<GA_GenericBTv2Controller>(); });
}

std::shared_ptr<GA_GenericBTv2Controller> GA_GenericBTv2Controller::existingInstance() {
  return btv2Singleton().peek();
}

void GA_GenericBTv2Controller::releaseSharedController() { btv2Singleton().reset(); }

// No lock is taken: the last shared_ptr is already gone, and polling steps still queued hold a
// weak pointer that no longer locks.
GA_GenericBTv2Controller::~GA_GenericBTv2Controller() {
  isConnectedBTv2Device_.store(false);
  targetDeviceNameArray_.clear();
  targetProtocolStringArray_.clear();
}

// Gives a strong pointer, or null when the delegate is unset or gone. Callers use it after the
// lock is released, so a delegate may call back into this object without deadlock.
std::shared_ptr<GA_GenericBTv2ControllerDelegate> GA_GenericBTv2Controller::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void GA_GenericBTv2Controller::setDelegate(std::weak_ptr<GA_GenericBTv2ControllerDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

std::vector<std::string> GA_GenericBTv2Controller::targetDeviceNameArray() const {
  std::lock_guard lock(mutex_);
  return targetDeviceNameArray_;
}

void GA_GenericBTv2Controller::setTargetDeviceNameArray(std::vector<std::string> names) {
  std::lock_guard lock(mutex_);
  targetDeviceNameArray_ = std::move(names);
}

std::vector<std::string> GA_GenericBTv2Controller::targetProtocolStringArray() const {
  std::lock_guard lock(mutex_);
  return targetProtocolStringArray_;
}

void GA_GenericBTv2Controller::setTargetProtocolStringArray(std::vector<std::string> protocols) {
  std::lock_guard lock(mutex_);
  targetProtocolStringArray_ = std::move(protocols);
}

// Requests are cancelled by object and name, so these strings must stay the same as those in
// startPollingDetect_BTv2.
void GA_GenericBTv2Controller::stopPollingDetect_BTv2() {
  platform::cancelPreviousPerformRequests(this, "handlePollingDetectTimeout_BTv2");
  platform::cancelPreviousPerformRequests(this, "pollingDetect_BTv2");
}

void GA_GenericBTv2Controller::startPollingDetect_BTv2() {
  // The weak pointer keeps a pending step from prolonging the controller's life or touching it
  // after destruction. The object must be owned by a shared_ptr, or both steps do nothing.
  std::weak_ptr<GA_GenericBTv2Controller> weak = weak_from_this();
  platform::performAfterDelay(this, "handlePollingDetectTimeout_BTv2", platform::timeOut(pollingDetectTimeout_.load()),
                              [weak] {
                                if (auto self = weak.lock()) self->handlePollingDetectTimeout_BTv2();
                              });
  platform::performAfterDelay(this, "pollingDetect_BTv2", 1.0, [weak] {
    if (auto self = weak.lock()) self->pollingDetect_BTv2();
  });
}

void GA_GenericBTv2Controller::stopBTv2ConnectionAndReleaseResource() {
  stopPollingDetect_BTv2();
  removeObserver_BTv2();
  {
    std::lock_guard lock(mutex_);
    targetDeviceNameArray_.clear();
    targetProtocolStringArray_.clear();
  }
  pollingDetectTimeout_.store(1);
  isConnectedBTv2Device_.store(false);
}

void GA_GenericBTv2Controller::performSelector_onBTv2OpenedSession() {
  isConnectedBTv2Device_.store(true);
  if (auto d = delegate()) d->onBTv2OpenedSession();
}

void GA_GenericBTv2Controller::onBTv2Error(int code) {
  // Cancelled first, so that an opened-session report still queued under this name cannot follow
  // the error and set the flag again.
  platform::cancelPreviousPerformRequests(this, "performSelector_onBTv2OpenedSession");
  // Other codes, such as 2 for a short block, leave the connected flag as it is.
  if (code == 0) isConnectedBTv2Device_.store(false);
  if (auto d = delegate()) d->onBTv2Error(code);
}

void GA_GenericBTv2Controller::onRawBTv2DataReceived(const Bytes& data) {
  if (data.size() < kBTv2SmallestBlock) {
    onBTv2Error(2);
    return;
  }
  const int code = objClientCode_.load();
  if (code != 5 && code != 7 && code != 13) {
    ORIN_LOG(Info, kBTv2LogTag, "*** Not yet implemented ***");
    return;
  }
  // A 12-byte block yields bytes 8 to 10, three bytes. The size check above keeps the start of
  // this range before its end.
  const Bytes payload(data.begin() + 8, data.end() - 1);
  if (auto d = delegate()) d->onBTv2DataReceived(payload);
}

// For payload 01 02, N is 2 and the sum is 3, so the frame is 95 19 0A 1B 12 82 02 01 02 EE, where
// EE = F5 - 3 - 4. An empty payload is accepted and gives an 8-byte frame ending in F5.
std::optional<GA_GenericBTv2Controller::Bytes> GA_GenericBTv2Controller::wrapBTv2Frame(
    const Bytes& payload) {
  if (payload.size() > kBTv2LargestPayload) return std::nullopt;
  const auto n = static_cast<std::uint8_t>(payload.size());
  std::uint8_t sum = 0;
  for (std::uint8_t b : payload) sum = static_cast<std::uint8_t>(sum + b);
  Bytes frame = {0x95, 0x19, static_cast<std::uint8_t>(n + 8), 0x1B, 0x12, 0x82, n};
  frame.insert(frame.end(), payload.begin(), payload.end());
  // The arithmetic runs in int and may go negative; the cast brings it back modulo 256. For 247
  // bytes of 00 it is 245 - 494 = -249, stored as 07.
  frame.push_back(static_cast<std::uint8_t>(0xF5 - sum - 2 * n));
  return frame;
}

void GA_GenericBTv2Controller::sendBTv2Data(const Bytes& data) {
  auto frame = wrapBTv2Frame(data);
  if (!frame) {
    ORIN_LOG(Warning, kBTv2LogTag, "BTv2 payload too long for one frame; not sent");
    return;
  }
  // The frame goes as hex text and back, as the accessory layer takes it.
  GA_EADSessionController::sharedController()->writeData(
      hexStringToBytes(platform::bytes::hexEncode(*frame, true)));
}

GA_GenericBTv2Controller::Bytes GA_GenericBTv2Controller::hexStringToBytes(std::string_view text) {
  return GA_BTv4PeripheralService::hexStringToBytes(text);
}

bool GA_GenericBTv2Controller::isAccessoryNameValid(std::string_view name) const {
  const std::string lower = platform::text::lowercase(name);
  for (const std::string& target : targetDeviceNameArray()) {
    const std::string wanted = platform::text::lowercase(target);
    // An empty target is skipped because find would match it in every name.
    if (!wanted.empty() && lower.find(wanted) != std::string::npos) return true;
  }
  return false;
}

// ---- GA_EADSessionController ----

std::shared_ptr<GA_EADSessionController> GA_EADSessionController::sharedController() {
  return eadSessionSingleton().get([] { return std::make_shared<GA_EADSessionController>(); });
}

void GA_EADSessionController::releaseSharedController() { eadSessionSingleton().reset(); }

void GA_EADSessionController::closeSession() {
  std::lock_guard lock(mutex_);
  writeData_.reset();
  readData_.reset();
}

void GA_EADSessionController::writeData(const Bytes& data) {
  {
    // The scope ends before _writeData, so the stream step runs with the mutex free.
    std::lock_guard lock(mutex_);
    if (!writeData_) writeData_.emplace();
    writeData_->insert(writeData_->end(), data.begin(), data.end());
  }
  _writeData();
}

std::optional<GA_EADSessionController::Bytes> GA_EADSessionController::readData(std::size_t count) {
  std::lock_guard lock(mutex_);
  // All or nothing: with 5 bytes buffered, asking for 3 returns 3 and leaves 2; asking for 3 again
  // returns nothing and keeps those 2.
  if (!readData_ || readData_->size() < count) return std::nullopt;
  Bytes out(readData_->begin(), readData_->begin() + static_cast<std::ptrdiff_t>(count));
  readData_->erase(readData_->begin(), readData_->begin() + static_cast<std::ptrdiff_t>(count));
  return out;
}

std::size_t GA_EADSessionController::readBytesAvailable() const {
  std::lock_guard lock(mutex_);
  return readData_ ? readData_->size() : 0;
}

void GA_EADSessionController::stream(int handleEvent) {
  if (handleEvent == kStreamEventHasSpaceAvailable) {
    _writeData();
  } else if (handleEvent == kStreamEventHasBytesAvailable) {
    _readData();
  }
}

std::shared_ptr<GA_EADSessionControllerDelegate> GA_EADSessionController::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void GA_EADSessionController::setDelegate(std::weak_ptr<GA_EADSessionControllerDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

std::string GA_EADSessionController::protocolString() const {
  std::lock_guard lock(mutex_);
  return protocolString_;
}

void GA_EADSessionController::setProtocolString(std::string protocol) {
  std::lock_guard lock(mutex_);
  protocolString_ = std::move(protocol);
}

std::optional<GA_EADSessionController::Bytes> GA_EADSessionController::writtenData() const {
  std::lock_guard lock(mutex_);
  return writeData_;
}

void GA_EADSessionController::appendReadData(const Bytes& data) {
  std::lock_guard lock(mutex_);
  if (!readData_) readData_.emplace();
  readData_->insert(readData_->end(), data.begin(), data.end());
}
