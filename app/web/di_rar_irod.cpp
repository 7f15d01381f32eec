/*
 * Shows the partner's site and answers its bridge calls. When a page has loaded, the bridge script
 * is injected; a call then arrives as a navigation to a bridge URL, which
 * webViewShouldStartLoadWithRequest takes apart and runBridgeOperation passes to the matching
 * method. Answers go back through sendAnswer, which runs a script call in the page. The user's
 * data is read from the ModelUserInfo session at the time of the answer. An order leaves through
 * handOver, and its outcome comes back in tellPage.
 */
#include "app/web/di_rar_irod.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/screens/msg_help.h"
#include "app/shell/oem.h"
#include "app/shell/orin_app_delegate.h"
#include "app/web/nv_url_bridge.h"
#include "app/web/page_order.h"
#include "app/web/page_origin.h"
#include "app/widgets/ns_date_formatter.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/value.h"
#include "platform/ui/device.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view.h"
#include "server/models/model_user_info.h"
#include "server/models/order_hand_off.h"
#include "server/string_encryption.h"
#include "server/url_encoding_additions.h"

using platform::Value;

namespace {

// A missing session value reads as empty text, so the answers built from it keep all their keys.
std::string session(const char* key) {
  return ModelUserInfo::valueOfUserInfoDicForKey(key).value_or("");
}

const std::string& injectionScript() {
  using A = NVURLBridge::Argument;
  // Built on first use and then shared by all instances. The second text of a row, colon included,
  // is the form in which runBridgeOperation compares names, so a rename has to be made in both
  // places.
  static const std::string script = NVURLBridge::injectionScript({
      {"getUserInfo", "getUserInfo", A::None},
      {"getSeriorUserInfo", "getSeriorUserInfo:", A::Raw, "userInfo"},
      {"makeOrder", "makeOrder:", A::Raw, "orderStr"},
      {"qknewpage", "openNewPage:", A::Quoted, "url"},
      {"getUserLoginStatus", "getUserLoginStatus:", A::Quoted, "url"},
      {"goHome", "goHome", A::None},
  });
  return script;
}

// The application delegate's deployment; an empty one without a delegate.
const OrinAppDelegate::Deployment* deployment() {
  // Static, so that its address outlives the call; callers can read the result without a null
  // check.
  static const OrinAppDelegate::Deployment none;
  auto app = OrinAppDelegate::defaultDelegate();
  return app ? &app->deployment() : &none;
}

}  // namespace

// The result names only the page's order number.
DiRarIrod::DiRarIrod() : OrderPage(*this, OrderDocuments::ResultNames::PageNumber) {
  rootUrl = startPage();
}

std::string DiRarIrod::startPage() { return deployment()->partnerStartPage; }

std::string DiRarIrod::partnerOrigin() {
  const auto* site = deployment();
  return originAsWritten(site->partnerOrigin.empty() ? site->partnerStartPage
                                                           : site->partnerOrigin);
}

std::string DiRarIrod::logoutPage() {
  const std::string origin = partnerOrigin();
  // The empty result without an origin is what makeOrder tests before it loads the logout page.
  return origin.empty() ? std::string() : origin + "/index.php?app=member&act=logout";
}

std::string DiRarIrod::today() { return dateString(platform::now(), "yyyyMMdd"); }

std::string DiRarIrod::loginToken(const std::string& mobileNo, const std::string& day) {
  // Two rounds of md5 over the parts joined by "+", whereas loginSign hashes once with no
  // separator; neither can stand in for the other.
  return md5(md5(mobileNo + "+" + day + "+" + kPartnerSalt));
}

std::string DiRarIrod::loginSign(const std::string& mobileNo, const std::string& day) {
  return md5(mobileNo + day + kPartnerSalt);
}

bool DiRarIrod::isPartnerPage(const std::string& pageURL) { return isPageOfSite(pageURL, partnerOrigin()); }

void DiRarIrod::viewDidLoad() {
  // Set before the base class loads the view, so the choice is already in place when the base
  // method runs.
  hideNavBar = true;
  NVWebViewController::viewDidLoad();
  // The status bar's strip of this screen in the screen colour.
  auto statusBar =
      std::make_shared<ui::View>(ui::Rect{0, 0, view()->bounds().size.width, ui::kStatusBarHeight});
  statusBar->setAutoresizingMask(ui::kFlexibleWidth);
  statusBar->setBackgroundColor(screenColor());
  view()->addSubview(statusBar);
}

