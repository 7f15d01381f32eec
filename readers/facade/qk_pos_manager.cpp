#include "readers/facade/qk_pos_manager.h"

#include <mutex>
#include <utility>

#include "platform/foundation/format.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/user_defaults.h"
#include "readers/facade/main_thread.h"
#include "readers/facade/pos_audio_manager.h"
#include "readers/facade/pos_bt_manager.h"
#include "readers/facade/reader_intents.h"
#include "server/trans_log_number.h"

namespace {

// The largest type the audio manager serves.
constexpr int kLastAudioType = 20;
// What a plug in the jack is taken for when no audio reader was saved.
constexpr int kDefaultAudioType = 6;

std::mutex& posManagerLock() {
  static auto* m = new std::mutex();
  return *m;
}

std::shared_ptr<POSReaderManager> managerFor(int type) {
  if (type > kLastAudioType) return POSBTManager::sharedPOSBLManager();
  return POSAudioManager::sharedPOSAudioManager();
}

}  // namespace

std::shared_ptr<QKPOSManager> QKPOSManager::sharedQKPOSManager() {
  static platform::Singleton<QKPOSManager> s;
  return s.get([] {
    auto manager = std::make_shared<QKPOSManager>();
    manager->setCurrentPOSType(getUserPOSType());
    auto headset = audio::HeadsetListener::sharedHeadsetListener();
    headset->setDelegate(manager);
    if (headset->hasHeadphone()) manager->headsetListenerPlugIn(true);
    return manager;
  });
}

QKPOSManager::~QKPOSManager() = default;

std::shared_ptr<POSReaderManager> QKPOSManager::manager() const {
  return managerFor(isBLPOS() ? kLastAudioType + 1 : 0);
}

bool QKPOSManager::isBLPOS() const { return currentPOSType() > kLastAudioType; }

void QKPOSManager::startDetect(int type, POSDetectBlock complete) {
  // A detection asked for (the chooser's) takes the place of the plug-in
  // detection, which then ends as not found.
  dropKeptRead(true);
  detect(type, std::move(complete));
}

void QKPOSManager::detect(int type, POSDetectBlock complete) {
  setCurrentPOSType(0);
  std::weak_ptr<QKPOSManager> weak = weak_from_this();
  managerFor(type)->startDetect(
      type, [weak, complete = std::move(complete)](DetectOutcome outcome, int detected) {
        // A failure keeps the saved type.
        const bool found = outcome == DetectOutcome::Found;
        if (found) setUserPOSType(detected);
        if (auto self = weak.lock()) self->setCurrentPOSType(found ? detected : 0);
        if (complete) complete(outcome, found ? detected : 0);
      });
}

void QKPOSManager::getPsamNumber(PsamBlock result) {
  std::weak_ptr<QKPOSManager> weak = weak_from_this();
  keepRead([weak, result] {
    if (auto self = weak.lock()) self->manager()->getPsamNumber(result);
  });
  manager()->getPsamNumber(std::move(result));
}

void QKPOSManager::getCardNumber(StateBlock states, CardNumberBlock result) {
  std::weak_ptr<QKPOSManager> weak = weak_from_this();
  keepRead([weak, states, result] {
    if (auto self = weak.lock()) self->manager()->getCardNumber(states, result);
  });
  manager()->getCardNumber(std::move(states), std::move(result));
}

void QKPOSManager::getCardData(StateBlock states, CardDataBlock result) {
  std::weak_ptr<QKPOSManager> weak = weak_from_this();
  keepRead([weak, states, result] {
    if (auto self = weak.lock()) self->manager()->getCardData(states, result);
  });
  manager()->getCardData(std::move(states), std::move(result));
}

void QKPOSManager::keepRead(std::function<void()> read) {
  std::lock_guard lock(keptMutex_);
  // Only a read that the manager is about to drop for want of a reader.
  if (plugDetection_ == 0 || isBLPOS() || manager()->detected()) return;
  // A newer read takes the place of one kept before, as it would take the
  // manager's slots.
  keptRead_ = std::move(read);
  if (keptBound_ == 0) {
    std::weak_ptr<QKPOSManager> weak = weak_from_this();
    const std::uint64_t detection = plugDetection_;
    keptBound_ = platform::RunLoop::main()->performAfter(platform::timeOut(kPlugDetectionWait), [weak, detection] {
      auto self = weak.lock();
      if (!self) return;
      std::lock_guard lock(self->keptMutex_);
      if (self->plugDetection_ != detection) return;
      self->keptRead_ = nullptr;
      self->keptBound_ = 0;
    });
  }
}

