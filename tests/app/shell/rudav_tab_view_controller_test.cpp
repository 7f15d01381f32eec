/*
 * Drives the tab bar controller with simulated taps and checks which tabs a bundle yields, when
 * the account tab demands sign-in, and how a mall tab reloads its page. The tabs are built when a
 * test calls show(), so a test that changes the bundle must do so before that call. The signed-in
 * user is kept outside the controller, so signIn() may come before or after show(). Results are
 * read from the selected index, the presented stack, and the requests and scripts the web view
 * records.
 */
#include "app/shell/rudav_tab_view_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "account/account_screens.h"
#include "account/centre/personal_view_controller.h"
#include "app/shell/orin_app_delegate.h"
#include "app/shell/shell_screens.h"
#include "app/web/shop_view_controller.h"
#include "app/widgets/nv_navigation_controller.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "platform/ui/driver.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/web_view.h"
#include "server/models/model_qk_order.h"
#include "server/models/model_user_info.h"
#include "server/string_encryption.h"
#include "tests/app/shell/fixture_bundle.h"
#include "tests/app/web/page_stand_in.h"
#include "tests/support/orin_test.h"

namespace {

class RudavTabViewControllerTest : public OrinTest {
 protected:
  // Shows the tab bar of the bundle's edition in the application's window.
  void show() {
    registerAccountScreens();
    ui::Application::shared()->launch(app);
    tabs = RudavTabViewController::create();
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(tabs);
    app->setWindow(window);
    window->makeKeyAndVisible();
    // Finishes the work that showing the tabs queued, so a test starts from a settled screen.
    env.runUntilIdle();
  }

  // An index past the last tab throws from at(); a tab that is not a navigation stack gives null.
  std::shared_ptr<ui::NavigationController> stack(std::size_t i) const {
    return std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers().at(i));
  }
  // Takes the root of the stack, not its top, so the mall page is found even with something pushed
  // over it. Null when the root is another kind of screen, as on the account tab.
  std::shared_ptr<ShopViewController> shop(std::size_t i) const {
    return std::dynamic_pointer_cast<ShopViewController>(stack(i)->viewControllers().front());
  }
  // The sign-in stack presented over the tab bar, if any.
  bool signInShown() const {
    // The cast gives null both when nothing is presented and when something other than a
    // navigation stack is, so either case reads as not shown.
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(tabs->presentedViewController());
    return nav && nav->viewControllers().front()->className() == "LoginViewController";
  }
  // Writes the user straight into the model, with no server or sign-in screen involved. The
  // userIdentify here must match the one used to sign the order in the mall order test.
  static void signIn() {
    ModelUserInfo::setUserInfoDic(platform::Value{
        {"mobileNo", "13800138000"}, {"token", "t"}, {"userName", "z"}, {"userIdentify", "UID0123456789"}});
  }

  std::shared_ptr<OrinAppDelegate> app = std::make_shared<OrinAppDelegate>();
  std::shared_ptr<RudavTabViewController> tabs;
  // The driver is given a way to run the environment until idle, which lets tests check the
  // outcome right after a tap without waiting themselves.
  ui::Driver driver{[this] { env.runUntilIdle(); }};
};

TEST_F(RudavTabViewControllerTest, OneWebTabPerMallPageThenTheAccountTab) {
  show();
  const char* titles[] = {"首页", "商城", "生活", "理财", "我的账户"};
  const char* urls[] = {"http://mall.orinpay.example/index.php?app=home", "http://mall.orinpay.example/index.php?app=store",
                        "http://mall.orinpay.example/index.php?app=life", "http://mall.orinpay.example/index.php?app=wealth"};
  ASSERT_EQ(tabs->viewControllers().size(), 5u);
  EXPECT_EQ(tabs->accountIndex(), 4u);
  for (std::size_t i = 0; i < 5; ++i) {
    auto item = stack(i)->tabBarItem();
    EXPECT_EQ(item->title(), titles[i]);
    ASSERT_TRUE(item->image() && item->selectedImage()) << i;
    EXPECT_EQ(item->image()->name(), "item" + std::to_string(i) + "@2x.png");
    EXPECT_EQ(item->selectedImage()->name(), "item" + std::to_string(i) + "_1@2x.png");
    EXPECT_TRUE(std::dynamic_pointer_cast<NVNavigationController>(stack(i))) << i;
  }
  // Stops at 4 because the fifth stack holds the account screen, which has a visible navigation
  // bar and is checked separately below.
  for (std::size_t i = 0; i < 4; ++i) {
    auto page = shop(i);
    ASSERT_TRUE(page) << i;
    EXPECT_TRUE(page->isRootView);
    EXPECT_TRUE(page->hideNavBar);
    EXPECT_EQ(page->rootUrl, urls[i]);
    EXPECT_TRUE(stack(i)->isNavigationBarHidden());
  }
  auto account = stack(4);
  EXPECT_TRUE(std::dynamic_pointer_cast<PersonalViewController>(account->viewControllers().front()));
  EXPECT_FALSE(account->isNavigationBarHidden());
  EXPECT_FALSE(account->navigationBar()->isTranslucent());
  EXPECT_EQ(tabs->tabBar()->backgroundColor(), ui::Color::rgb255(247, 247, 247));
  EXPECT_EQ(tabs->tabBar()->tintColor(), ui::Color::rgb255(230, 66, 57));
  EXPECT_EQ(tabs->tabBar()->barTintColor(), ui::Color::rgb255(247, 247, 247));
  EXPECT_FALSE(tabs->tabBar()->isTranslucent());
  EXPECT_NE(driver.screen().find("tabs: [首页] 商城 生活 理财 我的账户"), std::string::npos) << driver.screen();
}

