/*
 * Launches the application, takes in URLs from outside and presents the sign-in. The launch
 * installs the services that lower layers call, makes the window and then configures networking,
 * URL schemes and the root screen in a fixed order. A pay URL fills the one shared order, which is
 * registered through the screen in front, or after a sign-in when nobody is signed in. When the
 * server refuses the session of such an order, its token is remembered, so that the next request
 * for a sign-in also brings the order back.
 */
#include "app/shell/orin_app_delegate.h"

#include <utility>

#include "app/shell/app_screens.h"

#include "app/device/crash_catcher.h"
#include "app/device/engine_wei_xin.h"
#include "app/device/nv_location.h"
#include "app/screens/msg_help.h"
#include "app/screens/orin_view_controller.h"
#include "app/shell/oem.h"
#include "app/shell/pay_url.h"
#include "app/shell/rudav_tab_view_controller.h"
#include "app/web/web_app_plugin.h"
#include "app/widgets/custom_text_field.h"
#include "app/widgets/nv_navigation_controller.h"
#include "app/widgets/ui_image_size.h"
#include "app/widgets/ui_navigation_bar_appearance.h"
#include "app/widgets/utils.h"
#include "platform/device/statistics_sdk.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "platform/net/http_client.h"
#include "platform/ui/alert.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/web_view.h"
#include "server/global_info.h"
#include "server/models/model_agent.h"
#include "server/models/model_qk_order.h"
#include "server/models/model_user_info.h"
#include "server/models/payments_in_doubt.h"
#include "server/py_conn.h"
#include "server/py_conn_request_target.h"
#include "server/shell_services.h"

namespace {

// The scheme the messaging app comes back with, besides its app id.
constexpr const char* kMessagingScheme = "weixin";

// The edition's "englishName", given as the application user to both ModelAgent and PyConn.
std::string editionName() { return platform::asString(OEM::valueFor("englishName")); }

// The answer codes by which the payment server says it no longer knows
// the session (expired, or ended by a sign-in elsewhere).
bool isSessionRefusal(const std::string& respCode) {
  return respCode == "0001" || respCode == "0002";
}

}  // namespace

OrinAppDelegate::OrinAppDelegate() = default;

OrinAppDelegate::~OrinAppDelegate() = default;

// Null when the application has no delegate or one of another type; the callbacks in this code
// test for that.
std::shared_ptr<OrinAppDelegate> OrinAppDelegate::defaultDelegate() {
  return std::dynamic_pointer_cast<OrinAppDelegate>(ui::Application::shared()->delegate());
}

// ---- Launch ----

bool OrinAppDelegate::applicationDidFinishLaunching(ui::Application& app, const platform::Value&) {
  // First of all, so that the steps after it find the services in place.
  installShellServicesOfApp();
  NVLocation::installServices();
  // Interface files of every screen may use these kinds.
  registerAppViewKinds();

  // Must exist before showGuideView, which ends in setting the window's root view controller.
  window_ = std::make_shared<ui::Window>();
  startCrashCatcher();
  requestAgentInfo();
  startStatistics();
  showGuideView();
  app.setApplicationSupportsShakeToEdit(false);
  window_->makeKeyAndVisible();
  // Payments left in doubt by an earlier run are asked about now.
  PaymentsInDoubt::shared()->settleAll();
  return true;
}

void OrinAppDelegate::startCrashCatcher() { NVCatchException::sharedNVCatchException(); }

void OrinAppDelegate::requestAgentInfo() {
  // An empty address in the deployment leaves the one ModelAgent already has. Address and user are
  // both set before newAgentInfo is called.
  if (!deployment_.newsBaseUrl.empty()) ModelAgent::setNewsBaseUrl(deployment_.newsBaseUrl);
  ModelAgent::setAppUser(editionName());
  ModelAgent::newAgentInfo();
}

void OrinAppDelegate::startStatistics() {
  device::StatisticsConfiguration statistics;
  statistics.appKey = kStatisticsAppKey;
  statistics.crashReportEnabled = true;
  // Model number and display name joined: 100 and "Demo" give "100_Demo".
  statistics.channelId = std::to_string(kModelNumber) + "_" + platform::Bundle::main()->displayName();
  statistics.reportPolicy = 0;
  statistics.logEnabled = false;
  statistics.wifiOnly = false;
  statistics.sessionContinueSeconds = 30;
  device::Statistics::startWithConfiguration(statistics);
}

