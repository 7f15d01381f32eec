/*
 * Lets a page call the application through special URLs. A script injected at load start and
 * finish gives the page its methods; each call arrives as a request in
 * webViewShouldStartLoadWithRequest, which parses it, runs the matching entry of kOperations and
 * refuses the load. Answers go back through sendAnswer as a script call. The same method also
 * sends a root screen's later pages to new screens.
 */
#include "app/web/qk_base_web_view_controller.h"

#include "app/web/nv_url_bridge.h"
#include "app/web/shop_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_user_info.h"

using platform::Value;

namespace {

// The page-callable operations: only these names reach the screen.
struct BridgeOperation {
  const char* function;
  bool (*run)(QKBaseWebViewController& screen, const Value& argument);
};

// The names must equal the function names in injectionScript, colon included. An entry returns
// false without calling the screen when the argument has the wrong JSON type.
const BridgeOperation kOperations[] = {
    {"getUserInfo",
     [](QKBaseWebViewController& s, const Value&) {
       s.getUserInfo();
       return true;
     }},
    {"makeOrder:",
     [](QKBaseWebViewController& s, const Value& order) {
       if (!order.is_object()) return false;
       s.makeOrder(order);
       return true;
     }},
    {"openNewPage:",
     [](QKBaseWebViewController& s, const Value& url) {
       if (!url.is_string()) return false;
       s.openNewPage(url.get<std::string>());
       return true;
     }},
    {"goHome",
     [](QKBaseWebViewController& s, const Value&) {
       s.goHome();
       return true;
     }},
};

}  // namespace

void QKBaseWebViewController::viewDidLoad() {
  NVWebViewController::viewDidLoad();
  navigationItem().setHidesBackButton(true);
}

std::string QKBaseWebViewController::injectionScript() const {
  using A = NVURLBridge::Argument;
  // Built once, on the first call, and shared by all screens. makeOrder and makeFilmOrder both
  // lead to the operation "makeOrder:".
  static const std::string script = NVURLBridge::injectionScript({
      {"getUserInfo", "getUserInfo", A::None},
      {"makeOrder", "makeOrder:", A::Raw, "orderStr"},
      {"qknewpage", "openNewPage:", A::Quoted, "url"},
      {"makeFilmOrder", "makeOrder:", A::Raw, "orderStr"},
      {"goHome", "goHome", A::None},
  });
  return script;
}

bool QKBaseWebViewController::webViewShouldStartLoadWithRequest(ui::WebView& webView,
                                                                const ui::URLRequest& request,
                                                                ui::NavigationType type) {
  NVWebViewController::webViewShouldStartLoadWithRequest(webView, request, type);
  // Tested before the root-view case, which would otherwise push a new screen for a bridge
  // request.
  if (NVURLBridge::isBridgeURL(request.url)) {
    std::string function;
    Value argument;
    if (NVURLBridge::parseRequest(request.url, function, argument)) {
      runBridgeOperation(function, argument);
    }
    // Refused even when the request could not be parsed or names no known operation, so the page
    // stays as it is.
    return false;
  }
  // hasLoaded lets the root screen's first page load in place; later requests open in a pushed
  // screen, whose isRootView is false so that it follows its own links.
  if (isRootView && hasLoaded) {
    auto page = std::make_shared<ShopViewController>();
    page->rootUrl = request.url;
    page->hideNavBar = false;
    page->hideOpenToSafri = true;
    page->isRootView = false;
    page->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(page, true);
    return false;
  }
  return true;
}

bool QKBaseWebViewController::runBridgeOperation(const std::string& function,
                                                 const Value& argument) {
  for (const BridgeOperation& op : kOperations) {
    if (function == op.function) return op.run(*this, argument);
  }
  return false;
}

void QKBaseWebViewController::webViewDidStartLoad(ui::WebView& webView) {
  NVWebViewController::webViewDidStartLoad(webView);
  webView.evaluateJavaScript(injectionScript());
}

void QKBaseWebViewController::webViewDidFinishLoad(ui::WebView& webView) {
  // Injected again because the script sent at load start may have run before the new document
  // replaced the old one.
  webView.evaluateJavaScript(injectionScript());
  NVWebViewController::webViewDidFinishLoad(webView);
  hasLoaded = true;
}

void QKBaseWebViewController::getUserInfo() {
  // Held weakly, as the screen may be closed before the login check answers.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  ModelUserInfo::checkLoginStatus([weak](const Value&) {
    if (auto self = std::dynamic_pointer_cast<QKBaseWebViewController>(weak.lock())) {
      self->userInfoBack();
    }
  });
}

void QKBaseWebViewController::makeOrder(const Value&) {}

void QKBaseWebViewController::openNewPage(const std::string& url) {
  auto page = std::make_shared<ShopViewController>();
  page->rootUrl = url;
  page->hideNavBar = true;
  page->isToolBarShow = true;
  page->hideOpenToSafri = true;
  page->setHidesBottomBarWhenPushed(true);
  if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void QKBaseWebViewController::goHome() {
  if (auto nav = navigationController()) nav->popToRootViewController(true);
}

std::optional<std::string> QKBaseWebViewController::JSONString(const Value& dictionary) {
  try {
    return dictionary.dump();
  } catch (const nlohmann::json::exception&) {
    // dump throws on text that is not valid UTF-8; sendAnswer then sends the page nothing.
    return std::nullopt;
  }
}

void QKBaseWebViewController::sendAnswer(const std::string& function, const Value& answer,
                                         bool semicolon) {
  auto json = JSONString(answer);
  if (!json || !webViewRoot) return;
  webViewRoot->evaluateJavaScript(NVURLBridge::callScript(function, *json, semicolon));
}
