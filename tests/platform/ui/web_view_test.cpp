/*
 * Drives a WebView through page loads, history steps, scripts and settings, and compares the
 * delegate calls it makes, in order, with short text lines. A navigation first asks the delegate,
 * during the call itself; an allowed page load then starts and ends on later turns, which
 * env.runUntilIdle() runs. WebPages decides how a URL behaves: served, failing, or held until the
 * test finishes or fails it. The recorded events pile up until takeEvents() empties them, so tests
 * clear them after setup and before the step they check.
 */
#include "platform/ui/web_view.h"

#include <gmock/gmock.h>

#include "platform/foundation/singleton.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "platform/ui/application.h"
#include "platform/ui/device.h"
#include "platform/ui/inspector.h"
#include "tests/support/orin_test.h"

namespace ui {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Gives the word used for a navigation type in the recorded "should" lines. The switch has no
// default, so a compiler that checks enum switches can point out a type without a case; a value
// outside the enumerators ends at "?".
const char* typeName(NavigationType t) {
  switch (t) {
    case NavigationType::LinkClicked:
      return "link";
    case NavigationType::FormSubmitted:
      return "form";
    case NavigationType::BackForward:
      return "backforward";
    case NavigationType::Reload:
      return "reload";
    case NavigationType::FormResubmitted:
      return "resubmit";
    case NavigationType::Other:
      return "other";
  }
  return "?";
}

// Writes down what the web view tells it, as short lines.
class RecordingDelegate : public WebViewDelegate {
 public:
  // Records the request before answering, so refused requests are listed too, and a load begun
  // inside the allow callback is listed after the request that caused it.
  bool webViewShouldStartLoadWithRequest(WebView& view, const URLRequest& request,
                                         NavigationType type) override {
    events.push_back(std::string("should ") + typeName(type) + " " + request.url);
    requests.push_back(request);
    return allow ? allow(view, request) : true;
  }
  // The line takes its URL from view.request(), not from the load that started. For a subframe it
  // therefore shows the page's URL, not the frame's.
  void webViewDidStartLoad(WebView& view) override {
    events.push_back("start " + view.request().url);
    mainFrameAtStart.push_back(view.isLoadingMainFrame());
  }
  void webViewDidCommitLoad(WebView& view) override {
    events.push_back("commit " + view.request().url);
    if (onCommit) onCommit(view);
  }
  void webViewDidFinishLoad(WebView& view) override {
    events.push_back("finish " + view.request().url);
    // Comes after the event is written because the callback may drop the test's reference to the
    // view.
    if (onFinish) onFinish(view);
  }
  void webViewDidFailLoadWithError(WebView&, const WebError& error) override {
    events.push_back("fail " + std::to_string(error.code));
  }
  void webViewDidNavigateWithinDocument(WebView& view) override {
    events.push_back("within " + view.request().url);
  }

  // Emptied by takeEvents(), while the requests below keep growing for the whole test; that is why
  // tests read them with at(0) or back().
  std::vector<std::string> events;
  std::vector<URLRequest> requests;
  // isLoadingMainFrame() as each load started.
  std::vector<bool> mainFrameAtStart;
  // Unset means that requests are accepted. Setting it back to nullptr restores that.
  std::function<bool(WebView&, const URLRequest&)> allow;
  std::function<void(WebView&)> onCommit;
  std::function<void(WebView&)> onFinish;
};

class WebViewTest : public OrinTest {
 protected:
  // The fixture keeps its own pointer to the delegate, so a test can change its callbacks and read
  // its record while the view uses it.
  void SetUp() override {
    web = View::make<WebView>(Rect{0, 0, 320, 480});
    delegate = std::make_shared<RecordingDelegate>();
    web->setDelegate(delegate);
  }

  // Runs the turns until nothing is left to do. For a held URL this returns with the load started
  // but not finished.
  void load(const std::string& url) {
    web->loadRequest({.url = url});
    env.runUntilIdle();
  }

  // Hands over the events since the last call and leaves the list empty, so each check sees just
  // its own step.
  std::vector<std::string> takeEvents() { return std::exchange(delegate->events, {}); }

