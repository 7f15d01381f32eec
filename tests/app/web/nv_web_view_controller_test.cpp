/*
 * Tests the general web screen by pushing it onto a navigation stack and using it through its
 * toolbar, the back button and simulated page navigations. The view loads rootUrl when it is
 * built, so push() sets the properties first. The page's history then decides whether going back
 * stays on the screen or leaves it, and finished loads update the title, the cache settings and
 * the activity indicator. Page behaviour such as held or failing URLs is set through ui::WebPages,
 * which is shared, so the tests undo what they set there.
 */
#include "app/web/nv_web_view_controller.h"

#include <gtest/gtest.h>

#include "platform/foundation/bundle.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/driver.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/web_view.h"
#include "tests/support/orin_test.h"
#include "tests/support/titled_screen.h"

namespace {

constexpr const char* kFirstPage = "https://m.example/first";
constexpr const char* kSecondPage = "https://m.example/second";

class NVWebViewControllerTest : public OrinTest {
 protected:
  // The root screen lies under the web screen; finding it on top again is how the tests recognise
  // that the web screen has closed.
  std::shared_ptr<TitledScreen> home = std::make_shared<TitledScreen>("首页");
  std::shared_ptr<ui::NavigationController> nav;
  ui::Driver driver;

  void SetUp() override {
    nav = ui::NavigationController::withRoot(home);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }

  // The configuration runs after rootUrl is set and before the push, so it can replace the address
  // and the view is built with its settings. T cannot be deduced from a lambda, so calls that pass
  // one have to name the type.
  template <class T = NVWebViewController>
  std::shared_ptr<T> push(const std::function<void(T&)>& configure = {}) {
    auto screen = std::make_shared<T>();
    screen->rootUrl = kFirstPage;
    if (configure) configure(*screen);
    nav->pushViewController(screen, false);
    env.runUntilIdle();
    return screen;
  }

  // A link on the page, finished.
  void follow(NVWebViewController& screen, const std::string& url) {
    // The simulated click adds an entry to the page's history, which is what the tests of back and
    // forward need.
    screen.webViewRoot->simulateNavigation(url, ui::NavigationType::LinkClicked);
    env.runUntilIdle();
  }

  // The last animation is the page turn: a 0.35 s push over the whole
  // navigation view from the side.
  void expectPageTurn(ui::TransitionSubtype side) {
    // Only the latest record is examined, so animations recorded earlier do not disturb the check.
    auto all = ui::Animations::recorded();
    ASSERT_FALSE(all.empty());
    const auto& turn = all.back();
    EXPECT_EQ(turn.duration, 0.35);
    EXPECT_EQ(turn.transitionType, ui::TransitionType::Push);
    EXPECT_EQ(turn.transitionSubtype, side);
    EXPECT_EQ(turn.view.lock(), nav->view());
  }

