/*
 * Checks the version screen, with its company name and download code, and the smaller information
 * screens opened by name. What the version screen shows comes from two layers: a key in the agent
 * record wins, even when its value is empty or null, and the edition file of the bundle fills in
 * only for a missing key. Both sources are set before the screen is shown. The download code is
 * verified by decoding the drawn picture, not by looking at the address behind it.
 */
#include "app/screens/about_view_controller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/device/barcode_decoder.h"
#include "app/screens/example_view_controller.h"
#include "app/screens/guide_view_controller.h"
#include "app/screens/search_history_view_controller.h"
#include "app/screens/signin_pop_view_controller.h"
#include "app/shell/oem.h"
#include "platform/device/camera.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/value.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/driver.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "server/models/model_agent.h"
#include "tests/support/orin_test.h"

using platform::Value;

namespace {

namespace fs = std::filesystem;

// Stands in for the screen underneath; its title is how a case recognises that navigation came
// back.
class Settings : public ui::ViewController {
 public:
  Settings() { setTitle("更多"); }
};

class AboutViewControllerTest : public OrinTest {
 protected:
  std::shared_ptr<ui::NavigationController> nav;
  ui::Driver driver{[this] { env.runUntilIdle(); }};

  // The shipped resources with an Info.plist of this installation and,
  // when given, an edition file of its own, as the main bundle.
  void useBundle(const std::optional<Value>& edition = std::nullopt) {
    // The bundle is a temporary directory of links to the shipped resources, so a case can replace
    // single files and leave the rest as shipped.
    const std::string shipped = platform::TestEnvironment::sourceRoot() + "/resources";
    const std::string root = platform::pathJoin(env.dataRoot(), "bundle");
    fs::create_directories(root);
    for (const auto& entry : fs::directory_iterator(shipped)) {
      const std::string name = entry.path().filename().string();
      // A file written below must not be linked as well, or its path would already lead to the
      // shipped one. OEM.plist is skipped only when the case brings its own edition.
      if (name == "Info.plist" || (edition && name == "OEM.plist")) continue;
      // This throws if the name already exists, so a case can call the helper only once.
      fs::create_symlink(entry.path(), fs::path(root) / name);
    }
    ASSERT_TRUE(platform::plist::writeFile(
        root + "/Info.plist",
        {{"CFBundleShortVersionString", "2.1.0"}, {"CFBundleVersion", "2.1.0.318"}}));
    if (edition) {
      ASSERT_TRUE(platform::plist::writeFile(root + "/OEM.plist", *edition));
    }
    platform::Bundle::setMainBundleRoot(root);
  }

  std::shared_ptr<AboutViewController> show() {
    // Every call builds a new navigation stack and a new screen, so a table of cases can show the
    // screen again with other data.
    nav = ui::NavigationController::withRoot(std::make_shared<Settings>());
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    auto about = std::make_shared<AboutViewController>();
    about->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(about, false);
    env.runUntilIdle();
    return about;
  }

