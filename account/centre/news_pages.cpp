/*
 * Builds the addresses of two web pages: a configured base takes just the page's path, otherwise
 * the host of the news service address is joined with the page's own port.
 */
#include "account/centre/news_pages.h"

#include "server/models/model_agent.h"

namespace news_pages {

namespace {

// The host of an "http://host[:port][/…]" address; empty for anything else.
std::string hostOf(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  const auto start = scheme + 3;
  // Without a path, query or fragment the count runs past the end, and substr stops at the
  // string's end.
  std::string authority = url.substr(start, url.find_first_of("/?#", start) - start);
  if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  // A bracketed IPv6 host has colons of its own: "[::1]:80" gives "[::1]".
  if (!authority.empty() && authority.front() == '[')
    return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

std::string pageAddress(const char* port, const char* path) {
  std::string base = ModelAgent::newsPagesBaseUrl();
  if (!base.empty()) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + path;
  }
  const std::string host = hostOf(ModelAgent::newsBaseUrl());
  if (host.empty()) return {};
  return "http://" + host + ":" + port + path;
}

}  // namespace

std::string lessonsAddress() { return pageAddress("7002", kLessonsPath); }

std::string feedbackAddress() { return pageAddress("7005", kFeedbackPath); }

}  // namespace news_pages
