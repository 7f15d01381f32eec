/*
 * Exercises the launcher, which fills a table from two menu files and turns a chosen item into an
 * outside address, a notice or a pushed screen, and then the plist reader by itself. The fixture
 * registers screen classes under the names that menu items carry, and logs what the navigation
 * controller is asked to show. Menus come from the main bundle, so a test that needs its own must
 * switch the bundle before it opens the launcher.
 */
#include "app/shell/apps_view_controller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/menu_item.h"
#include "app/shell/not_ready_view_controller.h"
#include "app/shell/plist_reader.h"
#include "app/shell/shell_screens.h"
#include "app/widgets/ui_image_size.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/value.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/driver.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "tests/support/orin_test.h"

using platform::Value;

namespace {

// A service screen that takes its menu item and start address.
class ReceivingScreen : public ui::ViewController, public MenuItemReceiver, public RootUrlReceiver {
 public:
  // Notes whether the view was already loaded at the call. The item has to arrive earlier, so that
  // a screen can use it while building its view.
  void setMenuItem(const Value& item) override {
    menuItem = item;
    loadedWhenGiven = isViewLoaded();
  }
  void setRootUrl(const std::string& url) override { rootUrl = url; }
  std::optional<Value> menuItem;
  // Unset means the hook never ran, which differs from an empty address: the lottery item has no
  // url, yet its screen must still be given a value.
  std::optional<std::string> rootUrl;
  bool loadedWhenGiven = false;
};

// A service screen without either hook.
class PlainServiceScreen : public ui::ViewController {};

// What the navigation stack was asked to show, and whether animated.
class ShowLog : public ui::NavigationControllerDelegate {
 public:
  void navigationControllerWillShowViewController(ui::NavigationController&, ui::ViewController& vc,
                                                  bool animated) override {
    shown.push_back({&vc, animated});
  }
  struct Shown {
    // Not owned, and compared by identity only while the screen is still on the stack.
    const ui::ViewController* screen;
    bool animated;
  };
  std::vector<Shown> shown;
};

class LauncherTest : public OrinTest {
 protected:
  // Items name their screens by registered name, so registration comes before any item is opened.
  // The bare root controller lies under the launcher, which can therefore be popped.
  void SetUp() override {
    registerShellScreens();
    ui::registerScreen<ReceivingScreen>("TestReceivingScreen");
    ui::registerScreen<PlainServiceScreen>("TestPlainServiceScreen");
    nav = ui::NavigationController::withRoot(std::make_shared<ui::ViewController>());
    nav->setDelegate(log);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
  }

  // Pushes the launcher (made from the current bundle's files).
  void openLauncher() {
    apps = std::make_shared<AppsViewController>();
    nav->pushViewController(apps, false);
    env.runUntilIdle();
    // Drops the entry for the launcher's own push, so the log holds only what the test does next.
    log->shown.clear();
  }

  // Texts of the notices placed directly on the window; one that sits deeper in the view tree is
  // left out.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& hud : ui::ProgressHUD::allShown(*window))
      if (hud->superview() == window) out.push_back(hud->labelText());
    return out;
  }

  // A bundle of its own with the launcher's layout and the given menu files.
  void useBundle(const std::optional<Value>& appList, const std::optional<Value>& segBtnList) {
    namespace fs = std::filesystem;
    // Each call gets a fresh directory, so a second bundle in one test can't inherit the menu
    // files of the first. MissingMenuFiles depends on this when it expects no AppList in its
    // second bundle.
    fs::path root = fs::path(env.dataRoot()) / ("bundle" + std::to_string(++bundles_));
    fs::create_directories(root / "layouts");
    fs::copy_file(fs::path(env.bundleRoot()) / "layouts" / "AppsViewController.json",
                  root / "layouts" / "AppsViewController.json", fs::copy_options::overwrite_existing);
    if (appList) {
      ASSERT_TRUE(platform::plist::writeFile((root / "AppList.plist").string(), *appList));
    }
    if (segBtnList) {
      ASSERT_TRUE(platform::plist::writeFile((root / "SegBtnList.plist").string(), *segBtnList));
    }
    // Switched last, when the layout and menu files are in place. An argument left unset has
    // written no file, which is how a test gets a missing menu.
    platform::Bundle::setMainBundleRoot(root.string());
  }

  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<ui::NavigationController> nav;
  std::shared_ptr<ShowLog> log = std::make_shared<ShowLog>();
  // Null until openLauncher has run; a further call puts a new launcher here.
  std::shared_ptr<AppsViewController> apps;
  ui::Driver driver;

