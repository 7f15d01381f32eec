// The navigation bar and the stack of screens.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

namespace ui {

class Image;

enum class BarStyle { Default, Black };
enum class BarMetrics { Default = 0, LandscapePhone = 1 };
enum class BarPosition { Any = 0, Bottom = 1, Top = 2, TopAttached = 3 };

class NavigationBar : public View {
 public:
  // Defaults for every bar created afterwards (the appearance proxy).
  struct Appearance {
    std::map<std::pair<int, int>, std::shared_ptr<const Image>> backgroundImages;  // (position, metrics)
    Color titleTextColor = Color::blackColor();
    Color barTintColor;
    Color tintColor;
  };
  static Appearance& appearance();

  NavigationBar();

  BarStyle barStyle() const { return barStyle_; }
  void setBarStyle(BarStyle s) { barStyle_ = s; }
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool t) { translucent_ = t; }
  const Color& barTintColor() const { return barTintColor_; }
  void setBarTintColor(const Color& c) { barTintColor_ = c; }
  const Color& titleTextColor() const { return titleTextColor_; }
  void setTitleTextColor(const Color& c) { titleTextColor_ = c; }
  virtual void setBackgroundImage(std::shared_ptr<const Image> image, BarMetrics metrics);
  void setBackgroundImage(std::shared_ptr<const Image> image, BarPosition position,
                          BarMetrics metrics);
  std::shared_ptr<const Image> backgroundImage(BarMetrics metrics) const;
  std::shared_ptr<const Image> shadowImage() const { return shadowImage_; }
  void setShadowImage(std::shared_ptr<const Image> i) { shadowImage_ = std::move(i); }

  std::string kind() const override { return "navigation bar"; }

 private:
  BarStyle barStyle_ = BarStyle::Default;
  bool translucent_ = true;
  Color barTintColor_;
  Color titleTextColor_;
  std::map<std::pair<int, int>, std::shared_ptr<const Image>> backgroundImages_;
  std::shared_ptr<const Image> shadowImage_;
};

class NavigationController;

class NavigationControllerDelegate {
 public:
  virtual ~NavigationControllerDelegate() = default;
  virtual void navigationControllerWillShowViewController(NavigationController&, ViewController&,
                                                          bool /*animated*/) {}
  virtual void navigationControllerDidShowViewController(NavigationController&, ViewController&,
                                                         bool /*animated*/) {}
};

class NavigationController : public ViewController {
 public:
  // The bar's class may be given (a subclass of NavigationBar).
  explicit NavigationController(std::shared_ptr<NavigationBar> bar = nullptr);
  // Creates the controller with its root screen.
  static std::shared_ptr<NavigationController> withRoot(const std::shared_ptr<ViewController>& root);
  virtual void initWithRootViewController(const std::shared_ptr<ViewController>& root);

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
  std::shared_ptr<ViewController> topViewController() const;
  // The top screen, or what it presents.
  std::shared_ptr<ViewController> visibleViewController() const;

  virtual void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
  // Each answers what was popped; nothing when there is nothing to pop.
  virtual std::shared_ptr<ViewController> popViewController(bool animated);
  virtual std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
  virtual std::vector<std::shared_ptr<ViewController>> popToViewController(
      const std::shared_ptr<ViewController>& controller, bool animated);

  const std::shared_ptr<NavigationBar>& navigationBar() const { return bar_; }
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated = false);
  bool isToolbarHidden() const { return toolbarHidden_; }
  void setToolbarHidden(bool hidden, bool animated = false) {
    (void)animated;
    toolbarHidden_ = hidden;
  }

  std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<NavigationControllerDelegate> d) { delegate_ = std::move(d); }

  // The back button a person sees on the bar: shown when the top screen is
  // not the root and its item does not hide it and has no left item
  // replacing it. Its title is the previous screen's back item or title.
  bool showsBackButton() const;
  std::string backButtonTitle() const;

  // Whether a tab bar around this stack is hidden by a pushed screen.
  bool hidesBottomBar() const;

  void loadView() override;
  unsigned supportedInterfaceOrientations() const override;
  void describe(Inspection& out) override;

 protected:
  std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;

 private:
  // Replaces the shown screen, with appearance calls when on screen.
  void transition(const std::shared_ptr<ViewController>& from,
                  const std::shared_ptr<ViewController>& to, bool animated);
  void layoutContent();

  std::shared_ptr<NavigationBar> bar_;
  std::vector<std::shared_ptr<ViewController>> stack_;
  std::weak_ptr<NavigationControllerDelegate> delegate_;
  bool barHidden_ = false;
  bool toolbarHidden_ = true;
};

}  // namespace ui
