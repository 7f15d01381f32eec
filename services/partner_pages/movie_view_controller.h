// The movie-ticket partner's pages "电影票", full screen with the web
// toolbar: the page is told the user at once and orders tickets in yuan;
// the checkout returns to the first screen afterwards. The screen carries
// its own qkpay object (user, film order, home). Only pages of the
// partner's own origin are answered and may order.
#pragma once

#include <string>

#include "app/web/nv_web_view_controller.h"
#include "platform/foundation/value_fwd.h"
#include "services/partner_pages/partner_page_order.h"

class MovieViewController : public NVWebViewController {
 public:
  static constexpr PartnerService kService{"0005000001", "电影票支付", 100};
  // Posted for a paid movie order, the page is told (nothing posts it yet).
  static constexpr const char* kOrderSucceededNotification = "MovieOrderSucceed";

  MovieViewController();
  ~MovieViewController() override;

  // ---- Page-callable operations ----
  // Answers the page through getUserInfoBack, at once.
  void getUserInfo();
  void makeFilmOrder(const platform::Value& order);
  // Pops to the first screen of the navigation stack.
  void goHome();

  // The injection script of this screen's qkpay object.
  static const std::string& injectionScript();
  // Whether the page at the URL is of the partner's site.
  static bool isPartnerPage(const std::string& pageURL);

  void viewDidLoad() override;
  bool webViewShouldStartLoadWithRequest(ui::WebView& webView, const ui::URLRequest& request,
                                         ui::NavigationType type) override;
  // Only the qkpay object is put into the page at the start of a load.
  void webViewDidStartLoad(ui::WebView& webView) override;
  void webViewDidFinishLoad(ui::WebView& webView) override;

 private:
  // Back to this screen, and the page told of the paid order.
  void orderSucceeded();
  void answerPage(const std::string& function, const platform::Value& answer, bool semicolon);
};
