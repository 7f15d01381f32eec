/*
 * Runs the scan, the pick and the connection of Bluetooth readers on top of the detection kept by
 * the base manager. A scan attaches the type's adapter, whose reports come back as device batches
 * or link states. A pick starts the connection, and the detection can then end with the reader's
 * answer or the connection limit; without a pick, the end of the search ends it. The state shares
 * the base's mutex_, which is not recursive, so blocks and adapters are called after its release.
 */
#include "readers/facade/pos_bt_manager.h"

#include "platform/ble/ble.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "readers/facade/bt_base_manager.h"

namespace {

constexpr int kDireRuzType = 21;
// The link state an adapter reports when its scan timed out.
constexpr int kScanTimedOut = 5;
// The link state an adapter reports when it opens the scan screen.
constexpr int kNotConnected = 2;

}  // namespace

// The instance has to live in a shared_ptr: attachAdapter hands adapters a weak pointer from
// weak_from_this, which would be empty otherwise.
std::shared_ptr<POSBTManager> POSBTManager::sharedPOSBLManager() {
  static platform::Singleton<POSBTManager> s;
  return s.get([] { return std::make_shared<POSBTManager>(); });
}

// The central only answers whether Bluetooth is on; the readers' own
// libraries run their links.
POSBTManager::POSBTManager() : central_(ble::CentralManager::create({})) {}

POSBTManager::~POSBTManager() = default;

bool POSBTManager::btIsEnable() const { return central_->state() == ble::ManagerState::PoweredOn; }

bool POSBTManager::linkCheck() {
  if (btIsEnable()) return true;
  showAlertMSG("请开启蓝牙开关");
  return false;
}

std::shared_ptr<AudioBaseManager> POSBTManager::adapterForType(int type) {
  return readerAdapter(type);
}

void POSBTManager::resetMore() {
  // Declared outside the lock's scope so that the blocks, and whatever they captured, are
  // destroyed after mutex_ is released.
  BTDevicesBlock devices;
  SearchEndBlock ended;
  {
    std::lock_guard lock(mutex_);
    devices = std::move(btFindDevices_);
    btFindDevices_ = nullptr;
    ended = std::move(searchEnd_);
    searchEnd_ = nullptr;
    picked_ = false;
  }
  // A connection under way is left to the detection it was picked for.
}

void POSBTManager::posPaySucceed(bool succeeded) {
  if (auto adapter = adapterForType(currentPOSType())) adapter->posPaySucceed(succeeded);
}

void POSBTManager::posPrint(const std::string& /*text*/) {}

void POSBTManager::scanBtDevice(int type, BTDevicesBlock devices, SearchEndBlock ended) {
  if (!linkCheck()) return;
  int detachType = 0;
  bool detach = false;
  BTDevicesBlock previous;
  SearchEndBlock previousEnd;
  {
    std::lock_guard lock(mutex_);
    previous = std::move(btFindDevices_);
    btFindDevices_ = std::move(devices);
    previousEnd = std::move(searchEnd_);
    searchEnd_ = std::move(ended);
    // With 21 current and 24 asked for, 24 becomes current here and 21 is detached below, once the
    // lock is released.
    if (type != currentPOSType()) {
      detach = true;
      detachType = currentPOSType();
      setCurrentPOSType(type);
    }
  }
  if (detach) detachAdapter(detachType);
  auto adapter = adapterForType(type);
  if (!adapter) return;
  attachAdapter(adapter);
  if (auto bt = std::dynamic_pointer_cast<BTBaseManager>(adapter)) bt->startSearch();
}

void POSBTManager::connectBT_Peripheral(int type, const std::shared_ptr<BTDevice>& device) {
  if (auto bt = std::dynamic_pointer_cast<BTBaseManager>(readerAdapter(type))) {
    if (auto manager = sharedPOSBLManager()) {
      std::lock_guard lock(manager->mutex_);
      // Set before the adapter connects, so that a search ending meanwhile does not fail the
      // detection in searchEnded.
      manager->picked_ = true;
      if (manager->detectionRunning()) {
        manager->connecting_ = platform::Work::underWay("a Bluetooth reader is being connected");
        // A link that never opens, or a reader that never answers on it,
        // ends the detection after kConnectLimit: not found.
        const std::uint64_t attempt = ++manager->connectAttempt_;
        std::weak_ptr<POSBTManager> weak = manager;
        platform::RunLoop::main()->performAfter(platform::timeOut(kConnectLimit), [weak, attempt] {
          auto self = weak.lock();
          if (!self) return;
          {
            std::lock_guard lock(self->mutex_);
            // A second pick raises the count from 1 to 2, so the first pick's timer returns here;
            // a detection already answered has released connecting_.
            if (attempt != self->connectAttempt_ || !self->connecting_.isHeld()) return;
          }
          self->endDetection(DetectOutcome::NotFound, 0);
        });
      }
    }
    bt->connectBT_Peripheral(device);
  }
}

void POSBTManager::startDetect(int type, POSDetectBlock complete) {
  platform::Work connecting;
  {
    std::lock_guard lock(mutex_);
    picked_ = false;
    // The base replaces a waiting detection without calling detectionEnded, so the old connection
    // work is dropped here; otherwise its timer could end the new detection.
    connecting = std::move(connecting_);
  }
  POSReaderManager::startDetect(type, std::move(complete));
}

bool POSBTManager::isConnectingPickedReader() const {
  std::lock_guard lock(mutex_);
  return connecting_.isHeld();
}

void POSBTManager::detectionEnded() {
  // Declared before the guard, hence destroyed after it: the work ends with mutex_ released.
  platform::Work connecting;
  std::lock_guard lock(mutex_);
  connecting = std::move(connecting_);
}

void POSBTManager::searchEnded() {
  {
    std::lock_guard lock(mutex_);
    if (picked_ || currentPOSCOMMType_ != kCommDetect) return;
  }
  endDetection(DetectOutcome::NotFound, 0);
}

void POSBTManager::nvPOSPosBTStateMsg(int /*type*/, int state, const std::string& message) {
  if (state == kScanTimedOut) {
    SearchEndBlock ended;
    {
      std::lock_guard lock(mutex_);
      ended = searchEnd_;
    }
    if (ended) ended(message);
    searchEnded();
  }
  // Only the detection's work is released; a block still waiting keeps detectionRunning() true, so
  // a later pick gets its time limit.
  if (state == kNotConnected) detectionWaitsForPerson();
}

void POSBTManager::nvPOSNewDevices(int /*type*/, const BTDeviceList& devices) {
  BTDevicesBlock block;
  {
    std::lock_guard lock(mutex_);
    block = btFindDevices_;
  }
  if (block) block(devices);
}

bool POSBTManager::isConnected() {
  auto manager = sharedPOSBLManager();
  if (!manager || manager->currentPOSType() != kDireRuzType) return false;
  auto adapter = readerAdapter(kDireRuzType);
  return adapter && adapter->isConnected();
}
