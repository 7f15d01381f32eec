// The account screens as a person meets them: the application launched
// with its root tab bar, the account screens registered, the stand-in
// payment server with both public keys (passwords travel encrypted), and a
// phone whose owner allows the contacts when asked.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "account/account_navigation.h"
#include "account/account_screens.h"
#include "account/signin/security_password_field.h"
#include "app/shell/app_screens.h"
#include "app/shell/orin_app_delegate.h"
#include "app/shell/rudav_tab_view_controller.h"
#include "platform/device/contacts.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/driver.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "server/models/model_user_info.h"
#include "tests/support/connected_payserver.h"

namespace account_test {

// A screen another part of the application builds, standing in where a
// test registers it under that screen's class name; it keeps what the
// account screens hand it.
class TargetStandIn : public ui::ViewController,
                      public AgreementTextReceiver,
                      public UserDetailInfoReceiver {
 public:
  void setText(const std::string& t) override { text = t; }
  void setIsFromUserDetailInfo(bool from) override { fromUserDetailInfo = from; }
  std::string text;
  bool fromUserDetailInfo = false;
};

// Registers a stand-in under the class name (the title is the name).
inline void standIn(const std::string& className) {
  ui::registerScreenClass(className, [className] {
    auto screen = std::make_shared<TargetStandIn>();
    screen->setTitle(className);
    return screen;
  });
}

class AccountTest : public ConnectedPayServerTest {
 protected:
  void SetUp() override {
    ConnectedPayServerTest::SetUp();
    if (HasFatalFailure()) return;
    useServerKeys();
    contacts->setPromptAnswer(true);
    beforeLaunch();
    if (HasFatalFailure()) return;
    registerAppScreens();
    registerAccountScreens();
    ui::Application::shared()->launch(app);
    env.runUntilIdle();
    tabs = std::dynamic_pointer_cast<RudavTabViewController>(app->window()->rootViewController());
    ASSERT_TRUE(tabs) << driver.screen();
  }

  // What a test changes before the application starts (its resources).
  virtual void beforeLaunch() {}

  // A user the server knows, not signed in.
  void addUser(const platform::Value& user) {
    auto stored = server.control({{"user", user}});
    ASSERT_TRUE(platform::boolOf(stored, "ok")) << stored.dump();
  }
  platform::Value serverUser(const std::string& mobileNo) {
    return server.control({{"get", "user"}, {"mobile", mobileNo}})["user"];
  }
  // Whether the server takes `password` as the user's login password (it
  // keeps passwords only hashed): a sign-in there, which ends the user's
  // earlier session at the server.
  bool serverTakesPassword(const std::string& mobileNo, const std::string& password) {
    platform::Value answer =
        send({{"application", "UserLogin"}, {"mobileNo", mobileNo}, {"password", password},
              {"token", "0000"}, {"phone", mobileNo}, {"encodetype", "userpassword"}});
    return platform::stringOf(answer, "respCode") == "0000";
  }
  // Signed in at the server and on the phone, with these session entries
  // besides the sign-in's.
  void signedIn(const platform::Value& user,
                const platform::Value& session = platform::Value::object()) {
    signIn(user);
    ModelUserInfo::mergeUserInfo(session);
  }

  // The server's record of the requests of one action, in the order the
  // application sent them (by their transaction log numbers).
  std::vector<platform::Value> requestsOf(const std::string& action) {
    std::vector<platform::Value> out;
    platform::Value log = server.control({{"get", "log"}});
    EXPECT_TRUE(platform::boolOf(log, "ok")) << log.dump();
    for (const auto& entry : log["log"]) {
      if (platform::stringOf(entry, "action") == action) out.push_back(entry);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const platform::Value& a, const platform::Value& b) {
                       return platform::stringOf(a["fields"], "transLogNo") <
                              platform::stringOf(b["fields"], "transLogNo");
                     });
    return out;
  }

  // The next answer the server gives is `body` instead (an answer document).
  void answerOnceWith(const std::string& body) {
    platform::Value set = server.control({{"fault", "raw"}, {"count", 1}, {"body", body}});
    ASSERT_TRUE(platform::boolOf(set, "ok")) << set.dump();
  }
  // What the last request of the action carried.
  platform::Value lastFields(const std::string& action) {
    auto sent = requestsOf(action);
    return sent.empty() ? platform::Value() : sent.back()["fields"];
  }