  // What a phone scanning the screen's QR code reads, with the zbar engine.
  static std::optional<std::string> scanned(const AboutViewController& about) {
    // An empty optional means no picture, not exactly one symbol, or a symbol of another type. A
    // case expecting no code therefore compares with nullopt.
    if (!about.qrImageView->image()) return std::nullopt;
    auto symbols = decodeBarcodes(*about.qrImageView->image(), BarcodeSymbologies::Default);
    if (symbols.size() != 1 || symbols[0].typeName != "QR-Code") return std::nullopt;
    return symbols[0].text;
  }
};

TEST_F(AboutViewControllerTest, WithoutAnAgentTheEditionsCompanyAndDownloadAddressShow) {
  useBundle();
  auto about = show();
  EXPECT_EQ(about->title(), "版本信息");
  EXPECT_EQ(about->edgesForExtendedLayout(), ui::kRectEdgeNone);
  EXPECT_EQ(about->versionLabel->text(), "2.1.0.318") << "the bundle version alone";
  // The expected company and address are read from the edition at run time, so the case holds
  // whatever the shipped file says.
  EXPECT_EQ(about->companyLabel->text(), platform::asString(OEM::valueFor("company")));
  ASSERT_TRUE(about->qrImageView->image());
  EXPECT_EQ(about->qrImageView->image()->pixelWidth(), 800);
  EXPECT_EQ(scanned(*about), platform::asString(OEM::valueFor("download_url")));
  EXPECT_EQ(device::CameraCapture::runningCaptures(), 0u)
      << "the view that drew the code took its camera with it";
  driver.back();
  EXPECT_EQ(nav->topViewController()->title(), "更多");
}

TEST_F(AboutViewControllerTest, TheAgentRecordComesBeforeTheEdition) {
  // The middle rows show that a key which is present blocks the fallback: null and "" both give an
  // empty company and no code. Only the last row, where both keys are absent, reaches the
  // edition's values.
  struct Case {
    const char* name;
    Value agent;
    std::string company;
    std::optional<std::string> qr;
  } cases[] = {
      {"both keys",
       {{"fullName", "杭州奥林网络服务有限公司"}, {"dwnAddr", "http://agent.example/d/hz01"}},
       "杭州奥林网络服务有限公司",
       "http://agent.example/d/hz01"},
      {"null name, empty address", {{"fullName", nullptr}, {"dwnAddr", ""}}, "", std::nullopt},
      {"empty name, null address", {{"fullName", ""}, {"dwnAddr", nullptr}}, "", std::nullopt},
      {"neither key",
       {{"verState", "1.0.2"}},
       "奥林支付科技有限公司",
       "http://www.orinpay.example/download"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row replaces the record before the screen is created; the names in the trace tell which
    // row failed.
    ModelAgent::setAgentInfo(c.agent);
    auto about = show();
    EXPECT_EQ(about->companyLabel->text(), c.company);
    EXPECT_EQ(scanned(*about), c.qr);
  }
}

TEST_F(AboutViewControllerTest, WithNoAddressAnywhereNoCodeIsMade) {
  // This edition has no download_url, and the case sets no agent record, so neither layer offers
  // an address.
  useBundle(Value{{"name", "奥林付"}, {"company", "奥林支付科技有限公司"}});
  auto about = show();
  EXPECT_EQ(about->companyLabel->text(), "奥林支付科技有限公司");
  EXPECT_FALSE(about->qrImageView->image());
}

TEST_F(AboutViewControllerTest, TheStandaloneScreensOpenByName) {
  // Screens can be created by name only after they are registered.
  registerInformationScreens();
  nav = ui::NavigationController::withRoot(std::make_shared<Settings>());
  auto window = std::make_shared<ui::Window>();
  window->setRootViewController(nav);
  window->makeKeyAndVisible();

  auto example = ui::createScreen("ExampleViewController");
  ASSERT_TRUE(example);
  nav->pushViewController(example, false);
  env.runUntilIdle();
  EXPECT_EQ(example->title(), "照片示例");
  // Without a back button the bar item is the way out, so tapping it has to pop the screen.
  EXPECT_FALSE(nav->showsBackButton());
  driver.tapBarItem("确定");
  EXPECT_EQ(nav->topViewController()->title(), "更多");

  // createScreen answers the base type, and the cast also proves that the name leads to the right
  // class.
  auto history = std::dynamic_pointer_cast<SearchHistoryViewController>(
      ui::createScreen("SearchHistoryViewController"));
  ASSERT_TRUE(history);
  // This screen is presented over the stack rather than pushed, so its closing is checked through
  // presentedViewController and not through the top of the stack.
  nav->presentViewController(history, false);
  env.runUntilIdle();
  EXPECT_EQ(history->navigationItem().titleView(), history->searchBar());
  EXPECT_TRUE(history->searchBar()->isEditing()) << "focused at once";
  EXPECT_EQ(history->tableView->numberOfRowsInSection(0), 0);
  history->searchBar()->typeText("话费");
  // Searching closes the screen by itself; the case never dismisses it.
  history->searchBar()->tapSearch();
  env.runUntilIdle();
  EXPECT_FALSE(nav->presentedViewController());

  auto pop = ui::createScreen("SigninPopViewController");
  ASSERT_TRUE(pop);
  EXPECT_EQ(pop->supportedInterfaceOrientations(), ui::kMaskPortrait);
  EXPECT_TRUE(pop->view());
  EXPECT_TRUE(ui::isScreenClassRegistered("AboutViewController"));
  EXPECT_TRUE(ui::isScreenClassRegistered("GuideViewController"));
}

TEST_F(AboutViewControllerTest, TheGuideEndsOnceAtTheFirstTapOnItsLastPage) {
  int ended = 0;
  auto guide = std::make_shared<GuideViewController>(3, [&ended] { ++ended; });
  auto window = std::make_shared<ui::Window>();
  window->setRootViewController(guide);
  window->makeKeyAndVisible();
  env.runUntilIdle();
  auto scroll = guide->scrollView();
  ASSERT_TRUE(scroll);
  const ui::Size size = guide->view()->bounds().size;
  // The pages lie side by side, each as large as the view: three make the content three widths
  // wide, and the third starts at two widths.
  EXPECT_EQ(scroll->contentSize(), (ui::Size{size.width * 3, size.height}));
  EXPECT_TRUE(scroll->isPagingEnabled());
  EXPECT_FALSE(scroll->bounces());
  ASSERT_EQ(scroll->subviews().size(), 3u);
  EXPECT_EQ(scroll->subviews()[2]->frame().x(), size.width * 2);
  // The first page has no recognizer while the last has exactly one, so a tap on the first page
  // cannot end the guide.
  EXPECT_TRUE(scroll->subviews()[0]->gestureRecognizers().empty());
  ASSERT_EQ(scroll->subviews()[2]->gestureRecognizers().size(), 1u);
  // Two taps on the last page must still call the end handler once, as a second call would finish
  // the guide twice.
  for (int i = 0; i < 2; ++i)
    scroll->subviews()[2]->gestureRecognizers()[0]->recognize(ui::GestureKind::Tap);
  EXPECT_EQ(ended, 1);

  // With zero pages there is no last page to carry the recognizer; loading the view must still
  // work and leave the scroll view empty.
  auto empty = std::make_shared<GuideViewController>(0, [] {});
  empty->view();
  EXPECT_TRUE(empty->scrollView()->subviews().empty());
}

}  // namespace
