/*
 * Drives a web container with simulated navigations and checks which page it shows, which bridge
 * URLs become plug-in calls and which scripts come back. A call goes from a URL loaded in a frame
 * to an action of a registered plug-in once the main run loop turns, and its result ends in the
 * web view's list of evaluated scripts. The tests therefore open the container, call, and let the
 * run loop go idle before they look at results. The test plug-in keeps its counts in static
 * members, which outlive a test and are reset in SetUp.
 */
#include "platform/web/web_app_view_controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/value.h"
#include "platform/ui/web_view.h"
#include "tests/support/orin_test.h"

using platform::Value;

namespace {

// A plug-in for the tests: answers at once, fails, answers from a
// background worker, or records its creation.
class EchoPlugin : public web::Plugin {
 public:
  // Static because the container makes the instance itself; a test can read the counts even when
  // none was made.
  static inline int made = 0;
  static inline int initialised = 0;
  // Atomic because a background worker writes it while the test reads it on another thread.
  static inline std::atomic<bool> answeredOffMain{false};

  EchoPlugin() {
    ++made;
    registerAction("echo", [this](const web::InvokedUrlCommand& c) {
      sendPluginResult(web::PluginResult::ok(c.argumentAt(0)), c.callbackId());
    });
    registerAction("refuse", [this](const web::InvokedUrlCommand& c) {
      sendPluginResult(web::PluginResult::error("no"), c.callbackId());
    });
    registerAction("later", [this](const web::InvokedUrlCommand& c) {
      // The worker may run after the handler has returned, so it holds a shared pointer to the
      // plug-in and its own copy of the command.
      auto self = shared_from_this();
      runInBackground([self, c] {
        answeredOffMain = !platform::RunLoop::isMainThread();
        self->sendPluginResult(web::PluginResult::ok(c.argumentAt(0)), c.callbackId());
      });
    });
  }
  void pluginInitialize() override { ++initialised; }
};

class WebAppViewControllerTest : public OrinTest {
 protected:
  void SetUp() override {
    EchoPlugin::made = EchoPlugin::initialised = 0;
    EchoPlugin::answeredOffMain = false;
    // Registering makes no instance yet; the tests that expect made to stay 0 depend on that.
    container->pluginRegistry().add<EchoPlugin>("Echo");
  }

  // Loads the container's view and lets its start page finish.
  std::shared_ptr<ui::WebView> open() {
    // Asking for the view is what loads it, so a start page has to be set before open is called.
    container->view();
    env.runUntilIdle();
    return container->webView();
  }

  // The page calls through the bridge, from a frame of its own.
  bool call(const std::string& service, const std::string& action, const Value& args,
            const std::string& callbackId) {
    // The fields follow the order service, action, callback id, arguments, unlike the parameters
    // of this helper.
    web::BridgeCall c{service, action, callbackId, args};
    // The last argument says whether the navigation is the main frame's. The answer tells whether
    // the page was let through to load, so false comes back both for a call that is taken and for
    // one that is refused.
    return container->webView()->simulateNavigation(c.url(), ui::NavigationType::Other, false);
  }

