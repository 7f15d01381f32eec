// SafePayClass: a web app starts a payment. The page's order dictionary
// becomes the query of a pay URL of the application's own "app" scheme
// (`doPay`) or "sdk" scheme (`doService`), handed straight to the
// application delegate's URL handler, which fills the current order and
// hands it to the checkout. The plug-in waits as the delegate's cdvPlugin; the delegate
// later runs "successOrder();" or "cancelOrder();" in its page.
#pragma once

#include <string>

#include "app/web/container_plugin.h"

class SafePayClass : public ContainerPlugin {
 public:
  // The host of the pay URLs (the URL handler does not read it).
  static constexpr const char* kPayHost = "webapp";

  SafePayClass();

  void doPay(const web::InvokedUrlCommand& command);
  void doService(const web::InvokedUrlCommand& command);
  // Does nothing.
  void callSafepayService(const web::InvokedUrlCommand& command);

 private:
  // Opens the pay URL of the order (argument 0) under the scheme stored
  // as `schemeKey` in the delegate's schemes.
  void pay(const web::InvokedUrlCommand& command, const std::string& schemeKey);
};
