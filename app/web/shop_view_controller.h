// ShopViewController: the mall's web pages. Each mall home page of the
// edition is a root tab; every page opened from a mall page is a new pushed
// one. It answers the page's user-information request and pays the page's
// signed orders through the checkout, then tells the page that made the
// order (and only it) the signed result.
#pragma once

#include <string>

#include "app/web/order_page.h"
#include "app/web/qk_base_web_view_controller.h"
#include "platform/ui/alert.h"

class ShopViewController : public QKBaseWebViewController,
                           public OrderPage,
                           public ui::AlertViewDelegate {
 public:
  // The key the mall pages and this screen sign their messages with.
  static constexpr const char* kMallSigningKey = "1d5c9e07b3a64f82c0e97d15a2b84c6e";

  ShopViewController();

  void makeOrder(const platform::Value& order) override;
  // Reloads this page's rootUrl.
  void goHome() override;
  void userInfoBack() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

 protected:
  // The signed result of the outcome's order.
  void tellPage(const OrderOutcome& outcome) override;
};