  std::shared_ptr<web::WebAppViewController> container =
      std::make_shared<web::WebAppViewController>();
};

TEST_F(WebAppViewControllerTest, StartPageComesFromTheWebFolder) {
  struct Case {
    std::string startPage;
    std::string shown;  // the URL shown, empty for the not-found page
  } cases[] = {
      {"", "www/index.html"},
      {"apps/mobileRecharge/www/index.html", "www/apps/mobileRecharge/www/index.html"},
      {"apps/nothing/www/index.html", ""},
  };
  const std::string root = platform::Bundle::main()->resourcePath();
  for (const auto& c : cases) {
    // A new container for each row, so that its start page is set before its view is first asked
    // for.
    container = std::make_shared<web::WebAppViewController>();
    container->setStartPage(c.startPage);
    auto web = open();
    ASSERT_FALSE(web->loadedRequests().empty());
    if (c.shown.empty()) {
      EXPECT_NE(web->htmlString().find("Page not found"), std::string::npos);
      EXPECT_NE(web->htmlString().find(c.startPage), std::string::npos);
    } else {
      // Relative start pages are looked up under www, and an empty one means www/index.html.
      EXPECT_EQ(web->request().url, "file://" + root + "/" + c.shown);
      EXPECT_EQ(container->startPageURL(), web->request().url);
    }
    EXPECT_EQ(web->frame(), container->view()->bounds());
  }
}

TEST_F(WebAppViewControllerTest, AStartPageOnTheWebLoadsAsItIsAndMayNotCall) {
  // The query is percent-encoded twice over. Decoding it once would turn %25B1 into %B1, and
  // encoding it again would give %2525B1; the address must stay as given.
  const std::string page = "https://pay.example/bill.htm?city=%25B1%25B1";
  container->setStartPage(page);
  auto web = open();
  EXPECT_EQ(web->request().url, page);
  EXPECT_EQ(container->startPageURL(), page);
  EXPECT_FALSE(call("Echo", "echo", Value::array({1}), "Echo1"));
  env.runUntilIdle();
  // This is the check that proves the refusal, since call also answers false when a call is
  // accepted.
  EXPECT_EQ(EchoPlugin::made, 0) << "a page on the web is none of the container's own";
}

TEST_F(WebAppViewControllerTest, CallsRunOnTheNextTurnAndAnswerThePage) {
  auto web = open();
  EXPECT_FALSE(call("Echo", "echo", Value::array({{{"a", "it's"}}}), "Echo1")) << "never loaded";
  // Nothing may have run yet: the action must not be carried out inside the navigation decision
  // itself.
  EXPECT_TRUE(web->evaluatedScripts().empty());
  env.runUntilIdle();
  EXPECT_FALSE(call("Echo", "refuse", Value::array(), "Echo2"));
  env.runUntilIdle();
  EXPECT_EQ(web->evaluatedScripts(),
            (std::vector<std::string>{R"(orin.callbackFromNative("Echo1",true,{"a":"it's"});)",
                                      R"(orin.callbackFromNative("Echo2",false,"no");)"}));
  EXPECT_EQ(EchoPlugin::made, 1) << "one instance per service";
  EXPECT_EQ(EchoPlugin::initialised, 1);
  EXPECT_EQ(container->getCommandInstance("Echo"), container->getCommandInstance("Echo"));
  EXPECT_EQ(container->getCommandInstance("Nobody"), nullptr);
}

TEST_F(WebAppViewControllerTest, UnknownServicesAndActionsAnswerWithAnError) {
  auto web = open();
  // Neither call is dropped silently: each callback id gets a failure, so the page's error
  // callback can run. The text tells an unknown service from an unknown action.
  call("Nobody", "echo", Value::array(), "Nobody1");
  call("Echo", "shout", Value::array(), "Echo2");
  env.runUntilIdle();
  EXPECT_EQ(web->evaluatedScripts(),
            (std::vector<std::string>{
                R"(orin.callbackFromNative("Nobody1",false,"Unknown plug-in Nobody.echo");)",
                R"(orin.callbackFromNative("Echo2",false,"Unknown action Echo.shout");)"}));
}

TEST_F(WebAppViewControllerTest, BackgroundResultsAreDeliveredOnTheMainThread) {
  auto web = open();
  std::vector<bool> evaluatedOnMain;
  // The handler is shared by all web views and refers to a local of this test, so it has to be
  // removed before the test returns.
  ui::WebPages::setScriptHandler(
      [&](const ui::WebView&, const std::string&) -> std::optional<std::string> {
        evaluatedOnMain.push_back(platform::RunLoop::isMainThread());
        return std::nullopt;
      });
  call("Echo", "later", Value::array({"x"}), "Echo1");
  env.runUntilIdle();
  ui::WebPages::setScriptHandler(nullptr);
  EXPECT_TRUE(EchoPlugin::answeredOffMain);
  EXPECT_EQ(web->evaluatedScripts(),
            (std::vector<std::string>{R"(orin.callbackFromNative("Echo1",true,"x");)"}));
  // A single entry shows that the script ran once, and true that it ran on the main thread
  // although the result was sent from a worker.
  EXPECT_EQ(evaluatedOnMain, (std::vector<bool>{true}));
}

TEST_F(WebAppViewControllerTest, OnlyTheContainersOwnPagesMayCall) {
  auto web = open();
  // A page from elsewhere, shown in the same web view.
  EXPECT_TRUE(web->simulateNavigation("https://example.com/", ui::NavigationType::LinkClicked));
  env.runUntilIdle();
  EXPECT_FALSE(call("Echo", "echo", Value::array({1}), "Echo1")) << "refused, and not loaded";
  // The bridge URL as the main frame's own address is no page of ours either.
  web::BridgeCall main{"Echo", "echo", "Echo2", Value::array({2})};
  // With true the bridge URL is the main frame's own navigation, which is stopped as well.
  EXPECT_FALSE(web->simulateNavigation(main.url(), ui::NavigationType::Other, true));
  env.runUntilIdle();
  // A refused call gets no script at all, not even the error that an unknown service or action
  // would get.
  EXPECT_TRUE(web->evaluatedScripts().empty());
  EXPECT_EQ(EchoPlugin::made, 0);
}

}  // namespace
