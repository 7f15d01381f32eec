#include "readers/facade/qk_pos_manager.h"

#include <mutex>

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
  setCurrentPOSType(0);
  std::weak_ptr<QKPOSManager> weak = weak_from_this();
  managerFor(type)->startDetect(type, [weak, complete = std::move(complete)](int detected) {
    // A failure keeps the saved type.
    if (detected != 0) setUserPOSType(detected);
    if (auto self = weak.lock()) self->setCurrentPOSType(detected);
    if (complete) complete(detected);
  });
}

void QKPOSManager::getPsamNumber(PsamBlock result) { manager()->getPsamNumber(std::move(result)); }

void QKPOSManager::getCardNumber(StateBlock states, CardNumberBlock result) {
  manager()->getCardNumber(std::move(states), std::move(result));
}

void QKPOSManager::getCardData(StateBlock states, CardDataBlock result) {
  manager()->getCardData(std::move(states), std::move(result));
}

void QKPOSManager::cancelSwipeAction() { manager()->cancelSwipeAction(); }

void QKPOSManager::resetElements() { manager()->resetElements(); }

void QKPOSManager::posPaySucceed(bool succeeded) { manager()->posPaySucceed(succeeded); }

void QKPOSManager::posPrint(const std::string& text) { manager()->posPrint(text); }

void QKPOSManager::headsetListenerPlugIn(bool pluggedIn) {
  // The DireRuz pad connected over Bluetooth is unaffected by the jack.
  if (POSBTManager::isConnected()) return;
  if (pluggedIn) {
    int type = getUserPOSType();
    if (type == 0 || type > kLastAudioType) type = kDefaultAudioType;
    setCurrentPOSType(type);
    startDetect(type, [](int detected) {
      if (detected != 0) hideSelectPOSView();
    });
  } else {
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
