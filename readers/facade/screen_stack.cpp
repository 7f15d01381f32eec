/*
 * Finds the screen to present on, starting from a window's root and following the presented
 * screens upward.
 */
#include "readers/facade/screen_stack.h"

#include "platform/ui/application.h"

namespace readers {

std::shared_ptr<ui::ViewController> rootScreen() {
  auto app = ui::Application::shared();
  if (auto key = app->keyWindow(); key && key->rootViewController()) {
    return key->rootViewController();
  }
  auto windows = app->windows();
  // Searched from the back, since the highest window comes last.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if ((*it)->rootViewController()) return (*it)->rootViewController();
  }
  return nullptr;
}

std::shared_ptr<ui::ViewController> topPresentedScreen() {
  auto screen = rootScreen();
  // Without a root screen the loop ends at once and the caller gets null.
  while (screen && screen->presentedViewController()) {
    screen = screen->presentedViewController();
  }
  return screen;
}

}  // namespace readers