bool DiRarIrod::webViewShouldStartLoadWithRequest(ui::WebView& webView, const ui::URLRequest& request,
                                                  ui::NavigationType type) {
  // The base method's verdict is not used: an ordinary URL loads in place whatever it says, and a
  // bridge URL is never loaded, even when it cannot be parsed.
  NVWebViewController::webViewShouldStartLoadWithRequest(webView, request, type);
  if (!NVURLBridge::isBridgeURL(request.url)) return true;
  std::string function;
  Value argument;
  if (NVURLBridge::parseRequest(request.url, function, argument)) {
    // The page that sent it: the frame's document, and the page the web view shows.
    std::string page = webView.request().url;
    // An empty main document, or one equal to the bridge URL itself, leaves the shown page as the
    // sender. The resulting address is what the origin check of "getSeriorUserInfo:" works on.
    if (!request.mainDocumentURL.empty() && request.mainDocumentURL != request.url &&
        request.mainDocumentURL != page) {
      page.clear();  // sent from a document other than the page shown: trust neither
    }
    runBridgeOperation(function, argument, page);
  }
  return false;
}

bool DiRarIrod::runBridgeOperation(const std::string& function, const Value& argument,
                                   const std::string& pageURL) {
  if (function == "getUserInfo") {
    // No page check at this point: the answer is sent later, and userInfoBack checks the page that
    // is shown by then.
    getUserInfo();
  } else if (function == "getSeriorUserInfo:") {
    if (!isPartnerPage(pageURL)) return false;
    getSeriorUserInfo(argument);
  } else if (function == "getUserLoginStatus:") {
    // An argument of the wrong type is refused before get() is called, which would throw on it.
    if (!argument.is_string()) return false;
    getUserLoginStatus(argument.get<std::string>());
  } else if (function == "makeOrder:") {
    if (!argument.is_object()) return false;
    makeOrder(argument);
  } else if (function == "goHome") {
    goHome();
  } else {
    // An unknown name runs nothing. The caller ignores the result, so the navigation is cancelled
    // either way.
    return false;
  }
  return true;
}

void DiRarIrod::webViewDidStartLoad(ui::WebView& webView) {
  MsgHelp::defaultMsgHelp()->startHUDmessage("加载中...", view());
  NVWebViewController::webViewDidStartLoad(webView);
}

void DiRarIrod::webViewDidFinishLoad(ui::WebView& webView) {
  MsgHelp::defaultMsgHelp()->stopHUDmessage();
  // Injected after every load, because a new document does not keep the functions of the last one.
  // The script has to come before _jsInserted(), which tells the page that the functions are
  // there.
  webView.evaluateJavaScript(injectionScript());
  webView.evaluateJavaScript("_jsInserted()");
  getUserInfo();
  NVWebViewController::webViewDidFinishLoad(webView);
}

void DiRarIrod::webViewDidFailLoadWithError(ui::WebView& webView, const ui::WebError& error) {
  // Failure has to take the loading message down as well, since webViewDidFinishLoad does not run
  // for a failed load.
  MsgHelp::defaultMsgHelp()->stopHUDmessage();
  NVWebViewController::webViewDidFailLoadWithError(webView, error);
}

void DiRarIrod::getUserInfo() {
  // Weak, because the screen may be closed before the check answers. The value handed to the
  // callback is not needed: userInfoBack reads the session itself.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  ModelUserInfo::checkLoginStatus([weak](const Value&) {
    if (auto self = std::dynamic_pointer_cast<DiRarIrod>(weak.lock())) self->userInfoBack();
  });
}

void DiRarIrod::userInfoBack() {
  // The user's number and token go to the partner's own pages only.
  if (!webViewRoot || !isPartnerPage(webViewRoot->request().url)) return;
  const std::string mobileNo = session("mobileNo");
  Value answer = Value::object();
  answer["username"] = mobileNo;
  answer["md5"] = loginToken(mobileNo, today());
  sendAnswer("getUserInfoBack", answer, false);
}

void DiRarIrod::getSeriorUserInfo(const Value&) {
  Value answer = Value::object();
  answer["mobileNo"] = session("mobileNo");
  answer["name"] = session("realName");
  answer["sex"] = "";
  answer["email"] = session("email");
  answer["IdCardNo"] = session("certPid");
  answer["userLevel"] = session("authenFlag");
  answer["appuser"] = platform::asString(OEM::valueFor("englishName"));
  sendAnswer("getSeriorUserInfoBack", answer, true);
}

