// The launch of the application on a bundle of its own: every step, in its
// order, with what it leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "account/account_screens.h"
#include "app/shell/orin_app_delegate.h"
#include "app/shell/rudav_tab_view_controller.h"
#include "app/web/shop_view_controller.h"
#include "platform/device/location_manager.h"
#include "platform/device/statistics_sdk.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "platform/net/http_client.h"
#include "platform/ui/driver.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/web_view.h"
#include "server/global_info.h"
#include "server/models/model_agent.h"
#include "server/py_conn.h"
#include "tests/app/shell/fixture_bundle.h"
#include "tests/support/newsserver_process.h"

using platform::Value;

namespace {

// The tests compare this address as text with PyConn::baseUrl() after the launch; none of them
// needs an answer from it.
constexpr const char* kEndpoint = "https://127.0.0.1:9/unifiedAction.do";

// Tells after each step of the launch what the world looks like.
class RecordingDelegate : public OrinAppDelegate {
 public:
  // Does nothing by default, because calling an empty std::function throws and most tests here
  // launch without setting a callback.
  std::function<void(const std::string&)> afterStep = [](const std::string&) {};

 protected:
  // The qualified call runs the base step itself. A plain startCrashCatcher() would dispatch back
  // to this override and never end. The overrides below follow the same pattern.
  void startCrashCatcher() override { step([this] { OrinAppDelegate::startCrashCatcher(); }, "crash catcher"); }
  void requestAgentInfo() override { step([this] { OrinAppDelegate::requestAgentInfo(); }, "agent information"); }
  void startStatistics() override { step([this] { OrinAppDelegate::startStatistics(); }, "statistics"); }
  void setDefaultTimeout() override { step([this] { OrinAppDelegate::setDefaultTimeout(); }, "time-out"); }
  void setIPAdrress() override { step([this] { OrinAppDelegate::setIPAdrress(); }, "address"); }
  void setPyConn() override { step([this] { OrinAppDelegate::setPyConn(); }, "connection"); }
  void setupSchemes() override { step([this] { OrinAppDelegate::setupSchemes(); }, "schemes"); }
  void startLocation() override { step([this] { OrinAppDelegate::startLocation(); }, "location"); }
  void initStationHouseWithAppDlegate() override {
    step([this] { OrinAppDelegate::initStationHouseWithAppDlegate(); }, "station table");
  }
  void initModelMall() override { step([this] { OrinAppDelegate::initModelMall(); }, "main window"); }

 private:
  // The base step has returned before the callback runs, so the callback sees what the step left
  // behind at once, without any turn of the event loop in between.
  void step(const std::function<void()>& run, const std::string& name) {
    run();
    afterStep(name);
  }
};

class LaunchTest : public NewsServerTest {
 protected:
  void SetUp() override {
    NewsServerTest::SetUp();
    // A fatal failure in the base SetUp() returns from that function alone. Without this check the
    // lines below would use a news server that may not have started.
    if (HasFatalFailure()) return;
    // The bundle has to be in place before the launch, which takes the edition's name, the URL
    // types and the station table from it.
    bundleRoot = useFixtureBundle(env);
    registerAccountScreens();
    // The first address becomes PyConn::baseUrl(). The second is the news server, whose log later
    // shows the request for the agent information.
    app->setDeployment({kEndpoint, news.baseUrl()});
  }

  void launch() {
    ui::Application::shared()->launch(app);
    // Lets work that the launch has queued finish, so that tests look at a settled application.
    env.runUntilIdle();
  }

  std::shared_ptr<ui::Window> window() const { return app->window(); }
  static std::shared_ptr<platform::UserDefaults> defaults() { return platform::UserDefaults::standard(); }

  // What each step leaves behind, in the order of the steps.
  std::vector<std::pair<std::string, bool>> effects() {
    // The test of the order depends on the sequence of this list: an entry that is true behind one
    // that is false means a step came too early. A new step needs its entry at the matching place.
    auto cache = ui::URLCache::shared();
    // Before the main window's step there is no window. The root is then null, the cast below
    // gives null, and "tab bar" counts as absent.
    auto root = window() ? window()->rootViewController() : nullptr;
    return {
        {"crash catcher", platform::isDirectory(platform::pathJoin(platform::libraryDirectory(), "appCrash"))},
        {"agent information", ModelAgent::appUser() == "fixturepay"},
        {"statistics", device::Statistics::isStarted()},
        {"time-out", net::Client::shared()->defaultTimeout() == 60},
        {"address", defaults()->hasKey("IP_ADDRESS")},
        {"connection", PyConn::signKey() == OrinAppDelegate::kSignKey},
        {"schemes", app->schemes().count("app") == 1},
        {"location", device::LocationServices::shared()->updatingManagers() > 0},
        {"station table", defaults()->hasKey("TRAIN_STATION_HOUSE_FLAG")},
        {"URL cache", cache && cache->diskPath() == "nsurlcache"},
        {"tab bar", std::dynamic_pointer_cast<RudavTabViewController>(root) != nullptr},
    };
  }

