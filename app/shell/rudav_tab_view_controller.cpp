/*
 * Builds the root tab bar from the edition data: an array under "mallUrls" gives one navigation
 * stack around a web page per entry, and the account stack follows last. create() builds the tabs
 * and then makes the object its own delegate, so a tap asks
 * tabBarControllerShouldSelectViewController, which reloads a web page on top of the tapped stack
 * and holds the account tab back until the user has signed in. accountIndex_, set while the tabs
 * are built, is what the tap handler compares with.
 */
#include "app/shell/rudav_tab_view_controller.h"

#include <string>

#include "app/shell/oem.h"
#include "app/shell/orin_app_delegate.h"
#include "app/web/di_rar_irod.h"
#include "app/web/shop_view_controller.h"
#include "app/widgets/nv_navigation_controller.h"
#include "app/widgets/ui_image_size.h"
#include "platform/foundation/log.h"
#include "platform/foundation/value.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/color.h"
#include "server/models/model_user_info.h"

namespace {

const ui::Color kBarColor = ui::Color::rgb255(247, 247, 247);
const ui::Color kThemeColor = ui::Color::rgb255(230, 66, 57);

void setItem(ui::ViewController& stack, const std::string& title, int imageNumber) {
  auto item = stack.tabBarItem();
  item->setTitle(title);
  // Number 4 gives "item4_1" as the selected picture and "item4" as the unselected one.
  std::string image = "item" + std::to_string(imageNumber);
  item->setFinishedSelectedImage(imageName(image + "_1"), imageName(image));
}

std::shared_ptr<ui::ViewController> mallTab(const platform::Value& entry, int index) {
  auto shop = std::make_shared<ShopViewController>();
  shop->isRootView = true;
  shop->hideNavBar = true;
  shop->rootUrl = platform::stringOf(entry, "url");
  auto nav = NVNavigationController::withRoot(shop);
  nav->setNavigationBarHidden(true);
  setItem(*nav, platform::stringOf(entry, "title"), index);
  return nav;
}

std::shared_ptr<ui::ViewController> accountTab(int imageNumber) {
  auto personal = ui::createScreen(RudavTabViewController::kAccountScreen);
  // The registry gives null for a name it does not know; a plain titled screen then takes the
  // place, so the tab still exists and accountIndex_ still points at it.
  if (!personal) {
    ORIN_LOG(Error, "app", "the account screen is not registered");
    personal = std::make_shared<ui::ViewController>();
    personal->setTitle(RudavTabViewController::kAccountTitle);
  }
  auto nav = NVNavigationController::withRoot(personal);
  nav->setNavigationBarHidden(false);
  nav->navigationBar()->setTranslucent(false);
  setItem(*nav, RudavTabViewController::kAccountTitle, imageNumber);
  return nav;
}

}  // namespace

std::shared_ptr<RudavTabViewController> RudavTabViewController::create() {
  auto tabs = std::make_shared<RudavTabViewController>();
  tabs->buildTabs();
  // Passed as a weak pointer, since the object would otherwise own itself. It needs the finished
  // shared pointer, so this step cannot move into the constructor.
  tabs->setDelegate(std::weak_ptr<ui::TabBarControllerDelegate>(tabs));
  return tabs;
}

void RudavTabViewController::buildTabs() {
  std::vector<std::shared_ptr<ui::ViewController>> tabs;
  platform::Value malls = OEM::valueFor("mallUrls");
  // Anything but an array leaves the account tab alone in the bar, at index 0.
  if (malls.is_array()) {
    for (const auto& entry : malls) tabs.push_back(mallTab(entry, static_cast<int>(tabs.size())));
  }
  // Taken before the account tab is added: three mall pages occupy 0 to 2, and the account tab
  // gets 3.
  accountIndex_ = tabs.size();
  // The account tab's pictures are the fifth pair whatever the number of
  // mall pages.
  tabs.push_back(accountTab(4));
  setViewControllers(std::move(tabs));

  tabBar()->setBackgroundColor(kBarColor);
  tabBar()->setTintColor(kThemeColor);
  tabBar()->setSelectedImageTintColor(kThemeColor);
  tabBar()->setBarTintColor(kBarColor);
  tabBar()->setTranslucent(false);
}

bool RudavTabViewController::tabBarControllerShouldSelectViewController(
    ui::TabBarController& tabBarController, ui::ViewController& viewController) {
  const auto& stacks = tabBarController.viewControllers();
  // One past the last index stands for "not found" and so does not match the account tab below.
  std::size_t index = stacks.size();
  for (std::size_t i = 0; i < stacks.size(); ++i) {
    if (stacks[i].get() == &viewController) index = i;
  }

  auto nav = dynamic_cast<ui::NavigationController*>(&viewController);
  auto top = nav ? nav->topViewController() : nullptr;
  // Runs before the sign-in check, so a web page on top is reloaded even when the tap is then
  // refused. The hasLoaded flags are cleared ahead of loadUrl().
  if (auto page = std::dynamic_pointer_cast<NVWebViewController>(top)) {
    if (auto shop = std::dynamic_pointer_cast<QKBaseWebViewController>(page)) shop->hasLoaded = false;
    if (auto partner = std::dynamic_pointer_cast<DiRarIrod>(page)) partner->hasLoaded = false;
    page->loadUrl();
  }

  if (index != accountIndex_ || ModelUserInfo::userDidLogin()) return true;
  if (auto app = OrinAppDelegate::defaultDelegate()) app->openLoginViewController(this);
  return false;
}
