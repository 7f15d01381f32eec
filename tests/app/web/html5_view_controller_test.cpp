/*
 * Drives the HTML5 screen inside a working navigation stack and checks which local page it shows,
 * how it lays out its web container and when it builds that container again. The fixture puts a
 * navigation controller in a key window, and open() gives a new screen its menu item before
 * pushing it. The item names a web app, the app's descriptor yields the start page, and the
 * container loads that page from the bundle. Stack changes are followed by runUntilIdle(), so the
 * checks see the settled state.
 */
#include "app/web/html5_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "app/shell/menu_item.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/value.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/device.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/web_view.h"
#include "tests/support/orin_test.h"

using platform::Value;

namespace {

class Html5ViewControllerTest : public OrinTest {
 protected:
  void SetUp() override {
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }

  // The menu item must be set before the push, because the push loads the view and the view's
  // container needs the web app that the item names.
  std::shared_ptr<Html5ViewController> open(const std::string& application) {
    auto screen = std::make_shared<Html5ViewController>();
    screen->setMenuItem(
        {{"title", "手机充值"}, {"class", "Html5ViewController"}, {"application", application}});
    nav->pushViewController(screen, true);
    env.runUntilIdle();
    return screen;
  }

  // Start pages are relative to the bundle's own www folder, so a web app's page has www twice in
  // its path: /www/apps/balance/www/main.html.
  std::string pageURL(const std::string& page) {
    return "file://" + platform::Bundle::main()->resourcePath() + "/www/" + page;
  }

  std::shared_ptr<ui::NavigationController> nav =
      ui::NavigationController::withRoot(std::make_shared<ui::ViewController>());
  std::shared_ptr<ui::Window> window =
      std::make_shared<ui::Window>(ui::Device::current().screenBounds);
};

TEST_F(Html5ViewControllerTest, TheMenuItemsWebAppIsShown) {
  // accountBalance shows that the path follows the descriptor's folder and entry, not the
  // application name. An unknown application leaves the manifest null and the start page empty,
  // and the container falls back to index.html.
  struct Case {
    const char* application;
    const char* startPage;  // "" when the descriptor is missing
    const char* shown;
  } cases[] = {
      {"mobileRecharge", "apps/mobileRecharge/www/index.html",
       "apps/mobileRecharge/www/index.html"},
      {"accountBalance", "apps/balance/www/main.html", "apps/balance/www/main.html"},
      {"noSuchApp", "", "index.html"},  // the container's own start page
  };
  for (const auto& c : cases) {
    auto screen = open(c.application);
    EXPECT_EQ(screen->application, c.application);
    // An empty startPage in the table means no manifest is expected, hence the test of its first
    // character.
    EXPECT_EQ(screen->manifest != nullptr, *c.startPage != '\0');
    ASSERT_TRUE(screen->viewController);
    EXPECT_EQ(screen->viewController->startPage(), c.startPage);
    EXPECT_EQ(screen->viewController->webView()->request().url, pageURL(c.shown));
    // The container points back at its screen weakly, so the two do not keep each other alive.
    EXPECT_EQ(screen->viewController->viewController.lock(), screen);
    nav->popViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(Html5ViewControllerTest, FullScreenBelowTheStatusBarWithoutTheNavigationBar) {
  ui::Application::shared()->setStatusBarStyle(ui::StatusBarStyle::Default);
  auto screen = open("mobileRecharge");
  EXPECT_TRUE(nav->isNavigationBarHidden()) << "hidden though pushed with the bar shown";
  EXPECT_EQ(ui::Application::shared()->statusBarStyle(), ui::StatusBarStyle::LightContent);
  auto container = screen->viewController->view();
  EXPECT_EQ(container->superview(), screen->view());
  ui::Rect host = screen->view()->frame();
  // The container moves down by the status bar's height and gets shorter by the same amount, so
  // its lower edge still meets the bottom of the host view.
  EXPECT_EQ(container->frame(), (ui::Rect{0, ui::kStatusBarHeight, host.width(),
                                          host.height() - ui::kStatusBarHeight}));
  EXPECT_EQ(screen->viewController->edgesForExtendedLayout(), ui::kRectEdgeNone);

  // Another screen over it brings the bar back.
  nav->pushViewController(std::make_shared<ui::ViewController>(), false);
  env.runUntilIdle();
  EXPECT_FALSE(nav->isNavigationBarHidden());
}

TEST_F(Html5ViewControllerTest, BeforeVersion7TheContainerTakesTheWholeView) {
  std::string version = ui::Device::current().systemVersion;
  // The layout is chosen while the view is built, so the older version has to be in force only
  // during open(). It is put back before the checks because the device object is shared.
  ui::Device::current().systemVersion = "6.1";
  auto screen = open("mobileRecharge");
  ui::Device::current().systemVersion = version;
  EXPECT_EQ(screen->viewController->view()->frame(), screen->view()->bounds());
  EXPECT_EQ(screen->viewController->edgesForExtendedLayout(), ui::kRectEdgeAll);
}

TEST_F(Html5ViewControllerTest, AViewBuiltAgainShowsTheSameWebApp) {
  auto screen = open("accountBalance");
  nav->pushViewController(std::make_shared<ui::ViewController>(), false);
  env.runUntilIdle();
  // The warning comes while another screen covers this one, which is what lets the view be
  // dropped. The pop then loads it again without a second setMenuItem(), so the screen itself must
  // remember its web app.
  screen->didReceiveMemoryWarning();
  EXPECT_FALSE(screen->isViewLoaded());
  EXPECT_FALSE(screen->viewController) << "the container goes with the view";
  nav->popViewController(false);
  env.runUntilIdle();
  ASSERT_TRUE(screen->viewController);
  EXPECT_EQ(screen->viewController->webView()->request().url,
            pageURL("apps/balance/www/main.html"));
}

TEST_F(Html5ViewControllerTest, TheLauncherOpensItByName) {
  // Registration has to come first, since createScreen() finds the class by its name.
  registerHtml5Screens();
  auto screen = ui::createScreen("Html5ViewController");
  ASSERT_TRUE(std::dynamic_pointer_cast<Html5ViewController>(screen));
  auto receiver = std::dynamic_pointer_cast<MenuItemReceiver>(screen);
  ASSERT_TRUE(receiver);
  // No view is loaded here, so the manifest must already be read when the menu item arrives.
  receiver->setMenuItem({{"application", "mobileRecharge"}});
  EXPECT_EQ(std::dynamic_pointer_cast<Html5ViewController>(screen)->manifest->folder,
            "mobileRecharge");
}

}  // namespace
