#include "app/web/qk_base_web_view_controller.h"

#include <gtest/gtest.h>

#include "app/web/nv_url_bridge.h"
#include "app/web/shop_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/web_view.h"
#include "server/models/model_user_info.h"
#include "server/shell_services.h"
#include "tests/app/web/page_stand_in.h"
#include "tests/support/orin_test.h"
#include "tests/support/titled_screen.h"

using platform::Value;

namespace {

constexpr const char* kRootPage = "https://mall.example/home";

// A bridge screen that notes every operation that reaches it.
class RecordingPage : public QKBaseWebViewController {
 public:
  // Entries stand in order of arrival. makeOrder is noted with its colon and openNewPage with its
  // address appended, so comparing strings also checks that argument; the arguments of makeOrder
  // go to orders instead.
  std::vector<std::string> calls;
  std::vector<Value> orders;
  // Goes on to the base operation, since that leads either to userInfoBack or to the sign-in
  // request. The other overrides stop at recording, so a recorded goHome or openNewPage leaves the
  // stack as it was.
  void getUserInfo() override {
    calls.push_back("getUserInfo");
    QKBaseWebViewController::getUserInfo();
  }
  void makeOrder(const Value& order) override {
    calls.push_back("makeOrder:");
    orders.push_back(order);
  }
  void openNewPage(const std::string& url) override { calls.push_back("openNewPage:" + url); }
  void goHome() override { calls.push_back("goHome"); }
  void userInfoBack() override { calls.push_back("userInfoBack"); }
};

class QKBaseWebViewControllerTest : public OrinTest {
 protected:
  std::shared_ptr<TitledScreen> home = std::make_shared<TitledScreen>("首页");
  std::shared_ptr<ui::NavigationController> nav;
  ui::Driver driver;
  // Raised by the handler from SetUp, which shows no sign-in screen; a test completes the sign-in
  // itself with setUserInfoDic and hadLogin.
  int signInRequests = 0;

  void SetUp() override {
    ShellServices services;
    services.openLoginViewController = [this] { ++signInRequests; };
    installShellServices(services);
    nav = ui::NavigationController::withRoot(home);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }

  // The address and flags are set before the push so that they are in place when the screen first
  // loads. The idle run lets that load finish, so the screen comes back with hasLoaded true unless
  // the test has held the address beforehand.
  template <class T>
  std::shared_ptr<T> push(bool root = false) {
    auto screen = std::make_shared<T>();
    screen->rootUrl = kRootPage;
    screen->isRootView = root;
    screen->hideNavBar = root;
    nav->pushViewController(screen, false);
    env.runUntilIdle();
    return screen;
  }

  // The page's hidden frame loads the bridge URL; answers whether the load
  // was allowed.
  bool send(QKBaseWebViewController& screen, const std::string& json) {
    const std::string url = page_stand_in::bridgeFrameURL(json);
    // The last argument marks a subframe load, as opposed to one of the main frame. The answer is
    // known at once, while effects on the stack are looked at only after the idle run.
    bool allowed = screen.webViewRoot->simulateNavigation(url, ui::NavigationType::Other, false);
    env.runUntilIdle();
    return allowed;
  }
};

TEST(QKBaseWebViewControllerJSONTest, CompactTextOrNothing) {
  EXPECT_EQ(QKBaseWebViewController::JSONString(Value{{"status", "0000"}, {"key", "金额 12.50"}}),
            R"({"status":"0000","key":"金额 12.50"})");
  EXPECT_EQ(QKBaseWebViewController::JSONString(Value::object()), "{}");
  EXPECT_EQ(QKBaseWebViewController::JSONString(Value{{"name", std::string("\xff\xfe")}}), std::nullopt)
      << "text that is not UTF-8 cannot be encoded";
}

// The query decodes to {"function":"goHome","argument":null}. With three screens on the stack,
// arriving at home proves a return to the root, as going back one screen would end at the
// ShopViewController.
TEST_F(QKBaseWebViewControllerTest, PercentEncodedGoHomeRunsAndTheLoadIsRefused) {
  push<ShopViewController>();
  auto page = push<QKBaseWebViewController>();
  ASSERT_EQ(nav->viewControllers().size(), 3u);
  EXPECT_FALSE(page->webViewRoot->simulateNavigation(
      "nvurl://?json=%7B%22function%22%3A%22goHome%22%2C%22argument%22%3Anull%7D",
      ui::NavigationType::Other, false));
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen(), home);
}