void OrinAppDelegate::showGuideView() { initAll(); }

// Settings come first and the main window last, so the screens it creates find the timeout, server
// address, signing key and URL schemes already set.
void OrinAppDelegate::initAll() {
  setDefaultTimeout();
  setIPAdrress();
  setPyConn();
  setupSchemes();
  startLocation();
  initStationHouseWithAppDlegate();
  startMainWindow();
}

void OrinAppDelegate::setDefaultTimeout() { net::Client::shared()->setDefaultTimeout(kDefaultTimeout); }

void OrinAppDelegate::setIPAdrress() {
  platform::UserDefaults::standard()->setString(kIPAddressKey, GlobalInfo::getIPAddress());
}

void OrinAppDelegate::setPyConn() {
  PyConn::setAppUser(editionName());
  // As with the news address, an empty endpoint leaves PyConn's own.
  if (!deployment_.endpoint.empty()) PyConn::setBaseUrl(deployment_.endpoint);
  PyConn::setSignKey(kSignKey);
  PyConn::setClientVersion(platform::Bundle::main()->shortVersion());
}

// Reads the bundle's URL types twice over: every text scheme goes to the system's list, while only
// the last scheme of the types named "app" and "sdk" is kept for telling pay URLs apart. With the
// name "app" and the schemes "a" and "b", both are declared and schemes_ maps "app" to "b".
void OrinAppDelegate::setupSchemes() {
  std::map<std::string, std::string> schemes;
  std::vector<std::string> all;
  platform::Value types = platform::Bundle::main()->infoValue("CFBundleURLTypes");
  if (types.is_array()) {
    for (const auto& type : types) {
      const platform::Value* list = platform::member(type, "CFBundleURLSchemes");
      if (!list || !list->is_array() || list->empty()) continue;
      for (const auto& scheme : *list) {
        if (scheme.is_string()) all.push_back(scheme.get<std::string>());
      }
      // Such a type adds its text schemes to the list but gets no entry by name.
      if (!list->back().is_string()) continue;
      std::string name = platform::stringOf(type, "CFBundleURLName");
      if (name == "app") schemes["app"] = list->back().get<std::string>();
      if (name == "sdk") schemes["sdk"] = list->back().get<std::string>();
    }
  }
  schemes_ = std::move(schemes);
  // What the bundle declares is what the system hands to the application.
  ui::Application::shared()->setURLSchemes(std::move(all));
}

void OrinAppDelegate::startLocation() { NVLocation::sharedNVLocation(); }

void OrinAppDelegate::initStationHouseWithAppDlegate() {
  // The stored version marks the table as loaded; while it reads as null, each launch loads the
  // file again.
  if (platform::UserDefaults::standard()->objectForKey(kStationVersionKey).is_null())
    initStationHouseWithFlag();
}

std::string OrinAppDelegate::stationHouseCopyPath() { return platform::dataRoot() + "/StationHouse.json"; }

void OrinAppDelegate::initStationHouseWithFlag() {
  platform::Value file;
  // A copy in the data directory is preferred to the file shipped in the bundle.
  std::optional<std::string> path = stationHouseCopyPath();
  if (!platform::fileExists(*path)) path = platform::Bundle::main()->pathForResource("StationHouse", "json");
  if (path) {
    if (auto text = platform::readFile(*path)) {
      // Only a JSON object is accepted; otherwise the value stays null, which the warning below
      // reports.
      if (auto parsed = platform::parseJson(*text); parsed && parsed->is_object()) file = std::move(*parsed);
    }
  }
  if (file.is_null()) ORIN_LOG(Warning, "app", "StationHouse.json is missing or unreadable");
  platform::Value table, version;
  if (const platform::Value* bean = platform::member(file, "resultBean")) table = *bean;
  if (const platform::Value* summary = platform::member(file, "summary")) {
    if (const platform::Value* v = platform::member(*summary, "version")) version = *v;
  }
  auto defaults = platform::UserDefaults::standard();
  // Table and version are written together, so the stored version belongs to the stored table.
  defaults->setObject(kStationTableKey, table);
  defaults->setObject(kStationVersionKey, version);
  defaults->synchronize();
}

