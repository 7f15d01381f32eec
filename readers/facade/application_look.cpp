/*
 * Keeps one process-wide set of replaceable functions and routes navigation, progress and alert
 * requests through it. Each request copies the set under the mutex and calls the function after
 * unlocking, so an installed function may call back into these.
 */
#include "readers/facade/application_look.h"

#include <mutex>
#include <utility>

#include "platform/ui/alert.h"
#include "platform/ui/navigation_controller.h"

namespace readers {

namespace {

struct Installed {
  std::mutex mutex;
  ApplicationLook look;
};

Installed& installed() {
  // Never deleted, so it stays usable while other static objects are destroyed at exit.
  static auto* i = new Installed();
  return *i;
}

ApplicationLook current() {
  auto& i = installed();
  std::lock_guard lock(i.mutex);
  return i.look;
}

}  // namespace

void setApplicationLook(ApplicationLook look) {
  auto& i = installed();
  std::lock_guard lock(i.mutex);
  // Members are merged one by one: installing only an alert leaves the other two as they were.
  if (look.navigationWithRoot) i.look.navigationWithRoot = std::move(look.navigationWithRoot);
  if (look.stopProgress) i.look.stopProgress = std::move(look.stopProgress);
  if (look.alert) i.look.alert = std::move(look.alert);
}

std::shared_ptr<ui::NavigationController> navigationWithRoot(const std::shared_ptr<ui::ViewController>& root) {
  if (auto make = current().navigationWithRoot) return make(root);
  return ui::NavigationController::withRoot(root);
}

void stopProgress() {
  if (auto stop = current().stopProgress) stop();
}

void alert(const std::string& title, const std::string& message) {
  if (auto show = current().alert) {
    show(title, message);
    return;
  }
  std::make_shared<ui::AlertView>(title, message, std::weak_ptr<ui::AlertViewDelegate>(), "确定")->show();
}

}  // namespace readers