TEST_F(QKBaseWebViewControllerTest, OnlyThePageCallableOperationsRun) {
  auto page = push<RecordingPage>();
  struct Case {
    const char* json;
    const char* call;  // nullptr: dropped
  };
  // The colon is part of the name: "makeOrder:" runs and "makeOrder" is dropped, while "goHome"
  // runs and "goHome:" is dropped. Existing methods such as loadUrl and viewDidLoad are listed to
  // show that being a method of the screen does not make a name callable.
  const Case cases[] = {
      {R"({"function":"goHome","argument":null})", "goHome"},
      {R"({"function":"getUserInfo","argument":null})", "getUserInfo"},
      {R"({"function":"makeOrder:","argument":{"amt":"1"}})", "makeOrder:"},
      {R"({"function":"openNewPage:","argument":"https://mall.example/p"})",
       "openNewPage:https://mall.example/p"},
      // Not a page-callable name, or not its exact text.
      {R"({"function":"userInfoBack","argument":null})", nullptr},
      {R"({"function":"orderPaySucceed:","argument":1})", nullptr},
      {R"({"function":"closeWebView","argument":null})", nullptr},
      {R"({"function":"loadUrl","argument":null})", nullptr},
      {R"({"function":"viewDidLoad","argument":null})", nullptr},
      {R"({"function":"goHome:","argument":null})", nullptr},
      {R"({"function":"makeOrder","argument":{"amt":"1"}})", nullptr},
      {R"({"function":"getSeriorUserInfo:","argument":{}})", nullptr},
      // The right name with an argument of the wrong kind.
      {R"({"function":"makeOrder:","argument":"{}"})", nullptr},
      {R"({"function":"openNewPage:","argument":{"url":"x"}})", nullptr},
      // Not a request at all.
      {R"({"function":"goHome","argument":)", nullptr},
      {R"(["goHome"])", nullptr},
      {R"("goHome")", nullptr},
  };
  // Signed in beforehand, so that getUserInfo goes straight on to userInfoBack instead of waiting
  // for a sign-in.
  ModelUserInfo::setUserInfoDic({{"mobileNo", "13800138000"}, {"token", "t"}, {"userIdentify", "U1"}});
  const std::uint64_t documents = page->shownDocument();
  for (const Case& c : cases) {
    page->calls.clear();
    // The load is refused for dropped requests too, so a malformed one never replaces the page.
    EXPECT_FALSE(send(*page, c.json)) << c.json;
    std::vector<std::string> expected;
    if (c.call) expected.push_back(c.call);
    // The base getUserInfo calls the overridden userInfoBack, which adds a second entry. Requested
    // by name from the page, userInfoBack adds none.
    if (c.call && std::string(c.call) == "getUserInfo") expected.push_back("userInfoBack");
    EXPECT_EQ(page->calls, expected) << c.json;
  }
  EXPECT_EQ(driver.topScreen(), page);
  EXPECT_EQ(page->shownDocument(), documents) << "the page's requests loaded no document";
}

TEST_F(QKBaseWebViewControllerTest, GetUserInfoWaitsForSignIn) {
  auto page = push<RecordingPage>();
  send(*page, R"({"function":"getUserInfo","argument":null})");
  EXPECT_EQ(signInRequests, 1);
  EXPECT_EQ(page->calls, std::vector<std::string>{"getUserInfo"});

  // The user data goes in before hadLogin announces it, so the waiting page finds a signed-in
  // user. The list then grows by userInfoBack alone: the request is resumed, not sent again.
  ModelUserInfo::setUserInfoDic({{"mobileNo", "13800138000"}, {"token", "t"}, {"userIdentify", "U1"}});
  ModelUserInfo::shareModelUserInfo()->hadLogin();  // the sign-in screen closes
  env.runUntilIdle();
  EXPECT_EQ(page->calls, (std::vector<std::string>{"getUserInfo", "userInfoBack"}));
}

