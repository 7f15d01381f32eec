/*
 * Exercises the application delegate on a small window of the test's own: finding the visible
 * navigation stack, presenting and closing sign-in, going home, and showing messages and progress.
 * Recording screens write their appearances and disappearances into a shared log, from which tests
 * read the order of transitions. Much of this work is queued, so a test acts, runs the event loop
 * until idle and then looks. Calls arrive directly at the delegate or through the shell services
 * that the server side uses. A second fixture sends real requests with the delegate as their
 * target and watches for alerts.
 */
#include "app/shell/orin_app_delegate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "account/account_screens.h"
#include "account/signin/login_view_controller.h"
#include "app/screens/msg_help.h"
#include "app/shell/ns_string_hex.h"
#include "app/widgets/nv_navigation_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/device.h"
#include "platform/ui/driver.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/text_input.h"
#include "server/models/model_user_info.h"
#include "server/py_conn_request_target.h"
#include "server/shell_services.h"
#include "tests/support/connected_payserver.h"
#include "tests/support/orin_test.h"
#include "tests/support/recording_screen.h"

namespace {

// A screen that sends requests.
class RequestingScreen : public ui::ViewController, public PyConnRequestTarget {};
// A model that sends requests.
class RequestingModel : public PyConnRequestTarget {};

class OrinAppDelegateTest : public OrinTest {
 protected:
  void SetUp() override {
    // Registered before anything can ask for sign-in, as the delegate's sign-in screen is one of
    // the account screens.
    registerAccountScreens();
    // The launch goes first because it sets up a window itself. Setting the test's window
    // afterwards puts the tabs below in its place.
    ui::Application::shared()->launch(app);
    tabs->setViewControllers({firstTab, secondTab});
    window->setRootViewController(tabs);
    app->setWindow(window);
    window->makeKeyAndVisible();
    env.runUntilIdle();
    // Drops the entries written while the first tab came up, so a test sees just the transitions
    // it causes.
    log.clear();
  }

  // The sign-in stack presented over the root, if any.
  std::shared_ptr<NVNavigationController> presentedLogin() const {
    // Returns null unless the presented controller is a navigation stack with a
    // LoginViewController at its bottom. Tests can thus tell sign-in from another presented
    // screen, such as a sheet.
    auto nav = std::dynamic_pointer_cast<NVNavigationController>(tabs->presentedViewController());
    if (!nav || nav->viewControllers().empty() ||
        !std::dynamic_pointer_cast<LoginViewController>(nav->viewControllers().front()))
      return nullptr;
    return nav;
  }
  std::vector<std::shared_ptr<ui::ProgressHUD>> shownHUDs() const {
    std::vector<std::shared_ptr<ui::ProgressHUD>> all;
    // Looks through the application's windows rather than the test's own, so an empty result means
    // that no window shows a HUD.
    for (const auto& w : ui::Application::shared()->windows()) {
      auto huds = ui::ProgressHUD::allShown(*w);
      all.insert(all.end(), huds.begin(), huds.end());
    }
    return all;
  }

