// The lottery partner's pages "彩票": the page asks for the user (a sign-in
// comes first when nobody is signed in) and orders in fen.
#pragma once

#include "services/partner_pages/partner_shop_web_view_controller.h"

class CaiPiaoWebViewController : public PartnerShopWebViewController {
 public:
  static constexpr PartnerService kService{"0013000001", "彩票支付", 1};

  CaiPiaoWebViewController() = default;

  void viewDidLoad() override;

 protected:
  std::string partnerSite() const override;
  PartnerService partnerService() const override { return kService; }
};
