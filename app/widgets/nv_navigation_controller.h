// The navigation controller every stack of the application's own screens
// lives in: an opaque bar with a white title, pushes and pops without
// animation on systems 7.x, and the orientations the screens may take.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/navigation_controller.h"

class NVNavigationController : public ui::NavigationController {
 public:
  // `bar`: the bar's class, when a subclass of the platform bar is wanted.
  explicit NVNavigationController(std::shared_ptr<ui::NavigationBar> bar = nullptr);
  // A new controller with its root screen.
  static std::shared_ptr<NVNavigationController> withRoot(
      const std::shared_ptr<ui::ViewController>& root,
      std::shared_ptr<ui::NavigationBar> bar = nullptr);

  void initWithRootViewController(const std::shared_ptr<ui::ViewController>& root) override;

  void pushViewController(const std::shared_ptr<ui::ViewController>& controller,
                          bool animated) override;
  std::shared_ptr<ui::ViewController> popViewController(bool animated) override;
  std::vector<std::shared_ptr<ui::ViewController>> popToRootViewController(bool animated) override;
  std::vector<std::shared_ptr<ui::ViewController>> popToViewController(
      const std::shared_ptr<ui::ViewController>& controller, bool animated) override;

  // Portrait and upside down only; the two landscape orientations instead
  // while the signature pad is the top screen.
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const override;
  unsigned supportedInterfaceOrientations() const override;

 private:
  // The animated flag as the running system should get it.
  static bool animatedOnThisSystem(bool animated);
};
