#include "readers/facade/qk_pos_manager.h"

#include <mutex>
#include <utility>

#include "platform/foundation/format.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/navigation_controller.h"
#include "readers/facade/main_thread.h"
#include "readers/facade/pos_audio_manager.h"
#include "readers/facade/pos_bt_manager.h"
#include "readers/facade/screen_stack.h"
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
    auto headset = HeadsetListener::sharedHeadsetListener();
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
  // detection, whose answer then never comes.
  endPlugDetection(0);
  detect(type, std::move(complete));
}

void QKPOSManager::detect(int type, POSDetectBlock complete) {
  setCurrentPOSType(0);
  std::weak_ptr<QKPOSManager> weak = weak_from_this();
  managerFor(type)->startDetect(type, [weak, complete = std::move(complete)](int detected) {
    // A failure keeps the saved type.
    if (detected != 0) setUserPOSType(detected);
    if (auto self = weak.lock()) self->setCurrentPOSType(detected);
    if (complete) complete(detected);
  });
}

void QKPOSManager::getPsamNumber(PsamBlock result) {
  std::weak_ptr<QKPOSManager> weak = weak_from_this();
  auto read = [weak, result] {
    if (auto self = weak.lock()) self->manager()->getPsamNumber(result);
  };
  if (!holdRead(read, nullptr)) manager()->getPsamNumber(std::move(result));
}

void QKPOSManager::getCardNumber(StateBlock states, CardNumberBlock result) {
  std::weak_ptr<QKPOSManager> weak = weak_from_this();
  auto read = [weak, states, result] {
    if (auto self = weak.lock()) self->manager()->getCardNumber(states, result);
  };
  if (!holdRead(read, states)) manager()->getCardNumber(std::move(states), std::move(result));
}

void QKPOSManager::getCardData(StateBlock states, CardDataBlock result) {
  std::weak_ptr<QKPOSManager> weak = weak_from_this();
  auto read = [weak, states, result] {
    if (auto self = weak.lock()) self->manager()->getCardData(states, result);
  };
  if (!holdRead(read, states)) manager()->getCardData(std::move(states), std::move(result));
}

bool QKPOSManager::holdRead(std::function<void()> read, StateBlock states) {
  std::lock_guard lock(heldMutex_);
  if (plugDetection_ == 0 || isBLPOS()) return false;
  // A newer read takes the place of one held before, as it would take the
  // manager's slots.
  heldRead_ = std::move(read);
  heldStates_ = std::move(states);
  if (heldBound_ == 0) {
    std::weak_ptr<QKPOSManager> weak = weak_from_this();
    const std::uint64_t detection = plugDetection_;
    heldBound_ = platform::RunLoop::main()->performAfter(kPlugDetectionWait, [weak, detection] {
      if (auto self = weak.lock()) self->endPlugDetection(detection);
    });
  }
  return true;
}

void QKPOSManager::endPlugDetection(std::uint64_t detection) {
  std::function<void()> read;
  platform::TaskId bound = 0;
  {
    std::lock_guard lock(heldMutex_);
    if (plugDetection_ == 0 || (detection != 0 && detection != plugDetection_)) return;
    plugDetection_ = 0;
    read = std::move(heldRead_);
    heldRead_ = nullptr;
    heldStates_ = nullptr;
    bound = std::exchange(heldBound_, 0);
  }
  if (bound != 0) platform::RunLoop::main()->cancel(bound);
  if (read) readers::runOnMain(std::move(read));
}

void QKPOSManager::cancelSwipeAction() {
  StateBlock states;
  {
    std::lock_guard lock(heldMutex_);
    if (heldRead_) {
      // The held read ends here, as a running one would.
      heldRead_ = nullptr;
      states = std::move(heldStates_);
      heldStates_ = nullptr;
    }
  }
  if (states) {
    states("已取消", 2);
    return;
  }
  manager()->cancelSwipeAction();
}

void QKPOSManager::resetElements() {
  {
    std::lock_guard lock(heldMutex_);
    heldRead_ = nullptr;
    heldStates_ = nullptr;
  }
  manager()->resetElements();
}

void QKPOSManager::posPaySucceed(bool succeeded) { manager()->posPaySucceed(succeeded); }

void QKPOSManager::posPrint(const std::string& text) { manager()->posPrint(text); }

void QKPOSManager::headsetListenerPlugIn(bool pluggedIn) {
  // The DireRuz pad connected over Bluetooth is unaffected by the jack.
  if (POSBTManager::isConnected()) return;
  if (pluggedIn) {
    int type = getUserPOSType();
    // Only the reader met before is waited for: a guess may find nothing.
    const bool remembered = type != 0 && type <= kLastAudioType;
    if (!remembered) type = kDefaultAudioType;
    setCurrentPOSType(type);
    std::uint64_t detection;
    {
      std::lock_guard lock(heldMutex_);
      detection = ++lastPlugDetection_;
      plugDetection_ = remembered ? detection : 0;
    }
    std::weak_ptr<QKPOSManager> weak = weak_from_this();
    detect(type, [weak, detection](int detected) {
      if (detected != 0) hideSelectPOSView();
      // The read that waited starts now: on the reader, or (none answered)
      // with the chooser.
      if (auto self = weak.lock()) self->endPlugDetection(detection);
    });
  } else {
    // The reader is gone: a read that waited for it is cancelled below.
    platform::TaskId bound = 0;
    {
      std::lock_guard lock(heldMutex_);
      plugDetection_ = 0;
      bound = std::exchange(heldBound_, 0);
    }
    if (bound != 0) platform::RunLoop::main()->cancel(bound);
    hideSelectPOSView();
    cancelSwipeAction();
    resetElements();
  }
}

void QKPOSManager::hideSelectPOSView() {
  readers::runOnMain([] {
    for (auto screen = readers::rootScreen(); screen; screen = screen->presentedViewController()) {
      auto nav = std::dynamic_pointer_cast<ui::NavigationController>(screen);
      auto top = nav ? nav->topViewController() : nullptr;
      if (top && top->className() == "SelectPOSViewController") {
        nav->dismissViewController(false);
        return;
      }
    }
  });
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
