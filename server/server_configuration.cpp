/*
 * Reads the server settings from a JSON file, checks them, and puts them into force for the whole
 * process. load only builds and validates a value and changes no shared state, so a bad file is
 * refused before anything takes effect. apply then reads the key files and hands the keys, the
 * endpoint, the CA file and the news address to the classes that use them. The card-not-present
 * key is kept here, behind a mutex, and is read through noCardPublicKey.
 */
#include "server/server_configuration.h"

#include <cctype>
#include <mutex>
#include <utility>

#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "platform/net/http_client.h"
#include "server/crypto/rsa_enc.h"
#include "server/global_info.h"
#include "server/models/model_agent.h"
#include "server/py_conn.h"

namespace {

// Callers may pass null when they do not want the reason.
void fail(std::string* error, const std::string& why) {
  if (error) *error = why;
}

// "http://" or "https://" (either case) followed by a host.
bool isWebAddress(const std::string& url) {
  const auto colon = url.find("://");
  if (colon == std::string::npos || colon + 3 >= url.size()) return false;
  std::string scheme = url.substr(0, colon);
  // The cast to unsigned char is required: std::tolower is undefined for negative values other
  // than EOF, which a plain char can hold.
  for (char& ch : scheme) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return (scheme == "http" || scheme == "https") && url.find_first_of("/?#", colon + 3) != colon + 3;
}

// A function-local static is created on first use, in a thread-safe way, so the mutex is ready
// even for code that runs during static initialization.
std::mutex& noCardKeyMutex() {
  static std::mutex mutex;
  return mutex;
}

// Hands out a reference to the shared text; touch it only while holding noCardKeyMutex.
std::string& noCardKeyText() {
  static std::string pem;
  return pem;
}

// Letters, digits, "-" and "." (a host name, without scheme, port or path).
bool isHostName(const std::string& host) {
  if (host.empty() || host.front() == '.' || host.back() == '.') return false;
  for (char ch : host) {
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '.') return false;
  }
  return true;
}

// "https://" (either case) followed by a host name and an optional port,
// and nothing else but an optional "/".
bool isHttpsOrigin(const std::string& url) {
  const auto colon = url.find("://");
  if (colon == std::string::npos) return false;
  std::string scheme = url.substr(0, colon);
  for (char& ch : scheme) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (scheme != "https") return false;
  std::string authority = url.substr(colon + 3);
  // Only one trailing slash is dropped. Any other path, a query or a user name before "@" stays in
  // the authority and fails the host or port check, because those characters are not allowed
  // there.
  if (!authority.empty() && authority.back() == '/') authority.pop_back();
  // The split is at the first colon, so "host:80:90" has the port "80:90" and fails the digit
  // check. Without a colon the whole authority is the host.
  const auto portColon = authority.find(':');
  const std::string host = authority.substr(0, portColon);
  if (portColon != std::string::npos) {
    const std::string port = authority.substr(portColon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  }
  return isHostName(host);
}

// File names in the configuration are relative to the folder of the configuration itself, not to
// the working directory. An empty name stays empty, because apply uses that to see that no
// card-not-present key was configured.
std::string resolve(const std::string& dir, const std::string& file) {
  if (file.empty() || file[0] == '/') return file;
  return platform::pathJoin(dir, file);
}

}  // namespace

