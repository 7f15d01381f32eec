/*
 * Keeps a stack of view controllers and shows the top one below a navigation bar. Pushing, popping
 * and replacing the list change the stack first and then go through transition, which swaps the
 * views, sends the appearance calls and tells the delegate. layoutContent places the bar and the
 * top view and runs again whenever either may have changed. Controllers in the stack have this one
 * as their parent.
 */
#include "platform/ui/navigation_controller.h"

#include <algorithm>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/ui/device.h"
#include "platform/ui/image.h"
#include "platform/ui/inspector.h"
#include "platform/ui/tab_bar_controller.h"

namespace ui {

// One shared set of defaults. A bar copies it when constructed, so later changes affect new bars
// and not existing ones.
NavigationBar::Appearance& NavigationBar::appearance() {
  static platform::Singleton<Appearance> s;
  return *s.get([] { return std::make_shared<Appearance>(); });
}

NavigationBar::NavigationBar() : View({0, kStatusBarHeight, 320, kNavigationBarHeight}) {
  const Appearance& a = appearance();
  backgroundImages_ = a.backgroundImages;
  titleTextColor_ = a.titleTextColor;
  barTintColor_ = a.barTintColor;
  // A clear tint counts as not set and leaves the view's own tint alone.
  if (!a.tintColor.isClear()) setTintColor(a.tintColor);
  setAutoresizingMask(kFlexibleWidth);
}

void NavigationBar::setBackgroundImage(std::shared_ptr<const Image> image, BarMetrics metrics) {
  setBackgroundImage(std::move(image), BarPosition::Any, metrics);
}

void NavigationBar::setBackgroundImage(std::shared_ptr<const Image> image, BarPosition position,
                                       BarMetrics metrics) {
  auto key = std::make_pair(static_cast<int>(position), static_cast<int>(metrics));
  // A null image removes the entry, so backgroundImage can fall through to another position.
  if (image) backgroundImages_[key] = std::move(image);
  else backgroundImages_.erase(key);
}

std::shared_ptr<const Image> NavigationBar::backgroundImage(BarMetrics metrics) const {
  // The first match wins, so an image set without a position hides those set for a particular one.
  for (int position : {static_cast<int>(BarPosition::Any), static_cast<int>(BarPosition::TopAttached),
                       static_cast<int>(BarPosition::Top)}) {
    auto it = backgroundImages_.find({position, static_cast<int>(metrics)});
    if (it != backgroundImages_.end()) return it->second;
  }
  return nullptr;
}

NavigationController::NavigationController(std::shared_ptr<NavigationBar> bar)
    : bar_(bar ? std::move(bar) : std::make_shared<NavigationBar>()) {}

// The root is set after construction because setViewControllers needs shared_from_this, which does
// not work inside a constructor.
std::shared_ptr<NavigationController> NavigationController::withRoot(
    const std::shared_ptr<ViewController>& root) {
  auto nav = std::make_shared<NavigationController>();
  nav->initWithRootViewController(root);
  return nav;
}

void NavigationController::initWithRootViewController(const std::shared_ptr<ViewController>& root) {
  setViewControllers(root ? std::vector<std::shared_ptr<ViewController>>{root}
                          : std::vector<std::shared_ptr<ViewController>>{},
                     false);
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
  return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
  auto top = topViewController();
  if (auto presented = presentedViewController()) return presented;
  return top;
}

void NavigationController::loadView() {
  auto root = std::make_shared<View>(Device::current().screenBounds);
  root->setBackgroundColor(Color::whiteColor());
  setView(root);
  bar_->setFrame({0, kStatusBarHeight, root->frame().width(), kNavigationBarHeight});
  bar_->setHidden(barHidden_);
  root->addSubview(bar_);
  // Index 0 puts the content behind the bar that was just added.
  if (auto top = topViewController()) root->insertSubview(top->view(), 0);
  layoutContent();
}

void NavigationController::layoutContent() {
  // Changes made before the view exists are just remembered; loadView applies them when it lays
  // out.
  if (!isViewLoaded()) return;
  // A tab bar around this stack gives it the whole height when a pushed
  // screen hides the bar, else the height above the bar.
  if (auto tabs = tabBarController()) tabs->layoutForChild();
  auto root = view();
  bar_->setHidden(barHidden_);
  bar_->setFrame({0, kStatusBarHeight, root->frame().width(), kNavigationBarHeight});
  // With the bar hidden the content starts at the very top, under the status bar as well.
  double top = barHidden_ ? 0 : kStatusBarHeight + kNavigationBarHeight;
  double height = root->frame().height() - top;
  if (auto current = topViewController(); current && current->isViewLoaded()) {
    current->view()->setFrame({0, top, root->frame().width(), std::max(0.0, height)});
  }
}

// Expects the stack to be updated already, since layoutContent sizes the current top. The order is
// will-show, view swap, start of appearance, then end of appearance and did-show. If from equals
// to, the views and appearance calls are skipped but the delegate still hears both messages.
void NavigationController::transition(const std::shared_ptr<ViewController>& from,
                                      const std::shared_ptr<ViewController>& to, bool animated) {
  auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
  if (to) {
    if (auto d = delegate()) d->navigationControllerWillShowViewController(*this, *to, animated);
  }
  if (isViewLoaded()) {
    if (from && from != to && from->isViewLoaded()) from->view()->removeFromSuperview();
    if (to) view()->insertSubviewBelow(to->view(), bar_);
    layoutContent();
  }
  // Read once and captured, so every begin call gets its end call even if visibility changes
  // before finish runs.
  bool onScreen = isVisible() || isAppearing();
  if (onScreen && from != to) {
    if (from) from->beginAppearanceTransition(false, animated);
    if (to) to->beginAppearanceTransition(true, animated);
  }
  // Holding self and both controllers keeps them alive while finish waits in the run loop, even if
  // a popped screen has no other holder.
  auto finish = [self, from, to, animated, onScreen] {
    if (onScreen && from != to) {
      if (from) from->endAppearanceTransition();
      if (to) to->endAppearanceTransition();
    }
    if (to) {
      if (auto d = self->delegate()) d->navigationControllerDidShowViewController(*self, *to, animated);
    }
  };
  // An animated change finishes from the main run loop, after the caller has returned; otherwise
  // it finishes before this returns.
  if (animated) platform::RunLoop::main()->perform(finish);
  else finish();
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> list,
                                              bool animated) {
  // Must be read before the stack is replaced, or the outgoing screen would be lost.
  auto from = topViewController();
  for (auto& old : stack_) {
    // Controllers present in both lists keep their parent; just the dropped ones are released.
    if (std::find(list.begin(), list.end(), old) == list.end()) old->setParent(nullptr);
  }
  stack_ = std::move(list);
  for (auto& vc : stack_) vc->setParent(shared_from_this());
  transition(from, topViewController(), animated);
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller,
                                              bool animated) {
  if (!controller) return;
  if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) {
    ORIN_LOG(Error, "ui", "Pushing the same view controller instance more than once is not supported");
    return;
  }
  // Detaches the controller from a former parent first, so it never has two.
  if (controller->parentViewController()) controller->removeFromParentViewController();
  auto from = topViewController();
  stack_.push_back(controller);
  controller->setParent(shared_from_this());
  transition(from, controller, animated);
}

