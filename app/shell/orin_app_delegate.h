// The application delegate: the process-wide coordinator that launches the
// application, presents sign-in, returns to the home screen, shows the
// network-failure message, takes the pay URLs opened with the
// application's own schemes, and holds those schemes and the web-app
// plug-in waiting for a payment result. Main thread only.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/screens/global_info_ui.h"
#include "platform/ui/application.h"
#include "server/py_conn_request_target.h"

namespace ui {
class NavigationController;
class ProgressHUD;
}  // namespace ui

// The web-app container's plug-in base class.
class WebAppPlugin;

class OrinAppDelegate : public ui::ApplicationDelegate, public PyConnRequestTarget {
 public:
  // The edition's model number: the statistics channel and the start-up
  // variant (the mall tabs).
  static constexpr int kModelNumber = 100;
  static constexpr const char* kSignKey = "c03e7a1b92d85f46e0a4b7c21d963f58";
  static constexpr const char* kStatisticsAppKey = "a7e02f5c18";
  static constexpr double kDefaultTimeout = 60;
  // The shared URL cache of the web pages.
  static constexpr std::size_t kURLCacheMemory = 4 * 1024 * 1024;
  static constexpr std::size_t kURLCacheDisk = 32 * 1024 * 1024;
  static constexpr const char* kURLCachePath = "nsurlcache";
  // User defaults written at launch.
  static constexpr const char* kIPAddressKey = "IP_ADDRESS";
  static constexpr const char* kStationTableKey = "TRAIN_STATION_FIRST_CODE_KEY";
  static constexpr const char* kStationVersionKey = "TRAIN_STATION_HOUSE_FLAG";

  // Where the servers are: the deployment's settings, given by the host
  // before launch. Empty settings leave the connection's own as they are.
  // (Every member has an initialiser, so a setting may be left out.)
  struct Deployment {
    std::string endpoint{};          // the payment server's unified action URL
    std::string newsBaseUrl{};       // the news platform ("http://host:port")
    std::string partnerStartPage{};  // the wealth-management partner's start page; empty: none
    std::string partnerOrigin{};     // the origin of the partner's pages; empty: the start page's
    std::string payCodeHost{};       // the host name of scanned pay codes; empty: none
  };

  OrinAppDelegate();
  ~OrinAppDelegate() override;

  // The shared application's delegate, when it is an OrinAppDelegate.
  static std::shared_ptr<OrinAppDelegate> defaultDelegate();

  void setDeployment(Deployment deployment) { deployment_ = std::move(deployment); }
  const Deployment& deployment() const { return deployment_; }

  // The launch: crash catcher, agent information, statistics, then
  // initAll (time-out, address, connection, schemes, location, station
  // table, main window); the window is shown last. Answers true.
  bool applicationDidFinishLaunching(ui::Application& app, const platform::Value& options) override;
  // Empties the shared URL cache; the cache stays installed.
  void applicationDidReceiveMemoryWarning(ui::Application& app);

  // A URL of one of the application's schemes: a pay URL of the "sdk" or
  // "app" scheme fills the current order and hands it to the visible
  // screen's checkout (true, also for another path under those schemes);
  // the messaging app's URLs go to its SDK; any other URL answers false.
  // A pay URL whose amount is not a whole number of fen is refused with
  // kBadPayAmount before anything is requested; while nobody is signed in, sign-in comes
  // first and the order follows it. So it does when the payment server
  // refuses the order for a session it no longer knows (expired, or ended
  // by a sign-in elsewhere): the order is registered once, after that
  // sign-in.
  bool applicationOpenURL(ui::Application& app, const std::string& url,
                          const std::string& sourceApplication) override;
  bool applicationHandleOpenURL(ui::Application& app, const std::string& url);

  // The checkout's outcome: tells the waiting web-app plug-in, once, with
  // "successOrder();" or "cancelOrder();", and forgets it.
  void orderPaySucceed(bool succeeded) { orderPaySucceed(succeeded, takeCdvPlugin()); }
  // The outcome of a payment for the plug-in that waited for it (nothing
  // without one): the checkout takes the waiting plug-in when it sends the
  // payment, so that the outcome reaches that plug-in however late it
  // comes and whatever payment was started meanwhile.
  void orderPaySucceed(bool succeeded, const std::shared_ptr<WebAppPlugin>& plugin);

