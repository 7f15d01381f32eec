/*
 * Runs a row of tabs as one controller. Changes of tab end in show(), which records the index,
 * swaps the screens' views beneath the bar, lays them out and sends the appearance calls. Taps
 * enter through tapTab, which asks the delegate first, while selection from code goes to show()
 * without asking. The bar holds a weak link back to its controller and reads its items through it,
 * so the link must be set before items() can answer.
 */
#include "platform/ui/tab_bar_controller.h"

#include "platform/ui/device.h"
#include "platform/ui/inspector.h"
#include "platform/ui/navigation_controller.h"

namespace ui {

TabBar::TabBar() : View({0, 568 - kTabBarHeight, 320, kTabBarHeight}) {
  setAutoresizingMask(kFlexibleWidth | kFlexibleTopMargin);
}

std::vector<std::shared_ptr<TabBarItem>> TabBar::items() const {
  std::vector<std::shared_ptr<TabBarItem>> out;
  if (auto c = controller_.lock()) {
    for (const auto& vc : c->viewControllers()) out.push_back(vc->tabBarItem());
  }
  return out;
}

TabBarController::TabBarController() : tabBar_(std::make_shared<TabBar>()) {}

void TabBarController::loadView() {
  // The weak link needs a shared owner, so it cannot be made in the constructor;
  // setViewControllers makes it too, as either may run first.
  tabBar_->controller_ = std::static_pointer_cast<TabBarController>(shared_from_this());
  auto root = std::make_shared<View>(Device::current().screenBounds);
  root->setBackgroundColor(Color::whiteColor());
  setView(root);
  root->addSubview(tabBar_);
  if (auto selected = selectedViewController()) root->insertSubview(selected->view(), 0);
  layoutForChild();
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
  return selected_ < tabs_.size() ? tabs_[selected_] : nullptr;
}

bool TabBarController::isTabBarVisible() const {
  if (tabBar_->isHidden()) return false;
  if (auto nav = std::dynamic_pointer_cast<NavigationController>(selectedViewController()))
    return !nav->hidesBottomBar();
  return true;
}

void TabBarController::layoutForChild() {
  if (!isViewLoaded()) return;
  auto root = view();
  Rect b = root->bounds();
  bool barShown = isTabBarVisible();
  tabBar_->setFrame({0, b.height() - kTabBarHeight, b.width(), kTabBarHeight});
  if (auto selected = selectedViewController(); selected && selected->isViewLoaded()) {
    selected->view()->setFrame({0, 0, b.width(), b.height() - (barShown ? kTabBarHeight : 0)});
  }
}

// `old` is passed in because setViewControllers has already replaced tabs_ by now, and selected_
// would index the new list.
void TabBarController::show(const std::shared_ptr<ViewController>& old, std::size_t to) {
  // Null when the list is empty: `to` is then 0, which is not below the size 0.
  auto now = to < tabs_.size() ? tabs_[to] : nullptr;
  selected_ = to;
  if (isViewLoaded()) {
    if (old && old != now && old->isViewLoaded()) old->view()->removeFromSuperview();
    if (now) view()->insertSubviewBelow(now->view(), tabBar_);
    layoutForChild();
  }
  if ((isVisible() || isAppearing()) && old != now) {
    // Both transitions begin before either ends, so the two screens change places within one
    // overlapping pair of calls.
    if (old) old->beginAppearanceTransition(false, false);
    if (now) now->beginAppearanceTransition(true, false);
    if (old) old->endAppearanceTransition();
    if (now) now->endAppearanceTransition();
  }
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> list,
                                          bool animated) {
  (void)animated;
  tabBar_->controller_ = std::static_pointer_cast<TabBarController>(shared_from_this());
  // Read before tabs_ changes, since selected_ is an index into the old list.
  auto old = selectedViewController();
  for (auto& vc : tabs_) vc->setParent(nullptr);
  tabs_ = std::move(list);
  for (auto& vc : tabs_) vc->setParent(shared_from_this());
  // The selected screen stays selected when it is still among the tabs.
  std::size_t to = 0;
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    if (tabs_[i] == old) to = i;
  }
  show(old, to);
}

void TabBarController::setSelectedIndex(std::size_t index) {
  if (index >= tabs_.size()) return;
  show(selectedViewController(), index);
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& controller) {
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    if (tabs_[i] == controller) setSelectedIndex(i);
  }
}

bool TabBarController::tapTab(std::size_t index) {
  if (index >= tabs_.size()) return false;
  // Delegate calls may drop the last outside reference to this controller or replace its tabs;
  // `self` and `target` keep both objects alive to the end.
  auto self = shared_from_this();
  auto target = tabs_[index];
  if (!target->tabBarItem()->isEnabled()) return false;
  if (auto d = delegate(); d && !d->tabBarControllerShouldSelectViewController(*this, *target))
    return false;
  if (index == selected_) {
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(target))
      nav->popToRootViewController(true);
  } else {
    setSelectedIndex(index);
  }
  // Reached for a repeated tap on the selected tab as well, which therefore answers true.
  if (auto d = delegate()) d->tabBarControllerDidSelectViewController(*this, *target);
  return true;
}

unsigned TabBarController::supportedInterfaceOrientations() const {
  auto selected = selectedViewController();
  return selected ? selected->supportedInterfaceOrientations() : kMaskPortrait;
}

std::vector<std::shared_ptr<ViewController>> TabBarController::childrenForAppearance() const {
  auto selected = selectedViewController();
  if (!selected) return {};
  return {selected};
}

void TabBarController::describe(Inspection& out) {
  if (auto selected = selectedViewController()) selected->describe(out);
}

}  // namespace ui