  // Buttons are listed by the action they trigger, not by their title, since some carry only an
  // icon or symbol. The flexible space has no action and gets a mark of its own.
  static std::vector<std::string> toolbarLabels(const NVWebViewController& screen) {
    std::vector<std::string> labels;
    for (const auto& item : screen.toolBar->items()) {
      if (item->systemItem() == ui::BarButtonSystemItem::FlexibleSpace) {
        labels.push_back("<space>");
      } else {
        labels.push_back(item->actionName());
      }
    }
    return labels;
  }
};

TEST_F(NVWebViewControllerTest, LoadsItsURLWhenBuiltAndKeepsTheToolbarBelowThePage) {
  auto screen = push<NVWebViewController>([](NVWebViewController& s) { s.isToolBarShow = true; });
  // The list is checked before its first entry is read.
  ASSERT_FALSE(screen->webViewRoot->loadedRequests().empty());
  EXPECT_EQ(screen->webViewRoot->loadedRequests()[0].request.url, kFirstPage);
  // Editions other than rmt2 keep the platform's own agent.
  EXPECT_NE(screen->webViewRoot->loadedRequests()[0].request.headers.at("User-Agent"), "pzqkapp");
  EXPECT_EQ(screen->webViewRoot->request().url, kFirstPage);
  const ui::Rect view = screen->view()->bounds();
  // Toolbar and page share the height without overlapping: the bar takes the lowest 44 points and
  // the web view ends where it begins.
  EXPECT_EQ(screen->toolBar->frame().size.height, 44);
  EXPECT_EQ(screen->toolBar->frame().origin.y, view.size.height - 44);
  EXPECT_EQ(screen->webViewRoot->frame().size.height, view.size.height - 44);
  EXPECT_EQ(screen->toolBar->barTintColor(), ui::Color::rgb255(230, 66, 57));
  auto toolbarImage = screen->toolBar->backgroundImage(ui::BarPosition::Bottom, ui::BarMetrics::Default);
  ASSERT_TRUE(toolbarImage);
  // The colour is set twice, as the tint and as a background image, and the two have to match.
  EXPECT_EQ(toolbarImage->pixel(0, 0), (ui::Rgba{230, 66, 57, 255}));
  // Every kind of data becomes a link; media play full screen; no bounce.
  EXPECT_EQ(screen->webViewRoot->dataDetectorTypes(), ui::kDataDetectorTypeAll);
  EXPECT_FALSE(screen->webViewRoot->allowsInlineMediaPlayback());
  EXPECT_FALSE(screen->webViewRoot->bounces());
  EXPECT_FALSE(screen->webViewRoot->scalesPageToFit());
}

TEST_F(NVWebViewControllerTest, ToolbarLeavesTheBrowserButtonOutWhenAsked) {
  for (bool hide : {false, true}) {
    // The screen is built anew for each setting, because the toolbar's items are put together with
    // the view.
    auto screen = push<NVWebViewController>([hide](NVWebViewController& s) { s.hideOpenToSafri = hide; });
    std::vector<std::string> expected = {"lastPageAction", "nextPageAction", "closeWebView", "<space>",
                                         "reloadAction"};
    // The browser button comes last, so leaving it out does not shift the positions of the others.
    if (!hide) expected.push_back("moreAction");
    EXPECT_EQ(toolbarLabels(*screen), expected) << hide;
    EXPECT_EQ(screen->toolBar->items()[2]->title(), "关闭");
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(NVWebViewControllerTest, BackButtonWalksThePageHistoryUnlessTheToolbarShows) {
  // Without the toolbar: back first goes back in the page.
  auto screen = push();
  // A second page gives the web view something to go back to; otherwise the first back would close
  // the screen.
  follow(*screen, kSecondPage);
  ASSERT_TRUE(screen->webViewRoot->canGoBack());
  driver.back();
  EXPECT_EQ(driver.topScreen(), screen);
  EXPECT_EQ(screen->webViewRoot->request().url, kFirstPage);
  // Going back turns the page from the left, going forward from the right.
  expectPageTurn(ui::TransitionSubtype::FromLeft);
  // The history is now at its start, so the same button leaves the screen.
  driver.back();
  EXPECT_EQ(driver.topScreen(), home);

  // With the toolbar: back closes at once.
  auto withToolbar = push<NVWebViewController>([](NVWebViewController& s) { s.isToolBarShow = true; });
  follow(*withToolbar, kSecondPage);
  // There is a page to go back to, which proves that the toolbar setting and not an empty history
  // makes the screen close.
  ASSERT_TRUE(withToolbar->webViewRoot->canGoBack());
  driver.back();
  EXPECT_EQ(driver.topScreen(), home);
}

// With the navigation bar visible, the toolbar's back button does nothing on the first page. With
// it hidden, the same button closes the screen.
TEST_F(NVWebViewControllerTest, ToolbarBackOnTheFirstPageLeavesOnlyWithTheBarHidden) {
  for (bool hidden : {false, true}) {
    auto screen = push<NVWebViewController>([hidden](NVWebViewController& s) { s.hideNavBar = hidden; });
    EXPECT_EQ(nav->isNavigationBarHidden(), hidden);
    ASSERT_TRUE(screen->toolBar->tapItem(screen->toolBar->items()[0]->label()));
    env.runUntilIdle();
    EXPECT_EQ(driver.topScreen() == home, hidden) << hidden;
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(NVWebViewControllerTest, ForwardAndCloseFromTheToolbar) {
  auto screen = push();
  follow(*screen, kSecondPage);
  // Going back first creates a page ahead. The record of that page turn is then cleared, so the
  // next one must come from the forward button.
  screen->lastPageAction();
  env.runUntilIdle();
  ui::Animations::clear();
  ASSERT_TRUE(screen->toolBar->tapItem(screen->toolBar->items()[1]->label()));
  env.runUntilIdle();
  EXPECT_EQ(screen->webViewRoot->request().url, kSecondPage);
  expectPageTurn(ui::TransitionSubtype::FromRight);
  ui::Animations::clear();
  screen->nextPageAction();  // nothing further ahead
  env.runUntilIdle();
  EXPECT_EQ(screen->webViewRoot->request().url, kSecondPage);
  EXPECT_TRUE(ui::Animations::recorded().empty()) << "no page turn without a page ahead";
  ASSERT_TRUE(screen->toolBar->tapItem("关闭"));
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen(), home);
}

TEST_F(NVWebViewControllerTest, TitleFollowsEveryFinishedPage) {
  // The handler answers only the title script and returns no value for the rest. The title depends
  // on the current address, so it can be right only if it is asked for again after each load.
  ui::WebPages::setScriptHandler([](const ui::WebView& view, const std::string& script) -> std::optional<std::string> {
    if (script != "document.title") return std::nullopt;
    return view.request().url == kFirstPage ? "第一页" : "第二页";
  });
  auto screen = push();
  EXPECT_EQ(screen->navigationItem().title(), "第一页");
  follow(*screen, kSecondPage);
  EXPECT_EQ(screen->navigationItem().title(), "第二页");
  // The handler is shared by all web views, so it is removed for the tests that follow.
  ui::WebPages::setScriptHandler({});
}

TEST_F(NVWebViewControllerTest, FinishedLoadsSwitchTheWebCachesOff) {
  push();
  auto defaults = platform::UserDefaults::standard();
  // hasKey() tells a stored zero or false from a setting that was never written.
  EXPECT_TRUE(defaults->hasKey("WebKitCacheModelPreferenceKey"));
  EXPECT_EQ(defaults->integerForKey("WebKitCacheModelPreferenceKey"), 0);
  EXPECT_TRUE(defaults->hasKey("WebKitDiskImageCacheEnabled"));
  EXPECT_FALSE(defaults->boolForKey("WebKitDiskImageCacheEnabled"));
  EXPECT_TRUE(defaults->hasKey("WebKitOfflineWebApplicationCacheEnabled"));
  EXPECT_FALSE(defaults->boolForKey("WebKitOfflineWebApplicationCacheEnabled"));
}

TEST_F(NVWebViewControllerTest, SharedURLCacheIsEmptiedOnAppearDisappearAndEnd) {
  auto cache = ui::URLCache::shared();
  // The count is compared with its starting value, since the shared cache may have been emptied
  // before this test.
  const int before = cache->removalCount();
  {
    auto screen = push();
    EXPECT_EQ(cache->removalCount(), before + 1);  // about to appear
    nav->popViewController(false);
    env.runUntilIdle();
    EXPECT_EQ(cache->removalCount(), before + 2);  // about to disappear
  }
  env.runUntilIdle();
  EXPECT_EQ(cache->removalCount(), before + 3);  // gone
}

TEST_F(NVWebViewControllerTest, OpensTheCurrentPageInTheBrowserWhenChosen) {
  auto screen = push();
  // Cancelling comes first. The list of opened addresses is checked after both rounds and holds
  // one entry, so cancelling opened nothing.
  for (const char* choice : {"取消", "用浏览器打开"}) {
    screen->moreAction();
    auto sheets = ui::ActionSheet::visibleSheets();
    // One sheet in each round also shows that the sheet from the round before has gone.
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]->title(), kFirstPage);
    driver.alert(choice);
  }
  EXPECT_EQ(ui::Application::shared()->openedExternalURLs(), std::vector<std::string>{kFirstPage});
}

TEST_F(NVWebViewControllerTest, PagesOfTheRmt2EditionSeeItsUserAgent) {
  const std::string root = platform::pathJoin(env.dataRoot(), "rmt2");
  platform::createDirectories(root);
  // The edition is read from englishName in the bundle's OEM.plist, so a small bundle with only
  // that file is enough.
  ASSERT_TRUE(platform::writeFileAtomically(platform::pathJoin(root, "OEM.plist"),
                                            R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>englishName</key><string>rmt2</string></dict></plist>)"));
  // The bundle root must change before the push, because the agent has to be in place for the
  // screen's first request.
  platform::Bundle::setMainBundleRoot(root);
  auto screen = push();
  EXPECT_EQ(screen->webViewRoot->loadedRequests().at(0).request.headers.at("User-Agent"), "pzqkapp");
  // Every web view of the process sends it from now on.
  EXPECT_EQ(ui::WebView::defaultUserAgent(), "pzqkapp");
}

TEST_F(NVWebViewControllerTest, EscapesTheAddressOnceHoweverOftenItIsLoaded) {
  auto screen = push<NVWebViewController>([](NVWebViewController& s) {
    // The address mixes characters that need escaping with %41, which is escaped already and must
    // not turn into %2541.
    s.rootUrl = "https://m.example/搜索?q=a b&c=%41";
  });
  const std::string escaped = "https://m.example/%E6%90%9C%E7%B4%A2?q=a%20b&c=%41";
  screen->loadUrl();
  screen->loadUrl();
  const auto& loads = screen->webViewRoot->loadedRequests();
  // One load comes from the push and two from the calls above.
  ASSERT_EQ(loads.size(), 3u);
  for (const auto& load : loads) EXPECT_EQ(load.request.url, escaped);
  // The escaped form replaces rootUrl, so each later load starts from it; it stays the same only
  // because existing escapes are left alone.
  EXPECT_EQ(screen->rootUrl, escaped);

  auto asReceived = push<NVWebViewController>([](NVWebViewController& s) {
    // With urlNotEncode the address is sent exactly as given, which keeps the escapes in a signed
    // parameter as they were received.
    s.urlNotEncode = true;
    s.rootUrl = "https://pay.example/card?sign=a%2Bb%3D";
  });
  EXPECT_EQ(asReceived->webViewRoot->loadedRequests().at(0).request.url,
            "https://pay.example/card?sign=a%2Bb%3D");
}

TEST_F(NVWebViewControllerTest, NewPageLeavesTheActivityIndicatorOffAtLoadStart) {
  auto app = ui::Application::shared();
  // Holding the address keeps the load unfinished, so the state between start and finish can be
  // checked.
  ui::WebPages::holdURL(kFirstPage);
  auto plain = push();
  EXPECT_TRUE(app->isNetworkActivityIndicatorVisible());
  ASSERT_TRUE(plain->webViewRoot->finishLoad());
  EXPECT_FALSE(app->isNetworkActivityIndicatorVisible());

  auto page = push<NewPageViewController>();
  EXPECT_EQ(page->view()->backgroundColor(), ui::Color::rgb255(230, 66, 57));
  EXPECT_FALSE(app->isNetworkActivityIndicatorVisible());
  // The indicator is switched on by hand, since this screen does not do so at load start. It shows
  // that the finish still switches it off.
  app->setNetworkActivityIndicatorVisible(true);
  ASSERT_TRUE(page->webViewRoot->finishLoad());
  EXPECT_FALSE(app->isNetworkActivityIndicatorVisible());
  ui::WebPages::serveURL(kFirstPage);
}

TEST_F(NVWebViewControllerTest, ToolbarHidesAndShowsHtmlLoadsAndNoURLProtocolTakesPart) {
  auto screen = push<NVWebViewController>([](NVWebViewController& s) { s.isToolBarShow = true; });
  const double height = screen->view()->bounds().size.height;
  // Clearing the records makes the count below refer to the slide alone.
  ui::Animations::clear();
  screen->setIsToolBarHide(true);
  EXPECT_EQ(screen->toolBar->frame().origin.y, height) << "slid below the view";
  ASSERT_EQ(ui::Animations::recorded().size(), 1u);
  // The bar's frame moves at once, but the bar is marked hidden only after the animation, so that
  // it stays visible while it slides.
  env.advance(0.3);
  EXPECT_TRUE(screen->toolBar->isHidden());
  screen->setIsToolBarHide(false);
  // Showing works in the other order: the bar has to be visible before it slides back up.
  EXPECT_FALSE(screen->toolBar->isHidden());
  EXPECT_EQ(screen->toolBar->frame().origin.y, height - 44);
  // Waiting once more makes sure that no late completion of a slide hides the bar again.
  env.advance(0.3);
  EXPECT_FALSE(screen->toolBar->isHidden());

  screen->loadHtml("<title>说明</title><p>内容</p>");
  env.runUntilIdle();
  EXPECT_EQ(screen->webViewRoot->htmlString(), "<title>说明</title><p>内容</p>");
  EXPECT_EQ(screen->webViewRoot->request().url, "about:blank") << "no base URL";

  // The protocol class declines both an ordinary address and a bridge address, so requests keep
  // their normal path.
  EXPECT_FALSE(NVURLProtocol::canInitWithRequest(ui::URLRequest{.url = kFirstPage}));
  EXPECT_FALSE(NVURLProtocol::canInitWithRequest(ui::URLRequest{.url = "nvurl://?json={}"}));
}

// A web screen that hears of its loads itself and tells the base class nothing.
class OwnLoadsScreen : public NVWebViewController {
 public:
  // None of the three calls the base class, so the document count checked below must not depend on
  // these methods being passed on.
  void webViewDidStartLoad(ui::WebView&) override {}
  void webViewDidFinishLoad(ui::WebView&) override {}
  void webViewDidFailLoadWithError(ui::WebView&, const ui::WebError&) override {}
};

TEST_F(NVWebViewControllerTest, CountsTheDocumentsThatReplaceThePageShown) {
  constexpr const char* kDownPage = "https://m.example/down";
  // This address fails on every load until it is served again at the end of the test.
  ui::WebPages::failURL(kDownPage, {ui::kURLErrorTimedOut, ui::kURLErrorDomain, "timed out"});
  // The coloured variant, which leaves the activity indicator alone, and a
  // screen that hears of its loads itself count alike.
  for (const char* kind : {"NVWebViewController", "NewPageViewController", "OwnLoadsScreen"}) {
    SCOPED_TRACE(kind);
    std::shared_ptr<NVWebViewController> screen;
    if (kind == std::string("NewPageViewController")) {
      screen = push<NewPageViewController>();
    } else if (kind == std::string("OwnLoadsScreen")) {
      screen = push<OwnLoadsScreen>();
    } else {
      screen = push();
    }
    EXPECT_EQ(screen->shownDocument(), 1u) << "the first page";
    // The button is found by its action name. The assertion inside the lambda leaves only the
    // lambda, not the test.
    auto tapToolbar = [&](const std::string& action) {
      for (const auto& item : screen->toolBar->items()) {
        if (item->actionName() == action) {
          ASSERT_TRUE(screen->toolBar->tapItem(item->label()));
        }
      }
      env.runUntilIdle();
    };
    auto pageLoads = [&](const std::string& url, bool mainFrame) {
      screen->webViewRoot->simulateNavigation(url, ui::NavigationType::LinkClicked, mainFrame);
      env.runUntilIdle();
    };
    // The steps build on each other's history and must run in this order. Counting from 1, the
    // link gives 2; the place in the page, the subframe, the telephone link and the failed page
    // leave it at 2; going back to the first page gives 3 and the reload 4.
    const struct {
      const char* what;
      std::function<void()> act;
      std::uint64_t newDocuments;
    } steps[] = {
        {"a link", [&] { pageLoads(kSecondPage, true); }, 1},
        {"a place in the page", [&] { pageLoads(std::string(kSecondPage) + "#paid", true); }, 0},
        {"back from the place", [&] { tapToolbar("lastPageAction"); }, 0},
        {"a subframe", [&] { pageLoads("https://ads.example/frame", false); }, 0},
        {"a telephone link", [&] { pageLoads("tel:4008001234", true); }, 0},
        {"a page that fails to load", [&] { pageLoads(kDownPage, true); }, 0},
        {"back to the first page", [&] { tapToolbar("lastPageAction"); }, 1},
        {"reload", [&] { tapToolbar("reloadAction"); }, 1},
    };
    for (const auto& step : steps) {
      // Each step is measured against the count just before it, so one wrong step does not make
      // the later ones fail as well.
      const std::uint64_t before = screen->shownDocument();
      step.act();
      EXPECT_EQ(screen->shownDocument(), before + step.newDocuments) << step.what;
    }
    // A single step back from the second page reaches the first, so the failed page took no place
    // in the history.
    EXPECT_EQ(screen->webViewRoot->request().url, kFirstPage) << "back, reloaded, and the failed page left it";
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
  // The failing address is shared state and is restored for later tests.
  ui::WebPages::serveURL(kDownPage);
}

TEST_F(NVWebViewControllerTest, FailedLoadShowsNothing) {
  ui::WebPages::failURL(kFirstPage, {ui::kURLErrorNotConnectedToInternet, ui::kURLErrorDomain, "offline"});
  auto screen = push();
  // A failed first load neither closes the screen nor raises an alert; the user stays on it and
  // can leave as usual.
  EXPECT_EQ(driver.topScreen(), screen);
  EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
  ui::WebPages::serveURL(kFirstPage);
}

}  // namespace
