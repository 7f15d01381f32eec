/*
 * Holds the partner settings in one process-wide value and builds page addresses from it. Readers
 * get a copy made under the lock and then work without it, so a later setPartnerSites cannot
 * change an address half built.
 */
#include "services/partner_pages/partner_sites.h"

#include <mutex>

#include "server/url_encoding_additions.h"

namespace {

// A function-local static is created on first use, and the language makes that creation
// thread-safe.
std::mutex& partnerSitesMutex() {
  static std::mutex mutex;
  return mutex;
}

PartnerSites& partnerSitesValue() {
  static PartnerSites sites;
  return sites;
}

// The site without a closing "/".
std::string siteRoot(std::string site) {
  if (!site.empty() && site.back() == '/') site.pop_back();
  return site;
}

}  // namespace

void setPartnerSites(PartnerSites sites) {
  std::lock_guard lock(partnerSitesMutex());
  partnerSitesValue() = std::move(sites);
}

PartnerSites partnerSites() {
  std::lock_guard lock(partnerSitesMutex());
  return partnerSitesValue();
}

std::string lotteryPage() {
  const std::string site = siteRoot(partnerSites().lottery);
  return site.empty() ? site : site + "/";
}

std::string eshopPage() {
  const std::string site = siteRoot(partnerSites().eshop);
  return site.empty() ? site : site + "/goods/list?v=2";
}

std::string moviePage() {
  // One copy serves the site and the campaign values; separate calls could mix two different
  // settings.
  const PartnerSites sites = partnerSites();
  const std::string site = siteRoot(sites.movie);
  if (site.empty()) return site;
  return site + "/movie_home.html?utm_campaign=" + URLEncodedString(sites.movieCampaign) +
         "&utm_medium=" + URLEncodedString(sites.movieMedium) +
         "&utm_source=" + URLEncodedString(sites.movieSource);
}

std::string walletBillPage() {
  const std::string host = partnerSites().walletBillHost;
  if (host.empty()) return host;
  // The site reads its query in GBK, escaped once more.
  const std::string beijing = URLEncodedString(URLGBKEncodedString("北京").value_or(""));
  return "https://" + host + "/fare/ebppChargeEntering.htm?chargeType=water&province=" + beijing + "&city=" + beijing;
}
