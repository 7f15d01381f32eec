/*
 * Opens account screens by class name and guards delayed steps against screens that have left. A
 * push or replace asks the class registry for the screen and returns null when the name is unknown
 * or no navigation controller is found. performWhileOnStack relies on isOnNavigationStack when its
 * delay ends, so a late step cannot act on a stack the screen has left.
 */
#include "account/account_navigation.h"

#include <algorithm>
#include <memory>

#include "app/screens/global_info_ui.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/work_in_progress.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/navigation_controller.h"

std::shared_ptr<ui::ViewController> pushAccountScreen(
    ui::ViewController& from, const std::string& className,
    const std::function<void(ui::ViewController&)>& configure, bool animated) {
  auto screen = ui::createScreen(className);
  if (!screen) {
    GlobalInfoUI::showErrorMsg(kAccountScreenNotReady);
    return nullptr;
  }
  // Set-up runs before the push, so the screen has its values by the time it is shown.
  if (configure) configure(*screen);
  screen->setHidesBottomBarWhenPushed(true);
  auto nav = from.navigationController();
  if (!nav) return nullptr;
  nav->pushViewController(screen, animated);
  return screen;
}

std::shared_ptr<ui::ViewController> replaceWithAccountScreen(ui::ViewController& screen,
                                                             const std::string& className) {
  // Checked before the screen is made: without a navigation controller, nothing is created and no
  // message shows.
  auto nav = screen.navigationController();
  if (!nav) return nullptr;
  auto next = ui::createScreen(className);
  if (!next) {
    GlobalInfoUI::showErrorMsg(kAccountScreenNotReady);
    return nullptr;
  }
  next->setHidesBottomBarWhenPushed(true);
  // A copy, since the pop below changes the controller's own list while `at` still points into
  // this one.
  const auto stack = nav->viewControllers();
  auto at = std::find_if(stack.begin(), stack.end(),
                         [&screen](const auto& each) { return each.get() == &screen; });
  // From [A, B, screen, C] the pop leaves [A, B] and the push gives [A, B, next]. A screen at the
  // bottom has nothing below to pop to, so it stays and the new one goes on top.
  if (at != stack.end() && at != stack.begin()) nav->popToViewController(*(at - 1), false);
  nav->pushViewController(next, true);
  return next;
}

bool isOnNavigationStack(const ui::ViewController& screen) {
  auto nav = screen.navigationController();
  if (!nav) return false;
  const auto& stack = nav->viewControllers();
  return std::any_of(stack.begin(), stack.end(),
                     [&screen](const auto& each) { return each.get() == &screen; });
}

void performWhileOnStack(const std::shared_ptr<ui::ViewController>& screen,
                         platform::TimeInterval seconds,
                         std::function<void(ui::ViewController& screen)> work) {
  // A weak reference, so the waiting step does not keep a closed screen alive.
  std::weak_ptr<ui::ViewController> weak = screen;
  // The screen moves on by itself: whoever watches the application waits
  // for it, as a person does.
  platform::holdWorkFor("a screen waits to move on", seconds, platform::RunLoop::main(),
                        [weak, work = std::move(work)] {
                          auto alive = weak.lock();
                          if (alive && isOnNavigationStack(*alive)) work(*alive);
                        });
}
