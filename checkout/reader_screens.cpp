#include "checkout/reader_screens.h"

#include <algorithm>
#include <utility>

#include "app/screens/msg_help.h"
#include "app/widgets/nv_navigation_controller.h"
#include "checkout/bt_scan_view_controller.h"
#include "checkout/password_input_view_controller.h"
#include "checkout/select_pos_view_controller.h"
#include "checkout/swipe_view_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "readers/facade/reader_intents.h"

namespace {

// The root screen of the key window (or, when the key window has none, of
// the highest window that has one).
std::shared_ptr<ui::ViewController> rootScreen() {
  auto app = ui::Application::shared();
  if (auto key = app->keyWindow(); key && key->rootViewController()) {
    return key->rootViewController();
  }
  auto windows = app->windows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if ((*it)->rootViewController()) return (*it)->rootViewController();
  }
  return nullptr;
}

// The screen on top of the root's chain of presented screens.
std::shared_ptr<ui::ViewController> topPresentedScreen() {
  auto screen = rootScreen();
  while (screen && screen->presentedViewController()) {
    screen = screen->presentedViewController();
  }
  return screen;
}

// The navigation controller presented with a screen of type T on top, if
// the screen is one.
template <class T>
std::shared_ptr<ui::NavigationController> presenting(const std::shared_ptr<ui::ViewController>& screen) {
  auto nav = std::dynamic_pointer_cast<ui::NavigationController>(screen);
  return nav && std::dynamic_pointer_cast<T>(nav->topViewController()) ? nav : nullptr;
}

// Dismisses the first screen of type T in the chain of screens presented
// from the root; answers whether there was one.
template <class T>
bool dismissPresented(const std::shared_ptr<ui::ViewController>& root) {
  for (auto screen = root; screen; screen = screen->presentedViewController()) {
    if (auto nav = presenting<T>(screen)) {
      nav->dismissViewController(false);
      return true;
    }
  }
  return false;
}

// The search in a window of its own, over the whole screen: closing it
// takes its screens away and makes the window that was key before it key
// again.
class SearchWindow final : public readers::ShownSearch {
 public:
  SearchWindow(int posType, std::weak_ptr<BTScanViewControllerDelegate> searcher) {
    auto app = ui::Application::shared();
    previousKey_ = app->keyWindow();
    auto screen = std::make_shared<BTScanViewController>();
    screen->setDelegate(std::move(searcher));
    screen->setPosType(posType);
    window_->setRootViewController(NVNavigationController::withRoot(screen));
    window_->makeKeyAndVisible();
  }

  void close() override {
    auto window = std::exchange(window_, nullptr);
    if (!window) return;
    auto app = ui::Application::shared();
    bool wasKey = app->keyWindow() == window;
    window->setHidden(true);
    window->setRootViewController(nullptr);
    app->removeWindow(window.get());
    if (!wasKey) return;
    auto windows = app->windows();
    auto previous = previousKey_.lock();
    if (previous && std::find(windows.begin(), windows.end(), previous) != windows.end()) {
      app->setKeyWindow(previous);
    } else if (!windows.empty()) {
      app->setKeyWindow(windows.back());
    }
  }

 private:
  std::shared_ptr<ui::Window> window_ = std::make_shared<ui::Window>();
  std::weak_ptr<ui::Window> previousKey_;
};

// The reader code's intents, shown with the checkout's screens and the
// application's progress indicator and alert.
class CheckoutReaderIntents final : public readers::Intents {
 public:
  // The reader chooser over what the person sees, one at a time.
  void chooseReader() override {
    auto host = topPresentedScreen();
    if (!host || presenting<SelectPOSViewController>(host)) return;
    host->presentViewController(NVNavigationController::withRoot(std::make_shared<SelectPOSViewController>()),
                                true);
  }

  void endReaderChoice() override { dismissPresented<SelectPOSViewController>(rootScreen()); }

  std::shared_ptr<readers::ShownSearch> showSearch(int posType,
                                                   std::weak_ptr<BTScanViewControllerDelegate> searcher) override {
    return std::make_shared<SearchWindow>(posType, std::move(searcher));
  }

  void stopProgress() override { MsgHelp::defaultMsgHelp()->stopHUDmessage(); }

  void tell(const std::string& title, const std::string& message) override { MsgHelp::alertTitle(title, message); }

  void askPin(PasswordResult answer) override { PasswordInputViewController::initWithPasswordResult(std::move(answer)); }

  // One PIN screen shows at a time; gone unanswered, it answers a cancel.
  void withdrawPin() override {
    for (const auto& window : ui::Application::shared()->windows()) {
      if (dismissPresented<PasswordInputViewController>(window->rootViewController())) return;
    }
  }
};

}  // namespace

void registerReaderScreens() {
  ui::registerScreen<SelectPOSViewController>("SelectPOSViewController");
  ui::registerScreen<BTScanViewController>("BTScanViewController");
  ui::registerScreen<SwipeViewController>("SwipeViewController");
  ui::registerScreen<PasswordInputViewController>("PasswordInputViewController");
  readers::installIntents(std::make_shared<CheckoutReaderIntents>());
}