 private:
  int bundles_ = 0;
};

// Runs on the application's own menu files and takes the expected values from them through
// PlistReader. The menus can change without touching this test as long as sections and headers
// match in number and each row has a title, a class key and an icon.
TEST_F(LauncherTest, SectionsAndHeadersComeFromTheMenuFiles) {
  openLauncher();
  auto sections = PlistReader::getDictionary("AppList", "AppList");
  auto headers = PlistReader::getDictionary("SegBtnList", "SegBtnList");
  ASSERT_TRUE(sections && headers);
  ASSERT_FALSE(sections->empty());
  ASSERT_EQ(sections->size(), headers->size()) << "one header per section";

  EXPECT_EQ(apps->title(), "实用工具");
  EXPECT_TRUE(apps->navigationItem().leftBarButtonItem()) << "the back button";
  auto& table = *apps->tableView;
  ASSERT_EQ(table.numberOfSections(), static_cast<int>(sections->size()));
  for (std::size_t s = 0; s < sections->size(); ++s) {
    // Only position ties the two files together: header s belongs to section s.
    EXPECT_EQ(apps->tableViewTitleForHeaderInSection(table, static_cast<int>(s)),
              platform::stringOf((*headers)[s], "title"));
    const Value& items = (*sections)[s];
    ASSERT_EQ(table.numberOfRowsInSection(static_cast<int>(s)), static_cast<int>(items.size()));
    for (std::size_t r = 0; r < items.size(); ++r) {
      ui::IndexPath ip{static_cast<int>(s), static_cast<int>(r)};
      SCOPED_TRACE(platform::stringOf(items[r], "title"));
      EXPECT_FALSE(platform::stringOf(items[r], "title").empty());
      // The key must exist but its value may be empty, which marks a service that is not available
      // yet.
      EXPECT_TRUE(platform::has(items[r], "class"));
      EXPECT_EQ(apps->tableViewHeightForRowAtIndexPath(table, ip), 44);
      // Asked for directly and not through the screen, so rows that would need scrolling are
      // checked as well.
      auto cell = apps->tableViewCellForRowAtIndexPath(table, ip);
      EXPECT_EQ(cell->style(), ui::TableViewCellStyle::Value1);
      EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);
      EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::None);
      EXPECT_EQ(cell->textLabel()->text(), platform::stringOf(items[r], "title"));
      EXPECT_TRUE(cell->imageView()->image()) << "the icon " << platform::stringOf(items[r], "heighLight");
      EXPECT_EQ(cell->imageView()->contentMode(), ui::ContentMode::Center);
    }
  }
  // The header must also reach the rendered screen, not just come back from the method called
  // above.
  std::string seen = driver.screen();
  EXPECT_NE(seen.find("section \"" + platform::stringOf((*headers)[0], "title") + "\""), std::string::npos)
      << seen;

  // A second list in the same file with a stricter rule: here an empty class is not allowed.
  auto transfers = PlistReader::getDictionary("AppList", "TransType");
  ASSERT_TRUE(transfers && transfers->is_array() && !transfers->empty());
  for (const auto& row : *transfers) {
    EXPECT_FALSE(platform::stringOf(row, "title").empty());
    EXPECT_FALSE(platform::stringOf(row, "class").empty());
  }
}

