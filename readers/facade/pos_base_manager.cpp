#include "readers/facade/pos_base_manager.h"

#include "platform/ui/class_registry.h"
#include "platform/ui/navigation_controller.h"
#include "readers/facade/application_look.h"
#include "readers/facade/main_thread.h"
#include "readers/facade/screen_stack.h"

namespace {

bool isChooser(const std::shared_ptr<ui::ViewController>& screen) {
  auto nav = std::dynamic_pointer_cast<ui::NavigationController>(screen);
  auto top = nav ? nav->topViewController() : nullptr;
  return top && top->className() == "SelectPOSViewController";
}

}  // namespace

bool POSBaseManager::deviceHasConnected() {
  if (detected()) return true;
  readers::runOnMain([] {
    readers::stopProgress();
    auto host = readers::topPresentedScreen();
    // One chooser at a time.
    if (!host || isChooser(host)) return;
    auto chooser = ui::createScreen("SelectPOSViewController");
    if (!chooser) return;
    host->presentViewController(readers::navigationWithRoot(chooser), true);
  });
  return false;
}