  // Copies the station table of "StationHouse.json" into the user defaults
  // with its version (both removed when the file is missing or
  // unreadable): the updated copy under the data root when there is one,
  // else the bundle's.
  void initStationHouseWithFlag();
  // Where an updated station file is written.
  static std::string stationHouseCopyPath();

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
  // The server has refused a session (the connection's sign-in, a moment
  // after the answer): showLoginPanel, and a pay URL's order that was
  // refused for that session follows the sign-in. A sign-in made since
  // the refusal is not asked for again: the order goes at once.
  void signInAgain();
  // Dismisses what the visible stack presents, without animation, then
  // pops that stack to its root, animated.
  void home();
  // Dismiss the sign-in screen presented over the window's root, animated;
  // nothing when it is not presented.
  void closeSignin();
  void userDidSignIn();

  // An answer of a request sent with the delegate as target: "获取成功" in
  // the alert "提示" when its result's resultCode is "0000".
  void requestFinished(const std::shared_ptr<net::Request>& request) override;

  // A spinner with the title over the window, in place of an earlier one;
  // none without a window.
  std::shared_ptr<ui::ProgressHUD> showGlobalProgressHUDWithTitle(const std::string& title);
  // Hides that spinner, animated; it then leaves the window.
  void dismissGlobalHUD();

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
  // The waiting plug-in, which no longer waits here.
  std::shared_ptr<WebAppPlugin> takeCdvPlugin() { return std::exchange(cdvPlugin_, {}).lock(); }

  static constexpr const char* kConnectionFailed = "网络连接失败";
  static constexpr const char* kBadPayAmount = "订单金额错误";
  // The sign-in screen's class and interface file.
  static constexpr const char* kLoginScreen = "LoginViewController";

 protected:
  // The steps of the launch, in their order.
  virtual void startCrashCatcher();
  virtual void requestAgentInfo();
  virtual void startStatistics();
  // Runs initAll.
  virtual void showGuideView();
  virtual void initAll();
  virtual void setDefaultTimeout();
  virtual void setIPAdrress();
  virtual void setPyConn();
  // The schemes of the bundle's URL types named "app" and "sdk" (the later
  // entry of a name wins); every scheme of the URL types is the
  // application's own.
  virtual void setupSchemes();
  virtual void startLocation();
  // initStationHouseWithFlag when no station table version is stored.
  virtual void initStationHouseWithAppDlegate();
  // Bar styles, then the start-up variant of the model number.
  virtual void startMainWindow();
  // The shared URL cache and the root tab bar.
  virtual void initModelMall();

 private:
  // Whether the window's root presents the sign-in screen now.
  bool presentsLogin() const;
  // The pay URL's order: registered by the visible stack's top screen when
  // it can check out, while a session is stored; else after the sign-in.
  void registerPayURLOrder();
  void registerPayURLOrderAfterSignIn();
  // Tells that the pay URL's amount cannot be paid; answers true (the URL
  // was taken).
  bool refusePayURLAmount();

  Deployment deployment_;
  std::shared_ptr<ui::Window> window_;
  std::map<std::string, std::string> schemes_;
  std::weak_ptr<WebAppPlugin> cdvPlugin_;
  // The token of the session a pay URL's order was refused for, until the
  // sign-in the refusal brings.
  std::optional<std::string> sessionOfRefusedPayOrder_;
  std::shared_ptr<ui::ProgressHUD> globalHUD_;
  // Held while sign-in is checked and presented; every caller shares it.
  std::recursive_mutex loginLock_;
};

// Installs the shell's part of the server connection's services (sign-in,
// failure message, shared progress indicator), backed by the application
// delegate and MsgHelp. Calls from other threads are carried to the main
// thread.
void installShellServicesOfApp();