  // Declared ahead of the screens because members are initialised in this order and the screens
  // write into it. For the same reason the roots stand before the tabs built on them.
  std::vector<std::string> log;
  std::shared_ptr<OrinAppDelegate> app = std::make_shared<OrinAppDelegate>();
  std::shared_ptr<RecordingScreen> firstRoot = std::make_shared<RecordingScreen>("首页", log);
  std::shared_ptr<RecordingScreen> secondRoot = std::make_shared<RecordingScreen>("我的账户", log);
  std::shared_ptr<NVNavigationController> firstTab = NVNavigationController::withRoot(firstRoot);
  std::shared_ptr<NVNavigationController> secondTab = NVNavigationController::withRoot(secondRoot);
  std::shared_ptr<ui::TabBarController> tabs = std::make_shared<ui::TabBarController>();
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  ui::Driver driver;
};

TEST_F(OrinAppDelegateTest, TheDefaultDelegateIsTheApplications) {
  EXPECT_EQ(OrinAppDelegate::defaultDelegate(), app);
  EXPECT_EQ(app->window(), window);
}

TEST_F(OrinAppDelegateTest, TheVisibleStackIsTheSelectedTabOrTheRootStack) {
  EXPECT_EQ(app->navigationController(), firstTab);
  // The driver takes "1" as an index from zero, so this selects the second tab.
  driver.tab("1");
  EXPECT_EQ(app->navigationController(), secondTab);

  auto stack = NVNavigationController::withRoot(std::make_shared<ui::ViewController>());
  window->setRootViewController(stack);
  EXPECT_EQ(app->navigationController(), stack);
  // A plain screen as root is neither a tab bar nor a stack, so there is no navigation controller
  // to give. The same null answer comes back without a window, and callers have to expect it.
  window->setRootViewController(std::make_shared<ui::ViewController>());
  EXPECT_EQ(app->navigationController(), nullptr);
  app->setWindow(nullptr);
  EXPECT_EQ(app->navigationController(), nullptr);
}

TEST_F(OrinAppDelegateTest, SignInIsPresentedOnceEvenWhenAskedTwice) {
  ModelUserInfo::setLastLoginAccount("13800138000");
  app->openLoginViewController();
  app->openLoginViewController();  // while the first is still coming in
  env.runUntilIdle();
  auto nav = presentedLogin();
  ASSERT_TRUE(nav);
  EXPECT_FALSE(nav->isNavigationBarHidden());
  EXPECT_EQ(nav->modalTransitionStyle(), ui::ModalTransitionStyle::FlipHorizontal);
  EXPECT_EQ(driver.topScreen(), nav->viewControllers().front());
  app->openLoginViewController();  // and once it is up
  env.runUntilIdle();
  // The same stack with one screen in it shows that the later calls neither presented a second
  // sign-in nor pushed another form onto the first.
  EXPECT_EQ(presentedLogin(), nav);
  EXPECT_EQ(nav->viewControllers().size(), 1u);

  std::string shown = driver.screen();
  EXPECT_NE(shown.find("screen LoginViewController"), std::string::npos) << shown;
  EXPECT_NE(shown.find("13800138000"), std::string::npos) << "the last account is filled in\n" << shown;
  auto login = std::dynamic_pointer_cast<LoginViewController>(nav->viewControllers().front());
  EXPECT_EQ(login->accountTextField->text(), "13800138000");
  EXPECT_TRUE(login->passwordTextField->isSecureTextEntry());
  EXPECT_TRUE(driver.exists("登录"));
}

TEST_F(OrinAppDelegateTest, ClosingSignInLetsTheWaitingCallbackGoOnAndDismisses) {
  // The session check reaches this delegate's sign-in through the shell services, so they are
  // installed before it is made.
  installShellServicesOfApp();
  std::vector<std::string> calls;
  // With nobody signed in, the callback is held back while the sign-in screen is up.
  ModelUserInfo::checkLoginStatus([&](const platform::Value&) { calls.push_back("session"); });
  env.runUntilIdle();
  ASSERT_TRUE(presentedLogin()) << "signed out: sign-in is asked for";
  EXPECT_TRUE(calls.empty());

  driver.back();
  // The callback runs although nobody signed in. Being called therefore tells its owner that the
  // sign-in is over, not that there is a session.
  EXPECT_EQ(calls, (std::vector<std::string>{"session"}));
  EXPECT_EQ(tabs->presentedViewController(), nullptr);
  EXPECT_EQ(driver.topScreen(), firstRoot);
}

TEST_F(OrinAppDelegateTest, SignInPanelSelectsTheFirstTabFirst) {
  // Starts from the second tab, since the switch to the first could not be seen otherwise. The log
  // is cleared after this so that it holds the panel's transitions alone.
  driver.tab("1");
  log.clear();
  app->showLoginPanel();
  env.runUntilIdle();
  EXPECT_EQ(tabs->selectedIndex(), 0u);
  ASSERT_TRUE(presentedLogin());
  // The first tab came up before sign-in covered it.
  EXPECT_EQ(log, (std::vector<std::string>{"我的账户 disappears", "首页 appears",
                                           "首页 disappears animated"}));
}

TEST_F(OrinAppDelegateTest, HomeDismissesWithoutAnimationThenPopsAnimated) {
  auto pushed = std::make_shared<RecordingScreen>("详情", log);
  // Two layers lie over the root: a pushed screen within the tab and a sheet over the tab bar.
  // home() has to clear both.
  firstTab->pushViewController(pushed, false);
  auto sheet = std::make_shared<RecordingScreen>("弹出", log);
  tabs->presentViewController(sheet, false);
  env.runUntilIdle();
  log.clear();

  app->home();
  env.runUntilIdle();
  EXPECT_EQ(tabs->presentedViewController(), nullptr);
  EXPECT_EQ(firstTab->viewControllers().size(), 1u);
  EXPECT_EQ(driver.topScreen(), firstRoot);
  // The sheet goes without animation, which uncovers the pushed screen for a moment. That screen
  // then leaves by an animated pop. In the opposite order it would never have appeared in the log.
  EXPECT_EQ(log, (std::vector<std::string>{"弹出 disappears", "详情 appears", "详情 disappears animated",
                                           "首页 appears animated"}));
}

TEST_F(OrinAppDelegateTest, HomeOnARootScreenWithNothingPresentedChangesNothing) {
  app->home();
  env.runUntilIdle();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(driver.topScreen(), firstRoot);
}

TEST_F(OrinAppDelegateTest, ConnectionFailureShowsOverScreensAndViewsOnly) {
  auto screen = std::make_shared<RequestingScreen>();
  firstTab->pushViewController(screen, false);
  app->connectdFail(screen);
  // The HUD is looked up on the screen's own view, which is where the delegate puts it when the
  // target of the failed request is a screen.
  auto huds = ui::ProgressHUD::allShown(*screen->view());
  ASSERT_EQ(huds.size(), 1u);
  EXPECT_EQ(huds[0]->detailsLabelText(), "网络连接失败");
  EXPECT_NE(driver.screen().find("hud \"网络连接失败\""), std::string::npos) << driver.screen();
  // Just past the two seconds that the message stays up.
  env.advance(2.1);
  EXPECT_TRUE(shownHUDs().empty()) << "gone after 2 s";

  auto panel = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 100});
  screen->view()->addSubview(panel);
  app->connectdFail(panel);
  // A view as target carries the HUD itself, even though it sits inside a screen that could.
  ASSERT_EQ(ui::ProgressHUD::allShown(*panel).size(), 1u);
  env.advance(2.1);

  // A model has no view to show anything on, so its failure passes silently. The same holds for a
  // null view in the next call.
  app->connectdFail(std::make_shared<RequestingModel>());
  app->showMessage(std::shared_ptr<ui::View>(), "网络连接失败");
  EXPECT_TRUE(shownHUDs().empty());
}

