/*
 * Keeps the account tab in step with the sign-in state, which is read from ModelUserInfo at every
 * appearance and not stored here. Without a user the login panel is requested through the app
 * delegate, both on appearing and after signing out. The launcher screen is created by its
 * registered name, so no header of its class is needed.
 */
#include "account/personal_view_controller.h"

#include "app/shell/orin_app_delegate.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/control.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_user_info.h"

namespace {

constexpr const char* kAppsScreen = "AppsViewController";

void showLoginPanel() {
  // Does nothing when there is no app delegate.
  if (auto app = OrinAppDelegate::defaultDelegate()) app->showLoginPanel();
}

}  // namespace

PersonalViewController::PersonalViewController() : OrinViewController("PersonalViewController") {
  declareOutlet("accountLabel", accountLabel);
  declareOutlet("appsButton", appsButton);
  declareOutlet("logoutButton", logoutButton);
  declareAction("openApps", &PersonalViewController::openApps);
  declareAction("logout", &PersonalViewController::logout);
}

void PersonalViewController::viewDidLoad() {
  setTitle("我的账户");
  OrinViewController::viewDidLoad();
}

// The check runs on each appearance, so coming back to the tab while signed out schedules the
// login panel again.
void PersonalViewController::viewWillAppear(bool animated) {
  OrinViewController::viewWillAppear(animated);
  if (ModelUserInfo::userDidLogin()) {
    accountLabel->setText(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or(""));
    logoutButton->setHidden(false);
    return;
  }
  accountLabel->setText("未登录");
  logoutButton->setHidden(true);
  // Not while this tab is still coming on screen.
  platform::RunLoop::main()->perform(showLoginPanel);
}

void PersonalViewController::openApps() {
  auto apps = ui::createScreen(kAppsScreen);
  // A name that yields no screen, or a missing navigation controller, leaves the tap without
  // effect.
  if (auto nav = navigationController(); nav && apps) nav->pushViewController(apps, true);
}

void PersonalViewController::logout() {
  // The user data is cleared before the panel is requested, so the panel opens in the signed-out
  // state. The label and button are updated in viewWillAppear, not here.
  ModelUserInfo::ClearUserInfoDic();
  showLoginPanel();
}