// The choice runs in this order: URLType 2 opens the url outside even if a class is given; an
// empty, absent or unknown class shows the notice 即将推出; otherwise the screen is pushed, animated
// unless application is lottery. The cases share one launcher, so each must leave the stack, the
// notices and the log clean for the next.
TEST_F(LauncherTest, OpeningMenuItems) {
  struct Case {
    const char* what;
    Value item;
    std::optional<std::string> external;  // URL opened outside
    // Null when nothing may be pushed. It is looked for inside className(), so text around the
    // name does no harm.
    const char* pushed;                    // class name of the pushed screen
    bool animated;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"outside address wins over a class",
       {{"title", "网上商城"}, {"URLType", "2"}, {"url", "https://shop.example.com/"},
        {"class", "TestReceivingScreen"}},
       "https://shop.example.com/", nullptr, false, {}},
      {"empty class", {{"title", "保险"}, {"class", ""}}, std::nullopt, nullptr, false, {"即将推出"}},
      {"no class", {{"title", "保险"}}, std::nullopt, nullptr, false, {"即将推出"}},
      {"class that is no screen", {{"title", "保险"}, {"class", "InsuranceViewController"}},
       std::nullopt, nullptr, false, {"即将推出"}},
      {"screen with both hooks",
       {{"title", "购物卡"}, {"class", "TestReceivingScreen"}, {"url", "http://x.example.com/a"},
        {"type", "1"}},
       std::nullopt, "ReceivingScreen", true, {}},
      {"lottery without animation",
       {{"title", "彩票"}, {"class", "TestReceivingScreen"}, {"application", "lottery"}},
       std::nullopt, "ReceivingScreen", false, {}},
      {"screen without hooks", {{"title", "机票"}, {"class", "TestPlainServiceScreen"}},
       std::nullopt, "PlainServiceScreen", true, {}},
  };
  openLauncher();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The shared application keeps its list across cases: the first case leaves one address there,
    // so the later ones compare with the size before the call.
    std::size_t outside = ui::Application::shared()->openedExternalURLs().size();
    // Called directly, since these items stand in no menu file and have no row to tap.
    apps->showAppViewController(c.item);
    env.runUntilIdle();

    const auto& urls = ui::Application::shared()->openedExternalURLs();
    if (c.external) {
      ASSERT_EQ(urls.size(), outside + 1);
      EXPECT_EQ(urls.back(), *c.external);
    } else {
      EXPECT_EQ(urls.size(), outside);
    }
    EXPECT_EQ(messages(), c.shown);
    if (!c.pushed) {
      EXPECT_EQ(nav->topViewController(), apps);
      EXPECT_TRUE(log->shown.empty());
    } else {
      auto top = nav->topViewController();
      ASSERT_NE(top, apps);
      EXPECT_NE(top->className().find(c.pushed), std::string::npos) << top->className();
      EXPECT_TRUE(top->hidesBottomBarWhenPushed());
      ASSERT_EQ(log->shown.size(), 1u);
      EXPECT_EQ(log->shown[0].screen, top.get());
      EXPECT_EQ(log->shown[0].animated, c.animated);
      // The plain screen gives null here and skips these checks; its case shows that a screen
      // without the hooks is pushed all the same.
      if (auto receiver = std::dynamic_pointer_cast<ReceivingScreen>(top)) {
        EXPECT_EQ(receiver->menuItem, c.item) << "the whole item";
        EXPECT_FALSE(receiver->loadedWhenGiven) << "before the screen loads";
        EXPECT_EQ(receiver->rootUrl, platform::stringOf(c.item, "url"));
      }
    }
    // Going back and letting three seconds pass removes this case's screen and notice. The log is
    // cleared last because the pop can add an entry of its own.
    nav->popToViewController(apps, false);
    env.advance(3);
    log->shown.clear();
  }
}

// Goes through the table instead of calling the launcher: the tapped row must lead to the item of
// its own section. Both rows are row 0, one in each section, so mixing up the sections would open
// the wrong one.
TEST_F(LauncherTest, TappingARowOpensItsItemAndTheBarComesBack) {
  Value recharge = Value::array();
  recharge.push_back({{"title", "测试服务"}, {"heighLight", "app_phone"},
                      {"class", "TestReceivingScreen"}, {"viewType", "1"}});
  Value other = Value::array();
  other.push_back({{"title", "未开通"}, {"heighLight", "app_gift"}, {"class", ""}});
  Value headers = Value::array();
  headers.push_back({{"title", "充值"}});
  headers.push_back({{"title", "其他"}});
  useBundle(Value{{"AppList", Value::array({recharge, other})}}, Value{{"SegBtnList", headers}});
  openLauncher();
  EXPECT_EQ(apps->tableViewTitleForHeaderInSection(*apps->tableView, 1), "其他");

  driver.select("未开通");
  EXPECT_EQ(messages(), (std::vector<std::string>{"即将推出"}));
  EXPECT_EQ(nav->topViewController(), apps);

  driver.select("测试服务");
  auto service = std::dynamic_pointer_cast<ReceivingScreen>(nav->topViewController());
  ASSERT_TRUE(service) << driver.screen();
  // viewType plays no part in choosing the screen, so finding it shows that the item was passed on
  // whole.
  EXPECT_EQ(platform::stringOf(*service->menuItem, "viewType"), "1");

  // Acts as a service screen that hid the bar for itself. The launcher must bring it back, or its
  // title and back button would stay out of sight.
  nav->setNavigationBarHidden(true);
  driver.back();
  EXPECT_EQ(nav->topViewController(), apps);
  EXPECT_FALSE(nav->isNavigationBarHidden()) << "shown again on each appearance";
}