TEST_F(OrinAppDelegateTest, TheConnectionReachesTheShellThroughItsServices) {
  installShellServicesOfApp();
  auto services = shellServices();
  auto screen = std::make_shared<RequestingScreen>();
  firstTab->pushViewController(screen, false);

  services.connectdFail(screen);
  ASSERT_EQ(ui::ProgressHUD::allShown(*screen->view()).size(), 1u);
  EXPECT_EQ(ui::ProgressHUD::allShown(*screen->view())[0]->detailsLabelText(), "网络连接失败");
  env.advance(2.1);
  // Targets without a view, and a null target, must be accepted here too, because a request can
  // fail after being sent by a model or for nobody.
  services.connectdFail(ModelUserInfo::shareModelUserInfo());
  services.connectdFail(nullptr);
  EXPECT_TRUE(shownHUDs().empty());

  services.showHUDmessage("已发送");
  ASSERT_TRUE(MsgHelp::defaultMsgHelp()->progressHUD());
  EXPECT_EQ(MsgHelp::defaultMsgHelp()->progressHUD()->labelText(), "已发送");
  // Stopping drops the HUD object as well, so the accessor answers null rather than a hidden HUD.
  services.stopHUDmessage();
  EXPECT_EQ(MsgHelp::defaultMsgHelp()->progressHUD(), nullptr);

  driver.tab("1");
  services.showLoginPanel();
  // Checked before the loop runs: on the main thread the tab is switched within the call, and just
  // the sign-in is waited for.
  EXPECT_EQ(tabs->selectedIndex(), 0u);
  env.runUntilIdle();
  EXPECT_TRUE(presentedLogin());
}

TEST_F(OrinAppDelegateTest, ServicesCalledFromAnotherThreadRunOnTheMainThread) {
  installShellServicesOfApp();
  std::thread worker([] { shellServices().openLoginViewController(); });
  // After the join the worker's call has returned, but the main loop has not turned yet. A sign-in
  // visible at this point would have been presented from the worker.
  worker.join();
  EXPECT_FALSE(presentedLogin()) << "not from the worker";
  env.runUntilIdle();
  EXPECT_TRUE(presentedLogin());
}