void QKPOSManager::dropKeptRead(bool endDetection) {
  platform::TaskId bound = 0;
  {
    std::lock_guard lock(keptMutex_);
    keptRead_ = nullptr;
    bound = std::exchange(keptBound_, 0);
    if (endDetection) plugDetection_ = 0;
  }
  if (bound != 0) platform::RunLoop::main()->cancel(bound);
}

void QKPOSManager::plugDetectionEnded(std::uint64_t detection, bool found) {
  std::function<void()> read;
  platform::TaskId bound = 0;
  {
    std::lock_guard lock(keptMutex_);
    if (detection != plugDetection_) return;
    plugDetection_ = 0;
    read = std::move(keptRead_);
    keptRead_ = nullptr;
    bound = std::exchange(keptBound_, 0);
  }
  if (bound != 0) platform::RunLoop::main()->cancel(bound);
  if (!found || !read) return;
  // After the chooser has gone (both on the main thread, in this order);
  // unless a read went through to the reader meanwhile.
  std::weak_ptr<QKPOSManager> weak = weak_from_this();
  readers::runOnMain([weak, read = std::move(read)] {
    auto self = weak.lock();
    if (!self) return;
    const int operation = self->manager()->currentPOSCOMMType();
    if (operation == POSReaderManager::kCommCardNo || operation == POSReaderManager::kCommCardData ||
        operation == POSReaderManager::kCommPsam)
      return;
    read();
  });
}

void QKPOSManager::cancelSwipeAction() {
  dropKeptRead(false);
  manager()->cancelSwipeAction();
}

void QKPOSManager::resetElements() {
  dropKeptRead(false);
  manager()->resetElements();
}

void QKPOSManager::posPaySucceed(bool succeeded) { manager()->posPaySucceed(succeeded); }

void QKPOSManager::posPrint(const std::string& text) { manager()->posPrint(text); }

void QKPOSManager::headsetListenerPlugIn(bool pluggedIn) {
  // The DireRuz pad connected over Bluetooth is unaffected by the jack.
  if (POSBTManager::isConnected()) return;
  if (pluggedIn) {
    int type = getUserPOSType();
    if (type == 0 || type > kLastAudioType) type = kDefaultAudioType;
    setCurrentPOSType(type);
    // A read asked meanwhile is kept for the reader this detection finds,
    // the one met before or the EMV reader taken for a first plug: it is
    // the reader in the jack.
    std::uint64_t detection;
    {
      std::lock_guard lock(keptMutex_);
      detection = ++lastPlugDetection_;
      plugDetection_ = detection;
    }
    std::weak_ptr<QKPOSManager> weak = weak_from_this();
    detect(type, [weak, detection](DetectOutcome outcome, int /*detected*/) {
      const bool found = outcome == DetectOutcome::Found;
      if (found) hideSelectPOSView();
      // The read that found no reader starts now on the one found.
      if (auto self = weak.lock()) self->plugDetectionEnded(detection, found);
    });
  } else {
    // The reader is gone: a read kept for it goes too.
    dropKeptRead(true);
    hideSelectPOSView();
    cancelSwipeAction();
    resetElements();
  }
}

void QKPOSManager::hideSelectPOSView() {
  readers::runOnMain([] { readers::intents()->endReaderChoice(); });
}

void QKPOSManager::setUserPOSType(int type) {
  std::lock_guard lock(posManagerLock());
  auto defaults = platform::UserDefaults::standard();
  defaults->setInteger("POS_Type", type);
  defaults->synchronize();
}

int QKPOSManager::getUserPOSType() {
  std::lock_guard lock(posManagerLock());
  return static_cast<int>(platform::UserDefaults::standard()->integerForKey("POS_Type"));
}

void QKPOSManager::setTransLogo(long number) { setTransLogNumber(number); }

std::string QKPOSManager::getTransLogo() { return nextTransLogNumber(); }