std::optional<ServerConfiguration> ServerConfiguration::load(const std::string& path,
                                                             std::string* error) {
  auto text = platform::readFile(path);
  if (!text) {
    fail(error, path + ": cannot be read");
    return std::nullopt;
  }
  auto doc = platform::parseJson(*text);
  if (!doc || !doc->is_object()) {
    fail(error, path + ": not a JSON object");
    return std::nullopt;
  }
  // "conf/server.json" gives "conf"; a bare "server.json" gives an empty folder.
  std::string dir = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
  ServerConfiguration c;
  c.endpoint = platform::stringOf(*doc, "endpoint");
  c.caFile = resolve(dir, platform::stringOf(*doc, "caFile"));
  c.passwordKeyFile = resolve(dir, platform::stringOf(*doc, "passwordKey"));
  c.pinKeyFile = resolve(dir, platform::stringOf(*doc, "pinKey"));
  c.noCardKeyFile = resolve(dir, platform::stringOf(*doc, "noCardKey"));
  c.newsBaseUrl = platform::stringOf(*doc, "newsBaseUrl");
  c.newsPagesBaseUrl = platform::stringOf(*doc, "newsPagesBaseUrl");
  c.partnerStartPage = platform::stringOf(*doc, "partnerStartPage");
  c.partnerOrigin = platform::stringOf(*doc, "partnerOrigin");
  c.payCodeHost = platform::stringOf(*doc, "payCodeHost");
  c.firmwareHost = platform::stringOf(*doc, "firmwareHost");
  c.lotterySite = platform::stringOf(*doc, "lotterySite");
  c.eshopSite = platform::stringOf(*doc, "eshopSite");
  c.movieSite = platform::stringOf(*doc, "movieSite");
  if (const auto* campaign = platform::member(*doc, "movieCampaign")) {
    c.movieCampaign = platform::stringOf(*campaign, "utm_campaign");
    c.movieMedium = platform::stringOf(*campaign, "utm_medium");
    c.movieSource = platform::stringOf(*campaign, "utm_source");
  }
  c.walletBillHost = platform::stringOf(*doc, "walletBillHost");
  // The endpoint must be present in any configuration. The address checks below pass over empty
  // values, so those settings may be left out.
  if (c.endpoint.empty()) {
    fail(error, path + ": no endpoint");
    return std::nullopt;
  }
  // The pairs hold pointers to the fields of c, so one loop checks them all and can name the
  // offending key in the error.
  for (const auto& [key, value] : {std::pair{"partnerStartPage", &c.partnerStartPage},
                                   std::pair{"partnerOrigin", &c.partnerOrigin},
                                   std::pair{"newsPagesBaseUrl", &c.newsPagesBaseUrl}}) {
    if (!value->empty() && !isWebAddress(*value)) {
      fail(error, path + ": " + key + " is not an http or https address");
      return std::nullopt;
    }
  }
  if (!c.payCodeHost.empty() && !isHostName(c.payCodeHost)) {
    fail(error, path + ": payCodeHost is not a host name");
    return std::nullopt;
  }
  if (!c.firmwareHost.empty() && !isHostName(c.firmwareHost)) {
    fail(error, path + ": firmwareHost is not a host name");
    return std::nullopt;
  }
  for (const auto& [key, value] : {std::pair{"lotterySite", &c.lotterySite}, std::pair{"eshopSite", &c.eshopSite},
                                   std::pair{"movieSite", &c.movieSite}}) {
    if (!value->empty() && !isHttpsOrigin(*value)) {
      fail(error, path + ": " + key + " is not an https origin (https://host[:port])");
      return std::nullopt;
    }
  }
  if (!c.walletBillHost.empty() && !isHostName(c.walletBillHost)) {
    fail(error, path + ": walletBillHost is not a host name");
    return std::nullopt;
  }
  // An origin is accepted only together with a start page; a start page alone is allowed.
  if (!c.partnerOrigin.empty() && c.partnerStartPage.empty()) {
    fail(error, path + ": partnerOrigin without partnerStartPage");
    return std::nullopt;
  }
  return c;
}

// The endpoint, CA file and news address are set only after every key was accepted. Keys are
// installed one by one and not rolled back: if the PIN key fails, the new password key is already
// in place.
bool ServerConfiguration::apply(std::string* error) const {
  auto passwordPem = platform::readFile(passwordKeyFile);
  auto pinPem = platform::readFile(pinKeyFile);
  if (!passwordPem || !GlobalInfo::setPasswordPublicKey(*passwordPem)) {
    fail(error, passwordKeyFile + ": not a usable password key");
    return false;
  }
  if (!pinPem || !GlobalInfo::setCardPinPublicKey(*pinPem)) {
    fail(error, pinKeyFile + ": not a usable PIN key");
    return false;
  }
  if (!noCardKeyFile.empty()) {
    auto noCardPem = platform::readFile(noCardKeyFile);
    if (!noCardPem || !setNoCardPublicKey(*noCardPem)) {
      fail(error, noCardKeyFile + ": not a usable card-not-present key");
      return false;
    }
  } else {
    // Clears a key left by an earlier apply, so that the configuration without one does not go on
    // using it.
    setNoCardPublicKey("");
  }
  PyConn::setBaseUrl(endpoint);
  net::Client::shared()->setCAFile(caFile);
  ModelAgent::setNewsPagesBaseUrl(newsPagesBaseUrl);
  return true;
}

// Returns a copy made under the lock, so the caller's text cannot change when another thread sets
// a new key.
std::string ServerConfiguration::noCardPublicKey() {
  std::lock_guard lock(noCardKeyMutex());
  return noCardKeyText();
}

bool ServerConfiguration::setNoCardPublicKey(const std::string& pem) {
  // A key that can encrypt (the empty text) is one the form can use.
  if (!pem.empty() && !server::crypto::RSAEnc::encryptString("", pem)) return false;
  std::lock_guard lock(noCardKeyMutex());
  noCardKeyText() = pem;
  return true;
}
