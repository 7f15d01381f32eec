/*
 * Adds three things to the platform's navigation controller: the look of the bar, a version rule
 * for animation and a choice of orientations. withRoot constructs the controller and then calls
 * initWithRootViewController, where the bar is styled. Pushes and pops send their flag through
 * animatedOnThisSystem before the base class does the work.
 */
#include "app/widgets/nv_navigation_controller.h"

#include "platform/ui/color.h"
#include "platform/ui/device.h"

namespace {

// The cardholder signature screen (checkout); known here by class name only.
constexpr const char* kSignatureScreen = "SignatureViewController";

}  // namespace

NVNavigationController::NVNavigationController(std::shared_ptr<ui::NavigationBar> bar)
    : ui::NavigationController(std::move(bar)) {}

std::shared_ptr<NVNavigationController> NVNavigationController::withRoot(
    const std::shared_ptr<ui::ViewController>& root, std::shared_ptr<ui::NavigationBar> bar) {
  auto nav = std::make_shared<NVNavigationController>(std::move(bar));
  // Construction alone neither sets a root nor styles the bar; this call does both.
  nav->initWithRootViewController(root);
  return nav;
}

void NVNavigationController::initWithRootViewController(
    const std::shared_ptr<ui::ViewController>& root) {
  // The base takes the root first, and the bar is styled after it, so the settings below have the
  // last word.
  ui::NavigationController::initWithRootViewController(root);
  // Before 7.0 the title colour goes under the old text-colour attribute,
  // from 7.0 under the foreground colour; either way the title is white.
  navigationBar()->setTranslucent(false);
  navigationBar()->setTitleTextColor(ui::Color::whiteColor());
}

bool NVNavigationController::animatedOnThisSystem(bool animated) {
  // Animated transitions misbehave on the 7.x systems.
  double version = ui::Device::current().systemVersionNumber();
  // The upper bound is exclusive: 7.0 and 7.1 switch animation off whatever the caller asks, while
  // 6.1 and 8.0 keep the caller's flag.
  if (version >= 7.0 && version < 8.0) return false;
  return animated;
}

void NVNavigationController::pushViewController(const std::shared_ptr<ui::ViewController>& controller,
                                                bool animated) {
  ui::NavigationController::pushViewController(controller, animatedOnThisSystem(animated));
}

// Only the flag is changed; the controller returned is the base's own result.
std::shared_ptr<ui::ViewController> NVNavigationController::popViewController(bool animated) {
  return ui::NavigationController::popViewController(animatedOnThisSystem(animated));
}

std::vector<std::shared_ptr<ui::ViewController>> NVNavigationController::popToRootViewController(
    bool animated) {
  return ui::NavigationController::popToRootViewController(animatedOnThisSystem(animated));
}

std::vector<std::shared_ptr<ui::ViewController>> NVNavigationController::popToViewController(
    const std::shared_ptr<ui::ViewController>& controller, bool animated) {
  return ui::NavigationController::popToViewController(controller, animatedOnThisSystem(animated));
}

bool NVNavigationController::shouldAutorotateToInterfaceOrientation(
    ui::InterfaceOrientation o) const {
  return o == ui::kOrientationPortrait || o == ui::kOrientationPortraitUpsideDown;
}

unsigned NVNavigationController::supportedInterfaceOrientations() const {
  // Asked afresh on each call, so the answer changes as screens are pushed and popped. An empty
  // stack has no top screen and gets the portrait masks.
  auto top = topViewController();
  // The landscape mask replaces the portrait ones. The match is by name, so renaming that class
  // means changing the constant too.
  if (top && top->className() == kSignatureScreen) return ui::kMaskLandscape;
  return ui::kMaskPortrait | ui::kMaskPortraitUpsideDown;
}
