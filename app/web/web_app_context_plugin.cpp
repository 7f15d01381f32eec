/*
 * Binds a web app's page actions to the application: the session request goes through the shared
 * sendUserInfo, while signing in and leaving go to the application delegate. Those two send the
 * page no result and do nothing without a delegate.
 */
#include "app/web/web_app_context_plugin.h"

#include "app/shell/orin_app_delegate.h"
#include "app/web/user_info_plugin.h"

WebAppContext::WebAppContext() {
  registerAction("userCache", &WebAppContext::userCache);
  registerAction("login", &WebAppContext::login);
  registerAction("quite", &WebAppContext::quite);
  registerAction("go", &WebAppContext::go);
}

void WebAppContext::userCache(const web::InvokedUrlCommand& command) {
  sendUserInfo(*this, command);
}

void WebAppContext::login(const web::InvokedUrlCommand&) {
  if (auto app = OrinAppDelegate::defaultDelegate()) app->showLoginPanel();
}

void WebAppContext::quite(const web::InvokedUrlCommand&) {
  if (auto app = OrinAppDelegate::defaultDelegate()) app->home();
}

void WebAppContext::go(const web::InvokedUrlCommand&) {}
