// Where the partners' pages are: the deployment's settings (its server
// configuration), given before the application launches. Pages of a
// partner's site are those of its origin.
#pragma once

#include <string>

struct PartnerSites {
  std::string lottery{};  // "https://host[:port]" of the lottery partner; empty: none
  std::string eshop{};    // of the e-shop partner
  std::string movie{};    // of the movie-ticket partner
  // The movie page's campaign values (utm_campaign, utm_medium, utm_source).
  std::string movieCampaign{};
  std::string movieMedium{};
  std::string movieSource{};
  std::string walletBillHost{};  // the host of the wallet's bill-payment site; empty: none
};

// Any thread.
void setPartnerSites(PartnerSites sites);
PartnerSites partnerSites();

// The page addresses of the settings; empty for a partner not configured.
// The lottery's root page.
std::string lotteryPage();
// The e-shop's goods list.
std::string eshopPage();
// The movie home page with the campaign values.
std::string moviePage();
// The wallet's bill page for water in 北京 (the name in the GBK code page,
// percent-encoded twice).
std::string walletBillPage();
