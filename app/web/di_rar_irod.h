// DiRarIrod: the wealth-management partner's web site inside the
// application. It carries its own qkpay bridge: the page can get a login
// token for the signed-in user, sign the user in to the partner site, get
// the user's identity record and pay an order through the checkout, after
// which it is told the signed result. Where the partner's site is comes
// from the deployment (the application delegate's settings); the token,
// the sign-in parameter and the identity record go to pages of the
// partner's configured origin only.
#pragma once

#include <optional>
#include <string>

#include "app/web/nv_web_view_controller.h"
#include "app/web/order_page.h"
#include "platform/foundation/value_fwd.h"
#include "platform/ui/alert.h"

class DiRarIrod : public NVWebViewController, public OrderPage, public ui::AlertViewDelegate {
 public:
  // The salt the partner and this screen sign with.
  static constexpr const char* kPartnerSalt = "qkmvrpse";
  // The partner's site as the deployment configures it: the start page,
  // the origin of its pages ("scheme://host[:port]", the start page's when
  // none is configured) and the logout page on that origin. All empty
  // when the deployment names no partner.
  static std::string startPage();
  static std::string partnerOrigin();
  static std::string logoutPage();

  // Starts at the configured start page.
  DiRarIrod();

  // Nothing sets these here: every navigation loads in place.
  bool isRootView = false;
  bool hasLoaded = false;

  // ---- Page-callable operations ----
  void getUserInfo();
  void getSeriorUserInfo(const platform::Value& ignored);
  void getUserLoginStatus(const std::string& url);
  void makeOrder(const platform::Value& order);
  // Pops this screen, leaving the partner site.
  void goHome();

  // Sends the login token to the page.
  void userInfoBack();
  // Loads the partner URL with the user's partner login parameter.
  void loadLoginStatus(const std::string& url);
  // Loads the address with a POST body in the page.
  void postUrl(const std::string& url, const std::string& data);
  // Adds the bridge script element to the page's head.
  void insertJS();

  // The signatures, for `day` written "yyyyMMdd".
  static std::string loginToken(const std::string& mobileNo, const std::string& day);
  static std::string loginSign(const std::string& mobileNo, const std::string& day);
  // Today in "yyyyMMdd".
  static std::string today();

  void viewDidLoad() override;
  bool webViewShouldStartLoadWithRequest(ui::WebView& webView, const ui::URLRequest& request,
                                         ui::NavigationType type) override;
  void webViewDidStartLoad(ui::WebView& webView) override;
  void webViewDidFinishLoad(ui::WebView& webView) override;
  void webViewDidFailLoadWithError(ui::WebView& webView, const ui::WebError& error) override;

  void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

 protected:
  // A paid order's signed result; nothing of an order not paid.
  void tellPage(const OrderOutcome& outcome) override;

 private:
  bool runBridgeOperation(const std::string& function, const platform::Value& argument,
                          const std::string& pageURL);
  void sendAnswer(const std::string& function, const platform::Value& answer, bool semicolon);
  // Whether the page at the URL is of the partner's configured origin.
  static bool isPartnerPage(const std::string& pageURL);
};
