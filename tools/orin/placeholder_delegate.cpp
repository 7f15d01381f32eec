/*
 * Shows a small screen at launch: a window, a navigation controller and a root screen whose button
 * opens an alert, all handed out by the factory function as a plain application delegate.
 */
#include "tools/orin/placeholder_delegate.h"

#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/control.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"

namespace orin {

namespace {

class PlaceholderScreen : public ui::ViewController {
 public:
  PlaceholderScreen() { setTitle("Orin"); }
  void viewDidLoad() override {
    auto label = std::make_shared<ui::Label>(ui::Rect{20, 84, 280, 40});
    label->setText("The application is starting up.");
    view()->addSubview(label);
    auto button = std::make_shared<ui::Button>(ui::Rect{20, 140, 280, 44});
    button->setTitle("About");
    // The handler captures nothing, so it depends on no state of the screen. The empty weak
    // pointer means that the alert has no delegate to report the OK button to.
    button->addTarget(this, "showAbout", ui::kTouchUpInside, [](ui::Control&) {
      std::make_shared<ui::AlertView>("Orin", "A mobile point of sale and wallet.",
                                      std::weak_ptr<ui::AlertViewDelegate>(), "OK")
          ->show();
    });
    view()->addSubview(button);
  }
};

class PlaceholderDelegate : public ui::ApplicationDelegate {
 public:
  bool applicationDidFinishLaunching(ui::Application&, const platform::Value&) override {
    window_ = std::make_shared<ui::Window>();
    window_->setRootViewController(
        ui::NavigationController::withRoot(std::make_shared<PlaceholderScreen>()));
    window_->makeKeyAndVisible();
    return true;
  }
  std::shared_ptr<ui::Window> window() const override { return window_; }

 private:
  // Keeps the window alive as long as the delegate. It is null until launching has finished, and
  // window() returns null until then.
  std::shared_ptr<ui::Window> window_;
};

}  // namespace

std::shared_ptr<ui::ApplicationDelegate> makePlaceholderDelegate() {
  return std::make_shared<PlaceholderDelegate>();
}

}  // namespace orin