void OrinAppDelegate::startMainWindow() {
  // The bar appearance is set before initModelMall creates the screens whose bars are to use it.
  ui::NavigationBar::appearance().tintColor = ui::Color::whiteColor();
  auto app = ui::Application::shared();
  app->setStatusBarHidden(false);
  app->setStatusBarStyle(ui::StatusBarStyle::LightContent);
  NavigationBarAppearance::setBackgroundImage(imageWithColor(ui::Color::rgb255(230, 66, 57)));
  // The root view controller is set here for model number 100 only.
  if (kModelNumber == 100) initModelMall();
}

void OrinAppDelegate::initModelMall() {
  // The shared cache is replaced before the root controller is created, hence before its screens
  // can load a page.
  ui::URLCache::setShared(
      std::make_shared<ui::URLCache>(kURLCacheMemory, kURLCacheDisk, kURLCachePath));
  window_->setRootViewController(RudavTabViewController::create());
}

void OrinAppDelegate::applicationDidReceiveMemoryWarning(ui::Application&) {
  if (auto cache = ui::URLCache::shared()) cache->removeAllCachedResponses();
}

// ---- Pay URLs ----

bool OrinAppDelegate::applicationOpenURL(ui::Application&, const std::string& url, const std::string&) {
  // Sorts the URL by scheme: the "sdk" and "app" schemes carry orders, the messaging schemes go to
  // EngineWeiXin, and the rest is declined with false. Each branch asks for a non-empty scheme, so
  // a URL without one is declined too.
  std::string scheme = urlSchemeOf(url);
  auto sdk = schemes_.find("sdk");
  auto app = schemes_.find("app");
  if (!scheme.empty() && sdk != schemes_.end() && scheme == sdk->second) {
    // A URL of our own scheme that is not for paying counts as handled, though nothing is done
    // with it.
    if (!isPayPath(urlPathOf(url))) return true;
    // The amount is checked before the order is filled, so a refused URL leaves the shared order
    // untouched. The two schemes name it differently: "total_fee" here, "orderAmt" below.
    if (!payURLAmountFen(url, "total_fee")) return refusePayURLAmount();
    fillOrderFromSdkPayURL(url);
  } else if (!scheme.empty() && app != schemes_.end() && scheme == app->second) {
    if (!isPayPath(urlPathOf(url))) return true;
    if (!payURLAmountFen(url, "orderAmt")) return refusePayURLAmount();
    fillOrderFromAppPayURL(url);
  } else if (!scheme.empty() && (scheme == kMessagingScheme ||
                                 scheme == platform::asString(OEM::valueFor("sns_wx")))) {
    return EngineWeiXin::handleOpenURL(url);
  } else {
    return false;
  }
  registerPayURLOrder();
  return true;
}

// Registers the shared order, which must be filled already. It is entered from a pay URL and again
// from the sign-in callback, the second time with the user signed in.
void OrinAppDelegate::registerPayURLOrder() {
  // A new attempt drops what an earlier refusal left behind.
  sessionOfRefusedPayOrder_.reset();
  if (!ModelUserInfo::userDidLogin()) {
    registerPayURLOrderAfterSignIn();
    return;
  }
  auto nav = navigationController();
  auto screen =
      std::dynamic_pointer_cast<OrinViewController>(nav ? nav->topViewController() : nullptr);
  // Only an OrinViewController on top can register the order; with any other screen in front
  // nothing is sent.
  if (!screen) return;
  // The screen registers the order and handles the answer; an answer that
  // says the server no longer knows the session also keeps the order for
  // the sign-in that answer brings.
  auto order = ModelQKOrder::shareModelOrder();
  // Taken before the request goes out: when the answer comes, another sign-in may have put a new
  // token in its place.
  const std::string token = ModelUserInfo::valueOfUserInfoDicForKey("token").value_or("");
  // Cleared first, so that a handler found after goOrderView must have been set by that call and
  // shows that a request was made.
  order->setOrderRequest(nullptr);
  screen->goOrderView();
  auto handled = order->orderRequest();
  if (!handled) return;  // nothing was sent
  // Wraps the screen's own handler. The token is noted before the handler runs, because the
  // handler may itself bring up the sign-in, and signInAgain looks for the token then.
  order->setOrderRequest([handled, token](bool succeeded, const std::string& message) {
    const std::string code = ModelQKOrder::shareModelOrder()->orderRespCode();
    if (auto self = defaultDelegate(); self && !succeeded && isSessionRefusal(code))
      self->sessionOfRefusedPayOrder_ = token;
    handled(succeeded, message);
  });
}

