// The e-shop partner's goods "商城": the page is told the user at once
// (signed in or not) and orders in yuan.
#pragma once

#include "services/partner_pages/partner_shop_web_view_controller.h"

class EShopViewController : public PartnerShopWebViewController {
 public:
  static constexpr PartnerService kService{"0008000001", "EShop支付", 100};

  EShopViewController() = default;

  // Answers at once, without asking for a sign-in.
  void getUserInfo() override { userInfoBack(); }

  void viewDidLoad() override;

 protected:
  std::string partnerSite() const override;
  PartnerService partnerService() const override { return kService; }
};
