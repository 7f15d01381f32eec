/*
 * Gives the shared partner screen the lottery's start page and site, with the toolbar switched off
 * before the base loads.
 */
#include "services/partner_pages/cai_piao_web_view_controller.h"

#include "services/partner_pages/partner_sites.h"

void CaiPiaoWebViewController::viewDidLoad() {
  rootUrl = lotteryPage();
  isToolBarShow = false;
  PartnerShopWebViewController::viewDidLoad();
}

std::string CaiPiaoWebViewController::partnerSite() const { return partnerSites().lottery; }
