/*
 * Guards both directions of the talk between a partner's page and the app. Bridge requests are
 * checked before the base class handles them, and answers are checked again on the way out,
 * because the web view may show another page by then. An order runs from makeOrder through
 * partnerOrderHandOff to handOver, and its outcome returns through tellPage.
 */
#include "services/partner_pages/partner_shop_web_view_controller.h"

#include "app/web/nv_url_bridge.h"
#include "app/web/page_origin.h"
#include "platform/foundation/value.h"

// The result names only the page's order number (partnerPaymentResult).
PartnerShopWebViewController::PartnerShopWebViewController()
    : OrderPage(*this, OrderDocuments::ResultNames::PageNumber) {}

bool PartnerShopWebViewController::isPartnerPage(const std::string& pageURL) const {
  return isPageOfSite(pageURL, partnerSite());
}

bool PartnerShopWebViewController::webViewShouldStartLoadWithRequest(ui::WebView& webView,
                                                                     const ui::URLRequest& request,
                                                                     ui::NavigationType type) {
  if (NVURLBridge::isBridgeURL(request.url)) {
    // The main document tells which page is asking; when the request names none, the page the web
    // view is on stands in for it.
    const std::string page = request.mainDocumentURL.empty() ? webView.request().url : request.mainDocumentURL;
    // Another site's page gets nothing of the user and pays nothing.
    if (!isPartnerPage(page)) return false;
  }
  // Ordinary navigation reaches this line whatever its site; the partner check applies to bridge
  // URLs alone.
  return QKBaseWebViewController::webViewShouldStartLoadWithRequest(webView, request, type);
}

void PartnerShopWebViewController::answerPartnerPage(const std::string& function, const platform::Value& answer,
                                                     bool semicolon) {
  if (!webViewRoot || !isPartnerPage(webViewRoot->request().url)) return;
  sendAnswer(function, answer, semicolon);
}

void PartnerShopWebViewController::userInfoBack() { answerPartnerPage("getUserInfoBack", partnerUserInfo(), false); }

void PartnerShopWebViewController::makeOrder(const platform::Value& order) {
  // On a refused amount the user has already seen the message, and the page gets no answer from
  // here.
  if (auto handOff = partnerOrderHandOff(*this, order, partnerService())) handOver(*handOff);
}

void PartnerShopWebViewController::tellPage(const OrderOutcome& outcome) {
  // The orderDesc is the page's own orderid, put there by partnerOrderHandOff, so the page can
  // match the result to its order.
  answerPartnerPage("makeOrderBack", partnerPaymentResult(outcome.succeeded, outcome.orderDesc), true);
}