void OrinAppDelegate::registerPayURLOrderAfterSignIn() {
  // Sign-in first, then the order with the signed-in user's number;
  // closing the sign-in leaves the order unrequested.
  ModelUserInfo::checkLoginStatus([](const platform::Value& session) {
    std::string mobileNo = platform::stringOf(session, "mobileNo");
    // Without a number the order is not registered.
    if (mobileNo.empty()) return;
    ModelQKOrder::shareModelOrder()->setMobileNo(mobileNo);
    if (auto self = defaultDelegate()) self->registerPayURLOrder();
  });
}

// Answers the services' call for a sign-in. After a refused pay order with token "A": if "A" is
// still current, the session is cleared, the order waits and the panel opens; if "B" has replaced
// it, the session stays, the order is registered with it and no panel is shown.
void OrinAppDelegate::signInAgain() {
  // Reading also empties the memory, so one refusal brings the order back once and a later call
  // just shows the panel.
  if (auto refused = std::exchange(sessionOfRefusedPayOrder_, std::nullopt)) {
    // The session the pay URL's order went with is over: it is forgotten
    // (unless another sign-in has already replaced it), and the order
    // waits for the sign-in, or goes now after one made meanwhile.
    if (ModelUserInfo::valueOfUserInfoDicForKey("token").value_or("") == *refused)
      ModelUserInfo::ClearUserInfoDic();
    registerPayURLOrderAfterSignIn();
    if (ModelUserInfo::userDidLogin()) return;
  }
  showLoginPanel();
}

bool OrinAppDelegate::refusePayURLAmount() {
  std::make_shared<ui::AlertView>("提示", kBadPayAmount, std::weak_ptr<ui::AlertViewDelegate>(), "确定")
      ->show();
  // True, because the URL was ours and has been answered with the alert.
  return true;
}

bool OrinAppDelegate::applicationHandleOpenURL(ui::Application& app, const std::string& url) {
  return applicationOpenURL(app, url, {});
}

void OrinAppDelegate::orderPaySucceed(bool succeeded, const std::shared_ptr<WebAppPlugin>& plugin) {
  if (plugin) plugin->writeJavascript(succeeded ? "successOrder();" : "cancelOrder();");
}

// The navigation controller in front: that of the selected tab, or the root itself when there are
// no tabs. Null when there is no window or the controller found is of another kind.
std::shared_ptr<ui::NavigationController> OrinAppDelegate::navigationController() const {
  auto root = window_ ? window_->rootViewController() : nullptr;
  if (auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(root))
    return std::dynamic_pointer_cast<ui::NavigationController>(tabs->selectedViewController());
  return std::dynamic_pointer_cast<ui::NavigationController>(root);
}

bool OrinAppDelegate::presentsLogin() const {
  auto root = window_ ? window_->rootViewController() : nullptr;
  auto presented = root ? root->presentedViewController() : nullptr;
  if (!presented) return false;
  if (presented->className() == kLoginScreen) return true;
  auto nav = std::dynamic_pointer_cast<ui::NavigationController>(presented);
  // openLoginViewController presents the sign-in inside a navigation controller, so its first
  // screen is looked at as well as the presented one.
  return nav && !nav->viewControllers().empty() &&
         nav->viewControllers().front()->className() == kLoginScreen;
}

void OrinAppDelegate::openLoginViewController(const void*) {
  // The check and the presentation happen under one lock, so two callers cannot both find no
  // sign-in and present it twice.
  std::lock_guard lock(loginLock_);
  if (presentsLogin()) return;
  auto root = window_ ? window_->rootViewController() : nullptr;
  if (!root) return;
  auto login = ui::createScreen(kLoginScreen);
  if (!login) {
    ORIN_LOG(Error, "app", "the sign-in screen is not registered");
    return;
  }
  auto nav = NVNavigationController::withRoot(login);
  nav->setNavigationBarHidden(false);
  nav->setModalTransitionStyle(ui::ModalTransitionStyle::FlipHorizontal);
  root->presentViewController(nav, true);
}

void OrinAppDelegate::showLoginPanel(const void* sender) {
  auto root = window_ ? window_->rootViewController() : nullptr;
  // The first tab is selected beforehand, so it is what appears when the sign-in closes.
  if (auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(root)) tabs->setSelectedIndex(0);
  openLoginViewController(sender);
}

