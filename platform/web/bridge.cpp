/*
 * Turns a BridgeCall into its URL and back, and builds the script that carries a result to the
 * page. BridgeCall::url escapes each of the four values, so a '&', '=' or '#' inside one cannot
 * pass for a separator; BridgeCall::parse therefore cuts at the separators first and decodes
 * afterwards. Arguments and results are both written by javaScriptLiteral.
 */
#include "platform/web/bridge.h"

#include <cctype>

#include "platform/foundation/text.h"

namespace web {

namespace {

// Takes an unsigned char because std::isalnum is undefined for negative values, which a plain char
// of a UTF-8 sequence can be.
bool keptByEncodeURIComponent(unsigned char c) {
  if (std::isalnum(c)) return true;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '*':
    case '\'':
    case '(':
    case ')':
      return true;
    default:
      return false;
  }
}

// The text after "scheme:", without the "//" of an authority.
std::string_view afterScheme(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return {};
  std::string_view rest = url.substr(colon + 1);
  // "//exec?a=b" becomes "exec?a=b"; a URL written without the slashes gives the same text, so
  // parse accepts both forms.
  if (rest.substr(0, 2) == "//") rest.remove_prefix(2);
  return rest;
}

}  // namespace

bool isBridgeURL(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  return platform::text::lowercase(url.substr(0, colon)) == kBridgeScheme;
}

std::string encodeURIComponent(std::string_view text) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (keptByEncodeURIComponent(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high four bits pick the first digit and the low four the second: '/' is 0x2F, so
      // digits 2 and 15 give "%2F". The loop's unsigned char keeps the index within 0 to 15.
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

std::string BridgeCall::url() const {
  std::string out(kBridgeScheme);
  out += "://";
  out += kBridgeHost;
  out += "?service=";
  out += encodeURIComponent(service);
  out += "&action=";
  out += encodeURIComponent(action);
  out += "&callbackId=";
  out += encodeURIComponent(callbackId);
  out += "&args=";
  out += encodeURIComponent(javaScriptLiteral(arguments));
  return out;
}

std::optional<BridgeCall> BridgeCall::parse(std::string_view url) {
  if (!isBridgeURL(url)) return std::nullopt;
  std::string_view rest = afterScheme(url);
  auto question = rest.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view host = rest.substr(0, question);
  // The host is all the text before '?', so "EXEC" matches but "exec/" does not.
  if (platform::text::lowercase(host) != kBridgeHost) return std::nullopt;
  std::string_view query = rest.substr(question + 1);
  // Only a literal '#' starts a fragment; one inside a value arrives as "%23" and is still encoded
  // here.
  if (auto hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);

  std::optional<std::string> service, action, callbackId, args;
  for (const std::string& part : platform::text::split(query, "&")) {
    auto eq = part.find('=');
    if (eq == std::string::npos) continue;
    std::string name = part.substr(0, eq);
    // The split is at the first '=', so later ones belong to the value. A value that cannot be
    // decoded rejects the whole call, even under a name that is not used.
    auto value = platform::text::percentDecode(std::string_view(part).substr(eq + 1));
    if (!value) return std::nullopt;
    std::optional<std::string>* slot = name == "service"      ? &service
                                       : name == "action"     ? &action
                                       : name == "callbackId" ? &callbackId
                                       : name == "args"       ? &args
                                                              : nullptr;
    // The first occurrence of a name counts.
    if (slot && !*slot) *slot = std::move(*value);
  }
  // An empty service or action counts as missing, while a missing callbackId is let through as an
  // empty text.
  if (!service || service->empty() || !action || action->empty()) return std::nullopt;
  BridgeCall call;
  call.service = std::move(*service);
  call.action = std::move(*action);
  call.callbackId = callbackId.value_or("");
  // Without args, or with an empty one, the call keeps its default empty array. JSON that is not
  // an array, such as "{}", is refused.
  if (args && !args->empty()) {
    auto parsed = platform::parseJson(*args);
    if (!parsed || !parsed->is_array()) return std::nullopt;
    call.arguments = std::move(*parsed);
  }
  return call;
}

std::string javaScriptLiteral(const platform::Value& value) {
  // With the default error handler, dump would throw on bytes that are not UTF-8. The -1 keeps the
  // text on one line.
  return value.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

std::string callbackScript(std::string_view callbackId, bool success,
                           const platform::Value& message) {
  // The identifier is written as a literal too, so a quote in it is escaped and cannot end the
  // string early. A null message gives orin.callbackFromNative("ConnectionPlugin3",true,null);
  return "orin.callbackFromNative(" + javaScriptLiteral(platform::Value(std::string(callbackId))) +
         (success ? ",true," : ",false,") + javaScriptLiteral(message) + ");";
}

}  // namespace web
