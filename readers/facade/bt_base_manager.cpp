#include "readers/facade/bt_base_manager.h"

#include <algorithm>

#include "app/widgets/nv_navigation_controller.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "readers/facade/main_thread.h"

namespace {

// Takes the window off the screen: its screens disappear and the window
// that was key before it becomes key again.
void removeWindow(const std::shared_ptr<ui::Window>& window,
                  const std::shared_ptr<ui::Window>& previousKey) {
  if (!window) return;
  auto app = ui::Application::shared();
  bool wasKey = app->keyWindow() == window;
  window->setHidden(true);
  window->setRootViewController(nullptr);
  app->removeWindow(window.get());
  if (!wasKey) return;
  auto windows = app->windows();
  if (previousKey && std::find(windows.begin(), windows.end(), previousKey) != windows.end()) {
    app->setKeyWindow(previousKey);
  } else if (!windows.empty()) {
    app->setKeyWindow(windows.back());
  }
}

}  // namespace

BTBaseManager::~BTBaseManager() = default;

void BTBaseManager::didFineNewDevices(const BTDeviceList& devices) {
  auto d = posDelegate();
  if (d && d->respondsToNvPOSNewDevices()) d->nvPOSNewDevices(currentPosType(), devices);
}

void BTBaseManager::didPOSBTStateChange(int state, const std::string& message) {
  auto d = posDelegate();
  if (d && d->respondsToNvPOSPosBTStateMsg()) d->nvPOSPosBTStateMsg(currentPosType(), state, message);
}

void BTBaseManager::isBTNotConnect() {
  didPOSBTStateChange(2, "设备未连接");
  auto weak = std::weak_ptr<BTBaseManager>(
      std::static_pointer_cast<BTBaseManager>(weak_from_this().lock()));
  readers::runOnMain([weak] {
    auto self = weak.lock();
    if (!self) return;
    auto app = ui::Application::shared();
    auto window = std::make_shared<ui::Window>();
    auto screen = ui::createScreen("BTScanViewController");
    if (screen) {
      if (auto scan = std::dynamic_pointer_cast<BTScanScreen>(screen)) {
        scan->setDelegate(std::weak_ptr<BTScanViewControllerDelegate>(self));
        scan->setPosType(self->currentPosType());
      }
      window->setRootViewController(NVNavigationController::withRoot(screen));
    }
    std::shared_ptr<ui::Window> old, oldPrevious;
    std::shared_ptr<ui::Window> previousKey = app->keyWindow();
    {
      std::lock_guard lock(self->windowMutex_);
      old = std::move(self->searchWin_);
      oldPrevious = self->previousKeyWindow_.lock();
      self->searchWin_ = window;
      // A window shown again replaces the old one, over the same screen.
      self->previousKeyWindow_ = old ? oldPrevious : previousKey;
    }
    if (old) removeWindow(old, nullptr);
    window->makeKeyAndVisible();
  });
}

void BTBaseManager::isBTConnected() {
  auto weak = std::weak_ptr<BTBaseManager>(
      std::static_pointer_cast<BTBaseManager>(weak_from_this().lock()));
  readers::runOnMain([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->closeSearchWindow();
    platform::RunLoop::current()->performAfter(
        2.0,
        [weak] {
          if (auto self = weak.lock()) self->getKsn_();
        },
        self.get(), "getKsn_");
    self->didPOSBTStateChange(3, "连接成功");
  });
}

std::shared_ptr<ui::Window> BTBaseManager::searchWin() const {
  std::lock_guard lock(windowMutex_);
  return searchWin_;
}

void BTBaseManager::closeSearchWindow() {
  auto weak = std::weak_ptr<BTBaseManager>(
      std::static_pointer_cast<BTBaseManager>(weak_from_this().lock()));
  auto close = [](BTBaseManager& self) {
    std::shared_ptr<ui::Window> window, previous;
    {
      std::lock_guard lock(self.windowMutex_);
      window = std::move(self.searchWin_);
      self.searchWin_ = nullptr;
      previous = self.previousKeyWindow_.lock();
      self.previousKeyWindow_.reset();
    }
    removeWindow(window, previous);
  };
  if (platform::RunLoop::isMainThread()) {
    close(*this);
    return;
  }
  platform::performOnMain([weak, close] {
    if (auto self = weak.lock()) close(*self);
  });
}