TEST_F(RudavTabViewControllerTest, ASignedOutUserIsAskedToSignInForTheAccountTab) {
  show();
  // Moves off the first tab so that a refused selection, which stays at 2, can be told from a fall
  // back to 0.
  driver.tab("生活");
  ASSERT_EQ(tabs->selectedIndex(), 2u) << "other tabs need no sign-in";
  driver.tab("我的账户");
  EXPECT_EQ(tabs->selectedIndex(), 2u) << "the selection is refused";
  EXPECT_TRUE(signInShown()) << driver.screen();

  driver.back();
  ASSERT_FALSE(signInShown());
  signIn();
  // The same tap as before, now with a user set, so the difference in outcome comes from the
  // sign-in state.
  driver.tab("我的账户");
  EXPECT_EQ(tabs->selectedIndex(), 4u);
  EXPECT_FALSE(signInShown());
  EXPECT_EQ(driver.topScreen()->className(), "PersonalViewController") << driver.screen();
  EXPECT_NE(driver.screen().find("label \"13800138000\""), std::string::npos) << driver.screen();
}

TEST_F(RudavTabViewControllerTest, TheAccountTabOpensTheUtilitiesAndSignsOut) {
  registerShellScreens();
  // Signed in before the tap, since the account tab would otherwise refuse the selection.
  signIn();
  show();
  driver.tab("我的账户");
  driver.select("实用工具");
  EXPECT_EQ(driver.topScreen()->className(), "AppsViewController") << driver.screen();
  driver.back();

  driver.select("退出登录");
  driver.alert("确定");
  EXPECT_FALSE(ModelUserInfo::userDidLogin());
  EXPECT_EQ(tabs->selectedIndex(), 0u) << "back on the first tab";
  EXPECT_FALSE(signInShown()) << "signing out asks for no sign-in\n" << driver.screen();
}

TEST_F(RudavTabViewControllerTest, TheAccountScreenShownWithoutAUserAsksForSignIn) {
  show();
  tabs->setSelectedIndex(tabs->accountIndex());  // selected in code: no tab bar delegate asked
  env.runUntilIdle();
  // Unlike a refused tap, which keeps the current tab, this path has already left it, so the
  // selection falls back to the first.
  EXPECT_EQ(tabs->selectedIndex(), 0u);
  EXPECT_TRUE(signInShown()) << driver.screen();
}

TEST_F(RudavTabViewControllerTest, EveryTapOnAMallTabReloadsItsPage) {
  show();
  auto page = shop(0);
  env.runUntilIdle();
  ASSERT_TRUE(page->hasLoaded) << "the first load finished";
  // A count taken by value, because the list of requests grows with each reload.
  auto loads = page->webViewRoot->loadedRequests().size();
  // The reload happens in the page itself: allowed there, nothing pushed.
  auto reloadedInPlace = [&](std::size_t expectedLoads) {
    const auto& requests = page->webViewRoot->loadedRequests();
    ASSERT_EQ(requests.size(), expectedLoads);
    EXPECT_EQ(requests.back().request.url, page->rootUrl);
    EXPECT_TRUE(requests.back().allowed) << "the page refused its own reload";
    EXPECT_TRUE(requests.back().mainFrame);
    EXPECT_EQ(stack(0)->viewControllers().size(), 1u) << driver.screen();
    EXPECT_EQ(driver.topScreen(), page) << driver.screen();
    EXPECT_EQ(page->webViewRoot->request().url, page->rootUrl);
    EXPECT_TRUE(page->hasLoaded) << "the reload finished";
  };
  driver.tab("首页");  // the tab already shown
  reloadedInPlace(loads + 1);
  // Leaving and returning must add exactly one load to the first page, giving loads + 2; a load on
  // leaving would make it three.
  driver.tab("商城");
  driver.tab("首页");
  reloadedInPlace(loads + 2);
}

