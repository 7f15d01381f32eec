/*
 * Cuts the origin out of a URL and brings it to one form, so that two pages can be compared by
 * plain string equality.
 */
#include "app/web/page_origin.h"

namespace {

std::string lowerCaseAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string originAsWritten(const std::string& url) {
  const auto colon = url.find("://");
  if (colon == std::string::npos || colon == 0) return {};
  const auto start = colon + 3;
  const auto end = url.find_first_of("/?#\\", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // Drops user information up to the last at sign: "u@Host:81" becomes "Host:81".
  if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (authority.empty()) return {};
  return url.substr(0, colon) + "://" + authority;
}

std::string comparableOrigin(const std::string& url) {
  std::string origin = lowerCaseAscii(originAsWritten(url));
  if (origin.empty()) return {};
  const auto colon = origin.find("://");
  // The search starts past the scheme's own colon. "HTTPS" with "Host" gets ":443", so it equals
  // the same origin with the port written out.
  if (origin.find(':', colon + 3) == std::string::npos) {
    if (origin.compare(0, colon, "https") == 0) origin += ":443";
    if (origin.compare(0, colon, "http") == 0) origin += ":80";
  }
  return origin;
}

bool isPageOfSite(const std::string& pageURL, const std::string& siteURL) {
  const std::string site = comparableOrigin(siteURL);
  // Without the empty test two unreadable URLs would both give an empty origin and match.
  return !site.empty() && comparableOrigin(pageURL) == site;
}