TEST_F(OrinAppDelegateTest, CloseSigninAndUserDidSignInDismissOnlyTheSignIn) {
  // Both entry points must behave alike, so the same checks run for each.
  const std::function<void()> closers[] = {[this] { app->closeSignin(); },
                                           [this] { app->userDidSignIn(); }};
  for (const auto& close : closers) {
    app->openLoginViewController();
    env.runUntilIdle();
    ASSERT_TRUE(presentedLogin());
    close();
    env.runUntilIdle();
    EXPECT_EQ(tabs->presentedViewController(), nullptr);
    EXPECT_EQ(driver.topScreen(), firstRoot);

    // Another screen presented over the root stays.
    auto sheet = std::make_shared<RecordingScreen>("弹出", log);
    tabs->presentViewController(sheet, false);
    env.runUntilIdle();
    close();
    env.runUntilIdle();
    EXPECT_EQ(tabs->presentedViewController(), sheet);
    // The sheet is taken down so that the next closer starts with nothing presented.
    tabs->dismissViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(OrinAppDelegateTest, GlobalProgressOverTheWindowUntilDismissed) {
  auto first = app->showGlobalProgressHUDWithTitle("同步中");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->superview(), window);
  EXPECT_EQ(first->labelText(), "同步中");
  EXPECT_EQ(first->mode(), ui::ProgressHUDMode::Indeterminate);
  EXPECT_NE(driver.screen().find("hud \"同步中\""), std::string::npos) << driver.screen();

  // A second one takes the first one's place.
  auto second = app->showGlobalProgressHUDWithTitle("上传中");
  // Gives the first HUD time to leave the window before its superview is checked.
  env.runUntilIdle();
  EXPECT_FALSE(first->isShown());
  EXPECT_EQ(first->superview(), nullptr);
  ASSERT_EQ(shownHUDs().size(), 1u);
  EXPECT_EQ(shownHUDs()[0], second);

  app->dismissGlobalHUD();
  env.runUntilIdle();
  EXPECT_TRUE(shownHUDs().empty());
  EXPECT_EQ(second->superview(), nullptr) << "it leaves the window";
  app->dismissGlobalHUD();  // nothing shown: nothing happens

  app->setWindow(nullptr);
  // Without a window there is nothing to attach a HUD to. Callers get null and must not use the
  // result unchecked.
  EXPECT_EQ(app->showGlobalProgressHUDWithTitle("同步中"), nullptr);
}

TEST(NSStringHexTest, BytesAsLowerCaseHexUpToTheLength) {
  // Each byte gives two digits, so 0x0f keeps its leading zero. The length is an upper limit: 2
  // gives "000f", 0 gives an empty text, and 9 ends after the five bytes that exist.
  const std::uint8_t bytes[] = {0x00, 0x0f, 0xab, 0xff, 0x10};
  struct Case {
    std::size_t length;
    const char* hex;
  } cases[] = {{5, "000fabff10"}, {2, "000f"}, {0, ""}, {9, "000fabff10"}};
  for (const auto& c : cases) {
    EXPECT_EQ(NSStringHex::hexStringWithData(bytes, c.length), c.hex) << c.length;
  }
}

TEST_F(OrinAppDelegateTest, SchemesAreKeptAsGiven) {
  app->setSchemes({{"app", "orinpay"}, {"sdk", "orinsdk"}});
  EXPECT_EQ(app->schemes().at("app"), "orinpay");
  EXPECT_EQ(app->schemes().at("sdk"), "orinsdk");
  EXPECT_EQ(app->cdvPlugin(), nullptr);
}

// Answers of requests sent with the delegate as their target.
class OrinAppDelegateAnswerTest : public ConnectedPayServerTest {
 protected:
  void SetUp() override {
    ConnectedPayServerTest::SetUp();
    // The base SetUp() can skip or fail, and either returns from that function alone. Going on
    // would launch the application without a connected server.
    if (IsSkipped() || HasFatalFailure()) return;
    ui::Application::shared()->launch(app);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::ViewController>());
    app->setWindow(window);
    window->makeKeyAndVisible();
  }
  void sendFromTheDelegate(const platform::Value& params) {
    // Passing the delegate as target sends the answer to its own handler, which decides whether an
    // alert is shown.
    PyConn::AsyncRequest(app, PyConn::baseUrl(), params);
    env.runUntilIdle();
  }
  std::shared_ptr<OrinAppDelegate> app = std::make_shared<OrinAppDelegate>();
  ui::Driver driver;
};

TEST_F(OrinAppDelegateAnswerTest, AnAcceptedResultIsAnnouncedAndARefusedOneIsNot) {
  signIn({{"mobileNo", "13800138000"}, {"password", "abc123"}});
  sendFromTheDelegate({{"application", "GetPublicNotice"}, {"content_type", "1"}, {"noticeCode", "00000000"}});
  auto alerts = ui::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u) << driver.screen();
  EXPECT_EQ(alerts[0]->title(), "提示");
  EXPECT_EQ(alerts[0]->message(), "获取成功");
  // Closed here so that the empty list expected after the second request cannot be spoiled by this
  // alert.
  driver.alert("确定");
  EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());

  // The query succeeds but its result refuses a frozen account.
  signIn({{"mobileNo", "13900139000"}, {"password", "abc123"}, {"acctStatus", "1"}});
  sendFromTheDelegate({{"application", "UserInfoQuery"}});
  EXPECT_TRUE(ui::AlertView::visibleAlerts().empty()) << driver.screen();
}

}  // namespace