// The tab's reload replaces the page that made an order: the outcome of
// that order is told to nobody.
TEST_F(RudavTabViewControllerTest, AMallPageReloadedByItsTabIsNotToldOfTheOrderItMade) {
  show();
  signIn();
  auto page = shop(0);
  // The key is the MD5 of amount, user, order number and signing key joined in that order, so the
  // text hashed starts 12.5UID0123456789M1. Changing one of these fields means changing the hashed
  // text too.
  const std::string order = platform::Value{{"userIdentify", "UID0123456789"},
                                            {"amt", "12.5"},
                                            {"orderId", "M1"},
                                            {"key", md5(std::string("12.5UID0123456789M1") +
                                                        ShopViewController::kMallSigningKey)}}
                                .dump();
  // The navigation is refused because the address carries a bridge call, not a page to open.
  EXPECT_FALSE(page->webViewRoot->simulateNavigation(
      page_stand_in::bridgeFrameURL(R"({"function":"makeOrder:","argument":)" + order + "}"),
      ui::NavigationType::Other, false));
  env.runUntilIdle();
  ASSERT_EQ(ModelQKOrder::shareModelOrder()->viewController(), page) << "the page ordered";
  // Mirrors the order just made: 12.5 becomes 1250 in hundredths, the mall's M1 travels as the
  // description, and the hand-off number is read from the model while this order is current.
  const OrderOutcome paid{.orderId = "S1",
                          .amount = 1250,
                          .orderDesc = "M1",
                          .page = page,
                          .handOffNumber = ModelQKOrder::shareModelOrder()->handOffNumber(),
                          .succeeded = true};
  // Counts the scripts from the given index on that begin with makeOrderBack(; rfind with position
  // 0 matches at the start alone, so a mention further in does not count.
  auto resultsSince = [&page](std::size_t from) {
    const auto& scripts = page->webViewRoot->evaluatedScripts();
    return std::count_if(scripts.begin() + static_cast<std::ptrdiff_t>(from), scripts.end(),
                         [](const std::string& script) { return script.rfind("makeOrderBack(", 0) == 0; });
  };
  std::size_t from = page->webViewRoot->evaluatedScripts().size();
  page->orderPaySucceed(paid);
  EXPECT_EQ(resultsSince(from), 1) << "told while its page is shown";

  driver.tab("首页");
  // Measured again after the tap, so scripts run during the reload are left out of the count.
  from = page->webViewRoot->evaluatedScripts().size();
  // The identical outcome is delivered again with just the tap in between.
  page->orderPaySucceed(paid);
  EXPECT_EQ(resultsSince(from), 0) << "the tab reloaded the page";
}

TEST_F(RudavTabViewControllerTest, AnEditionWithThreeMallPagesGuardsItsOwnAccountTab) {
  // Has to precede show(), which builds the tabs from the bundle in place at that moment.
  useFixtureBundle(env);
  show();
  ASSERT_EQ(tabs->viewControllers().size(), 4u);
  EXPECT_EQ(tabs->accountIndex(), 3u);
  EXPECT_EQ(stack(3)->tabBarItem()->title(), "我的账户");
  // The account image stays item4 although the tab now sits at index 3, so its name does not
  // follow the position as the mall tabs' names do.
  EXPECT_EQ(stack(3)->tabBarItem()->image()->name(), "item4@2x.png");

  // Reaches the account tab at index 3, where a guard fixed at index 4 would let the selection
  // through.
  driver.tab("3");
  EXPECT_EQ(tabs->selectedIndex(), 0u);
  EXPECT_TRUE(signInShown());
}

TEST_F(RudavTabViewControllerTest, WithoutMallPagesTheAccountTabComesFirst) {
  std::string root = useFixtureBundle(env);
  // The replacement list names no mall pages, which leaves the account tab alone at index 0.
  ASSERT_TRUE(platform::writeFileAtomically(root + "/OEM.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>englishName</key><string>bare</string></dict></plist>)"));
  show();
  ASSERT_EQ(tabs->viewControllers().size(), 1u);
  EXPECT_EQ(tabs->accountIndex(), 0u);
  EXPECT_EQ(stack(0)->tabBarItem()->title(), "我的账户");
}

}  // namespace