void DiRarIrod::getUserLoginStatus(const std::string& url) {
  // "(null)" is how Objective-C formats a missing object as text, so it counts as no address.
  if (url.empty() || url == "(null)") return;
  // The sign-in parameter goes to the partner's own site only.
  if (!isPartnerPage(url)) return;
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  ModelUserInfo::checkLoginStatus([weak, url](const Value& dictionary) {
    auto self = std::dynamic_pointer_cast<DiRarIrod>(weak.lock());
    if (!self) return;
    // An answer with fewer than three members counts as not signed in, and the page is loaded
    // without the parameter; three or more lead on to loadLoginStatus.
    if (!dictionary.is_object() || dictionary.size() < 3) {
      self->loadUrl();
    } else {
      self->loadLoginStatus(url);
    }
  });
}

void DiRarIrod::loadLoginStatus(const std::string& url) {
  const std::string mobileNo = session("mobileNo");
  Value parameter = Value::object();
  parameter["username"] = mobileNo;
  parameter["email"] = session("email");
  parameter["sign"] = loginSign(mobileNo, today());
  // Compact JSON. The replace handler puts a substitute character for invalid UTF-8, where the
  // default would throw.
  const std::string json = parameter.dump(-1, ' ', false, Value::error_handler_t::replace);
  // "a.php" becomes "a.php?_qk_login=..." and "a.php?id=3" becomes "a.php?id=3&_qk_login=...". The
  // JSON is URL-encoded because its quotes and braces cannot stand in a query as they are.
  const char* join = url.find('?') == std::string::npos ? "?_qk_login=" : "&_qk_login=";
  loadUrl(url + join + URLEncodedString(json));
}

void DiRarIrod::makeOrder(const Value& order) {
  const auto mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo");
  const Value* username = platform::member(order, "username");
  // The order has to name the signed-in user. No session number, a missing or non-text username,
  // or a different one ends here: the partner's logout page is loaded if there is one, and
  // dismissing the alert calls loadUrl(). The test of mobileNo must stay first, as the last one
  // dereferences it.
  if (!mobileNo || !username || !username->is_string() || username->get<std::string>() != *mobileNo) {
    if (const std::string logout = logoutPage(); !logout.empty()) loadUrl(logout);
    MsgHelp::alertTitle(kOtherUsersOrderTitle, kOtherUsersOrderMessage,
                        std::dynamic_pointer_cast<DiRarIrod>(shared_from_this()));
    return;
  }
  const Value* amt = platform::member(order, "amt");
  // A missing amount is read as 0. When wholeFen gives no value, no checkout is started.
  const auto fen = wholeFen(amt ? platform::asDouble(*amt) : 0);
  if (!fen) return;
  // A key the page left out becomes empty text, so these order fields are optional.
  auto text = [&order](const char* key) {
    const Value* v = platform::member(order, key);
    return v ? platform::textOf(*v) : std::string();
  };

  // The page's orderId travels as orderDesc; tellPage reads it back from the outcome and returns
  // it as "orderid".
  handOver({.orderType = 1,
            .merchantId = "0014000004",
            .merchantName = "商品支付",
            .productId = "0000000000",
            .mobileNo = *mobileNo,
            .orderAmount = *fen,
            .orderDesc = text("orderId"),
            .orderRemark = text("appuser"),
            .blesstype = text("productNo"),
            .needHandsign = false,
            .payTypeDics = {{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}});
}

void DiRarIrod::goHome() { closeWebView(); }

void DiRarIrod::tellPage(const OrderOutcome& outcome) {
  if (!outcome.succeeded) return;
  const std::string& orderid = outcome.orderDesc;
  Value answer = Value::object();
  answer["status"] = "0000";
  answer["orderid"] = orderid;
  // Status, order number and salt are joined with no separator: order 77 signs "000077" followed
  // by the salt. The status text here must equal the one in the answer.
  answer["sign"] = md5(std::string("0000") + orderid + kPartnerSalt);
  sendAnswer("makeOrderBack", answer, true);
}

void DiRarIrod::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int) {
  // Told apart by title, so the dismissal of an alert with another title does not reload the page.
  if (alert.title() == kOtherUsersOrderTitle) loadUrl();
}

void DiRarIrod::postUrl(const std::string& url, const std::string& data) {
  if (!webViewRoot) return;
  webViewRoot->loadRequest(ui::URLRequest{.url = url, .method = "POST", .body = data});
}

void DiRarIrod::insertJS() {
  if (webViewRoot) webViewRoot->evaluateJavaScript(injectionScript());
}

void DiRarIrod::sendAnswer(const std::string& function, const Value& answer, bool semicolon) {
  if (!webViewRoot) return;
  std::string json;
  try {
    // A strict dump, unlike the one in loadLoginStatus: text that is not valid UTF-8 throws, and
    // then no answer is sent.
    json = answer.dump();
  } catch (const nlohmann::json::exception&) {
    return;
  }
  webViewRoot->evaluateJavaScript(NVURLBridge::callScript(function, json, semicolon));
}
