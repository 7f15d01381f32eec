#include "app/web/safe_pay_plugin.h"

#include "app/shell/orin_app_delegate.h"
#include "platform/foundation/log.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/ui/application.h"
#include "server/url_encoding_additions.h"

namespace {

// A key or value of the query: the escaping of urlEncodedString, and "&"
// and "=" escaped as well, so that no text of the page can add a field to
// the order or change one.
std::string queryPart(std::string_view text) {
  return platform::text::replaceAll(platform::text::replaceAll(encodeurl(text), "&", "%26"), "=",
                                    "%3D");
}

// The order dictionary as key=value pairs in its own order, joined by "&";
// empty for an empty dictionary or anything else.
std::string orderQuery(const platform::Value& order) {
  std::string query;
  if (!order.is_object()) return query;
  for (const auto& [key, value] : order.items()) {
    if (!query.empty()) query += '&';
    query += queryPart(key) + "=" + queryPart(platform::textOf(value));
  }
  return query;
}

}  // namespace

SafePayClass::SafePayClass() {
  registerAction("doPay", &SafePayClass::doPay);
  registerAction("doService", &SafePayClass::doService);
  registerAction("callSafepayService", &SafePayClass::callSafepayService);
}

void SafePayClass::doPay(const web::InvokedUrlCommand& command) { pay(command, "app"); }

void SafePayClass::doService(const web::InvokedUrlCommand& command) { pay(command, "sdk"); }

void SafePayClass::callSafepayService(const web::InvokedUrlCommand&) {}

void SafePayClass::pay(const web::InvokedUrlCommand& command, const std::string& schemeKey) {
  auto app = OrinAppDelegate::defaultDelegate();
  if (!app) return;
  auto scheme = app->schemes().find(schemeKey);
  if (scheme == app->schemes().end() || scheme->second.empty()) {
    ORIN_LOG(Warning, "web", "no \"" + schemeKey + "\" URL scheme for a web-app payment");
    return;
  }
  std::string url = scheme->second + "://" + kPayHost + "/pay?" + orderQuery(command.argumentAt(0));
  app->setCdvPlugin(std::static_pointer_cast<SafePayClass>(shared_from_this()));
  ui::Application::shared()->openURL(url);
}
