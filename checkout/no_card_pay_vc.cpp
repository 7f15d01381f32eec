/*
 * Shows a bank's payment page and hands its outcome to one stored callback. Each page load injects
 * a script object, whose call comes back as a bridge URL in webViewShouldStartLoadWithRequest;
 * there the sender is checked before nvPayResult reads the object. The back button takes the other
 * path and asks the page by script. Both paths end in report, which empties nvPayResult_, so an
 * empty nvPayResult_ also tells backAction that nothing is left to report and the page can close.
 */
#include "checkout/no_card_pay_vc.h"

#include <utility>

#include "app/web/nv_url_bridge.h"
#include "platform/foundation/value.h"
#include "platform/ui/navigation_controller.h"

namespace {

// Used both in the injected script and in the check on incoming requests; if the two differed,
// every result would be dropped.
constexpr const char* kPayResultFunction = "nvPayResult:";

std::string lowerCased(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

struct BankPageAddress {
  std::string scheme;  // lower case
  std::string host;    // lower case, without user information and port
};

// The scheme and host of an absolute URL; empty parts for anything else.
BankPageAddress bankPageAddress(const std::string& url) {
  const auto separator = url.find("://");
  if (separator == std::string::npos || separator == 0) return {};
  const auto start = separator + 3;
  // A backslash ends the authority as well, because browsers read it as a slash in web addresses:
  // for `a\@b` the host is a, not b.
  const auto end = url.find_first_of("/?#\\", start);
  std::string authority =
      url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  std::string host;
  // A bracketed IPv6 host has colons of its own, so it is cut after the bracket. Without a closing
  // one, npos + 1 is 0 and the host stays empty.
  if (!authority.empty() && authority.front() == '[') {
    host = authority.substr(0, authority.find(']') + 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  return {lowerCased(url.substr(0, separator)), lowerCased(host)};
}

const std::string& bridgeScript() {
  static const std::string script = NVURLBridge::injectionScript(
      {{"noCardPayResult", kPayResultFunction, NVURLBridge::Argument::Raw, "result"}});
  return script;
}

}  // namespace

NoCardPayVC::NoCardPayVC() = default;

bool NoCardPayVC::isBankPage(const std::string& pageURL) const {
  const BankPageAddress page = bankPageAddress(pageURL);
  const BankPageAddress bank = bankPageAddress(rootUrl);
  // An unreadable rootUrl gives an empty host, which must not match a page whose host is empty
  // too.
  return page.scheme == "https" && !bank.host.empty() && page.host == bank.host;
}

void NoCardPayVC::report(bool succeeded, const std::string& message) {
  // The result is given once.
  auto callback = std::exchange(nvPayResult_, nullptr);
  // The member is already empty here, so the callback may store a new one without losing it.
  if (callback) callback(succeeded, message);
}

void NoCardPayVC::nvPayResult(const platform::Value& result) {
  const platform::Value* msg = platform::member(result, "MSG");
  report(platform::stringOf(result, "RESULT") == "0000", msg ? platform::asString(*msg) : "");
}

void NoCardPayVC::backAction() {
  if (!nvPayResult_) {
    closeWebView();
    return;
  }
  std::string text =
      webViewRoot ? webViewRoot->evaluateJavaScript("getPayResult()") : std::string();
  auto result = platform::parseJson(text);
  // JSON that is not an object, such as a number, also counts as cancelled, since nvPayResult
  // reads members.
  if (result && result->is_object()) {
    nvPayResult(*result);
  } else {
    report(false, "支付取消");
  }
}

void NoCardPayVC::addMyselfJS() {
  if (webViewRoot) webViewRoot->evaluateJavaScript(bridgeScript());
}

void NoCardPayVC::webViewDidStartLoad(ui::WebView& webView) {
  NVWebViewController::webViewDidStartLoad(webView);
  addMyselfJS();
}

void NoCardPayVC::webViewDidFinishLoad(ui::WebView& webView) {
  NVWebViewController::webViewDidFinishLoad(webView);
  addMyselfJS();
}

bool NoCardPayVC::webViewShouldStartLoadWithRequest(ui::WebView& webView,
                                                    const ui::URLRequest& request,
                                                    ui::NavigationType type) {
  // The base runs for its effects only; its answer is not used.
  NVWebViewController::webViewShouldStartLoadWithRequest(webView, request, type);
  if (!NVURLBridge::isBridgeURL(request.url)) return true;
  std::string function;
  platform::Value argument;
  if (!NVURLBridge::parseRequest(request.url, function, argument)) return false;
  // The page that sent it: the frame's document must be the page shown.
  const std::string page = webView.request().url;
  // An absent main document, or one equal to the request, names no other sender, so the shown
  // page's address decides.
  const bool fromPageShown = request.mainDocumentURL.empty() ||
                             request.mainDocumentURL == request.url ||
                             request.mainDocumentURL == page;
  if (function == kPayResultFunction && argument.is_object() && fromPageShown && isBankPage(page)) {
    nvPayResult(argument);
  }
  return false;
}
