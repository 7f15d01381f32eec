#include "server/server_configuration.h"

#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "platform/net/http_client.h"
#include "server/global_info.h"
#include "server/py_conn.h"

namespace {

void fail(std::string* error, const std::string& why) {
  if (error) *error = why;
}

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
  std::string dir = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
  ServerConfiguration c;
  c.endpoint = platform::stringOf(*doc, "endpoint");
  c.caFile = resolve(dir, platform::stringOf(*doc, "caFile"));
  c.passwordKeyFile = resolve(dir, platform::stringOf(*doc, "passwordKey"));
  c.pinKeyFile = resolve(dir, platform::stringOf(*doc, "pinKey"));
  c.newsBaseUrl = platform::stringOf(*doc, "newsBaseUrl");
  if (c.endpoint.empty()) {
    fail(error, path + ": no endpoint");
    return std::nullopt;
  }
  return c;
}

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
  PyConn::setBaseUrl(endpoint);
  net::Client::shared()->setCAFile(caFile);
  return true;
}