void OrinAppDelegate::home() {
  auto nav = navigationController();
  if (!nav) return;
  // The presented screen goes without animation, leaving the animated return to the root as the
  // one movement seen.
  if (nav->presentedViewController()) nav->dismissViewController(false);
  nav->popToRootViewController(true);
}

void OrinAppDelegate::closeSignin() {
  if (!presentsLogin()) return;
  // Needs no null checks: presentsLogin is true only with a window, a root and a presented screen.
  window_->rootViewController()->dismissViewController(true);
}

void OrinAppDelegate::userDidSignIn() { closeSignin(); }

void OrinAppDelegate::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = PyConn::parseRequest(request);
  if (!answer) return;
  const platform::Value* result = platform::member(*answer, "result");
  // Only the result code "0000" is reported; other answers and unreadable ones pass silently.
  if (!result || platform::stringOf(*result, "resultCode") != "0000") return;
  std::make_shared<ui::AlertView>("提示", "获取成功", std::weak_ptr<ui::AlertViewDelegate>(), "确定")
      ->show();
}

std::shared_ptr<ui::ProgressHUD> OrinAppDelegate::showGlobalProgressHUDWithTitle(
    const std::string& title) {
  // One global HUD at a time: the former is hidden before the next is made. Without a window the
  // result is null.
  dismissGlobalHUD();
  if (!window_) return nullptr;
  globalHUD_ = ui::ProgressHUD::forView(window_);
  // The HUD leaves the window by itself once hidden, so dismissGlobalHUD need not remove it.
  globalHUD_->setRemoveFromSuperViewOnHide(true);
  globalHUD_->setMode(ui::ProgressHUDMode::Indeterminate);
  globalHUD_->setLabelText(title);
  window_->addSubview(globalHUD_);
  globalHUD_->show(true);
  return globalHUD_;
}

void OrinAppDelegate::dismissGlobalHUD() {
  // The member is emptied before hiding, so a second call finds nothing to hide.
  if (auto hud = std::exchange(globalHUD_, nullptr)) hud->hide(true);
}

namespace {

// Runs the work now on the main thread, else posts it there.
void onMain(std::function<void()> work) {
  // On the main thread the work is finished when this returns; from another thread it runs later,
  // so the work must own what it uses.
  if (platform::RunLoop::isMainThread()) work();
  else platform::performOnMain(std::move(work));
}

}  // namespace

void installShellServicesOfApp() {
  ShellServices services;
  services.showLoginPanel = [] {
    onMain([] {
      // Goes through signInAgain rather than the method showLoginPanel, so that a pay order
      // refused with its session is taken up again.
      if (auto app = OrinAppDelegate::defaultDelegate()) app->signInAgain();
    });
  };
  services.openLoginViewController = [] {
    onMain([] {
      if (auto app = OrinAppDelegate::defaultDelegate()) app->openLoginViewController();
    });
  };
  services.connectdFail = [](const std::shared_ptr<PyConnRequestTarget>& target) {
    // The target is captured by value, which keeps it alive until the posted work has run.
    onMain([target] {
      auto app = OrinAppDelegate::defaultDelegate();
      if (!app) return;
      // The order is registered for the screen in front (a service's, or
      // whatever a pay URL found there) but answers to itself: its failure
      // is told over that screen.
      auto order = std::static_pointer_cast<PyConnRequestTarget>(ModelQKOrder::shareModelOrder());
      auto nav = app->navigationController();
      if (target && target == order && nav && nav->topViewController()) {
        app->connectdFail(nav->topViewController());
        return;
      }
      app->connectdFail(target);
    });
  };
  services.stopHUDmessage = [] { onMain([] { MsgHelp::defaultMsgHelp()->stopHUDmessage(); }); };
  services.showHUDmessage = [](const std::string& text) {
    onMain([text] { MsgHelp::defaultMsgHelp()->showHUDmessage(text); });
  };
  services.startHUDmessage = [](const std::string& text) {
    onMain([text] { MsgHelp::defaultMsgHelp()->startHUDmessage(text); });
  };
  // Read directly on the calling thread, since it must return a value and posted work could not.
  services.hotline = [] { return platform::asString(OEM::valueFor("hotline")); };
  installShellServices(services);
}
