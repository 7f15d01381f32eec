/*
 * Gives the shared partner screen the shop's start page, set before the base loads, and its site.
 */
#include "services/partner_pages/e_shop_view_controller.h"

#include "services/partner_pages/partner_sites.h"

void EShopViewController::viewDidLoad() {
  rootUrl = eshopPage();
  PartnerShopWebViewController::viewDidLoad();
}

std::string EShopViewController::partnerSite() const { return partnerSites().eshop; }
