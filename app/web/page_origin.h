// The origin of a web page ("scheme://host[:port]"), for the screens that
// give a partner's pages what other pages must not get.
#pragma once

#include <string>

// "scheme://authority" of an absolute URL as written, without user
// information; empty for anything else.
std::string originAsWritten(const std::string& url);

// The origin in the form origins are compared in: lower-case, the default
// port of http or https written out; empty for anything else.
std::string comparableOrigin(const std::string& url);

// Whether the page at `pageURL` is of the origin of `siteURL` (any URL of
// the site); never for an empty or unreadable site.
bool isPageOfSite(const std::string& pageURL, const std::string& siteURL);