  // The alert a person sees now, or nothing.
  static std::shared_ptr<ui::AlertView> shownAlert() {
    for (const auto& alert : ui::AlertView::visibleAlerts()) {
      if (alert->isVisible()) return alert;
    }
    return nullptr;
  }
  // Whether an indicator with the text shows anywhere now.
  static bool showsHud(const std::string& text) {
    for (const auto& window : ui::Application::shared()->windows()) {
      for (const auto& hud : ui::ProgressHUD::allShown(*window)) {
        if (hud->labelText() == text || hud->detailsLabelText() == text) return true;
      }
    }
    return false;
  }

  // The sign-in screen presented over the tab bar, if any.
  std::shared_ptr<ui::NavigationController> presentedSignIn() const {
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(tabs->presentedViewController());
    if (!nav || nav->viewControllers().empty() ||
        nav->viewControllers().front()->className() != "LoginViewController")
      return nullptr;
    return nav;
  }

  // The application's resources as the bundle, with the edition file
  // changed: each member of `changes` replaces the edition's value of its
  // key, a null one removes the key.
  void useEdition(const platform::Value& changes) {
    namespace fs = std::filesystem;
    fs::path root = fs::path(env.dataRoot()) / "edition-bundle";
    fs::copy(platform::TestEnvironment::sourceRoot() + "/resources", root,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    auto read = platform::plist::readFile((root / "OEM.plist").string());
    ASSERT_TRUE(std::holds_alternative<platform::Value>(read))
        << "resources/OEM.plist is unreadable";
    platform::Value edition = std::get<platform::Value>(read);
    for (const auto& [key, value] : changes.items()) {
      if (value.is_null())
        edition.erase(key);
      else
        edition[key] = value;
    }
    ASSERT_TRUE(platform::plist::writeFile((root / "OEM.plist").string(), edition));
    platform::Bundle::setMainBundleRoot(root.string());
  }

  // The application's resources with the files of tests/account/fixtures
  // laid over them, as the bundle.
  void useFixtureResources() {
    namespace fs = std::filesystem;
    fs::path root = fs::path(env.dataRoot()) / "account-bundle";
    fs::path source = platform::TestEnvironment::sourceRoot();
    const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    fs::copy(source / "resources", root, options);
    fs::path fixtures = source / "tests/account/fixtures";
    ASSERT_TRUE(fs::exists(fixtures / "PersonalItemList.plist"))
        << "the fixture " << (fixtures / "PersonalItemList.plist")
        << " is missing: it is part of the source tree (git checkout tests/account/fixtures)";
    fs::copy(fixtures, root, options);
    platform::Bundle::setMainBundleRoot(root.string());
  }

  // Types on the secure keypad of the field, key by key (digits and
  // lower-case letters).
  void typeOnKeypad(SecurityPasswordField& field, const std::string& text) {
    ASSERT_TRUE(field.becomeFirstResponder());
    for (char c : text) {
      const bool digit = c >= '0' && c <= '9';
      auto segment = std::dynamic_pointer_cast<ui::Control>(
          field.keypad()->viewWithTag(digit ? SecurityPasswordField::kNumbersSegmentTag
                                            : SecurityPasswordField::kCharactersSegmentTag));
      ASSERT_TRUE(segment);
      segment->simulateTap();
      std::shared_ptr<ui::Button> key = findKey(field.keypad(), std::string(1, c));
      ASSERT_TRUE(key) << "no key " << c;
      key->simulateTap();
    }
    env.runUntilIdle();
  }

  std::shared_ptr<device::ContactsStore> contacts = device::ContactsStore::shared();
  std::shared_ptr<OrinAppDelegate> app = std::make_shared<OrinAppDelegate>();
  std::shared_ptr<RudavTabViewController> tabs;
  ui::Driver driver;

 private:
  static std::shared_ptr<ui::Button> findKey(const std::shared_ptr<ui::View>& view,
                                             const std::string& title) {
    auto button = std::dynamic_pointer_cast<ui::Button>(view);
    if (button && button->tag() == SecurityPasswordField::kCharacterKeyTag &&
        button->currentTitle() == title && button->isVisibleInTree())
      return button;
    for (const auto& sub : view->subviews()) {
      if (auto found = findKey(sub, title)) return found;
    }
    return nullptr;
  }
};

}  // namespace account_test
