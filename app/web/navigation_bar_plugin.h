// NavigationBar: a plug-in that gives a web app a native navigation bar
// above its web view. The page creates, shows and hides the bar, sets its
// title or a logo, and sets up a left and a right button whose taps call
// leftButtonTapped() / rightButtonTapped() of the page-side module
// "NavigationBar" (resources/www/plugins/navigation-bar.js). No action
// answers the page.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/web/container_plugin.h"
#include "platform/foundation/value_fwd.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_controller.h"

namespace ui {
class Button;
class Control;
}  // namespace ui

class CDVNavigationBarDelegate {
 public:
  virtual ~CDVNavigationBarDelegate() = default;
  virtual void leftButtonTapped() = 0;
  virtual void rightButtonTapped() = 0;
};

// The bar view: it shows its navigation item's title view and buttons as
// its subviews (refreshed by reloadItem).
class CDVNavigationBar : public ui::NavigationBar {
 public:
  void setItem(std::weak_ptr<ui::NavigationItem> item) { item_ = std::move(item); }
  // Lays the item's title view and buttons out again.
  void reloadItem();
  void layoutSubviews() override;
  void describe(ui::Inspection& out) const override;

 private:
  std::weak_ptr<ui::NavigationItem> item_;
};

// The bar's controller, built from the interface file
// "CDVNavigationBarController" whatever name it is given. Portrait only.
class CDVNavigationBarController : public ui::ViewController {
 public:
  explicit CDVNavigationBarController(const std::string& nibName = {});

  // The bar's one navigation item.
  std::shared_ptr<ui::NavigationItem> navItem = std::make_shared<ui::NavigationItem>();
  // The last buttons set up, kept to be shown again after hiding.
  std::shared_ptr<ui::BarButtonItem> leftButton;
  std::shared_ptr<ui::BarButtonItem> rightButton;
  std::weak_ptr<CDVNavigationBarDelegate> delegate;

  std::shared_ptr<CDVNavigationBar> bar();
  void viewDidLoad() override;
  unsigned supportedInterfaceOrientations() const override { return ui::kMaskPortrait; }
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const override {
    return o == ui::kOrientationPortrait;
  }

  // The buttons' actions, forwarded to the delegate.
  void leftButtonTapped(ui::Control& sender);
  void rightButtonTapped(ui::Control& sender);
};

class NavigationBar : public ContainerPlugin, public CDVNavigationBarDelegate {
 public:
  NavigationBar();

  // The bar once created (the controller's view).
  std::shared_ptr<ui::View> navBar;
  double navBarHeight = 44.0;
  // Replaced by the height of a visible tab bar beside the bar.
  double tabBarHeight = 49.0;
  std::shared_ptr<CDVNavigationBarController> navBarController;

  void create(const web::InvokedUrlCommand& command);
  void init(const web::InvokedUrlCommand& command);
  void show(const web::InvokedUrlCommand& command);
  void hide(const web::InvokedUrlCommand& command);
  void resize(const web::InvokedUrlCommand& command);
  void setTitle(const web::InvokedUrlCommand& command);
  void setLogo(const web::InvokedUrlCommand& command);
  void setupLeftButton(const web::InvokedUrlCommand& command);
  void setupRightButton(const web::InvokedUrlCommand& command);
  void hideLeftButton(const web::InvokedUrlCommand& command);
  void showLeftButton(const web::InvokedUrlCommand& command);
  void setLeftButtonEnabled(const web::InvokedUrlCommand& command);
  void setLeftButtonTint(const web::InvokedUrlCommand& command);
  void setLeftButtonTitle(const web::InvokedUrlCommand& command);
  void hideRightButton(const web::InvokedUrlCommand& command);
  void showRightButton(const web::InvokedUrlCommand& command);
  void setRightButtonEnabled(const web::InvokedUrlCommand& command);
  void setRightButtonTint(const web::InvokedUrlCommand& command);
  void setRightButtonTitle(const web::InvokedUrlCommand& command);

  // Taps of the bar's buttons, told to the page.
  void leftButtonTapped() override;
  void rightButtonTapped() override;

  // "barButton:Done", "barButton:Cancel", "barButton:Add" ... as the
  // platform's system items; nothing for other names.
  static std::optional<ui::BarButtonSystemItem> getUIBarButtonSystemItemForString(
      const std::string& name);

  // "red,green,blue,alpha", each a whole number from 0 to 255; nothing
  // when the text is not of that form.
  static std::optional<ui::Color> tintFromString(const std::string& text);

 private:
  // The bar on top of the web view's parent, the web view below it.
  void layout();
  void createBar();
  void setupButton(const web::InvokedUrlCommand& command, bool left);
  std::shared_ptr<ui::BarButtonItem> makeButton(const std::string& title,
                                                const std::string& imageName,
                                                const platform::Value& options, bool left);
  void setButtonShown(bool left, bool shown);
  void refreshBar();
};
