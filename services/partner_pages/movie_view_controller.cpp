/*
 * Shows the film partner's pages and serves the calls they make through bridge URLs. An injected
 * script gives the page its functions; a call arrives as a navigation, is checked for its origin,
 * parsed and passed to the matching method. Answers go back as script calls, again only to a
 * partner page. A paid order is reported separately, through a notification.
 */
#include "services/partner_pages/movie_view_controller.h"

#include "app/web/nv_url_bridge.h"
#include "app/web/page_origin.h"
#include "app/web/qk_base_web_view_controller.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/value.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_qk_order.h"
#include "services/partner_pages/partner_sites.h"

MovieViewController::MovieViewController() = default;

// The observer is registered under this pointer, so it has to go before the object does.
MovieViewController::~MovieViewController() { platform::NotificationCenter::defaultCenter()->removeObserver(this); }

const std::string& MovieViewController::injectionScript() {
  using A = NVURLBridge::Argument;
  static const std::string script = NVURLBridge::injectionScript({
      {"getUserInfo", "getUserInfo", A::None},
      {"makeFilmOrder", "makeFilmOrder:", A::Raw, "orderStr"},
      {"goHome", "goHome", A::None},
  });
  return script;
}

bool MovieViewController::isPartnerPage(const std::string& pageURL) {
  return isPageOfSite(pageURL, partnerSites().movie);
}

void MovieViewController::viewDidLoad() {
  // The address and the bar switches are set before the base's viewDidLoad, which builds the
  // screen from them.
  rootUrl = moviePage();
  hideNavBar = true;
  isToolBarShow = true;
  hideOpenToSafri = true;
  NVWebViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::rgb255(230, 66, 57, 1));
  // The closure holds the screen weakly; a strong pointer would keep it alive, and the destructor
  // that removes the observer would never run.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  platform::NotificationCenter::defaultCenter()->addObserver(
      this, kOrderSucceededNotification, [weak](const platform::Notification&) {
        if (auto self = std::static_pointer_cast<MovieViewController>(weak.lock())) self->orderSucceeded();
      });
}

bool MovieViewController::webViewShouldStartLoadWithRequest(ui::WebView& webView, const ui::URLRequest& request,
                                                            ui::NavigationType type) {
  if (!NVURLBridge::isBridgeURL(request.url))
    return NVWebViewController::webViewShouldStartLoadWithRequest(webView, request, type);
  // The origin is judged by the main document of the request; when that is empty, by the page the
  // web view shows.
  const std::string page = request.mainDocumentURL.empty() ? webView.request().url : request.mainDocumentURL;
  std::string function;
  platform::Value argument;
  // Another site's page gets nothing of the user and pays nothing.
  if (isPartnerPage(page) && NVURLBridge::parseRequest(request.url, function, argument)) {
    if (function == "getUserInfo") {
      getUserInfo();
    } else if (function == "makeFilmOrder:" && argument.is_object()) {
      makeFilmOrder(argument);
    } else if (function == "goHome") {
      goHome();
    }
  }
  // A bridge URL is a call and not a page, so it is never loaded, even when the call was refused
  // or unknown.
  return false;
}

void MovieViewController::webViewDidStartLoad(ui::WebView& webView) {
  webView.evaluateJavaScript(injectionScript());
}

void MovieViewController::webViewDidFinishLoad(ui::WebView& webView) {
  // Injected again after the load, besides at its start, so that the finished page has the
  // functions too.
  webView.evaluateJavaScript(injectionScript());
  NVWebViewController::webViewDidFinishLoad(webView);
}

void MovieViewController::answerPage(const std::string& function, const platform::Value& answer, bool semicolon) {
  // The page may have changed since it asked, so its origin is checked again before the answer is
  // given.
  if (!webViewRoot || !isPartnerPage(webViewRoot->request().url)) return;
  auto json = QKBaseWebViewController::JSONString(answer);
  if (json) webViewRoot->evaluateJavaScript(NVURLBridge::callScript(function, *json, semicolon));
}

void MovieViewController::getUserInfo() { answerPage("getUserInfoBack", partnerUserInfo(), false); }

void MovieViewController::makeFilmOrder(const platform::Value& order) {
  // The checkout tells this screen nothing; the page hears of a paid order
  // through kOrderSucceededNotification.
  if (auto handOff = partnerOrderHandOff(*this, order, kService)) {
    // goOrderView takes no order, so the order is handed off before it. When partnerOrderHandOff
    // yields nothing, no checkout opens.
    handOffOrder(*handOff);
    goOrderView();
  }
}

void MovieViewController::goHome() {
  if (auto nav = navigationController()) nav->popToRootViewController(true);
}

void MovieViewController::orderSucceeded() {
  auto self = shared_from_this();
  // Screens above this one are popped first; when it is already on top, only the page is told.
  if (auto nav = navigationController(); nav && nav->topViewController() != self) nav->popToViewController(self, true);
  answerPage("makeOrderBack", partnerPaymentResult(true, ModelQKOrder::shareModelOrder()->orderDesc()), true);
}
