/*
 * Turns a web app's payment request into a pay URL and feeds it to the application delegate. The
 * two paying actions differ solely in the scheme key they hand to pay, which stops when there is
 * no delegate or no usable scheme.
 */
#include "app/web/safe_pay_plugin.h"

#include "app/shell/orin_app_delegate.h"
#include "app/shell/pay_url.h"
#include "platform/foundation/log.h"
#include "platform/foundation/value.h"
#include "platform/ui/application.h"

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
  // An absent key and an empty scheme end alike: a warning is logged and no URL is opened.
  auto scheme = app->schemes().find(schemeKey);
  if (scheme == app->schemes().end() || scheme->second.empty()) {
    ORIN_LOG(Warning, "web", "no \"" + schemeKey + "\" URL scheme for a web-app payment");
    return;
  }
  // Every name and value travels whole: spaces, "+", "%", "&", "=" and
  // any other text arrive in the order as the page wrote them.
  std::string url = payURLWithArguments(scheme->second, kPayHost, command.argumentAt(0));
  // Set before the URL is handled, so an outcome reached while the handler still runs already
  // finds the plug-in waiting.
  app->setCdvPlugin(std::static_pointer_cast<SafePayClass>(shared_from_this()));
  app->applicationHandleOpenURL(*ui::Application::shared(), url);
}
