/*
 * Plays both sides of the exchange with the messaging app inside one process. The application's
 * calls and the test face work on one shared state, and each access to it holds that state's
 * mutex. Requests sent are only recorded there, while incoming URLs are parsed and turned into
 * delegate calls. An app id has to be registered first, since sending and URL handling both refuse
 * without one. The URL builders at the end write the form that the URL handler reads back.
 */
#include "platform/device/messaging_sdk.h"

#include <cctype>
#include <map>
#include <mutex>

#include "platform/foundation/singleton.h"
#include "platform/foundation/text.h"

namespace device {

namespace {

struct MessagingState {
  std::mutex mutex;
  bool installed = true;
  bool supportsApi = true;
  std::optional<std::string> appId;
  std::vector<MessagingSendRequest> sent;
};

std::shared_ptr<MessagingState> messagingState() {
  static platform::Singleton<MessagingState> s;
  return s.get([] { return std::make_shared<MessagingState>(); });
}

struct ParsedUrl {
  std::string scheme;
  std::string host;
  std::map<std::string, std::string> query;
};

std::optional<ParsedUrl> parseUrl(const std::string& url) {
  auto schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos || schemeEnd == 0) return std::nullopt;
  ParsedUrl parsed;
  parsed.scheme = url.substr(0, schemeEnd);
  std::string rest = url.substr(schemeEnd + 3);
  auto queryStart = rest.find('?');
  // Without a '?' queryStart is npos, so substr takes the whole rest as the host and the query
  // stays empty.
  parsed.host = rest.substr(0, queryStart);
  if (queryStart != std::string::npos) {
    for (const auto& pair : platform::text::split(rest.substr(queryStart + 1), "&")) {
      auto eq = pair.find('=');
      // A pair without '=' becomes a key with an empty value; a repeated key keeps its last value.
      std::string key = pair.substr(0, eq);
      std::string value = eq == std::string::npos ? "" : pair.substr(eq + 1);
      // Decoding comes after the splitting, so an encoded '&' or '=' stays inside its value. A
      // value that fails to decode is kept raw.
      parsed.query[key] = platform::text::percentDecode(value).value_or(value);
    }
  }
  return parsed;
}

std::string percentEncode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The bytes are read as unsigned because isalnum is undefined for negative values and c >> 4
  // must stay within 0 to 15. A space (0x20) becomes "%20".
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

bool MessagingApi::registerApp(const std::optional<std::string>& appId) {
  auto s = messagingState();
  std::lock_guard lock(s->mutex);
  // An empty id counts as absent, and either one clears an earlier registration.
  s->appId = appId && !appId->empty() ? appId : std::nullopt;
  return s->appId.has_value();
}

bool MessagingApi::handleOpenURL(const std::string& url,
                                 const std::shared_ptr<MessagingApiDelegate>& delegate) {
  auto parsed = parseUrl(url);
  {
    // This block releases the mutex before the delegate runs, so a delegate may call back into
    // MessagingApi without deadlocking on it.
    auto s = messagingState();
    std::lock_guard lock(s->mutex);
    if (!parsed || !s->appId || parsed->scheme != *s->appId) return false;
  }
  if (parsed->host == "sendresp") {
    MessagingResponse response;
    response.errCode = platform::text::intValue(parsed->query["errcode"]);
    // operator[] yields an empty string for a key the URL lacks.
    response.errStr = parsed->query["errstr"];
    // A null delegate is skipped, yet the URL still counts as handled.
    if (delegate) delegate->onResp(response);
    return true;
  }
  MessagingRequest request;
  if (parsed->host == "getreq") {
    request.kind = MessagingRequest::Kind::GetMessage;
  } else if (parsed->host == "showreq") {
    request.kind = MessagingRequest::Kind::ShowMessage;
    request.title = parsed->query["title"];
    request.description = parsed->query["description"];
    request.extInfo = parsed->query["extinfo"];
  } else if (parsed->host == "launchreq") {
    request.kind = MessagingRequest::Kind::Launch;
  } else {
    return false;
  }
  if (delegate) delegate->onReq(request);
  return true;
}

bool MessagingApi::isAppInstalled() {
  auto s = messagingState();
  std::lock_guard lock(s->mutex);
  return s->installed;
}

bool MessagingApi::isAppSupportApi() {
  auto s = messagingState();
  std::lock_guard lock(s->mutex);
  // A missing app supports nothing, whatever the supportsApi flag says.
  return s->installed && s->supportsApi;
}

bool MessagingApi::sendReq(const MessagingSendRequest& request) {
  auto s = messagingState();
  std::lock_guard lock(s->mutex);
  if (!s->appId || !s->installed || !s->supportsApi) return false;
  s->sent.push_back(request);
  return true;
}

void MessagingApp::setInstalled(bool installed) {
  auto s = messagingState();
  std::lock_guard lock(s->mutex);
  s->installed = installed;
}

void MessagingApp::setSupportsApi(bool supports) {
  auto s = messagingState();
  std::lock_guard lock(s->mutex);
  s->supportsApi = supports;
}

std::optional<std::string> MessagingApp::registeredAppId() {
  auto s = messagingState();
  std::lock_guard lock(s->mutex);
  return s->appId;
}

std::vector<MessagingSendRequest> MessagingApp::sentRequests() {
  auto s = messagingState();
  std::lock_guard lock(s->mutex);
  return s->sent;
}

std::string MessagingApp::responseURL(int errCode, const std::string& errStr) {
  auto s = messagingState();
  std::lock_guard lock(s->mutex);
  std::string url = s->appId.value_or("") + "://sendresp?errcode=" + std::to_string(errCode);
  if (!errStr.empty()) url += "&errstr=" + percentEncode(errStr);
  return url;
}

std::string MessagingApp::requestURL(const MessagingRequest& request) {
  std::string url;
  {
    auto s = messagingState();
    std::lock_guard lock(s->mutex);
    url = s->appId.value_or("") + "://";
  }
  switch (request.kind) {
    case MessagingRequest::Kind::GetMessage: return url + "getreq";
    case MessagingRequest::Kind::Launch: return url + "launchreq";
    case MessagingRequest::Kind::ShowMessage: break;
  }
  // Encoding keeps a field's own separators from splitting the query: the title "a&b" travels as
  // "a%26b".
  return url + "showreq?title=" + percentEncode(request.title) +
         "&description=" + percentEncode(request.description) +
         "&extinfo=" + percentEncode(request.extInfo);
}

}  // namespace device
