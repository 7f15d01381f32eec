// The application as the reader screens find it: the delegate's window
// holds a navigation stack whose root is a plain home screen, and the
// reader screens are registered.
#pragma once

#include <memory>
#include <string>

#include "app/shell/orin_app_delegate.h"
#include "app/widgets/nv_navigation_controller.h"
#include "checkout/reader_screens.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "tests/support/orin_test.h"

class ReaderScreensTest : public OrinTest {
 protected:
  void SetUp() override {
    registerReaderScreens();
    ui::Application::shared()->launch(app);
    home->setTitle("首页");
    nav = NVNavigationController::withRoot(home);
    window->setRootViewController(nav);
    app->setWindow(window);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }

  // The alert a person sees now, or nothing.
  static std::shared_ptr<ui::AlertView> shownAlert() {
    auto alerts = ui::AlertView::visibleAlerts();
    return alerts.empty() ? nullptr : alerts.back();
  }

  std::shared_ptr<OrinAppDelegate> app = std::make_shared<OrinAppDelegate>();
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<ui::ViewController> home = std::make_shared<ui::ViewController>();
  std::shared_ptr<NVNavigationController> nav;
  ui::Driver driver;
};