  std::string bundleRoot;
  std::shared_ptr<RecordingDelegate> app = std::make_shared<RecordingDelegate>();
  ui::Driver driver;
};

TEST_F(LaunchTest, TheStepsRunInTheirOrder) {
  // Settings that outlive a test start from values no step writes.
  PyConn::setSignKey("");
  ModelAgent::setAppUser("");
  // Neither 5 nor the disk path "before" matches what effects() looks for, which is 60 and
  // "nsurlcache". A value left by an earlier launch therefore cannot pass for a step already done.
  net::Client::shared()->setDefaultTimeout(5);
  ui::URLCache::setShared(std::make_shared<ui::URLCache>(1, 1, "before"));
  // Every step's effect appears after that step and not before.
  std::vector<std::string> steps;
  app->afterStep = [&](const std::string& name) {
    // The name is added first so that steps.size() includes the step just finished: after
    // "statistics" it is 3, and three effects must be present.
    steps.push_back(name);
    std::string seen;
    bool prefix = true;
    std::size_t count = 0;
    // The effects present must form an unbroken run from the start of the list. For present,
    // absent, present, the second entry clears prefix and the third reports a failure, even though
    // the count alone might look right.
    for (const auto& [effect, present] : effects()) {
      if (present) {
        ++count;
        if (!prefix) ADD_FAILURE() << effect << " came before an earlier step, after " << name;
      } else {
        prefix = false;
      }
    }
    // The main window's step leaves two effects: the cache and the tab bar.
    std::size_t expected = name == "main window" ? 11 : steps.size();
    // The count catches a step that left nothing or one that did too much. After "station table",
    // the ninth step, nine effects are expected; after "main window", the tenth, eleven.
    EXPECT_EQ(count, expected) << "after " << name;
    EXPECT_TRUE(ui::Application::shared()->applicationSupportsShakeToEdit())
        << "shake-to-edit goes off after the last step, not by " << name;
  };
  // The setting must be on beforehand, or finding it off after the launch would prove nothing.
  ASSERT_TRUE(ui::Application::shared()->applicationSupportsShakeToEdit());
  launch();
  EXPECT_FALSE(ui::Application::shared()->applicationSupportsShakeToEdit());
  // Comparing the whole list also catches a step that ran twice or was left out.
  EXPECT_EQ(steps, (std::vector<std::string>{"crash catcher", "agent information", "statistics", "time-out",
                                             "address", "connection", "schemes", "location", "station table",
                                             "main window"}));
  EXPECT_TRUE(window()->isKeyWindow()) << "the window is shown last";
}

TEST_F(LaunchTest, EachStepLeavesWhatTheApplicationNeeds) {
  launch();

  // The agent information is asked for with the edition's name and no version.
  ASSERT_TRUE(env.runUntil([&] { return !news.control({{"get", "log"}})["log"].empty(); }, 10));
  // The request travels to another process, so its arrival is waited for with a limit before the
  // log is fetched again and examined.
  Value log = news.control({{"get", "log"}})["log"];
  ASSERT_EQ(log.size(), 1u) << log.dump();
  EXPECT_EQ(platform::stringOf(log[0], "path"), "/newsManagePlatform/QKShowAgentInfo2App");
  EXPECT_EQ(log[0]["params"], (Value{{"appuser", "fixturepay"}, {"verState", "0.0.0"}}));

  auto statistics = device::StatisticsRecorder::current();
  ASSERT_TRUE(statistics);
  EXPECT_EQ(statistics->appKey, "a7e02f5c18");
  EXPECT_EQ(statistics->channelId, "100_测试付");
  EXPECT_TRUE(statistics->crashReportEnabled);
  EXPECT_EQ(statistics->reportPolicy, 0);
  EXPECT_FALSE(statistics->logEnabled);
  EXPECT_FALSE(statistics->wifiOnly);
  EXPECT_EQ(statistics->sessionContinueSeconds, 30);

  EXPECT_EQ(net::Client::shared()->defaultTimeout(), 60);
  EXPECT_EQ(defaults()->stringForKey("IP_ADDRESS"), GlobalInfo::getIPAddress());
  EXPECT_EQ(PyConn::appUser(), "fixturepay");
  EXPECT_EQ(PyConn::baseUrl(), kEndpoint);
  EXPECT_EQ(PyConn::signKey(), "c04d565b23a22b78b4722f0abd32b94f");
  EXPECT_EQ(PyConn::clientVersion(), "9.8.7");

  // Of two URL types named "app" the later one's last scheme wins; there is
  // no "sdk" type, so no "sdk" scheme.
  EXPECT_EQ(app->schemes(), (std::map<std::string, std::string>{{"app", "fixpay"}}));
  // The application lists the schemes of all its URL types, while the delegate's map holds just
  // "fixpay". That is why "fixshop" below is a known scheme and its pay URL is still refused.
  EXPECT_EQ(ui::Application::shared()->urlSchemes(),
            (std::vector<std::string>{"fixpayold", "fixshop", "fixpayfirst", "fixpay"}));
  EXPECT_FALSE(ui::Application::shared()->openURL("orinpaysdk://h/pay?product_id=1"));
  EXPECT_TRUE(ui::Application::shared()->openURL("fixpay://h/pay?productId=1")) << "the app scheme";
  EXPECT_FALSE(ui::Application::shared()->openURL("fixshop://h/pay?productId=1"))
      << "an own scheme that is no pay scheme";

  auto cache = ui::URLCache::shared();
  // 4 * 1024 * 1024 in memory and 32 * 1024 * 1024 on disk.
  EXPECT_EQ(cache->memoryCapacity(), 4194304u);
  EXPECT_EQ(cache->diskCapacity(), 33554432u);
  EXPECT_EQ(cache->diskPath(), "nsurlcache");

  EXPECT_EQ(ui::Application::shared()->statusBarStyle(), ui::StatusBarStyle::LightContent);
  EXPECT_FALSE(ui::Application::shared()->isStatusBarHidden());
  auto tabs = std::dynamic_pointer_cast<RudavTabViewController>(window()->rootViewController());
  ASSERT_TRUE(tabs);
  EXPECT_EQ(tabs->selectedIndex(), 0u);
  auto shop = std::dynamic_pointer_cast<ShopViewController>(driver.topScreen());
  ASSERT_TRUE(shop) << driver.screen();
  EXPECT_EQ(shop->rootUrl, "http://mall.fixture.example/home");
  EXPECT_NE(driver.screen().find("tabs: [首页] 商城 理财 我的账户"), std::string::npos) << driver.screen();
}

TEST_F(LaunchTest, TheStationTableIsCopiedOnTheFirstLaunchOnly) {
  launch();
  // Parsed now, because the test overwrites the file further down and still needs the first table
  // to compare with.
  Value expected = platform::parseJson(*platform::readFile(bundleRoot + "/StationHouse.json")).value();
  EXPECT_EQ(defaults()->objectForKey("TRAIN_STATION_FIRST_CODE_KEY"), expected["resultBean"]);
  EXPECT_EQ(defaults()->stringForKey("TRAIN_STATION_HOUSE_FLAG"), "fixture-1");

  // A newer file among the resources is not read by the next launch ...
  ASSERT_TRUE(platform::writeFileAtomically(
      bundleRoot + "/StationHouse.json",
      R"({"resultBean": {"Z": [{"STATIONNAME": "郑州", "FULLCODE": "zhengzhou"}]}, "summary": {"version": "fixture-2"}})"));
  auto second = std::make_shared<OrinAppDelegate>();
  // A fresh delegate on the same stored defaults plays the next start of the application. It finds
  // the flag of the first launch and leaves the table alone.
  ui::Application::shared()->launch(second);
  env.runUntilIdle();
  EXPECT_EQ(defaults()->stringForKey("TRAIN_STATION_HOUSE_FLAG"), "fixture-1");
  EXPECT_EQ(defaults()->objectForKey("TRAIN_STATION_FIRST_CODE_KEY"), expected["resultBean"]);

  // ... but by a reload the train screens ask for.
  second->initStationHouseWithFlag();
  // The flag holds the version from the file's summary, so it tells which file the stored table
  // came from.
  EXPECT_EQ(defaults()->stringForKey("TRAIN_STATION_HOUSE_FLAG"), "fixture-2");
  EXPECT_EQ(defaults()->objectForKey("TRAIN_STATION_FIRST_CODE_KEY")["Z"][0]["STATIONNAME"], "郑州");

  // A missing file leaves no table, so the next launch tries again.
  ASSERT_TRUE(platform::removeItem(bundleRoot + "/StationHouse.json"));
  second->initStationHouseWithFlag();
  // The reload drops the old table although it has nothing to put in its place. Flag and table go
  // together, since a flag without its table would stop the next launch from copying.
  EXPECT_FALSE(defaults()->hasKey("TRAIN_STATION_HOUSE_FLAG"));
  EXPECT_FALSE(defaults()->hasKey("TRAIN_STATION_FIRST_CODE_KEY"));
}

TEST_F(LaunchTest, AMemoryWarningEmptiesTheURLCacheAndKeepsIt) {
  launch();
  auto cache = ui::URLCache::shared();
  // Counted before the warning, so that removals made during the launch do not matter.
  int removals = cache->removalCount();
  app->applicationDidReceiveMemoryWarning(*ui::Application::shared());
  // Compares pointers: the shared cache must remain the same object, emptied rather than replaced.
  EXPECT_EQ(ui::URLCache::shared(), cache);
  EXPECT_EQ(cache->removalCount(), removals + 1);
}

}  // namespace
