#include "app/shell/orin_app_delegate.h"

#include "app/screens/msg_help.h"
#include "app/widgets/nv_navigation_controller.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar_controller.h"
#include "server/py_conn_request_target.h"
#include "server/shell_services.h"

OrinAppDelegate::OrinAppDelegate() = default;

OrinAppDelegate::~OrinAppDelegate() = default;

std::shared_ptr<OrinAppDelegate> OrinAppDelegate::defaultDelegate() {
  return std::dynamic_pointer_cast<OrinAppDelegate>(ui::Application::shared()->delegate());
}

bool OrinAppDelegate::applicationDidFinishLaunching(ui::Application&, const platform::Value&) {
  installShellServicesOfApp();
  return true;
}

std::shared_ptr<ui::NavigationController> OrinAppDelegate::navigationController() const {
  auto root = window_ ? window_->rootViewController() : nullptr;
  if (auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(root))
    return std::dynamic_pointer_cast<ui::NavigationController>(tabs->selectedViewController());
  return std::dynamic_pointer_cast<ui::NavigationController>(root);
}

bool OrinAppDelegate::presentsLogin() const {
  auto root = window_ ? window_->rootViewController() : nullptr;
  auto presented = root ? root->presentedViewController() : nullptr;
  if (!presented) return false;
  if (presented->className() == kLoginScreen) return true;
  auto nav = std::dynamic_pointer_cast<ui::NavigationController>(presented);
  return nav && !nav->viewControllers().empty() &&
         nav->viewControllers().front()->className() == kLoginScreen;
}

void OrinAppDelegate::openLoginViewController(const void*) {
  std::lock_guard lock(loginLock_);
  if (presentsLogin()) return;
  auto root = window_ ? window_->rootViewController() : nullptr;
  if (!root) return;
  auto login = ui::createScreen(kLoginScreen);
  if (!login) {
    ORIN_LOG(Error, "app", "the sign-in screen is not registered");
    return;
  }
  auto nav = NVNavigationController::withRoot(login);
  nav->setNavigationBarHidden(false);
  nav->setModalTransitionStyle(ui::ModalTransitionStyle::FlipHorizontal);
  root->presentViewController(nav, true);
}

void OrinAppDelegate::showLoginPanel(const void* sender) {
  auto root = window_ ? window_->rootViewController() : nullptr;
  if (auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(root)) tabs->setSelectedIndex(0);
  openLoginViewController(sender);
}

void OrinAppDelegate::home() {
  auto nav = navigationController();
  if (!nav) return;
  if (nav->presentedViewController()) nav->dismissViewController(false);
  nav->popToRootViewController(true);
}

namespace {

// Runs the work now on the main thread, else posts it there.
void onMain(std::function<void()> work) {
  if (platform::RunLoop::isMainThread()) work();
  else platform::performOnMain(std::move(work));
}

}  // namespace

void installShellServicesOfApp() {
  ShellServices services;
  services.showLoginPanel = [] {
    onMain([] {
      if (auto app = OrinAppDelegate::defaultDelegate()) app->showLoginPanel();
    });
  };
  services.openLoginViewController = [] {
    onMain([] {
      if (auto app = OrinAppDelegate::defaultDelegate()) app->openLoginViewController();
    });
  };
  services.connectdFail = [](const std::shared_ptr<PyConnRequestTarget>& target) {
    onMain([target] {
      if (auto app = OrinAppDelegate::defaultDelegate()) app->connectdFail(target);
    });
  };
  services.stopHUDmessage = [] { onMain([] { MsgHelp::defaultMsgHelp()->stopHUDmessage(); }); };
  services.showHUDmessage = [](const std::string& text) {
    onMain([text] { MsgHelp::defaultMsgHelp()->showHUDmessage(text); });
  };
  installShellServices(services);
}