// The root is never popped: with one controller or none this returns null.
std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
  if (stack_.size() <= 1) return nullptr;
  auto popped = stack_.back();
  stack_.pop_back();
  transition(popped, topViewController(), animated);
  // Cleared after transition, so the popped screen still has its parent when its disappearance
  // begins.
  popped->setParent(nullptr);
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(
    bool animated) {
  if (stack_.size() <= 1) return {};
  return popToViewController(stack_.front(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& controller, bool animated) {
  auto it = std::find(stack_.begin(), stack_.end(), controller);
  if (it == stack_.end()) {
    ORIN_LOG(Error, "ui", "Tried to pop to a view controller that doesn't exist");
    return {};
  }
  // Copied before the erase and ordered from bottom to top: popping A, B, C, D to B returns C and
  // D. Popping to the current top returns an empty list and sends no messages.
  std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
  if (popped.empty()) return {};
  auto from = stack_.back();
  // Erases just what lies above the target, so the reference popToRootViewController passes to the
  // first element stays valid.
  stack_.erase(it + 1, stack_.end());
  transition(from, controller, animated);
  for (auto& p : popped) p->setParent(nullptr);
  return popped;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
  (void)animated;
  barHidden_ = hidden;
  layoutContent();
}

bool NavigationController::showsBackButton() const {
  if (stack_.size() < 2) return false;
  const auto& item = stack_.back()->navigationItem();
  if (item.hidesBackButton()) return false;
  // Left items replace the back button unless the item asks for both.
  return item.leftBarButtonItems().empty() || item.leftItemsSupplementBackButton();
}

// The title comes from the screen below the top: its back item first, then its own title, then
// "Back".
std::string NavigationController::backButtonTitle() const {
  if (stack_.size() < 2) return {};
  const auto& previous = stack_[stack_.size() - 2]->navigationItem();
  if (auto back = previous.backBarButtonItem()) return back->title();
  return previous.title().empty() ? "Back" : previous.title();
}

// One flagged screen anywhere in the stack is enough, so the bar stays hidden while others are
// pushed above it.
bool NavigationController::hidesBottomBar() const {
  return std::any_of(stack_.begin(), stack_.end(),
                     [](const auto& vc) { return vc->hidesBottomBarWhenPushed(); });
}

unsigned NavigationController::supportedInterfaceOrientations() const {
  auto top = topViewController();
  return top ? top->supportedInterfaceOrientations() : kMaskPortrait;
}

// Covered screens are left out, so appearance changes reach the top one alone.
std::vector<std::shared_ptr<ViewController>> NavigationController::childrenForAppearance() const {
  auto top = topViewController();
  if (!top) return {};
  return {top};
}

void NavigationController::describe(Inspection& out) {
  if (auto top = topViewController()) top->describe(out);
}

}  // namespace ui
