#include "readers/facade/pin_entry.h"

#include <utility>

#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "readers/facade/main_thread.h"

namespace {

std::mutex& factoryMutex() {
  static auto* m = new std::mutex();
  return *m;
}

std::function<void(PasswordResult)>& factorySlot() {
  static auto* f = new std::function<void(PasswordResult)>();
  return *f;
}

// Takes the PIN screen down wherever it is presented (one is shown at a
// time). The screen, gone unanswered, answers a cancel as it ends.
void takeDownPasswordScreen() {
  readers::runOnMain([] {
    for (const auto& window : ui::Application::shared()->windows()) {
      for (auto screen = window->rootViewController(); screen; screen = screen->presentedViewController()) {
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(screen);
        auto top = nav ? nav->topViewController() : nullptr;
        if (top && top->className() == "PasswordInputViewController") {
          nav->dismissViewController(false);
          return;
        }
      }
    }
  });
}

}  // namespace

void PasswordRequest::withdraw() {
  {
    std::lock_guard lock(mutex_);
    if (done_) return;
    done_ = true;
    result_ = nullptr;
  }
  takeDownPasswordScreen();
}

void PasswordRequest::answer(std::optional<std::string> pin) {
  PasswordResult result;
  {
    std::lock_guard lock(mutex_);
    if (done_) return;
    done_ = true;
    result = std::exchange(result_, nullptr);
  }
  if (result) result(std::move(pin));
}

void setPasswordEntryFactory(std::function<void(PasswordResult)> factory) {
  std::lock_guard lock(factoryMutex());
  factorySlot() = std::move(factory);
}

std::shared_ptr<PasswordRequest> askPasswordOnPhone(PasswordResult result) {
  auto request = std::make_shared<PasswordRequest>(std::move(result));
  std::function<void(PasswordResult)> factory;
  {
    std::lock_guard lock(factoryMutex());
    factory = factorySlot();
  }
  if (factory) {
    factory([request](std::optional<std::string> pin) { request->answer(std::move(pin)); });
  } else {
    request->answer(std::nullopt);
  }
  return request;
}
