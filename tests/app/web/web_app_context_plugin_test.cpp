/*
 * Calls the web app context's actions from a page inside a real tab and navigation setup, and
 * reads the effect off the screens: quite pops the web app, login switches tabs and presents the
 * sign-in, go changes nothing. None of them sends the page a reply.
 */
#include "app/web/web_app_context_plugin.h"

#include <gtest/gtest.h>

#include "account/account_screens.h"
#include "app/shell/orin_app_delegate.h"
#include "app/web/html5_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/application.h"
#include "platform/ui/device.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar_controller.h"
#include "tests/app/web/plugin_test_page.h"
#include "tests/support/orin_test.h"

using platform::Value;

namespace {

// Reports a finished launch without building any screens, so the window and tabs the fixture sets
// up remain the ones in use.
class NoLaunchDelegate : public OrinAppDelegate {
 public:
  bool applicationDidFinishLaunching(ui::Application&, const Value&) override { return true; }
};

// A web app pushed on the second tab's stack.
class WebAppContextTest : public OrinTest {
 protected:
  // The account screens are registered first so that login finds its screen by name. The menu item
  // is set before the push, and the test page is attached last, to the web view controller inside
  // the pushed screen.
  void SetUp() override {
    registerAccountScreens();
    ui::Application::shared()->launch(app);
    tabs->setViewControllers({firstTab, secondTab});
    tabs->setSelectedIndex(1);
    window->setRootViewController(tabs);
    app->setWindow(window);
    window->makeKeyAndVisible();
    env.runUntilIdle();
    screen->setMenuItem({{"application", "mobileRecharge"}});
    secondTab->pushViewController(screen, true);
    env.runUntilIdle();
    page.emplace(env, screen->viewController);
  }

  std::shared_ptr<NoLaunchDelegate> app = std::make_shared<NoLaunchDelegate>();
  std::shared_ptr<ui::NavigationController> firstTab =
      ui::NavigationController::withRoot(std::make_shared<ui::ViewController>());
  std::shared_ptr<ui::NavigationController> secondTab =
      ui::NavigationController::withRoot(std::make_shared<ui::ViewController>());
  std::shared_ptr<ui::TabBarController> tabs = std::make_shared<ui::TabBarController>();
  std::shared_ptr<ui::Window> window =
      std::make_shared<ui::Window>(ui::Device::current().screenBounds);
  std::shared_ptr<Html5ViewController> screen = std::make_shared<Html5ViewController>();
  std::optional<PluginTestPage> page;
};

TEST_F(WebAppContextTest, QuiteLeavesTheWebApp) {
  ASSERT_EQ(secondTab->topViewController(), screen);
  page->call("WebAppContext", "quite");
  env.runUntilIdle();
  // Only the tab's root is left, and the navigation bar is visible again for it.
  EXPECT_EQ(secondTab->viewControllers().size(), 1u);
  EXPECT_FALSE(secondTab->isNavigationBarHidden());
  EXPECT_TRUE(page->scripts().empty());
}

TEST_F(WebAppContextTest, LoginShowsTheSignInPanelOnTheFirstTab) {
  page->call("WebAppContext", "login");
  env.runUntilIdle();
  // The fixture starts on tab 1, so index 0 proves a switch. The panel is presented by the tab
  // controller, inside a navigation controller of its own.
  EXPECT_EQ(tabs->selectedIndex(), 0u);
  auto presented =
      std::dynamic_pointer_cast<ui::NavigationController>(tabs->presentedViewController());
  ASSERT_TRUE(presented);
  EXPECT_EQ(presented->viewControllers().front()->className(), "LoginViewController");
  EXPECT_TRUE(page->scripts().empty());
}

TEST_F(WebAppContextTest, GoDoesNothing) {
  // The argument is accepted and has no effect.
  page->call("WebAppContext", "go", Value::array({"somewhere"}));
  env.runUntilIdle();
  EXPECT_EQ(secondTab->topViewController(), screen);
  EXPECT_TRUE(page->scripts().empty());
}

}  // namespace