  std::shared_ptr<WebView> web;
  std::shared_ptr<RecordingDelegate> delegate;
};

TEST_F(WebViewTest, LoadAsksThenStartsAndFinishesOnLaterTurns) {
  // Fills in fields beyond the URL to see that method, headers, body, cache policy and timeout
  // reach both the delegate and the view's own record.
  URLRequest request{.url = "https://shop.example/a",
                     .method = "POST",
                     .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                     .body = "x=1",
                     .cachePolicy = URLRequestCachePolicy::ReloadIgnoringLocalCacheData,
                     .timeout = 15};
  web->loadRequest(request);
  // Asked at once; the load itself comes later.
  EXPECT_THAT(delegate->events, ElementsAre("should other https://shop.example/a"));
  // Loading counts from the accepted question on, and request() already names the new page
  // although no start has been reported.
  EXPECT_TRUE(web->isLoading());
  EXPECT_EQ(web->request().url, "https://shop.example/a");

  env.runUntilIdle();
  EXPECT_THAT(takeEvents(),
              ElementsAre("should other https://shop.example/a", "start https://shop.example/a",
                          "commit https://shop.example/a", "finish https://shop.example/a"));
  EXPECT_FALSE(web->isLoading());

  const URLRequest& asked = delegate->requests.at(0);
  EXPECT_EQ(asked.method, "POST");
  EXPECT_EQ(asked.body, "x=1");
  EXPECT_EQ(asked.cachePolicy, URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
  EXPECT_EQ(asked.timeout, 15);
  // The test never set this field. For a main-frame load the view fills it with the URL of the
  // page being loaded.
  EXPECT_EQ(asked.mainDocumentURL, "https://shop.example/a");
  EXPECT_EQ(asked.headers.at("Content-Type"), "application/x-www-form-urlencoded");

  ASSERT_EQ(web->loadedRequests().size(), 1u);
  const auto& record = web->loadedRequests()[0];
  EXPECT_TRUE(record.allowed);
  EXPECT_TRUE(record.mainFrame);
  EXPECT_EQ(record.navigationType, NavigationType::Other);
  EXPECT_EQ(record.request.body, "x=1");
}

TEST_F(WebViewTest, RefusedLoadChangesNothing) {
  load("https://shop.example/");
  takeEvents();
  delegate->allow = [](WebView&, const URLRequest& r) {
    return r.url.find("blocked") == std::string::npos;
  };
  web->loadRequest({.url = "https://blocked.example/"});
  env.runUntilIdle();
  EXPECT_THAT(takeEvents(), ElementsAre("should other https://blocked.example/"));
  // The page shown before is still current, and it has nothing behind it because a refused request
  // adds no history entry.
  EXPECT_EQ(web->request().url, "https://shop.example/");
  EXPECT_FALSE(web->isLoading());
  EXPECT_FALSE(web->canGoBack());
  // Refused requests are recorded as well: entry 0 is the first page, entry 1 the blocked one.
  ASSERT_EQ(web->loadedRequests().size(), 2u);
  EXPECT_FALSE(web->loadedRequests()[1].allowed);
}

TEST_F(WebViewTest, FailingUrlReportsTheErrorAndKeepsThePage) {
  load("https://shop.example/");
  takeEvents();
  WebPages::failURL("https://down.example/", {kURLErrorNotConnectedToInternet, kURLErrorDomain,
                                              "The Internet connection appears to be offline."});
  web->loadRequest({.url = "https://down.example/"});
  // While the load is pending, request() gives the target URL. After the failure it falls back to
  // the page still shown.
  EXPECT_EQ(web->request().url, "https://down.example/");
  env.runUntilIdle();
  EXPECT_THAT(takeEvents(), ElementsAre("should other https://down.example/",
                                        "start https://down.example/", "fail -1009"));
  EXPECT_EQ(web->request().url, "https://shop.example/");
  // The failed page never became a history entry, so the shop page is still the first.
  EXPECT_FALSE(web->canGoBack());

  // Served again, it loads.
  WebPages::serveURL("https://down.example/");
  load("https://down.example/");
  EXPECT_THAT(takeEvents(), ::testing::Contains("finish https://down.example/"));
}

TEST_F(WebViewTest, HeldUrlWaitsForTheTest) {
  WebPages::holdURL("https://slow.example/");
  load("https://slow.example/");
  EXPECT_THAT(takeEvents(),
              ElementsAre("should other https://slow.example/", "start https://slow.example/"));
  EXPECT_TRUE(web->isLoading());
  // Time alone does not complete a held load; it waits for finishLoad() or failLoad().
  env.advance(120);
  EXPECT_TRUE(web->isLoading());
  EXPECT_TRUE(web->finishLoad());
  // The commit and finish are reported inside finishLoad(), so no turn has to run before this
  // check.
  EXPECT_THAT(takeEvents(), ElementsAre("commit https://slow.example/", "finish https://slow.example/"));
  EXPECT_FALSE(web->isLoading());
  // With no held load in progress there is nothing to finish, and the call says so by returning
  // false.
  EXPECT_FALSE(web->finishLoad());

  // The hold belongs to the URL and outlasts one load, so the second load waits again.
  load("https://slow.example/");
  takeEvents();
  EXPECT_TRUE(web->failLoad({kURLErrorTimedOut, kURLErrorDomain, "timed out"}));
  EXPECT_THAT(takeEvents(), ElementsAre("fail -1001"));
  EXPECT_FALSE(web->isLoading());
}

TEST_F(WebViewTest, NewLoadCancelsTheOneInProgress) {
  WebPages::holdURL("https://slow.example/");
  load("https://slow.example/");
  takeEvents();
  load("https://fast.example/");
  // The new page is asked about while the old load still runs. Then the old one is reported as
  // cancelled (-999), and after that the new one starts.
  EXPECT_THAT(takeEvents(),
              ElementsAre("should other https://fast.example/", "fail -999", "start https://fast.example/",
                          "commit https://fast.example/", "finish https://fast.example/"));
  EXPECT_FALSE(web->finishLoad());
  // Cancelled before it started: nothing to report for it.
  web->loadRequest({.url = "https://one.example/"});
  // No turn runs between the two requests, so the first is replaced while it is still waiting to
  // start. It leaves just its question in the events.
  web->loadRequest({.url = "https://two.example/"});
  env.runUntilIdle();
  EXPECT_THAT(takeEvents(),
              ElementsAre("should other https://one.example/", "should other https://two.example/",
                          "start https://two.example/", "commit https://two.example/",
                          "finish https://two.example/"));
}

TEST_F(WebViewTest, StopLoadingCancelsStartedLoads) {
  WebPages::holdURL("https://slow.example/");
  load("https://shop.example/");
  load("https://slow.example/");
  takeEvents();
  web->stopLoading();
  EXPECT_FALSE(web->isLoading());
  // The URL goes back to the page shown as soon as the load is stopped, before any turn runs.
  EXPECT_EQ(web->request().url, "https://shop.example/");
  env.runUntilIdle();
  EXPECT_THAT(takeEvents(), ElementsAre("fail -999"));
  EXPECT_FALSE(web->finishLoad());
}

TEST_F(WebViewTest, HistoryGoesBackAndForward) {
  EXPECT_FALSE(web->canGoBack());
  web->goBack();  // nothing to go back to
  env.runUntilIdle();
  EXPECT_THAT(takeEvents(), IsEmpty());

  load("https://a.example/");
  load("https://b.example/");
  load("https://c.example/");
  takeEvents();
  EXPECT_TRUE(web->canGoBack());
  EXPECT_FALSE(web->canGoForward());

  // A step back is asked about like other navigations, with its own type, and the page then goes
  // through the full load again.
  web->goBack();
  env.runUntilIdle();
  EXPECT_THAT(takeEvents(),
              ElementsAre("should backforward https://b.example/", "start https://b.example/",
                          "commit https://b.example/", "finish https://b.example/"));
  EXPECT_TRUE(web->canGoForward());
  web->goForward();
  env.runUntilIdle();
  EXPECT_EQ(web->request().url, "https://c.example/");
  // Leaves the position at b, with a behind it and c ahead, for the next load to branch from.
  web->goBack();
  env.runUntilIdle();

  // A new page from the middle drops what was ahead.
  load("https://d.example/");
  EXPECT_FALSE(web->canGoForward());
  // The history is now a, b, d. Stepping back from d gives b and then a; c no longer appears.
  web->goBack();
  env.runUntilIdle();
  EXPECT_EQ(web->request().url, "https://b.example/");
  web->goBack();
  env.runUntilIdle();
  EXPECT_EQ(web->request().url, "https://a.example/");
  EXPECT_FALSE(web->canGoBack());
}

TEST_F(WebViewTest, RefusedOrFailedBackLeavesHistoryAlone) {
  load("https://a.example/");
  load("https://b.example/");
  takeEvents();
  delegate->allow = [](WebView&, const URLRequest&) { return false; };
  web->goBack();
  env.runUntilIdle();
  // The step was refused, so the position is still the second of two entries and stepping back
  // remains possible.
  EXPECT_EQ(web->request().url, "https://b.example/");
  EXPECT_TRUE(web->canGoBack());

  delegate->allow = nullptr;
  WebPages::failURL("https://a.example/", {kURLErrorCannotFindHost, kURLErrorDomain, "no host"});
  web->goBack();
  env.runUntilIdle();
  // The allowed step fails to load, and the position must still be b. Had it moved to a when the
  // step was requested, there would be a page ahead and none behind.
  EXPECT_EQ(web->request().url, "https://b.example/");
  EXPECT_TRUE(web->canGoBack());
  EXPECT_FALSE(web->canGoForward());
}

TEST_F(WebViewTest, ReloadLoadsThePageAgain) {
  web->reload();  // nothing shown yet
  env.runUntilIdle();
  EXPECT_THAT(takeEvents(), IsEmpty());
  load("https://a.example/");
  load("https://b.example/");
  takeEvents();
  web->reload();
  env.runUntilIdle();
  EXPECT_THAT(takeEvents(),
              ElementsAre("should reload https://b.example/", "start https://b.example/",
                          "commit https://b.example/", "finish https://b.example/"));
  // A reload neither adds an entry nor moves the position: b is still the last page, with a behind
  // it.
  EXPECT_TRUE(web->canGoBack());
  EXPECT_FALSE(web->canGoForward());
}

TEST_F(WebViewTest, PageNavigationsAskTheDelegate) {
  load("https://shop.example/");
  takeEvents();
  // The page's script asks for an app command; the screen handles it and refuses.
  std::vector<std::string> commands;
  delegate->allow = [&](WebView&, const URLRequest& r) {
    // Searching backwards from position 0 can match just at the start of the string, so comparing
    // with 0 tests for a prefix.
    if (r.url.rfind("nvurl://", 0) == 0) {
      commands.push_back(r.url);
      return false;
    }
    return true;
  };
  EXPECT_FALSE(web->simulateNavigation("nvurl://pay?order=7", NavigationType::Other));
  env.runUntilIdle();
  EXPECT_THAT(commands, ElementsAre("nvurl://pay?order=7"));
  EXPECT_EQ(web->request().url, "https://shop.example/");
  EXPECT_THAT(takeEvents(), ElementsAre("should other nvurl://pay?order=7"));

  // A subframe loads without changing the page.
  EXPECT_TRUE(web->simulateNavigation("https://ads.example/frame", NavigationType::Other, false));
  // For a subframe this names the page around it. The main-frame link below gets its own URL
  // instead.
  EXPECT_EQ(delegate->requests.back().mainDocumentURL, "https://shop.example/");
  env.runUntilIdle();
  // The start and finish lines show the page's URL because the recorder reads view.request().
  // There is no commit, since the page itself is not replaced.
  EXPECT_THAT(takeEvents(),
              ElementsAre("should other https://ads.example/frame", "start https://shop.example/",
                          "finish https://shop.example/"));
  EXPECT_EQ(web->request().url, "https://shop.example/");
  EXPECT_FALSE(web->canGoBack());
  EXPECT_FALSE(web->loadedRequests().back().mainFrame);

  // A link loads a new page.
  EXPECT_TRUE(web->simulateNavigation("https://shop.example/item", NavigationType::LinkClicked));
  EXPECT_EQ(delegate->requests.back().mainDocumentURL, "https://shop.example/item");
  env.runUntilIdle();
  EXPECT_THAT(takeEvents(),
              ElementsAre("should link https://shop.example/item",
                          "start https://shop.example/item", "commit https://shop.example/item",
                          "finish https://shop.example/item"));
  EXPECT_TRUE(web->canGoBack());
}

TEST_F(WebViewTest, AStartingLoadTellsTheMainFrameFromASubframe) {
  load("https://shop.example/");
  EXPECT_FALSE(web->isLoadingMainFrame()) << "finished";
  // Refuses URLs that begin with the app's command scheme and allows the rest.
  delegate->allow = [](WebView&, const URLRequest& r) { return r.url.rfind("nvurl://", 0) != 0; };
  web->simulateNavigation("nvurl://pay", NavigationType::Other, false);      // refused: no start
  web->simulateNavigation("https://ads.example/frame", NavigationType::Other, false);
  env.runUntilIdle();
  WebPages::failURL("https://down.example/", {kURLErrorTimedOut, kURLErrorDomain, "timed out"});
  load("https://down.example/");
  EXPECT_FALSE(web->isLoadingMainFrame()) << "failed";
  WebPages::holdURL("https://slow.example/");
  web->simulateNavigation("https://slow.example/", NavigationType::LinkClicked);
  EXPECT_FALSE(web->isLoadingMainFrame()) << "asked for, not started";
  env.runUntilIdle();
  EXPECT_TRUE(web->isLoadingMainFrame());
  // A subframe of the page on its way out starts while the new one loads.
  web->simulateNavigation("https://ads.example/frame", NavigationType::Other, false);
  env.runUntilIdle();
  EXPECT_TRUE(web->finishLoad());
  EXPECT_FALSE(web->isLoadingMainFrame());
  // One value per start: the shop page (true), the ad frame on its own (false), the failing page
  // (true), the held page (true), and the ad frame during the held load (true). The last shows
  // that the flag tells whether a main-frame load is under way, not which load has just started.
  // The refused command adds no value.
  EXPECT_THAT(delegate->mainFrameAtStart, ElementsAre(true, false, true, true, true));
}

// Only a main-frame load that replaces the page shown commits; every other
// load, and a request that loads nothing, leaves the document as it was.
TEST_F(WebViewTest, ALoadThatLeavesThePageShownNeverCommits) {
  constexpr const char* kShop = "https://shop.example/";
  constexpr const char* kDown = "https://down.example/";
  constexpr const char* kSlow = "https://slow.example/";
  WebPages::failURL(kDown, {kURLErrorTimedOut, kURLErrorDomain, "timed out"});
  WebPages::holdURL(kSlow);
  delegate->allow = [](WebView&, const URLRequest& r) { return r.url.rfind("nvurl://", 0) != 0; };
  const WebError timedOut{kURLErrorTimedOut, kURLErrorDomain, "timed out"};
  // Each case pairs an action with its exact events. The cases share one view and must each leave
  // the shop page as they found it, which is also what lets the next case begin from it.
  const struct {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> events;
  } cases[] = {
      {"a page that fails to load",
       [&] { web->loadRequest({.url = kDown}); },
       {"should other https://down.example/", "start https://down.example/", "fail -1001"}},
      {"a held page that then fails",
       [&] {
         web->loadRequest({.url = kSlow});
         // Lets the held load start first; failing it is then reported on a load already in
         // progress.
         env.runUntilIdle();
         web->failLoad(timedOut);
       },
       {"should other https://slow.example/", "start https://slow.example/", "fail -1001"}},
      {"a started load that is stopped",
       [&] {
         web->loadRequest({.url = kSlow});
         env.runUntilIdle();
         web->stopLoading();
       },
       {"should other https://slow.example/", "start https://slow.example/", "fail -999"}},
      {"a load stopped before it started",
       [&] {
         web->loadRequest({.url = kSlow});
         // No turn has run, so the load has not started and its cancellation is not reported: the
         // question is the sole event.
         web->stopLoading();
       },
       {"should other https://slow.example/"}},
      {"a load cancelled by one that fails",
       [&] {
         web->loadRequest({.url = kSlow});
         env.runUntilIdle();
         // Asked for while the held load runs, so its question comes before the -999 of the load
         // it replaces, and its own start and failure follow.
         web->loadRequest({.url = kDown});
       },
       {"should other https://slow.example/", "start https://slow.example/", "should other https://down.example/",
        "fail -999", "start https://down.example/", "fail -1001"}},
      {"a subframe",
       [&] { web->simulateNavigation("https://ads.example/frame", NavigationType::Other, false); },
       {"should other https://ads.example/frame", "start https://shop.example/", "finish https://shop.example/"}},
      {"a refused request", [&] { web->simulateNavigation("nvurl://pay", NavigationType::Other); },
       {"should other nvurl://pay"}},
      {"a call handed to the phone", [&] { web->simulateNavigation("tel:4008001234", NavigationType::LinkClicked); },
       {"should link tel:4008001234"}},
  };
  load(kShop);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the events of the opening load; later rounds find the list already empty.
    takeEvents();
    c.act();
    // Some actions just ask for a load, and their start and failure come on these turns.
    env.runUntilIdle();
    EXPECT_EQ(takeEvents(), c.events);
    EXPECT_EQ(web->request().url, kShop);
    EXPECT_FALSE(web->isLoading());
    // The shop page is the first history entry, so being able to go back would mean that a case
    // had added one.
    EXPECT_FALSE(web->canGoBack());
  }
}

// A link or a script to a place in the page shown (its URL with a
// fragment) moves within the document: nothing loads, and the URL and the
// history take the place. History steps between places of one document
// move within it too.
TEST_F(WebViewTest, APlaceInThePageShownIsReachedWithinItsDocument) {
  constexpr const char* kHome = "https://mall.example/home";
  load(kHome);
  takeEvents();
  EXPECT_TRUE(web->simulateNavigation("https://mall.example/home#paid", NavigationType::LinkClicked));
  // Checked before any turn runs: the question and the move both happen inside the call.
  EXPECT_THAT(takeEvents(), ElementsAre("should link https://mall.example/home#paid",
                                        "within https://mall.example/home#paid"));
  EXPECT_FALSE(web->isLoading());
  EXPECT_EQ(web->request().url, "https://mall.example/home#paid");
  EXPECT_TRUE(web->canGoBack());
  EXPECT_TRUE(web->loadedRequests().back().allowed);
  // A script moves to another place.
  EXPECT_TRUE(web->simulateNavigation("https://mall.example/home#top", NavigationType::Other));
  env.runUntilIdle();
  EXPECT_THAT(takeEvents(), ElementsAre("should other https://mall.example/home#top",
                                        "within https://mall.example/home#top"))
      << "no start, commit or finish on a later turn either";

  // The history is home, #paid, #top. Moves within a document take effect at once, so two steps
  // back reach home without a turn between them, and one step forward gives #paid with #top still
  // ahead.
  web->goBack();
  web->goBack();
  EXPECT_FALSE(web->canGoBack());
  web->goForward();
  env.runUntilIdle();
  EXPECT_THAT(takeEvents(),
              ElementsAre("should backforward https://mall.example/home#paid", "within https://mall.example/home#paid",
                          "should backforward https://mall.example/home", "within https://mall.example/home",
                          "should backforward https://mall.example/home#paid",
                          "within https://mall.example/home#paid"));
  EXPECT_EQ(web->request().url, "https://mall.example/home#paid");
  EXPECT_TRUE(web->canGoForward());

  // A refused one goes nowhere.
  delegate->allow = [](WebView&, const URLRequest&) { return false; };
  EXPECT_FALSE(web->simulateNavigation("https://mall.example/home#gone", NavigationType::LinkClicked));
  EXPECT_THAT(takeEvents(), ElementsAre("should link https://mall.example/home#gone"));
  EXPECT_EQ(web->request().url, "https://mall.example/home#paid");
  // An accepted move from here would have cut off #top, as a new page drops what was ahead; the
  // refused one must leave it in place.
  EXPECT_TRUE(web->canGoForward());
}

// Near the page shown, but a new document all the same.
TEST_F(WebViewTest, NavigationsThatLoadANewDocumentCommitOne) {
  constexpr const char* kHome = "https://mall.example/home";
  constexpr const char* kPaid = "https://mall.example/home#paid";
  // Each case starts at the #paid place of the home page and must end in a new document. Sharing
  // the page's address is not enough to stay within it: a missing fragment, a reload, a POST or
  // supplied text still loads.
  const struct {
    const char* what;
    std::function<void()> act;
    const char* committed;
  } cases[] = {
      {"the page's URL without a fragment",
       [&] { web->simulateNavigation(kHome, NavigationType::LinkClicked); }, kHome},
      {"another page's place",
       [&] { web->simulateNavigation("https://mall.example/list#paid", NavigationType::LinkClicked); },
       "https://mall.example/list#paid"},
      {"a reload", [&] { web->reload(); }, kPaid},
      {"a form posted to a place of the page",
       [&] { web->loadRequest({.url = "https://mall.example/home#form", .method = "POST", .body = "a=1"}); },
       "https://mall.example/home#form"},
      {"a page from text at the page's place", [&] { web->loadHTMLString("<p>x</p>", kPaid); }, kPaid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before has replaced the page, so both steps are repeated to begin again from the
    // same place.
    load(kHome);
    web->simulateNavigation(kPaid, NavigationType::LinkClicked);
    takeEvents();
    c.act();
    env.runUntilIdle();
    const std::vector<std::string> events = takeEvents();
    // Checks the commit and the absence of a move within the document, not the whole list, because
    // the opening question differs from case to case.
    EXPECT_THAT(events, ::testing::Contains(std::string("commit ") + c.committed));
    EXPECT_THAT(events, ::testing::Not(::testing::Contains(::testing::StartsWith("within "))));
  }
}

// A history step leaves a document for another; coming back loads the
// place anew, and the places of that document are then within it again.
TEST_F(WebViewTest, HistoryStepsLoadOnlyWhenTheyLeaveTheDocument) {
  load("https://a.example/");
  web->simulateNavigation("https://a.example/#x", NavigationType::LinkClicked);
  // Leaves three history entries, a, a#x and b, of which the first two share a document.
  load("https://b.example/");
  takeEvents();
  // The document of a was given up when b loaded, so this step has to load a#x afresh. The next
  // step back, to a, then stays inside it.
  web->goBack();
  env.runUntilIdle();
  EXPECT_THAT(takeEvents(), ElementsAre("should backforward https://a.example/#x", "start https://a.example/#x",
                                        "commit https://a.example/#x", "finish https://a.example/#x"));
  web->goBack();
  env.runUntilIdle();
  EXPECT_THAT(takeEvents(),
              ElementsAre("should backforward https://a.example/", "within https://a.example/"));
  web->goForward();
  // Called before any turn runs. The first step has already moved to a#x within the document, so
  // this one goes on from there and loads b.
  web->goForward();
  env.runUntilIdle();
  EXPECT_THAT(takeEvents(), ElementsAre("should backforward https://a.example/#x", "within https://a.example/#x",
                                        "should backforward https://b.example/", "start https://b.example/",
                                        "commit https://b.example/", "finish https://b.example/"));

  // A place reached while another page loads: that load goes on, and commits.
  WebPages::holdURL("https://slow.example/");
  web->simulateNavigation("https://slow.example/", NavigationType::LinkClicked);
  env.runUntilIdle();
  takeEvents();
  EXPECT_TRUE(web->simulateNavigation("https://b.example/#y", NavigationType::LinkClicked));
  EXPECT_TRUE(web->isLoadingMainFrame());
  EXPECT_TRUE(web->finishLoad());
  // The move is to a place in b, but its line shows the slow URL: during a main-frame load
  // request() names the page being loaded.
  EXPECT_THAT(takeEvents(),
              ElementsAre("should link https://b.example/#y", "within https://slow.example/",
                          "commit https://slow.example/", "finish https://slow.example/"));
  web->goBack();
  env.runUntilIdle();
  // The place was entered in the history before the slow page committed, so it is the entry right
  // behind it.
  EXPECT_EQ(web->request().url, "https://b.example/#y");
}

TEST_F(WebViewTest, DelegateMayLoadAnotherPageInsteadOfOne) {
  delegate->allow = [](WebView& v, const URLRequest& r) {
    if (r.url == "nvurl://home") {
      // Starts a load while the view is still waiting for the answer about another. The refusal
      // returned next applies to the command URL alone and must not cancel this load.
      v.loadRequest({.url = "https://home.example/"});
      return false;
    }
    return true;
  };
  web->simulateNavigation("nvurl://home", NavigationType::LinkClicked);
  env.runUntilIdle();
  EXPECT_EQ(web->request().url, "https://home.example/");
  EXPECT_THAT(web->loadedRequests(), ::testing::SizeIs(2));
  // The command is recorded before the delegate is asked, so it comes ahead of the page loaded
  // from inside the callback.
  EXPECT_EQ(web->loadedRequests()[0].request.url, "nvurl://home");
  EXPECT_FALSE(web->loadedRequests()[0].allowed);
}

TEST_F(WebViewTest, HtmlStringLoadsAtItsBaseUrl) {
  // Without a base URL the page is shown at about:blank.
  web->loadHTMLString("<p>hello</p>");
  env.runUntilIdle();
  EXPECT_EQ(web->request().url, "about:blank");
  EXPECT_EQ(web->htmlString(), "<p>hello</p>");
  web->loadHTMLString("<p>terms</p>", "https://shop.example/terms");
  env.runUntilIdle();
  EXPECT_EQ(web->request().url, "https://shop.example/terms");
  web->goBack();
  env.runUntilIdle();
  // The step back brings back the text as well as the URL, so the entry for a page made from text
  // has to keep both.
  EXPECT_EQ(web->htmlString(), "<p>hello</p>");
  load("https://shop.example/");
  // A page loaded by URL has no text of its own here, and the text of the page before must not
  // linger.
  EXPECT_EQ(web->htmlString(), "");
}

TEST_F(WebViewTest, ScriptsAnswerFromTheTestFaceAndAreRecorded) {
  // A script without a prepared answer gives an empty string.
  EXPECT_EQ(web->evaluateJavaScript("document.title"), "");
  WebPages::setScriptResult("document.title", "Shop");
  EXPECT_EQ(web->evaluateJavaScript("document.title"), "Shop");
  EXPECT_EQ(web->evaluateJavaScript("document.title "), "");  // exact scripts only

  // Answers calls to getOrder from the view's current URL. Returning nullopt passes the script on
  // to the fixed results, which is how document.title still gives "Shop" below.
  WebPages::setScriptHandler(
      [](const WebView& v, const std::string& script) -> std::optional<std::string> {
        if (script.rfind("getOrder(", 0) == 0) return v.request().url + " " + script;
        return std::nullopt;
      });
  load("https://shop.example/");
  EXPECT_EQ(web->evaluateJavaScript("getOrder(7)"), "https://shop.example/ getOrder(7)");
  EXPECT_EQ(web->evaluateJavaScript("document.title"), "Shop");  // handler passes

  // Scripts without an answer are listed too, and repeats are kept, so the five calls give five
  // entries in order.
  EXPECT_THAT(web->evaluatedScripts(),
              ElementsAre("document.title", "document.title", "document.title ", "getOrder(7)",
                          "document.title"));
}

TEST_F(WebViewTest, DescribesUrlAndTitleWithoutRecordingTheScript) {
  load("https://shop.example/");
  Inspection out;
  // No title has been prepared yet, so the line leaves out the title part instead of printing an
  // empty one.
  web->describe(out);
  EXPECT_THAT(out.lines(), ElementsAre("web \"https://shop.example/\""));
  WebPages::setScriptResult("document.title", "Shop");
  Inspection titled;
  web->describe(titled);
  EXPECT_THAT(titled.lines(), ElementsAre("web \"https://shop.example/\" title \"Shop\""));
  // The title is a script result, yet printing the view must not add to the list that tests
  // compare.
  EXPECT_THAT(web->evaluatedScripts(), IsEmpty());
  EXPECT_FALSE(web->describesSubviews());
}

TEST_F(WebViewTest, UserAgentComesFromTheSettingThenTheDefaultsThenThePlatform) {
  const std::string platformAgent = WebView::defaultUserAgent();
  EXPECT_NE(platformAgent.find(Device::current().model), std::string::npos);
  load("https://a.example/");
  // The request was made without headers; the view adds the agent, and the record shows the
  // request with it.
  EXPECT_EQ(web->loadedRequests().back().request.headers.at("User-Agent"), platformAgent);

  platform::UserDefaults::standard()->registerDefaults(platform::Value{{"UserAgent", "pzqkapp"}});
  EXPECT_EQ(WebView::defaultUserAgent(), "pzqkapp");
  // Takes precedence over the value registered in the user defaults just above.
  WebView::setDefaultUserAgent("custom/1.0");
  load("https://b.example/");
  EXPECT_EQ(delegate->requests.back().headers.at("User-Agent"), "custom/1.0");

  // A request naming its own agent keeps it.
  web->loadRequest({.url = "https://c.example/", .headers = {{"User-Agent", "mine"}}});
  EXPECT_EQ(delegate->requests.back().headers.at("User-Agent"), "mine");

  platform::resetSingletons();
  platform::UserDefaults::standard()->removeObject("UserAgent");
  // After the two calls above, neither the custom agent nor the registered one applies, and the
  // platform's own string is back.
  EXPECT_EQ(WebView::defaultUserAgent(), platformAgent);
}

TEST_F(WebViewTest, GoneDelegateOrViewIsSafe) {
  // Gives up the fixture's pointer, so loads from here on may find no delegate to ask or tell; the
  // page must still change.
  delegate.reset();
  load("https://a.example/");
  EXPECT_EQ(web->request().url, "https://a.example/");

  auto other = std::make_shared<RecordingDelegate>();
  web->setDelegate(other);
  // Asks at once but leaves the start pending, since no turn runs before the view is released.
  web->loadRequest({.url = "https://b.example/"});
  std::weak_ptr<WebView> weak = web;
  web.reset();
  // Shows that the pending load holds no owning reference to the view.
  EXPECT_TRUE(weak.expired());
  // Runs the turn on which the load would have started. With the view gone it must report nothing,
  // so the question stays the only event.
  env.runUntilIdle();
  EXPECT_THAT(other->events, ElementsAre("should other https://b.example/"));
}

TEST_F(WebViewTest, DelegateMayReleaseTheViewWhenTheLoadFinishes) {
  // Drops the fixture's pointer to the view while the view is in the middle of calling its
  // delegate.
  delegate->onFinish = [this](WebView&) { web.reset(); };
  std::weak_ptr<WebView> weak = web;
  load("https://a.example/");
  // Nothing may go on holding the view once the load has ended and the turns have run. The
  // delegate belongs to the fixture, so its events can still be read.
  EXPECT_TRUE(weak.expired());
  EXPECT_THAT(delegate->events, ::testing::Contains("finish https://a.example/"));
}

TEST_F(WebViewTest, PageSettingsStartAsThePlatformsAndKeepWhatIsSet) {
  EXPECT_FALSE(web->scalesPageToFit());
  EXPECT_EQ(web->dataDetectorTypes(), kDataDetectorTypePhoneNumber);
  EXPECT_FALSE(web->allowsInlineMediaPlayback());
  EXPECT_TRUE(web->bounces());
  web->setScalesPageToFit(true);
  // Sets the whole mask: the two types replace the phone number detection that was on by default
  // and are not added to it.
  web->setDataDetectorTypes(kDataDetectorTypeLink | kDataDetectorTypeAddress);
  web->setAllowsInlineMediaPlayback(true);
  web->setBounces(false);
  EXPECT_TRUE(web->scalesPageToFit());
  EXPECT_EQ(web->dataDetectorTypes(), kDataDetectorTypeLink | kDataDetectorTypeAddress);
  EXPECT_TRUE(web->allowsInlineMediaPlayback());
  EXPECT_FALSE(web->bounces());
}

TEST_F(WebViewTest, CallsTextsAndMailGoToThePhoneAndThePageStays) {
  load("https://a.example/");
  takeEvents();
  // The upper-case entry checks that the scheme is recognised whatever its case, and that the URL
  // is handed on unchanged.
  for (const char* url : {"tel:4008001234", "TELPROMPT:10086", "sms:10086", "mailto:a@b.example"}) {
    web->loadRequest({.url = url});
    env.runUntilIdle();
    EXPECT_THAT(takeEvents(), ElementsAre(std::string("should other ") + url)) << "no load started";
    EXPECT_EQ(web->request().url, "https://a.example/");
  }
  EXPECT_THAT(Application::shared()->openedExternalURLs(),
              ElementsAre("tel:4008001234", "TELPROMPT:10086", "sms:10086", "mailto:a@b.example"));

  // A refused one goes nowhere.
  delegate->allow = [](WebView&, const URLRequest&) { return false; };
  web->loadRequest({.url = "tel:110"});
  env.runUntilIdle();
  // Still the four from the loop: the delegate's answer comes before the hand-over to the phone.
  EXPECT_EQ(Application::shared()->openedExternalURLs().size(), 4u);
}

// ---- URL cache ----

TEST_F(WebViewTest, SharedUrlCacheCanBeReplacedAndEmptied) {
  auto original = URLCache::shared();
  ASSERT_TRUE(original);
  // Repeated calls give the same object, not a new cache each time.
  EXPECT_EQ(URLCache::shared(), original);
  EXPECT_EQ(original->memoryCapacity(), 512u * 1024);

  // The capacities are in bytes: 4194304 is 4 * 1024 * 1024 and 33554432 is 32 * 1024 * 1024.
  auto cache = std::make_shared<URLCache>(4194304, 33554432, "nsurlcache");
  URLCache::setShared(cache);
  EXPECT_EQ(URLCache::shared(), cache);
  EXPECT_EQ(URLCache::shared()->diskCapacity(), 33554432u);
  EXPECT_EQ(URLCache::shared()->diskPath(), "nsurlcache");
  URLCache::shared()->removeAllCachedResponses();
  // A second removal on an emptied cache still counts, because the counter follows calls and not
  // removed entries. Both calls reach the replacement, so the original stays at 0.
  URLCache::shared()->removeAllCachedResponses();
  EXPECT_EQ(cache->removalCount(), 2);
  EXPECT_EQ(original->removalCount(), 0);

  platform::resetSingletons();
  // The local pointer keeps the old cache alive, so a different address here means a different
  // object and not reused memory.
  EXPECT_NE(URLCache::shared(), cache);
  EXPECT_EQ(URLCache::shared()->removalCount(), 0);
}

}  // namespace
}  // namespace ui