// Without SegBtnList only the headers are lost: the title is nullopt and the row still shows.
// Without AppList the table has no sections at all.
TEST_F(LauncherTest, MissingMenuFiles) {
  Value section = Value::array();
  section.push_back({{"title", "测试服务"}, {"class", "TestPlainServiceScreen"}});
  Value list = Value::object();
  list["AppList"] = Value::array();
  // AppList is a list of sections and each section a list of items, so even a single row needs two
  // levels of array.
  list["AppList"].push_back(section);
  useBundle(list, std::nullopt);
  openLauncher();
  ASSERT_EQ(apps->tableView->numberOfSections(), 1);
  EXPECT_EQ(apps->tableViewTitleForHeaderInSection(*apps->tableView, 0), std::nullopt);
  EXPECT_EQ(apps->tableView->numberOfRowsInSection(0), 1);

  // Takes the first launcher off, so the one for the empty bundle again sits directly on the root
  // controller.
  nav->popViewController(false);
  useBundle(std::nullopt, std::nullopt);
  openLauncher();
  EXPECT_EQ(apps->tableView->numberOfSections(), 0);
}

// Naming this class pushes a real screen, unlike an empty class, which leaves the launcher in
// front and shows a notice.
TEST_F(LauncherTest, PlaceholderScreenTakesTheItemsTitle) {
  openLauncher();
  apps->showAppViewController({{"title", "信用卡申请"}, {"class", "NotReadyViewController"}});
  env.runUntilIdle();
  auto placeholder = std::dynamic_pointer_cast<NotReadyViewController>(nav->topViewController());
  ASSERT_TRUE(placeholder);
  EXPECT_EQ(placeholder->title(), "信用卡申请");
  EXPECT_TRUE(placeholder->navigationItem().leftBarButtonItem()) << "the back button";
  EXPECT_NE(driver.screen().find("即将推出，敬请期待"), std::string::npos) << driver.screen();

  // The hook must also work once the view is loaded, when the title is already set.
  placeholder->setMenuItem({{"title", "另一项"}});
  EXPECT_EQ(placeholder->title(), "另一项");
  driver.back();
  EXPECT_EQ(nav->topViewController(), apps);
}

class PlistReaderTest : public OrinTest {};

// The caller gives the base name without .plist and may add a key, whose value can be a list, as
// with POSLIST. A missing file, a missing key, a list at the top level and unreadable XML all give
// no value.
TEST_F(PlistReaderTest, ReadsResourcesAfreshByBaseName) {
  namespace fs = std::filesystem;
  fs::path root = fs::path(env.dataRoot()) / "bundle";
  fs::create_directories(root);
  platform::Bundle::setMainBundleRoot(root.string());
  EXPECT_FALSE(PlistReader::getDictionary("DeviceType"));
  EXPECT_FALSE(PlistReader::getDictionary("DeviceType", "POSLIST"));

  ASSERT_TRUE(platform::plist::writeFile((root / "DeviceType.plist").string(),
                                         Value{{"POSLIST", Value::array({"音频刷卡器", "蓝牙刷卡器"})}}));
  auto list = PlistReader::getDictionary("DeviceType", "POSLIST");
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, Value::array({"音频刷卡器", "蓝牙刷卡器"}));
  EXPECT_FALSE(PlistReader::getDictionary("DeviceType", "OTHER"));

  // Overwrites the file with one entry in place of two; a copy kept from the earlier read would
  // still return both.
  ASSERT_TRUE(platform::plist::writeFile((root / "DeviceType.plist").string(),
                                         Value{{"POSLIST", Value::array({"蓝牙刷卡器"})}}));
  EXPECT_EQ(*PlistReader::getDictionary("DeviceType", "POSLIST"), Value::array({"蓝牙刷卡器"})) << "read afresh";

  ASSERT_TRUE(platform::plist::writeFile((root / "Listed.plist").string(), Value::array({"a", "b"})));
  EXPECT_FALSE(PlistReader::getDictionary("Listed")) << "a list is no dictionary";
  // Ends inside an open key element, so parsing fails; the caller sees the same result as for a
  // missing file.
  ASSERT_TRUE(platform::writeFileAtomically((root / "Broken.plist").string(), "<plist><dict><key>"));
  EXPECT_FALSE(PlistReader::getDictionary("Broken"));
}

}  // namespace
