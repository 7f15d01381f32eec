// The tab bar and the controller of tabbed screens.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

namespace ui {

class TabBarController;

class TabBar : public View {
 public:
  TabBar();
  std::vector<std::shared_ptr<TabBarItem>> items() const;
  std::string kind() const override { return "tab bar"; }
  const Color& selectedImageTintColor() const { return selectedTint_; }
  void setSelectedImageTintColor(const Color& c) { selectedTint_ = c; }
  std::shared_ptr<const Image> backgroundImage() const { return background_; }
  void setBackgroundImage(std::shared_ptr<const Image> i) { background_ = std::move(i); }
  std::shared_ptr<const Image> selectionIndicatorImage() const { return indicator_; }
  void setSelectionIndicatorImage(std::shared_ptr<const Image> i) { indicator_ = std::move(i); }
  const Color& barTintColor() const { return barTint_; }
  void setBarTintColor(const Color& c) { barTint_ = c; }
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool t) { translucent_ = t; }

  // Whether the bar stands at the bottom of its screen. The platform's bar
  // does not answer (nothing); a bar placed elsewhere answers false.
  std::optional<bool> tabBarAtBottom() const { return atBottom_; }
  void setTabBarAtBottom(std::optional<bool> atBottom) { atBottom_ = atBottom; }

 private:
  friend class TabBarController;
  std::weak_ptr<TabBarController> controller_;
  Color selectedTint_;
  Color barTint_;
  bool translucent_ = true;
  std::optional<bool> atBottom_;
  std::shared_ptr<const Image> background_, indicator_;
};

class TabBarControllerDelegate {
 public:
  virtual ~TabBarControllerDelegate() = default;
  virtual bool tabBarControllerShouldSelectViewController(TabBarController&, ViewController&) {
    return true;
  }
  virtual void tabBarControllerDidSelectViewController(TabBarController&, ViewController&) {}
};

class TabBarController : public ViewController {
 public:
  TabBarController();

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return tabs_; }
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                          bool animated = false);
  std::size_t selectedIndex() const { return selected_; }
  // Selecting in code asks no delegate.
  void setSelectedIndex(std::size_t index);
  std::shared_ptr<ViewController> selectedViewController() const;
  void setSelectedViewController(const std::shared_ptr<ViewController>& controller);

  // A person's tap on a tab: the delegate may refuse; tapping the selected
  // tab of a navigation stack pops it to its root. Answers whether the tab
  // was selected.
  bool tapTab(std::size_t index);

  const std::shared_ptr<TabBar>& tabBar() const { return tabBar_; }
  bool isTabBarVisible() const;
  // Lays the selected screen and the bar out again (a pushed screen hid or
  // showed the bar).
  void layoutForChild();

  std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TabBarControllerDelegate> d) { delegate_ = std::move(d); }

  void loadView() override;
  unsigned supportedInterfaceOrientations() const override;
  void describe(Inspection& out) override;

 protected:
  std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;

 private:
  // Shows the tab at `to` in place of `old`, with appearance calls on screen.
  void show(const std::shared_ptr<ViewController>& old, std::size_t to);

  std::shared_ptr<TabBar> tabBar_;
  std::vector<std::shared_ptr<ViewController>> tabs_;
  std::size_t selected_ = 0;
  std::weak_ptr<TabBarControllerDelegate> delegate_;
};

}  // namespace ui