TEST_F(QKBaseWebViewControllerTest, NewPageOpensAsAPushedMallPage) {
  auto page = push<QKBaseWebViewController>();
  EXPECT_FALSE(send(*page, R"({"function":"openNewPage:","argument":"https://mall.example/item?id=1"})"));
  auto opened = std::dynamic_pointer_cast<ShopViewController>(driver.topScreen());
  ASSERT_TRUE(opened) << driver.screen();
  EXPECT_EQ(opened->rootUrl, "https://mall.example/item?id=1");
  // A page opened by request hides its navigation bar and shows the tool bar; one opened by a link
  // on a root page keeps the navigation bar.
  EXPECT_TRUE(opened->hideNavBar);
  EXPECT_TRUE(opened->isToolBarShow);
  EXPECT_TRUE(opened->hideOpenToSafri);
  EXPECT_FALSE(opened->isRootView);
  EXPECT_TRUE(opened->hidesBottomBarWhenPushed());
  EXPECT_EQ(opened->webViewRoot->request().url, "https://mall.example/item?id=1");
}

TEST_F(QKBaseWebViewControllerTest, RootPageOpensLaterNavigationsInNewPages) {
  // Holding the address keeps the first load unfinished through the idle run in push(), which is
  // the only way to see the root page with hasLoaded still false.
  ui::WebPages::holdURL(kRootPage);
  auto root = push<ShopViewController>(true);
  EXPECT_FALSE(root->hasLoaded);

  // Before the first finished load a link loads in place.
  EXPECT_TRUE(root->webViewRoot->simulateNavigation("https://mall.example/in-place",
                                                    ui::NavigationType::LinkClicked));
  // The in-place address is not held, so its load finishes here and sets hasLoaded. From now on
  // the root page sends navigations elsewhere.
  env.runUntilIdle();
  EXPECT_TRUE(root->hasLoaded);
  EXPECT_EQ(driver.topScreen(), root);
  EXPECT_EQ(root->webViewRoot->request().url, "https://mall.example/in-place");

  // After it, links and frames open new pages; the root page stays.
  const std::uint64_t documents = root->shownDocument();
  struct Case {
    const char* url;
    bool mainFrame;
  };
  for (const Case& c : {Case{"https://mall.example/link", true}, Case{"https://ads.example/frame", false}}) {
    EXPECT_FALSE(root->webViewRoot->simulateNavigation(c.url, ui::NavigationType::LinkClicked, c.mainFrame));
    env.runUntilIdle();
    auto opened = std::dynamic_pointer_cast<ShopViewController>(driver.topScreen());
    ASSERT_TRUE(opened) << c.url;
    EXPECT_EQ(opened->rootUrl, c.url);
    EXPECT_FALSE(opened->hideNavBar);
    EXPECT_TRUE(opened->hideOpenToSafri);
    EXPECT_FALSE(opened->isRootView);
    EXPECT_TRUE(opened->hidesBottomBarWhenPushed());
    EXPECT_EQ(root->webViewRoot->request().url, "https://mall.example/in-place");
    EXPECT_EQ(root->shownDocument(), documents) << c.url;
    // Puts the root page back on top, so that the next case starts from the same stack and its new
    // page is not mistaken for this one.
    nav->popToViewController(root, false);
    env.runUntilIdle();
  }

  // Bridge requests are still handled in place.
  EXPECT_FALSE(send(*root, R"({"function":"goHome","argument":null})"));
  EXPECT_EQ(driver.topScreen(), root);
  // On the root screen goHome loads rootUrl again rather than popping. The last recorded load is
  // therefore kRootPage, and it was allowed where a link would have opened a new page.
  EXPECT_EQ(root->webViewRoot->loadedRequests().back().request.url, kRootPage);
  EXPECT_TRUE(root->webViewRoot->loadedRequests().back().allowed);

  // Whoever reloads the root page clears the flag first: it loads in place.
  root->hasLoaded = false;
  root->loadUrl();
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen(), root);
  // The hold was set through a static call and not on this screen, so it is lifted for the other
  // tests, which load the same address.
  ui::WebPages::serveURL(kRootPage);
}

TEST_F(QKBaseWebViewControllerTest, InjectsTheBridgeAtLoadStartAndFinish) {
  auto page = push<QKBaseWebViewController>();
  int injected = 0;
  for (const auto& script : page->webViewRoot->evaluatedScripts()) {
    if (script.find("var qkpay") != std::string::npos) ++injected;
  }
  // A single load accounts for both injections, one at its start and one at its finish.
  EXPECT_EQ(injected, 2);
  EXPECT_TRUE(page->hasLoaded);
}

// The page runs the injected script for real; what its qkpay calls send
// reaches the screen unchanged.
TEST_F(QKBaseWebViewControllerTest, PageCallsFromTheInjectedScriptReachTheScreen) {
  auto page = push<RecordingPage>();
  std::string injection;
  for (const auto& script : page->webViewRoot->evaluatedScripts()) {
    if (script.find("var qkpay") != std::string::npos) injection = script;
  }
  ASSERT_FALSE(injection.empty());
  // The apostrophe, backslash, quotes and line break each mean something in a script literal or in
  // JSON. javaScriptString makes the text a literal, JSON.stringify escapes it again, and the
  // frame address escapes what it cannot hold; orders[0] must show all of it undone.
  const std::string tricky = "O'Brien \\ \"quoted\"\nsecond line";
  // Both scripts run in one page in this order, so the second finds the qkpay that the first
  // defined.
  auto run = page_stand_in::run({injection,
                                 "qkpay.makeOrder(JSON.stringify({userIdentify: 'U1', amt: '12.5', orderId: " +
                                     NVURLBridge::javaScriptString(tricky) + "}));\n"
                                     "qkpay.makeFilmOrder('{\"orderId\":\"F1\"}');\n"
                                     "qkpay.qknewpage('https://mall.example/电影');\n"
                                     "qkpay.goHome();\n"});
  ASSERT_TRUE(run.ran);
  // The streamed front() is evaluated only if the assertion fails, that is, when there is an error
  // to show.
  ASSERT_TRUE(run.errors.empty()) << run.errors.front();
  ASSERT_EQ(run.navigations.size(), 4u);
  for (const auto& url : run.navigations) {
    EXPECT_FALSE(page->webViewRoot->simulateNavigation(url, ui::NavigationType::Other, false)) << url;
    env.runUntilIdle();
  }
  // makeFilmOrder has no operation of its own: it arrives as a second "makeOrder:", told apart
  // only by its argument.
  EXPECT_EQ(page->calls, (std::vector<std::string>{"makeOrder:", "makeOrder:",
                                                   "openNewPage:https://mall.example/电影", "goHome"}));
  ASSERT_EQ(page->orders.size(), 2u);
  EXPECT_EQ(page->orders[0],
            (Value{{"userIdentify", "U1"}, {"amt", "12.5"}, {"orderId", tricky}}));
  EXPECT_EQ(page->orders[1], (Value{{"orderId", "F1"}}));
}

}  // namespace
