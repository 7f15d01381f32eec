// The partner shop pages that order through the qkpay bridge (the lottery
// and the e-shop): the partner's page loaded from its configured site, the
// user information and the payment result told to the page, the page's
// order handed to the checkout. Only pages of the partner's own origin are
// answered and may order; the bridge requests of any other page are
// dropped.
#pragma once

#include <string>

#include "app/web/order_page.h"
#include "app/web/qk_base_web_view_controller.h"
#include "platform/foundation/value_fwd.h"
#include "services/partner_pages/partner_page_order.h"

class PartnerShopWebViewController : public QKBaseWebViewController, public OrderPage {
 public:
  PartnerShopWebViewController();

  // Answers the page through getUserInfoBack.
  void userInfoBack() override;
  // Hands the page's order to the checkout, which tells this screen the result.
  void makeOrder(const platform::Value& order) override;
  bool webViewShouldStartLoadWithRequest(ui::WebView& webView, const ui::URLRequest& request,
                                         ui::NavigationType type) override;

  // Whether the page at the URL is of the partner's site.
  bool isPartnerPage(const std::string& pageURL) const;

 protected:
  // The partner's site (its origin) and service.
  virtual std::string partnerSite() const = 0;
  virtual PartnerService partnerService() const = 0;
  // Calls `function('<json>')` in the page when the page shown is the partner's.
  void answerPartnerPage(const std::string& function, const platform::Value& answer, bool semicolon);
  // Tells the page the result through makeOrderBack.
  void tellPage(const OrderOutcome& outcome) override;
};
