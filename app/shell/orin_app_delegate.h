// The application delegate: the process-wide coordinator that presents
// sign-in, returns to the home screen, shows the network-failure message,
// and holds the application's own URL schemes and the web-app plug-in
// waiting for a payment result. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "app/screens/global_info_ui.h"
#include "platform/ui/application.h"

namespace ui {
class NavigationController;
}

// The web-app container's plug-in base class.
class WebAppPlugin;

class OrinAppDelegate : public ui::ApplicationDelegate {
 public:
  OrinAppDelegate();
  ~OrinAppDelegate() override;

  // The shared application's delegate, when it is an OrinAppDelegate.
  static std::shared_ptr<OrinAppDelegate> defaultDelegate();

  bool applicationDidFinishLaunching(ui::Application& app, const platform::Value& options) override;

  // The one application window; its root is the root tab bar.
  std::shared_ptr<ui::Window> window() const override { return window_; }
  void setWindow(std::shared_ptr<ui::Window> window) { window_ = std::move(window); }

  // The visible navigation stack: the selected tab when the window's root
  // is a tab bar, the root itself when it is a navigation stack, else none.
  std::shared_ptr<ui::NavigationController> navigationController() const;

  // Presents the sign-in screen over the window's root, unless it is
  // already presented there. The sender is not read.
  void openLoginViewController(const void* sender = nullptr);
  // Selects the first tab, then openLoginViewController.
  void showLoginPanel(const void* sender = nullptr);
  // Dismisses what the visible stack presents, without animation, then
  // pops that stack to its root, animated.
  void home();

  // "网络连接失败" over a screen or a view; nothing for any other object.
  template <class T>
  void connectdFail(const std::shared_ptr<T>& where) {
    showMessage(where, kConnectionFailed);
  }
  // The text over a screen or a view (GlobalInfoUI::showMessage).
  template <class T>
  void showMessage(const std::shared_ptr<T>& where, const std::string& message) {
    GlobalInfoUI::showMessage(where, message);
  }

  // The application's own URL schemes: "app" and "sdk" -> scheme.
  const std::map<std::string, std::string>& schemes() const { return schemes_; }
  void setSchemes(std::map<std::string, std::string> schemes) { schemes_ = std::move(schemes); }

  // The web-app plug-in waiting for the result of the payment it started
  // (not retained).
  std::shared_ptr<WebAppPlugin> cdvPlugin() const { return cdvPlugin_.lock(); }
  void setCdvPlugin(std::weak_ptr<WebAppPlugin> plugin) { cdvPlugin_ = std::move(plugin); }

  static constexpr const char* kConnectionFailed = "网络连接失败";
  // The sign-in screen's class and interface file.
  static constexpr const char* kLoginScreen = "LoginViewController";

 private:
  // Whether the window's root presents the sign-in screen now.
  bool presentsLogin() const;

  std::shared_ptr<ui::Window> window_;
  std::map<std::string, std::string> schemes_;
  std::weak_ptr<WebAppPlugin> cdvPlugin_;
  // Held while sign-in is checked and presented; every caller shares it.
  std::recursive_mutex loginLock_;
};

// Installs the shell's part of the server connection's services (sign-in,
// failure message, shared progress indicator), backed by the application
// delegate and MsgHelp. Calls from other threads are carried to the main
// thread.
void installShellServicesOfApp();
